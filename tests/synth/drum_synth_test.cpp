// The percussion machine: parameter mapping, trigger, shape curve and its block lifecycle.
#include "synth/machines/drum_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth_fixture.h"

namespace synth {
namespace {

using testing::Driven;

// One sine component, a short length; the other components silent.
Row drum(int lengthByte) {
    Row r(kDrumSynth);
    // The components' bytes sit 11 apart: level at 7, 18 and 29, each followed by shape start,
    // shape end and length. Shape bytes 0 and 254 span the full range, -0.95 to 0.95.
    r.set16(1, 440).set16(3, 1).set(7, 254).set(8, 0).set(9, 254).set(10, lengthByte);
    r.set(18, 0).set(19, 0).set(20, 254).set(21, lengthByte);
    return r.set(29, 0).set(30, 0).set(31, 254).set(32, lengthByte).set(11, 0);
}

// Below 127 the position is -0.95^(byte + 1) and above 128 it is 0.95^(255 - byte), so 200 gives
// 0.95^55, about 0.06. The two middle bytes both give 0.
TEST(DrumSynth, ShapeBytePositions) {
    const struct {
        int byte;
        double position;
    } cases[] = {{0, -0.95},
                 {126, -std::pow(0.95, 127)},
                 {127, 0.0},
                 {128, 0.0},
                 {129, std::pow(0.95, 126)},
                 {254, 0.95},
                 {200, std::pow(0.95, 55)}};
    for (const auto& c : cases)
        EXPECT_NEAR(DrumSynth::shapePosition(c.byte), c.position, 1e-6) << c.byte;
}

TEST(DrumSynth, ParameterMapping) {
    Driven<DrumSynth> d;
    d.tick(drum(20).set16(16, 26214));
    const auto& c0 = d.machine.component(0);
    EXPECT_EQ(c0.startFrequency, 440.0f);
    EXPECT_EQ(c0.sweep, -1.0f / 131072.0f);
    // Length byte 20 gives 10 * (22/129)^3 seconds, about 2187 samples.
    EXPECT_NEAR(c0.length, 10.0 * std::pow(22 / 129.0, 3) * 44100.0, 0.01);
    EXPECT_FLOAT_EQ(c0.level, 1.0f);
    EXPECT_NEAR(d.machine.component(1).curvature, -26214.0 / 26214400.0, 1e-9);
    // A frequency of 0 keeps the previous value.
    d.tick(Row(kDrumSynth));
    EXPECT_EQ(d.machine.component(0).startFrequency, 440.0f);
    EXPECT_EQ(d.machine.state(), -1);  // no trigger yet
}

TEST(DrumSynth, EndNotAfterStartIsMovedJustPastIt) {
    Driven<DrumSynth> d;
    d.tick(drum(20).set(8, 200).set(9, 100));
    const auto& c = d.machine.component(0);
    // Start byte 200 is about 0.0595 and end byte 100 is negative, so the end becomes start +
    // 0.001. Equal positions would make the difference in the normaliser 0 and its reciprocal
    // infinite.
    EXPECT_NEAR(c.shapeEnd, std::pow(0.95, 55) + 0.001, 1e-6);
    EXPECT_FLOAT_EQ(c.normaliser,
                    1.0f / (DrumSynth::shape(c.shapeStart) - DrumSynth::shape(c.shapeEnd)));
}

TEST(DrumSynth, ByteZeroOf255IsATrigger) {
    Driven<DrumSynth> d;
    d.tick(drum(20).set(0, 255));
    EXPECT_EQ(d.machine.state(), 1);
    // The trigger byte is also the velocity, with 128 standing for 1.0.
    EXPECT_FLOAT_EQ(d.machine.component(0).peak, 255.0f / 128.0f);
    EXPECT_TRUE(d.machine.component(0).active);
    EXPECT_FALSE(d.machine.component(1).active);  // level 0 keeps its flag
}

TEST(DrumSynth, FirstSamplesAreTheSineAtFullLevel) {
    Driven<DrumSynth> d;
    d.tick(drum(40).set(0, 128));  // velocity 128: amplitude 1 until the first shape step
    std::vector<float> out(16);
    ASSERT_TRUE(d.machine.workMono(out.data(), 16, 1));
    // Reference recurrence: a sample uses the phase before it advances, then the frequency takes
    // the sweep, and the sweep itself grows by a factor of 1.0002.
    double phase = 0, frequency = 440, sweep = -1.0 / 131072.0;
    for (int j = 0; j < 16; ++j) {
        EXPECT_NEAR(out[size_t(j)], 32767.0 * std::sin(phase), 120.0) << j;
        phase += frequency * 2.0 * M_PI / 44100.0;
        frequency += sweep;
        sweep *= 1.0002;
    }
}

// The state drops to 0 inside the block where the sound ends, yet that call and the next still
// return true. The buffer is refilled with 5 so that the zeros of the second call are seen to be
// written.
TEST(DrumSynth, LastBlockSoundsThenOneClearedBlockThenSilence) {
    Driven<DrumSynth> d;
    d.tick(drum(0).set(0, 100));  // length about 1.6 samples: over in the first block
    std::vector<float> out(64, 5.0f);
    ASSERT_TRUE(d.machine.workMono(out.data(), 64, 1));
    EXPECT_NE(out[0], 5.0f);
    EXPECT_EQ(d.machine.state(), 0);
    out.assign(64, 5.0f);
    ASSERT_TRUE(d.machine.workMono(out.data(), 64, 1));
    EXPECT_EQ(out, std::vector<float>(64, 0.0f));
    EXPECT_FALSE(d.machine.workMono(out.data(), 64, 1));
}

TEST(DrumSynth, SweepBelowZeroSilencesAtOnce) {
    Driven<DrumSynth> d;
    // Length byte 127 lasts 10 seconds, so only the frequency, which falls through zero within the
    // first few samples, can end the sound in this block.
    d.tick(drum(127).set16(1, 1).set16(3, 65535).set(0, 100));  // 1 Hz falling by 0.5 Hz a sample
    std::vector<float> out(16);
    d.machine.workMono(out.data(), 16, 1);
    EXPECT_FALSE(d.machine.component(0).active);
    EXPECT_EQ(d.machine.state(), 0);
}

TEST(DrumSynth, RingModeTwoSilencesComponentTwoWithComponentOne) {
    Driven<DrumSynth> d;
    Row r = drum(127);
    // The trigger does activate component 2, as the assertion before the block shows; mode 2 in
    // byte 33 then clears it because component 1 is inactive.
    r.set(29, 200).set(33, 2).set(0, 100);  // component 2 sounds, component 1 has level 0
    d.tick(r);
    ASSERT_TRUE(d.machine.component(2).active);
    std::vector<float> out(16);
    d.machine.workMono(out.data(), 16, 1);
    EXPECT_FALSE(d.machine.component(2).active);
}

}  // namespace
}  // namespace synth
