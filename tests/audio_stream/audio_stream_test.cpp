#include "synth/audio_stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A device whose play position the test moves by hand.
class FakeDevice final : public platform::AudioDevice {
public:
    bool openWorks = true, prepareWorks = true, startWorks = true;
    uint64_t position = 0;
    int resets = 0;
    bool playing = false;
    std::vector<const char*> calls;

    bool open() override { calls.push_back("open"); return openWorks; }
    bool prepare(const int16_t*, uint32_t frames) override {
        calls.push_back("prepare");
        EXPECT_EQ(frames, 32768u);
        return prepareWorks;
    }
    void reset() override { calls.push_back("reset"); ++resets; playing = false; }
    bool start() override { calls.push_back("start"); playing = startWorks; return startWorks; }
    uint64_t positionFrames() const override { return position; }
};

// Each rendered block is stamped with its running number, so the ring shows what went where.
int g_rendered = 0;
void stampBlock(int16_t* out, int frames) {
    EXPECT_EQ(frames, 128);
    for (int i = 0; i < frames * 2; ++i) out[i] = int16_t(g_rendered);
    ++g_rendered;
}

uint32_t g_now = 0;
uint32_t fakeClock() { return g_now += 5; }

class AudioStreamTest : public testing::Test {
protected:
    void SetUp() override {
        g_rendered = 0;
        g_now = 1000;
    }
    int stampOfBlock(int block) const { return stream.ring()[block * 256]; }
    FakeDevice device;
    AudioStream stream{device, &stampBlock, &fakeClock};
};

TEST_F(AudioStreamTest, StartPrerendersAndReturnsTheStartTime) {
    double t = stream.audioStart();
    EXPECT_TRUE(stream.started());
    EXPECT_EQ(g_rendered, 129);  // 16512 frames before playback
    EXPECT_EQ(stream.writeBlock(), 129);
    for (int b = 0; b < 129; ++b) ASSERT_EQ(stampOfBlock(b), b);
    // The time is read after the reset, just before playback starts.
    std::vector<const char*> order{"open", "prepare", "reset", "start"};
    EXPECT_EQ(device.calls, order);
    EXPECT_EQ(t, 1005.0);
}

TEST_F(AudioStreamTest, FirstTopUpAtPositionZeroStopsAtBlockZero) {
    stream.audioStart();
    stream.audioTopUp();
    EXPECT_EQ(g_rendered, 256);  // blocks 129..255
    EXPECT_EQ(stream.writeBlock(), 0);
    EXPECT_EQ(stampOfBlock(255), 255);
}

struct StepCase {
    int write, play;
    int result;
    bool renders;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << "write" << c.write << "_play" << c.play; }

class TopUpStep : public testing::TestWithParam<StepCase> {};

