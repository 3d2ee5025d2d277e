// The soundtrack carries no offset: around every moment, the average of the 1-second means of
// the windows that start within the next second stays within 0.1 % of full scale, per channel.
//
// The bare 1-second mean is no measure of offset here: a steady 20.6 Hz sub tone (the sub
// octave of E-1) of amplitude A moves it by up to A·|sin(20.6π)| / (20.6π), about 70 for the
// song's sub, depending only on where the window falls. Averaging the 1-second means over one
// more second (a 2-second triangle) keeps the response to an offset and to swells slower than a
// second, and squares the tone's leakage, to about 0.0002·A.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "synth/embedded_song.h"
#include "synth/player.h"
#include "synth/song_loader.h"

namespace {

constexpr int kRate = 44100;
constexpr double kLimit = 0.001 * 32767;  // 0.1 % of full scale

// Interleaved stereo samples, channel 0 left, 1 right.
struct Stereo {
    std::vector<int16_t> samples;
    long frames() const { return long(samples.size() / 2); }
    int at(long frame, int channel) const { return samples[2 * frame + channel]; }
};

// The mean of the 1-second windows that start at frames start .. start + rate - 1: sample
// start + i lies in min(i + 1, rate, 2·rate - 1 - i) of them.
double secondMeansAveraged(const Stereo& s, int channel, long start) {
    double sum = 0;
    for (long i = 0; i < 2 * kRate - 1; ++i) {
        long weight = std::min({i + 1, long(kRate), 2L * kRate - 1 - i});
        sum += double(weight) * s.at(start + i, channel);
    }
    return sum / (double(kRate) * kRate);
}

Stereo fromFunction(double seconds, double (*left)(double), double (*right)(double)) {
    Stereo s;
    const long frames = long(seconds * kRate);
    for (long n = 0; n < frames; ++n) {
        const double t = double(n) / kRate;
        s.samples.push_back(int16_t(std::lround(left(t))));
        s.samples.push_back(int16_t(std::lround(right(t))));
    }
    return s;
}

// A triangle of two 1-second boxcars answers a tone of f Hz with sinc²(f) = (sin(πf)/(πf))².
double sincSquared(double f) {
    const double x = std::acos(-1.0) * f;
    return (std::sin(x) / x) * (std::sin(x) / x);
}

// The measure itself: an offset reads as itself, a sub tone hardly at all, wherever it starts.
TEST(SongOffset, TheMeasureReadsOffsetsAndIgnoresSubTones) {
    static const double kPi = std::acos(-1.0);
    struct Case {
        const char* what;
        double (*left)(double);
        double (*right)(double);
        double expectLeft, expectRight, tolerance;
    };
    // The tolerances are the tone's worst leakage plus 0.01 for the rounding to 16 bits: for
    // the 20.6 Hz tone 5000·2.16e-4 = 1.08 (its bare 1-second mean reaches 5000·0.951/64.72 =
    // 73), for the 27.5 Hz one 8000·1.34e-4 = 1.07.
    const Case cases[] = {
        {"offset +40 left, -25 right", [](double) { return 40.0; }, [](double) { return -25.0; },
         40.0, -25.0, 1e-9},
        {"20.6 Hz sub tone, amplitude 5000",
         [](double t) { return 5000 * std::sin(2 * kPi * 20.6 * t); },
         [](double t) { return 5000 * std::cos(2 * kPi * 20.6 * t); }, 0.0, 0.0,
         5000 * sincSquared(20.6) + 0.01},
        {"27.5 Hz tone over an offset of 50",
         [](double t) { return 50 + 8000 * std::sin(2 * kPi * 27.5 * t + 0.3); },
         [](double t) { return -50 + 8000 * std::sin(2 * kPi * 27.5 * t + 1.9); }, 50.0, -50.0,
         8000 * sincSquared(27.5) + 0.01},
    };
    for (const Case& c : cases) {
        Stereo s = fromFunction(4.0, c.left, c.right);
        for (long start : {0L, long(kRate / 2), long(kRate + 1234)}) {
            EXPECT_NEAR(secondMeansAveraged(s, 0, start), c.expectLeft, c.tolerance)
                << c.what << ", left, from frame " << start;
            EXPECT_NEAR(secondMeansAveraged(s, 1, start), c.expectRight, c.tolerance)
                << c.what << ", right, from frame " << start;
        }
    }
}

TEST(SongOffset, NoSecondOfTheSongSitsOffZero) {
    // The song owns its module for good; a copy keeps the program's bytes untouched.
    static std::vector<uint8_t> module(g_songModule, g_songModule + g_songModuleSize);
    loadSong(module.data(), module.size());
    // Two pickup beats, 80 bars and a little more: 1288 ticks of 5250 frames, plus one second.
    const long frames = 1288L * 5250 + kRate;
    Stereo song;
    song.samples.resize(2 * size_t(frames));
    for (long done = 0; done < frames; done += 128) {
        const int n = int(std::min(128L, frames - done));
        renderAudio(song.samples.data() + 2 * done, n);
    }
    for (int channel = 0; channel < 2; ++channel) {
        double worst = 0;
        long worstAt = 0;
        for (long start = 0; start + 2 * kRate - 1 <= frames; start += kRate / 2) {
            const double mean = secondMeansAveraged(song, channel, start);
            if (std::fabs(mean) > std::fabs(worst)) worst = mean, worstAt = start;
        }
        EXPECT_LE(std::fabs(worst), kLimit) << (channel ? "right" : "left") << " channel, " << worst
                                            << " around " << double(worstAt) / kRate + 1.0 << " s";
    }
}

}  // namespace
