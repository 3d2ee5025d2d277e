// The PolySynth machine and its voices: control blocks, LFO modulation, note events, glide,
// detune and unison.
#include "synth/machines/poly_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth/test_songs.h"
#include "synth_fixture.h"

namespace synth {
namespace {

using testing::Driven;
using testing::Lcg;

// A plain voice: sine osc1 only, instant full envelopes, no filter movement, no LFOs.
Row plain(int unison = 1) {
    // Starts from leadRow and overrides what would blur a measurement. The row is returned by
    // value, so a test can chain more set calls, and the later value for a parameter wins.
    Row r = leadRow(unison);
    r.set(0, 0).set(3, 0).set(16, 0).set(17, 0).set(19, 0).set(26, 8).set(27, 127).set(28, 0);
    r.set(33, 64).set(10, 0).set(15, 64).set(24, 64).set(25, 0).set(34, 6);
    r.set(35, 0).set(36, 0).set(37, 127).set(38, 0);
    return r.set(43, 0).set(48, 0).set(50, 0);
}

TEST(PolySynth, LfoAdvancesPerControlBlock) {
    Driven<PolySynth> p(1);
    p.tick(plain().set(40, 60).set(41, 0).note(0, 0x4A, 128));
    const uint32_t rate = uint32_t(10.0 * std::pow(122 / 129.0, 3) * 97391.546875);
    EXPECT_NEAR(double(p.machine.lfo(0).rate), double(rate), 2.0);
    // The formula only has to match within 2, so the phase check below uses the machine's own rate
    // and can be exact: 128 frames must advance the phase by exactly 128 rates, in 32-bit unsigned
    // arithmetic.
    const uint32_t actual = p.machine.lfo(0).rate;
    std::vector<float> out(128);
    ASSERT_TRUE(p.machine.workMono(out.data(), 128, 1));
    EXPECT_EQ(p.machine.lfo(0).phase, actual * 128u);
}

TEST(PolySynth, ModulatedBalanceIsClampedButTheSettingStays) {
    Driven<PolySynth> p(1);
    // Sine LFO2 at a quarter cycle (value 32767), amount 41: balance += 32767 * 41 >> 16 = 20.
    p.tick(plain().set(16, 120).set(44, 0).set(45, 0).set(46, 32).set(47, 41).set(48, 6).note(
        0, 0x4A));
    std::vector<float> out(64);
    p.machine.workMono(out.data(), 64, 1);
    // 120 + 20 = 140 runs past the end of the balance range, so the gains land on the extremes 0
    // and 1. The setting must still read 120: if the modulated value were stored back, each block
    // would add its offset to the previous one.
    EXPECT_EQ(p.machine.controls().balanceSetting, 120);
    EXPECT_EQ(p.machine.controls().osc1Gain, 0.0f);
    EXPECT_EQ(p.machine.controls().osc2Gain, 1.0f);
}

TEST(PolySynth, VolumeOnlyRowChangesVelocityNotEnvelopes) {
    Driven<PolySynth> p(1);
    p.tick(plain().note(0, 0x4A, 128));
    std::vector<float> out(512);
    p.machine.workMono(out.data(), 512, 1);
    const int stage = p.machine.voice(0).amplitudeEnvelope().stage;
    // Note 0 means no new note, so only the volume acts: 64 / 128 = 0.5. The envelope must stay in
    // whatever stage it had reached, because a retrigger would restart it.
    p.tick(Row(kPolySynth).note(0, 0, 64));
    EXPECT_EQ(p.machine.voice(0).velocity(), 0.5f);
    EXPECT_EQ(p.machine.voice(0).amplitudeEnvelope().stage, stage);
    // Volume 255 is the no-value marker, so the 0.5 from the previous row survives.
    p.tick(Row(kPolySynth).note(0, 0, 255));
    EXPECT_EQ(p.machine.voice(0).velocity(), 0.5f);
}

TEST(PolySynth, TracksBeyondTheVoiceCountAreIgnored) {
    Driven<PolySynth> p(3);
    Row r = plain();
    for (int t = 0; t < 16; ++t) r.note(t, 0x41, 100);
    p.tick(r);
    // The row carries notes for all 16 tracks but the machine was given three, so voices 3 to 15
    // must still be in stage 0.
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(p.machine.voice(v).amplitudeEnvelope().stage, v < 3 ? 1 : 0) << v;
}

TEST(PolySynth, SpreadDetunesEveryVoiceAlikeFromSeedZero) {
    Driven<PolySynth> p(2);
    p.tick(plain().set(50, 20));
    // One generator runs over the 16 copies and every voice is compared with the same draw. The
    // first draw from seed 0 is 38, giving an exponent of 38 * 20 * 2 / 32767 - 1, about -0.954.
    // Voice 15 lies beyond the two tracks and is detuned all the same.
    Lcg rng{0};
    for (int i = 0; i < 16; ++i) {
        const double expected = std::pow(1.0009173, rng.next() * 20 * (2.0 / 32767.0) - 1.0);
        for (int v : {0, 1, 15}) EXPECT_NEAR(p.machine.voice(v).detune[i], expected, 1e-5) << i;
    }
}

TEST(PolySynth, NoteOffLeavesTheModulationEnvelopeRunning) {
    Driven<PolySynth> p(1);
    p.tick(plain().set(11, 60).set(12, 60).set(13, 100).set(14, 60).note(0, 0x4A));
    std::vector<float> out(64);
    p.machine.workMono(out.data(), 64, 1);
    // Note 255 is a note off. The two envelopes react differently: amplitude goes to release,
    // while modulation stays in the attack it was still in.
    p.tick(Row(kPolySynth).note(0, 255));
    p.machine.workMono(out.data(), 64, 1);
    EXPECT_EQ(p.machine.voice(0).modulationEnvelope().stage, Envelope::kAttack);
    EXPECT_EQ(p.machine.voice(0).amplitudeEnvelope().stage, Envelope::kRelease);
}

TEST(PolySynth, GlideReachesTheTargetInTheFourthBlock) {
    Driven<PolySynth> p(1);
    p.tick(plain().set(25, 1).note(0, 0x3A));  // first glided note: starts at 220 Hz
    EXPECT_NEAR(p.machine.voice(0).currentFrequency(), 220.0, 0.01);
    p.tick(Row(kPolySynth).note(0, 0x4A));
    EXPECT_EQ(p.machine.voice(0).glideLeft(), 220);
    std::vector<float> out(64);
    // The pitch is expected to hold at 220 Hz through three blocks (192 frames) and to arrive at
    // 440 Hz in the fourth (256 frames), with no intermediate value seen between blocks.
    for (int block = 1; block <= 3; ++block) {
        p.machine.workMono(out.data(), 64, 1);
        EXPECT_NEAR(p.machine.voice(0).currentFrequency(), 220.0, 0.01) << block;
    }
    p.machine.workMono(out.data(), 64, 1);
    EXPECT_NEAR(p.machine.voice(0).currentFrequency(), 440.0, 0.01);
}

TEST(PolySynth, UnisonLevelIsTheMeanOfTheCopies) {
    // Spread 0 gives every copy the same factor, so four copies sum to four times one.
    std::vector<float> one(256), four(256);
    // A fresh machine for each pass gives both renders the same starting state, so they can be
    // compared sample by sample.
    for (auto [unison, out] : {std::pair{1, &one}, std::pair{4, &four}}) {
        Driven<PolySynth> p(1);
        p.tick(plain(unison).note(0, 0x4A, 128));
        p.machine.workMono(out->data(), 256, 1);
    }
    for (size_t i = 0; i < one.size(); ++i)
        ASSERT_NEAR(four[i], one[i], 1e-3f * (1 + std::fabs(one[i]))) << i;
    // Two silent buffers would also match, so the peak proves that a real signal was compared.
    float peak = 0;
    for (float x : one) peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 10000.0f);
}

TEST(PolySynth, FallsSilentWhenNoVoiceSounds) {
    Driven<PolySynth> p(1);
    std::vector<float> out(64, 3.0f);
    // False means nothing was written, so a caller must not mix the buffer after it.
    EXPECT_FALSE(p.machine.workMono(out.data(), 64, 1));
    EXPECT_EQ(out[0], 3.0f);  // untouched
    p.tick(plain().set(38, 0).note(0, 0x4A));
    EXPECT_TRUE(p.machine.workMono(out.data(), 64, 1));
    p.tick(Row(kPolySynth).note(0, 255));
    // These four blocks give the release time to finish, and their results are ignored on purpose.
    // Only the fifth has to report silence.
    for (int i = 0; i < 4; ++i) p.machine.workMono(out.data(), 64, 1);
    EXPECT_FALSE(p.machine.workMono(out.data(), 64, 1));
}

}  // namespace
}  // namespace synth