TEST_P(TopUpStep, PlainBlockComparisons) {
    FakeDevice device;
    g_rendered = 0;
    AudioStream stream(device, &stampBlock, &fakeClock);
    stream.audioStart();
    while (stream.writeBlock() != GetParam().write) stream.renderBlock();
    int before = g_rendered;
    EXPECT_EQ(stream.topUpStep(GetParam().play), GetParam().result);
    EXPECT_EQ(g_rendered - before, GetParam().renders ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TopUpStep,
    testing::Values(StepCase{100, 102, 0, false},  // writer at p - 2: caught up
                    StepCase{101, 102, 0, false},  // p - 1
                    StepCase{102, 102, 0, false},  // p
                    StepCase{99, 102, 0, true},    // p - 3: renders once and is caught up
                    StepCase{98, 102, 1, true},
                    StepCase{103, 102, 1, true},   // ahead: renders towards the wrap
                    StepCase{255, 10, 1, true},    // wraps to 0 after this block
                    StepCase{0, 0, 0, false},      // p = 0: stops at block 0
                    StepCase{0, 1, 0, false},      // p = 1: range cut at 0
                    StepCase{1, 0, 1, true}));

TEST_F(AudioStreamTest, EachStepRendersOneBlockUntilCaughtUp) {
    stream.audioStart();
    while (stream.writeBlock() != 97) stream.renderBlock();
    EXPECT_EQ(stream.topUpStep(102), 1);
    EXPECT_EQ(stream.topUpStep(102), 1);
    EXPECT_EQ(stream.topUpStep(102), 0);
    EXPECT_EQ(stream.writeBlock(), 100);
    EXPECT_EQ(stream.topUpStep(102), 0);
    EXPECT_EQ(stream.writeBlock(), 100);
}

TEST_F(AudioStreamTest, TopUpFollowsTheMovingPlayPosition) {
    stream.audioStart();
    stream.audioTopUp();
    // Playback has moved on by 10.5 blocks: block 10 is being played.
    device.position = 10 * 128 + 64;
    int before = g_rendered;
    stream.audioTopUp();
    EXPECT_EQ(stream.writeBlock(), 8);  // stops on p - 2
    EXPECT_EQ(g_rendered - before, 8);
    // Positions keep counting across loops of the ring.
    device.position = 256 * 128 * 3 + 20 * 128;
    stream.audioTopUp();
    EXPECT_EQ(stream.writeBlock(), 18);
}

TEST_F(AudioStreamTest, AfterAStallTheWriterContinuesFromItsOwnBlock) {
    stream.audioStart();
    stream.audioTopUp();  // writer at 0
    // The player overtook the writer: it is at block 200 while the writer waits at 0.
    device.position = 200 * 128;
    int before = g_rendered;
    stream.audioTopUp();
    EXPECT_EQ(stream.writeBlock(), 198);
    EXPECT_EQ(g_rendered - before, 198);
}

// A renderer that asks for a refill from inside a step: the re-entry guard refuses it.
AudioStream* g_nested = nullptr;
int g_nestedResult = -1;
void reenteringRender(int16_t* out, int frames) {
    stampBlock(out, frames);
    if (g_nested && g_nestedResult < 0) g_nestedResult = g_nested->topUpStep(0);
}

TEST(AudioStreamGuard, ARefillDuringAStepReturnsAtOnce) {
    FakeDevice device;
    g_rendered = 0;
    AudioStream stream(device, &reenteringRender, &fakeClock);
    stream.audioStart();
    g_nested = &stream;
    g_nestedResult = -1;
    int before = g_rendered;
    stream.topUpStep(50);
    EXPECT_EQ(g_nestedResult, 2);
    EXPECT_EQ(g_rendered - before, 1);  // only the outer step rendered
    g_nested = nullptr;
}

TEST_F(AudioStreamTest, NoDeviceRunsSilentOnTheClock) {
    device.openWorks = false;
    double t = stream.audioStart();
    EXPECT_EQ(t, 1005.0);
    EXPECT_FALSE(stream.started());
    EXPECT_EQ(stream.ring(), nullptr);
    stream.audioTopUp();  // touches no ring
    stream.audioStop();
    EXPECT_EQ(device.resets, 0);
    EXPECT_EQ(g_rendered, 0);
}

TEST_F(AudioStreamTest, FailedPrepareOrStartLeavesTheStreamStopped) {
    device.prepareWorks = false;
    double t = stream.audioStart();
    EXPECT_FALSE(stream.started());
    EXPECT_EQ(g_rendered, 1);  // block 0 was rendered before the failure
    EXPECT_EQ(t, 1005.0);
    stream.audioStop();
    EXPECT_EQ(device.resets, 0);

    FakeDevice other;
    other.startWorks = false;
    AudioStream second(other, &stampBlock, &fakeClock);
    double t2 = second.audioStart();
    EXPECT_FALSE(second.started());
    EXPECT_EQ(t2, double(g_now));  // a fresh reading, taken at the failure
    second.audioStop();
    EXPECT_EQ(other.resets, 1);  // only the reset before playback
}

TEST_F(AudioStreamTest, StopResetsAStartedDevice) {
    stream.audioStart();
    stream.audioStop();
    EXPECT_EQ(device.resets, 2);
    EXPECT_FALSE(device.playing);
}

}  // namespace

namespace {

TEST_F(AudioStreamTest, StallLongerThanTheRingMovesTheSongOnToThePlayedBlock) {
    stream.audioStart();
    stream.audioTopUp();  // 256 blocks written, a whole ring ahead
    device.position = 100 * 128;
    stream.audioTopUp();
    EXPECT_EQ(stream.underruns(), 0u);

    // The device plays on to block 600 while no top-up runs: blocks 256..600 were never written.
    device.position = 600 * 128 + 5;
    stream.audioTopUp();
    EXPECT_EQ(stream.underruns(), 1u);
    // Song blocks 354..600 are rendered to catch up (blocks up to 353 were written before).
    EXPECT_EQ(stream.skippedBlocks(), 247u);
    // The block the device plays next time round the ring is song block 600 + 256 - 2 at most,
    // and the slot being played holds song block 600: picture and music share one clock again.
    EXPECT_EQ(stampOfBlock(600 % 256), 600);
    EXPECT_EQ(stampOfBlock((600 + 1) % 256), 601);
    const int writer = stream.writeBlock();
    EXPECT_TRUE(writer == 600 % 256 - 2 || writer == 600 % 256 - 1 || writer == 600 % 256)
        << writer;

    // Normal top-ups afterwards find no further underrun.
    device.position = 700 * 128;
    stream.audioTopUp();
    EXPECT_EQ(stream.underruns(), 1u);
    EXPECT_EQ(stampOfBlock(699 % 256), 699);
}

}  // namespace
