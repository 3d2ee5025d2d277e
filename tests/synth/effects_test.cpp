// The effect machines driven directly: delay, reverb, shaper, equaliser, chorus, panner and
// slot repeater.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth/machines/chorus.h"
#include "synth/machines/multi_tap_delay.h"
#include "synth/machines/panner.h"
#include "synth/machines/reverb.h"
#include "synth/machines/shaper_filter.h"
#include "synth/machines/shelf_equalizer.h"
#include "synth/machines/slot_repeater.h"
#include "synth_fixture.h"

namespace synth {
namespace {

using testing::Driven;

// Runs a machine over a signal in blocks, with input.
template <typename M>
std::vector<float> run(M& m, std::vector<float> signal, int block = 64) {
    // Each call gets a full block, so the signal's length must be a multiple of the block size or
    // the last call runs past the end. The final argument 0 means the block carries input; 1 means
    // it does not.
    for (size_t i = 0; i < signal.size(); i += size_t(block))
        m.workMono(signal.data() + i, block, 0);
    return signal;
}

// Unit 0 counts ticks (3 * 5512 = 16536), 1 milliseconds (500 ms = 22050), 2 samples and 3
// fractions of 1/256 tick (128 gives 2756). Results are held between 1 and 80000 samples. The last
// case multiplies to about 1.7e11, past 32 bits, and must still end at the upper limit.
TEST(MultiTapDelay, TapLengthsInEveryUnit) {
    const struct {
        int spt, unit, time, length;
    } cases[] = {{5512, 0, 3, 16536},  {5512, 0, 20, 80000}, {5512, 1, 500, 22050},
                 {5512, 1, 0, 1},      {5512, 2, 0, 1},      {5512, 0, 0, 1},
                 {5512, 3, 128, 2756}, {5512, 2, 123, 123},  {2646000, 0, 65534, 80000}};
    for (const auto& c : cases) {
        // The song is a shared global, so the tick length is set before the row that is converted
        // with it.
        g_song.samplesPerTick = c.spt;
        Driven<MultiTapDelay> d(1);
        d.tick(Row(kMultiTapDelay).tap(0, c.time, c.unit, 64, 128));
        EXPECT_EQ(d.machine.tap(0).length, c.length) << "unit " << c.unit << " time " << c.time;
    }
}

TEST(MultiTapDelay, ChangingTheUnitAloneKeepsTheLength) {
    g_song.samplesPerTick = 5512;
    Driven<MultiTapDelay> d(1);
    d.tick(Row(kMultiTapDelay).tap(0, 100, 2, 64, 128));
    // 65535 and 255 mean no value, so only the unit arrives. Reading the old 100 as ticks would
    // give 551200 samples, cut to 80000; the length stays 100 because a new time is needed to
    // recompute it.
    d.tick(Row(kMultiTapDelay).tap(0, 65535, 0, 255, 255));
    EXPECT_EQ(d.machine.tap(0).length, 100);
}

TEST(MultiTapDelay, ImpulseEchoesHalveEachTime) {
    Driven<MultiTapDelay> d(1);
    d.tick(Row(kMultiTapDelay).set(0, 1).tap(0, 100, 2, 96, 128));  // feedback 0.5, level 1
    std::vector<float> in(448, 0.0f);
    in[0] = 1.0f;
    const auto out = run(d.machine, in);
    for (size_t i = 0; i < out.size(); ++i) {
        // Sample 0 is the dry impulse. The first echo, at 100, has exponent 0 and comes back at
        // full level; the one at 400 is 0.125. Powers of two are exact in a float, which allows
        // the comparison without a tolerance.
        const float expected =
            i == 0 ? 1.0f : (i % 100 == 0 ? std::pow(0.5f, float(i / 100 - 1)) : 0.0f);
        ASSERT_EQ(out[i], expected) << i;
    }
    // Without input the echoes go on and the machine never reports silence.
    std::vector<float> tail(128, 7.0f);
    EXPECT_TRUE(d.machine.workMono(tail.data(), 128, 1));
    EXPECT_EQ(tail[0], 0.0f);  // no dry signal without input
    // The tail begins at sample 448, after seven blocks of 64, so index 52 is sample 500: the
    // fifth echo, 0.5^4.
    EXPECT_EQ(tail[500 - 448], 0.0625f);
}

// Feedback is 0.7 + 0.28 * room / 255. The tail is inversely proportional to the logarithm of the
// feedback: 346587 * 0.0202 and 19717 * 0.3551 both come to about 7002.
TEST(Reverb, RoomByteSetsFeedbackAndTail) {
    const struct {
        int room;
        float feedback;
        int tail;
    } cases[] = {{255, 0.98f, 346587}, {1, 0.70110f, 19717}};
    for (const auto& c : cases) {
        Driven<Reverb> r;
        r.tick(Row(kReverb).set(0, c.room).set(1, 1).set(2, 64).set(3, 64).set(4, 64));
        EXPECT_NEAR(r.machine.feedback(), c.feedback, 1e-5) << c.room;
        EXPECT_EQ(r.machine.tailLength(), c.tail) << c.room;
        // Zero means no change for room and damping.
        r.tick(Row(kReverb));
        EXPECT_NEAR(r.machine.feedback(), c.feedback, 1e-5);
        EXPECT_EQ(r.machine.damp1(), 0.0f);
    }
}

// Width splits a total of 1.5 between the two gains: 128 puts all of it in the second, 64 shares
// it equally. The mode works as a bit mask, 1 for the first bank and 2 for the second, so a bank
// with gain 0 is left out.
TEST(Reverb, WidthChoosesTheBanks) {
    const struct {
        int width, mode;
        float wet1, wet2;
    } cases[] = {{0, 1, 1.5f, 0.0f}, {128, 2, 0.0f, 1.5f}, {64, 3, 0.75f, 0.75f}};
    for (const auto& c : cases) {
        Driven<Reverb> r;
        r.tick(Row(kReverb).set(0, 10).set(1, 255).set(2, 64).set(3, 64).set(4, c.width));
        EXPECT_EQ(r.machine.bankMode(), c.mode) << c.width;
        EXPECT_EQ(r.machine.wet1(), c.wet1) << c.width;
        EXPECT_EQ(r.machine.wet2(), c.wet2) << c.width;
        EXPECT_NEAR(r.machine.damp1(), 0.4f, 1e-6);
    }
}

TEST(Reverb, TailRingsOutThenFallsSilent) {
    Driven<Reverb> r;
    r.tick(Row(kReverb).set(0, 1).set(1, 1).set(2, 128).set(3, 0).set(4, 64));  // tail 19717
    // 128 floats hold the 64 stereo frames of the last call; the mono calls use the first half.
    std::vector<float> block(128, 0.0f);
    block[0] = 10000.0f;
    ASSERT_TRUE(r.machine.workMono(block.data(), 64, 0));
    // Countdown 19717, less 64 per silent block: 309 blocks still sound.
    for (int i = 1; i <= 309; ++i) ASSERT_TRUE(r.machine.workMono(block.data(), 64, 1)) << i;
    // After 308 silent blocks 5 samples are left (19717 - 19712), enough for the 309th to sound.
    // That block takes the count below zero, so this one, the 310th, is refused.
    EXPECT_FALSE(r.machine.workMono(block.data(), 64, 1));
    // Stereo blocks work with input.
    EXPECT_TRUE(r.machine.workStereo(block.data(), 64, 0));
}

// Knee, target and gate each take two bytes. Giving both the same value makes the shaping
// symmetric, so positive and negative inputs of equal size must come out mirrored.
Row shaperRow(int amount, int knee, int target, int gate, int passes, int volume) {
    return Row(kShaperFilter)
        .set(0, knee)
        .set(1, knee)
        .set(2, target)
        .set(3, target)
        .set(4, gate)
        .set(5, gate)
        .set(6, amount)
        .set(7, volume)
        .set(8, 0)
        .set(9, 127)
        .set(10, 0)
        .set(11, 0)
        .set(12, 0)
        .set(13, 0)
        .set(14, 0)
        .set(15, 64)
        .set(16, passes);
}

TEST(ShaperFilter, KneesTargetsAndGates) {
    // A wide-open low-pass passes a constant: what comes out is the shaped value.
    const struct {
        // The knee lies between 10000 and 20000: the smaller input passes unchanged, the larger
        // goes to the target, 8192. Amount 64 is full effect and 32 is half, so 20000 lands midway
        // at 14096. The gate is blended the same way: at amount 0 it leaves 300 alone.
        int amount, gate;
        float in, out;
    } cases[] = {{64, 0, 20000, 8192},  {64, 0, 10000, 10000}, {64, 0, -20000, -8192},
                 {32, 0, 20000, 14096}, {64, 2, 300, 0},       {0, 2, 300, 300},
                 {64, 2, -300, 0}};
    for (const auto& c : cases) {
        Driven<ShaperFilter> s;
        s.tick(shaperRow(c.amount, 63, 31, c.gate, 1, 64));
        // The filter needs time to settle on the constant, so only the last of 8192 samples is
        // compared.
        const auto out = run(s.machine, std::vector<float>(8192, c.in));
        EXPECT_NEAR(out.back(), c.out, 0.5) << "amount " << c.amount << " in " << c.in;
    }
}

TEST(ShaperFilter, NoPassesOnlyScalesByTheVolume) {
    Driven<ShaperFilter> s;
    // Full amount with knee and target 0 would change the signal if a pass ran. The output is
    // merely doubled, and 60000 shows that nothing is clipped at 16-bit range.
    s.tick(shaperRow(64, 0, 0, 0, 0, 72));  // volume 2^(8/8) = 2
    std::vector<float> in = {1.0f, -3.0f, 30000.0f, 0.5f};
    ASSERT_TRUE(s.machine.workMono(in.data(), 4, 0));
    EXPECT_EQ(in, (std::vector<float>{2.0f, -6.0f, 60000.0f, 1.0f}));
}

// The extra block is earned by a preceding call with input, so the order of the four calls
// matters.
TEST(ShaperFilter, RingsOutForOneBlockWithoutInput) {
    Driven<ShaperFilter> s;
    s.tick(shaperRow(0, 0, 0, 0, 1, 64));
    std::vector<float> block(64, 1000.0f);
    EXPECT_FALSE(s.machine.workMono(block.data(), 64, 1));  // never had input
    EXPECT_TRUE(s.machine.workMono(block.data(), 64, 0));
    EXPECT_TRUE(s.machine.workMono(block.data(), 64, 1));
    EXPECT_FALSE(s.machine.workMono(block.data(), 64, 1));
}

// Gains have 4096 as unity and 128 steps to a decibel: 6656 is 2560 above, which is 20 dB or a
// factor of 10, and 1536 is 2560 below, a factor of 0.1.
Row equalizer(int low, int mid, int high, int lowHz, int highHz) {
    return Row(kShelfEqualizer)
        .set16(0, low)
        .set16(2, mid)
        .set16(4, high)
        .set16(6, lowHz)
        .set16(8, highHz);
}

// Steady-state gain for a constant (DC) and for the alternating signal at half the rate.
std::pair<float, float> gains(const Row& row) {
    // Two instances keep the filter state of one measurement out of the other.
    Driven<ShelfEqualizer> dc, nyquist;
    dc.tick(row);
    nyquist.tick(row);
    std::vector<float> a(8192, 100.0f), b(8192);
    for (size_t i = 0; i < b.size(); ++i) b[i] = i % 2 ? -100.0f : 100.0f;
    // Only the last sample counts, after the transient has died away. The alternating signal ends
    // on a negative sample, so its sign is dropped.
    return {run(dc.machine, a).back() / 100.0f, std::fabs(run(nyquist.machine, b).back()) / 100.0f};
}

TEST(ShelfEqualizer, ShelfGains) {
    const struct {
        int low, mid, high;
        float dcGain, topGain;
    } cases[] = {{4096, 4096, 4096, 1.0f, 1.0f},
                 {6656, 4096, 4096, 10.0f, 1.0f},
                 {4096, 4096, 6656, 1.0f, 10.0f},
                 {1536, 4096, 4096, 0.1f, 1.0f},
                 {4096, 6656, 4096, 1.0f, 1.0f}};  // mid up: both ends held at 1 by the shelves
    for (const auto& c : cases) {
        const auto [dc, top] = gains(equalizer(c.low, c.mid, c.high, 500, 2500));
        EXPECT_NEAR(dc, c.dcGain, 0.01 * c.dcGain) << c.low << " " << c.mid << " " << c.high;
        EXPECT_NEAR(top, c.topGain, 0.01 * c.topGain) << c.low << " " << c.mid << " " << c.high;
    }
}

TEST(ShelfEqualizer, HighCornerBelowLowIsMoved) {
    Driven<ShelfEqualizer> e;
    e.tick(equalizer(4096, 4096, 4096, 1000, 500));
    // Corners are kept in radians per sample, Hz * 2 pi / 44100. The high corner becomes the low
    // one plus 0.01: 0.1425 + 0.01, or about 1070 Hz.
    EXPECT_NEAR(e.machine.highCorner(), 1000 * 0.00014247587f + 0.01f, 1e-7);
    std::vector<float> block(16, 1.0f);
    EXPECT_FALSE(e.machine.workMono(block.data(), 16, 1));
}

// The shortest delay is one sample, not zero. On the ramp 1, 2, 3 the output at i is the input at
// i - 1, which equals i, and the exact match shows that these settings mix in no dry signal.
TEST(Chorus, ZeroDepthAndBaseDelayByOneSample) {
    Driven<Chorus> c;
    c.tick(Row(kChorus).set(1, 0).set(2, 0).set(3, 64).set(4, 0).set(5, 128));
    std::vector<float> in(256);
    for (size_t i = 0; i < in.size(); ++i) in[i] = float(i + 1);
    const auto out = run(c.machine, in);
    EXPECT_EQ(out[0], 0.0f);
    for (size_t i = 1; i < out.size(); ++i) ASSERT_EQ(out[i], float(i)) << i;
}

TEST(Chorus, LargestBytesGiveTheLongestDelays) {
    Driven<Chorus> c;
    // 255 is the no-value marker, so 254 is the largest setting: the delay sweeps from
    // 16 * 254 + 1 = 4065 to 4065 + 16 * 254 = 8129 samples around a centre of 6097.
    c.tick(Row(kChorus).set(1, 254).set(2, 254));
    // The centre is stored as a negative offset: 4065 + 16 * 254 / 2 = 6097.
    EXPECT_EQ(c.machine.centre(), -6097.0f);
}

TEST(Chorus, WithoutInputSilentButTheLfoMoves) {
    Driven<Chorus> c;
    c.tick(Row(kChorus).set(0, 20));
    std::vector<float> block(100, 1.0f);
    EXPECT_FALSE(c.machine.workMono(block.data(), 100, 1));
    // The phase advances by the rate byte times a fixed step for each sample, 100 * 20 steps here,
    // even though the call reports silence.
    EXPECT_FLOAT_EQ(c.machine.phase(), 100 * 20 * 7.1237932e-06f);
}

TEST(Panner, GainsAndInversion) {
    const struct {
        int pan, polarity;
        float left, right;
    } steps[] = {{64, 0, 0.5f, 0.5f},    {0, 0, 1.0f, 0.0f},     {128, 255, 0.0f, 1.0f},
                 {32, 1, -0.75f, 0.25f}, {255, 0, 0.75f, 0.25f}, {255, 1, -0.75f, 0.25f}};
    // One machine takes all the steps, so 255 (no value) falls back on the step before: pan stays
    // at 32 in the last two. Right gain is pan / 128 and left is the rest; polarity 1 negates the
    // left side.
    Driven<Panner> p;
    for (const auto& s : steps) {
        p.tick(Row(kPanner).set(0, s.pan).set(1, s.polarity));
        EXPECT_EQ(p.machine.leftGain(), s.left) << s.pan << "/" << s.polarity;
        EXPECT_EQ(p.machine.rightGain(), s.right) << s.pan << "/" << s.polarity;
    }
    // Two mono samples become two stereo frames in the same buffer, so it must hold twice the
    // sample count, and the 4 must be read before frame 0 is written over it.
    std::vector<float> buffer = {2.0f, 4.0f, 0, 0};
    ASSERT_TRUE(p.machine.workMono(buffer.data(), 2, 0));
    EXPECT_EQ(buffer, (std::vector<float>{-1.5f, 0.5f, -3.0f, 1.0f}));
}

TEST(SlotRepeater, SlotPositions) {
    g_song.samplesPerTick = 5512;
    Driven<SlotRepeater> r;
    r.tick(Row(kSlotRepeater).set(0, 0).set(1, 2).set(2, 4));
    EXPECT_EQ(r.machine.recordPosition(), 11024);
    EXPECT_EQ(r.machine.recordRemaining(), 22048);  // through 33071
    r.tick(Row(kSlotRepeater).set(3, 0).set(4, 2));
    // Forward playback starts one before the slot's first sample, 2 * 5512 = 11024.
    EXPECT_EQ(r.machine.playPosition(), 11023);
    EXPECT_EQ(r.machine.playRemaining(), 5512);
    r.tick(Row(kSlotRepeater).set(3, 1).set(4, 2).set(5, 64));
    // With byte 3 set to 1 the slot plays backwards from its last sample, 3 * 5512 - 1.
    EXPECT_EQ(r.machine.playPosition(), 16535);
    // Byte 64 gives 0.25 rather than 0.5, and 128 gives 1 in the mix test below, which fits the
    // square of byte / 128.
    EXPECT_EQ(r.machine.gain(), 0.25f);
    std::vector<float> block(5512);
    r.machine.workMono(block.data(), 5512, 1);
    EXPECT_EQ(r.machine.playPosition(), 11023);  // the last sample read was 11024
}

// Playback is cut short at the end of the buffer rather than refused: slot 3 starts at 604701 and
// keeps 100 samples. Slot 110 starts at 606320, past the end, and keeps none.
TEST(SlotRepeater, CapacityLimits) {
    const struct {
        int spt, slot, remaining;
    } cases[] = {{5512, 110, 0}, {201567, 3, 100}, {5512, 0, 5512}};
    for (const auto& c : cases) {
        g_song.samplesPerTick = c.spt;
        Driven<SlotRepeater> r;
        r.tick(Row(kSlotRepeater).set(0, 0).set(4, c.slot));
        EXPECT_EQ(r.machine.playRemaining(), c.remaining) << c.slot;
    }
    // A record slot that starts beyond the buffer records nothing.
    g_song.samplesPerTick = 5512;
    Driven<SlotRepeater> r;
    r.tick(Row(kSlotRepeater).set(0, 0).set(1, 200).set(2, 4));
    EXPECT_EQ(r.machine.recordRemaining(), 0);
}

TEST(SlotRepeater, RecordsThenPlaysBackInTheSameTick) {
    g_song.samplesPerTick = 64;
    Driven<SlotRepeater> r;
    // Slot 1 is recorded and played backwards in one block. The first output is the last input
    // sample, so the recording must be complete before playback begins.
    r.tick(Row(kSlotRepeater).set(0, 0).set(1, 1).set(2, 1).set(3, 1).set(4, 1));
    std::vector<float> in(64);
    for (size_t i = 0; i < in.size(); ++i) in[i] = float(i);
    ASSERT_TRUE(r.machine.workMono(in.data(), 64, 0));
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(in[i], float(63 - i)) << i;  // reversed
    EXPECT_FALSE(r.machine.workMono(in.data(), 64, 1));  // playback over, no input
}

TEST(SlotRepeater, MixAddsToTheInputInStereo) {
    g_song.samplesPerTick = 4;
    Driven<SlotRepeater> r;
    r.tick(Row(kSlotRepeater).set(0, 1).set(1, 0).set(2, 1));
    std::vector<float> frames = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(r.machine.workStereo(frames.data(), 4, 0));  // records slot 0
    // This row gives no mix byte, so the mix set by the first row still holds. Lengths count
    // frames: a tick of 4 covers all 8 floats.
    r.tick(Row(kSlotRepeater).set(3, 0).set(4, 0).set(5, 128));
    std::vector<float> more = {10, 10, 10, 10, 10, 10, 10, 10};
    ASSERT_TRUE(r.machine.workStereo(more.data(), 4, 0));
    EXPECT_EQ(more, (std::vector<float>{11, 12, 13, 14, 15, 16, 17, 18}));
}

}  // namespace
}  // namespace synth
