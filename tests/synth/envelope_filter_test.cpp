// Envelope stage timing and the multimode filter's tables and modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "synth/envelope.h"
#include "synth/multi_filter.h"

namespace synth {
namespace {

// Attack, decay and release are in seconds; sustain is a level.
Envelope withTimes(float attack, float decay, float sustain, float release) {
    Envelope e;
    e.reset();
    e.attack = attack;
    e.decay = decay;
    e.sustain = sustain;
    e.release = release;
    return e;
}

TEST(EnvelopeTime, CubicCurve) {
    // The + 2 keeps the shortest time above zero: value 0 gives about 0.000037 s, under two
    // samples. The results span six orders of magnitude, hence a tolerance relative to the time.
    for (int v : {0, 1, 64, 127, 200, 254})
        EXPECT_NEAR(envelopeTime(v), 10.0 * std::pow((v + 2) / 129.0, 3), 1e-5 * envelopeTime(v))
            << v;
    EXPECT_NEAR(envelopeTime(127), 10.0f, 1e-5);
    EXPECT_NEAR(envelopeTime(254), 78.2, 0.1);
}

// The attack takes 22050 samples and the stage changes only at the end of a block. After 344
// blocks 34 samples are missing, so the 345th finishes it and returns exactly 1.
TEST(Envelope, HalfSecondAttackLasts345BlocksOf64) {
    Envelope e = withTimes(0.5f, 1.0f, 0.5f, 1.0f);
    e.trigger();
    for (int block = 1; block < 345; ++block) {
        e.process(64);
        ASSERT_EQ(e.stage, Envelope::kAttack) << block;
    }
    EXPECT_EQ(e.process(64), 1.0f);
    EXPECT_EQ(e.stage, Envelope::kDecay);
}

TEST(Envelope, ReleaseDuringAttackStartsFromTheValueReached) {
    Envelope e = withTimes(1.0f, 1.0f, 0.5f, 0.25f);
    e.trigger();
    for (int i = 0; i < 10; ++i) e.process(64);
    const float attackSlope = e.slope;
    // The call after noteOff() still completes one attack step before the release begins. The
    // release slope is then computed from that value, so the full release time leads from there to
    // 0.
    const float reached = e.value + 64.0f * attackSlope;
    e.noteOff();
    EXPECT_EQ(e.process(64), reached);
    EXPECT_EQ(e.stage, Envelope::kRelease);
    EXPECT_FLOAT_EQ(e.slope, -reached / (0.25f * 44100.0f));
}

TEST(Envelope, ReleasingAnIdleEnvelopeRunsAReleaseAtZero) {
    Envelope e = withTimes(0.1f, 0.1f, 0.5f, 0.1f);  // 4410 samples: 69 blocks of 64
    e.noteOff();
    EXPECT_EQ(e.process(64), 0.0f);
    EXPECT_EQ(e.stage, Envelope::kRelease);
    for (int i = 1; i < 69; ++i) {
        e.process(64);
        ASSERT_EQ(e.stage, Envelope::kRelease) << i;
    }
    // This is the 70th call: the first enters the release, and 69 more cover its 4410 samples (69
    // * 64 = 4416).
    EXPECT_EQ(e.process(64), 0.0f);
    EXPECT_EQ(e.stage, Envelope::kIdle);
}

TEST(Envelope, ZeroSustainHoldsZeroUntilReleased) {
    Envelope e = withTimes(0.01f, 0.01f, 0.0f, 0.01f);
    e.trigger();
    // Attack and decay take 7 blocks each, so 40 reach the sustain. A value of 0 there must not be
    // taken for a finished envelope.
    for (int i = 0; i < 40; ++i) e.process(64);
    EXPECT_EQ(e.stage, Envelope::kSustain);
    EXPECT_EQ(e.value, 0.0f);
    for (int i = 0; i < 1000; ++i) e.process(512);
    EXPECT_EQ(e.stage, Envelope::kSustain);
}

TEST(Envelope, StaysAtZeroOnceIdleAfterARelease) {
    Envelope e = withTimes(0.01f, 0.01f, 0.8f, 0.01f);
    e.trigger();
    for (int i = 0; i < 20; ++i) e.process(64);
    e.noteOff();
    for (int i = 0; i < 20; ++i) e.process(64);
    ASSERT_EQ(e.stage, Envelope::kIdle);
    for (int i = 0; i < 1000; ++i) e.process(512);
    EXPECT_EQ(e.value, 0.0f);
    e.trigger();  // the next attack starts from zero
    // 1/441 is the whole rise from 0 to 1 in 0.01 s.
    EXPECT_NEAR(e.slope, 1.0 / (0.01 * 44100.0), 1e-8);
}

// The biquad design written out in double precision.
void expectedBiquad(int mode, int ci, int ri, double c[5]) {
    // The corner runs from about 33 Hz at index 0 to 13030 Hz at 127.
    const double fc = 30.0 + 13000.0 * std::pow((ci + 1) / 128.0, 1.7);
    const double w = fc * 2.0 * M_PI / 44100.0;
    const double sn = std::sin(w), cs = std::cos(w);
    double alpha;
    if (mode < 2) {
        // For low-pass and high-pass the resonance is scaled down at low cutoffs, by 70/197 at
        // index 0. A larger x gives a smaller alpha and a sharper peak; the 0.1 keeps the divisor
        // above zero at resonance 0.
        const double x = ri * (ci + 70) / 197.0 / 127.0;
        alpha = sn / (150.0 * std::pow(x, 4) + 0.1);
    } else {
        // For band-pass and notch a higher resonance index raises alpha and so widens the band.
        alpha = sn * std::sinh(w * (4.0 * std::pow(ri / 127.0, 4) + 0.1) / sn);
    }
    // Numerators in mode order: low-pass, high-pass, band-pass, notch.
    const double b[4][3] = {{(1 - cs) / 2, 1 - cs, (1 - cs) / 2},
                            {(1 + cs) / 2, -(1 + cs), (1 + cs) / 2},
                            {alpha, 0, -alpha},
                            {1, -2 * cs, 1}};
    const double a0 = 1 + alpha;
    c[0] = b[mode][0] / a0;
    c[1] = b[mode][1] / a0;
    c[2] = b[mode][2] / a0;
    // The feedback terms are stored negated, so the filter can add all five products.
    c[3] = 2 * cs / a0;
    c[4] = -(1 - alpha) / a0;
}

TEST(BiquadTable, EntriesFollowTheDesign) {
    buildFilterTables();
    const int points[][3] = {{0, 0, 0},   {0, 127, 0}, {0, 64, 100}, {1, 30, 127},
                             {2, 90, 20}, {3, 10, 60}, {3, 127, 127}};
    for (const auto& p : points) {
        double c[5];
        expectedBiquad(p[0], p[1], p[2], c);
        // Entries are 8 floats apart, of which five are checked, indexed by mode, cutoff, then
        // resonance: {1, 30, 127} is entry 20351 and starts at float 162808.
        const float* entry = g_biquadTable + ((p[0] * 128 + p[1]) * 128 + p[2]) * 8;
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(entry[i], c[i], 1e-5 + 1e-5 * std::fabs(c[i]))
                << "mode " << p[0] << " ci " << p[1] << " ri " << p[2] << " c" << i;
    }
}

TEST(LadderTable, EntriesFollowTheDesign) {
    buildFilterTables();
    for (int i : {0, 1, 64, 127}) {
        // Index 127 stands for 16000 Hz, and f is that frequency over half the sample rate. At
        // index 0, k is -1 and p is 0, so the first value is about 4; it falls towards 1 as p
        // rises.
        const double f = 2.0 * i * (16000.0 / 127.0) / 44100.0;
        const double k = 3.6 * f - 1.6 * f * f - 1.0;
        const double p = (k + 1.0) / 2.0;
        EXPECT_NEAR(g_ladderTable[4 * i], std::exp((1.0 - p) * 1.386249), 1e-5) << i;
        EXPECT_NEAR(g_ladderTable[4 * i + 1], k, 1e-5) << i;
        EXPECT_NEAR(g_ladderTable[4 * i + 2], p, 1e-5) << i;
    }
}

std::vector<float> filtered(int mode, float cutoff, float resonance, std::vector<float> in) {
    MultiFilter f;
    f.initialise();
    f.setMode(mode);
    // Blocks are a fixed 64 samples, so the input length must be a multiple of 64.
    for (size_t i = 0; i < in.size(); i += 64) f.process(in.data() + i, 64, cutoff, resonance);
    return in;
}

std::vector<float> noise(int n) {
    std::vector<float> v(static_cast<size_t>(n));
    uint32_t s = 1;
    // The unsigned product wraps by definition, so the sequence repeats exactly on each call. The
    // top 16 bits less 32768 give -32768 to 32767.
    for (float& x : v) x = float(int((s = s * 1664525u + 1013904223u) >> 16) - 32768);
    return v;
}

TEST(MultiFilter, CutoffOutsideTheTableIsClamped) {
    const auto in = noise(1024);
    EXPECT_EQ(filtered(0, -0.2f, 0.3f, in), filtered(0, 0.0f, 0.3f, in));
    EXPECT_EQ(filtered(0, 1.3f, 0.3f, in), filtered(0, 1.0f, 0.3f, in));
    EXPECT_EQ(filtered(7, 1.3f, 0.3f, in), filtered(7, 1.0f, 0.3f, in));
}

TEST(MultiFilter, SteadyStateGainAtDc) {
    const struct {
        int mode;
        float expected;  // output for a constant 1000
    } cases[] = {{0, 1000}, {1, 0}, {2, 0},    {3, 1000}, {4, 1000},
                 {5, 0},    {6, 0}, {8, 1000}, {9, 0}};
    for (const auto& c : cases) {
        // 44160 samples are 690 blocks, about a second, for the transient to die away.
        const auto out = filtered(c.mode, 0.5f, 0.2f, std::vector<float>(44160, 1000.0f));
        EXPECT_NEAR(out.back(), c.expected, 1.0) << "mode " << c.mode;
    }
}

TEST(MultiFilter, StateVariableLowStaysInRange) {
    std::vector<float> in(4096);
    for (size_t i = 0; i < in.size(); ++i) in[i] = (i / 64) % 2 ? 1e7f : -1e7f;
    float largest = 0.0f;
    for (float y : filtered(4, 0.5f, 1.0f, in)) largest = std::max(largest, std::fabs(y));
    // The square wave is far above 16-bit range; a peak of exactly 32768 shows that the limit is
    // reached and not passed.
    EXPECT_EQ(largest, 32768.0f);
}

}  // namespace
}  // namespace synth
