// The player: ticks and chunks, sequence events, tempo rows, loop, mute, the pull through the
// input graph and its stereo flags. A slot repeater playing its built-in sound is the source:
// its output is known sample by sample.
#include "synth/player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "synth/machines/panner.h"
#include "synth/machines/repeater_sound.h"
#include "synth/machines/slot_repeater.h"
#include "synth/module_builder.h"
#include "synth/player_internal.h"
#include "synth/song.h"
#include "synth/song_loader.h"
#include "synth/test_songs.h"

namespace synth {
namespace {

// Plays slot 0 (the built-in sound, then zeros) for one tick from the row that carries it.
Row playSound() {
    return Row(kSlotRepeater).set(0, 0).set(4, 0);
}
Row idleSource() {
    return Row(kSlotRepeater).set(0, 0);
}

// The built-in sound through a master gain of 1.0 (0.9 after loading).
int16_t soundOut(int j) {
    return int16_t(float(kRepeaterSound[j] * 256) * float(1.0 * 0.9));
}

class Player : public ::testing::Test {
  protected:
    void load(const ModuleBuilder& b) {
        module_ = b.stored();
        loadSong(module_.data(), module_.size());
    }
    std::vector<int16_t> render(int frames) {
        std::vector<int16_t> out(size_t(2 * frames));
        renderAudio(out.data(), frames);
        return out;
    }
    SlotRepeater& repeater(int i) {
        return static_cast<SlotRepeater&>(*g_song.records[size_t(i)].machine);
    }
    std::vector<uint8_t> module_;
};

TEST_F(Player, AChunkNeverCrossesATick) {
    ModuleBuilder b(125, 4);  // 5292 frames per tick
    const int r = b.addMachine(kSlotRepeater, 0, idleSource());
    b.addMasterInput(r, 1.0f, 1.0f);
    b.addSequence(r, {{1, 16 + b.addPattern(r, {playSound()})}});
    load(b);
    render(5192);
    EXPECT_EQ(g_song.songPosition, 1);
    EXPECT_EQ(g_song.tickOffset, 5192);
    // 100 frames end tick 0; tick 1 starts the playback for the other 28.
    const auto out = render(128);
    EXPECT_EQ(g_song.songPosition, 2);
    EXPECT_EQ(g_song.tickOffset, 28);
    for (int j = 0; j < 100; ++j) ASSERT_EQ(out[size_t(2 * j)], 0) << j;
    for (int j = 0; j < 28; ++j) {
        ASSERT_EQ(out[size_t(2 * (100 + j))], soundOut(j)) << j;
        ASSERT_EQ(out[size_t(2 * (100 + j) + 1)], soundOut(j)) << j;
    }
}

TEST_F(Player, TempoRowsFallBackToTheModuleTempo) {
    ModuleBuilder b(125, 4);
    const int r = b.addMachine(kSlotRepeater, 0, idleSource());
    b.addMasterInput(r, 1.0f, 1.0f);
    const int p = b.addPattern(0, {Row(kMaster).tempo(120, 255), Row(kMaster).tempo(65535, 255),
                                   Row(kMaster).tempo(100, 3)});
    b.addSequence(0, {{0, 16 + p}});
    load(b);
    // After its last row the pattern stops and the last tempo stays.
    const int expected[] = {2646000 / (120 * 4), 2646000 / (125 * 4), 2646000 / (100 * 3), 8820};
    for (int spt : expected) {
        render(1);  // starts the tick and reads its row
        EXPECT_EQ(g_song.samplesPerTick, spt);
        render(spt - 1);
    }
}

TEST_F(Player, LoopWrapsBeforeTheLoopEndFires) {
    ModuleBuilder b(600, 245);  // 18 frames per tick
    const int r = b.addMachine(kSlotRepeater, 0, idleSource());
    b.addMasterInput(r, 1.0f, 1.0f);
    b.addSequence(r, {{20, 0}});  // a mute at the loop end never fires
    b.setLoop(10, 20);
    load(b);
    ASSERT_EQ(g_song.samplesPerTick, 18);
    render(20 * 18);
    EXPECT_EQ(g_song.songPosition, 20);
    render(1);
    EXPECT_EQ(g_song.songPosition, 11);
    render(40 * 18);
    EXPECT_EQ(g_song.records[1].muted, 0);
}

TEST_F(Player, EventsForOneSlotApplyInListOrder) {
    ModuleBuilder b(125, 4);
    const int r = b.addMachine(kSlotRepeater, 0, idleSource());
    const int q = b.addMachine(kSlotRepeater, 0, idleSource());
    b.addMasterInput(r, 1.0f, 1.0f);
    b.addMasterInput(q, 1.0f, 1.0f);
    const int pr = b.addPattern(r, {Row(kSlotRepeater), Row(kSlotRepeater)});
    const int pq = b.addPattern(q, {Row(kSlotRepeater), Row(kSlotRepeater)});
    b.addSequence(r, {{0, 1}, {0, 16 + pr}});  // stop, then start: plays
    b.addSequence(q, {{0, 16 + pq}, {0, 1}});  // start, then stop: stopped
    b.addSequence(q, {{0, 5}});                // values 2-15 do nothing
    load(b);
    render(1);
    EXPECT_NE(g_song.records[1].slotPattern[0], nullptr);
    EXPECT_EQ(g_song.records[2].slotPattern[0], nullptr);
    EXPECT_EQ(g_song.records[1].slotRow[0], 1);  // its first row was applied when pulled
}

TEST_F(Player, LaterSlotsOverrideEarlierOnesWithinATick) {
    ModuleBuilder b(125, 4);
    const int r = b.addMachine(kSlotRepeater, 0, playSound());
    const int pan = b.addMachine(kPanner, 0, Row(kPanner).set(0, 64).set(1, 0));
    b.addInput(pan, r, 1.0f);
    b.addMasterInput(pan, 1.0f, 1.0f);
    const int hardLeft = b.addPattern(pan, {Row(kPanner).set(0, 0)});
    const int hardRight = b.addPattern(pan, {Row(kPanner).set(0, 128).set(1, 1)});
    b.addSequence(pan, {{0, 16 + hardRight}, {1, 16 + hardLeft}});  // slot 0
    b.addSequence(pan, {{0, 16 + hardLeft}, {1, 16 + hardRight}});  // slot 1
    load(b);
    const auto& panner = static_cast<const Panner&>(*g_song.records[size_t(pan)].machine);
    render(1);                            // tick 0: slot 0 then slot 1 (hard left) apply
    EXPECT_EQ(panner.leftGain(), -1.0f);  // slot 0 switched the polarity on first
    EXPECT_EQ(panner.rightGain(), 0.0f);
    render(5292);  // tick 1: hard left, then hard right with inverted left
    EXPECT_EQ(panner.leftGain(), -0.0f);
    EXPECT_EQ(panner.rightGain(), 1.0f);
}

TEST_F(Player, AMachineFeedingTwoConsumersIsWorkedOnce) {
    ModuleBuilder b(125, 4);
    const int r = b.addMachine(kSlotRepeater, 0, playSound());
    const int pan = b.addMachine(kPanner, 0, Row(kPanner).set(0, 64).set(1, 0));
    b.addInput(pan, r, 1.0f);
    b.addMasterInput(r, 0.5f, 0.5f);
    b.addMasterInput(pan, 0.5f, 0.5f);
    load(b);
    const auto out = render(128);
    const float g = float(0.5 * 0.9);
    EXPECT_EQ(repeater(1).playRemaining(), 5292 - 128);
    // Left: the source itself plus the panner's half of it.
    for (int j = 0; j < 128; ++j) {
        const float s = float(kRepeaterSound[j] * 256);
        const float mix = s * g + (s * 0.5f) * g;
        ASSERT_EQ(out[size_t(2 * j)], int16_t(mix)) << j;
    }
}

TEST_F(Player, AMutedMachineIsTickedAndWorkedButNotMixed) {
    ModuleBuilder b(125, 4);
    const int r = b.addMachine(kSlotRepeater, 0, idleSource());
    b.addMasterInput(r, 1.0f, 1.0f);
    const int p = b.addPattern(r, {playSound()});
    b.addSequence(r, {{0, 16 + p}, {0, 0}});  // start (clears the mute), then mute
    load(b);
    const auto out = render(128);
    for (int16_t s : out) ASSERT_EQ(s, 0);
    EXPECT_EQ(g_song.records[1].muted, 1);
    EXPECT_EQ(repeater(1).playRemaining(), 5292 - 128);
}

TEST_F(Player, AMonoMachineWhoseLastInputIsStereoIsSilent) {
    ModuleBuilder b(125, 4);
    const int r = b.addMachine(kSlotRepeater, 0, playSound());
    const int pan = b.addMachine(kPanner, 0, Row(kPanner).set(0, 64).set(1, 0));
    b.addInput(pan, r, 1.0f);
    const int stereoLast = b.addMachine(kChorus, 0, Row(kChorus));
    b.addInput(stereoLast, r, 1.0f);
    b.addInput(stereoLast, pan, 1.0f);
    const int monoLast = b.addMachine(kChorus, 0, Row(kChorus));
    b.addInput(monoLast, pan, 1.0f);
    b.addInput(monoLast, r, 1.0f);
    const int leftOnly = b.addMachine(kChorus, 0, Row(kChorus));
    b.addInput(leftOnly, pan, 1.0f, 1);
    b.addMasterInput(stereoLast, 1.0f, 1.0f);
    b.addMasterInput(monoLast, 1.0f, 1.0f);
    b.addMasterInput(leftOnly, 1.0f, 1.0f);
    load(b);
    render(128);
    EXPECT_EQ(g_song.records[size_t(stereoLast)].workState, 2);
    EXPECT_EQ(g_song.records[size_t(monoLast)].workState, 1);
    EXPECT_EQ(g_song.records[size_t(leftOnly)].workState, 1);
}

TEST_F(Player, ASecondPullKeepsTheConsumersStereoFlag) {
    // The master pulls the panner (stereo) first; the second pull of the repeater finds it
    // worked and leaves the flag set, so its mono buffer is mixed as stereo frames.
    ModuleBuilder b(125, 4);
    const int r = b.addMachine(kSlotRepeater, 0, playSound());
    const int pan = b.addMachine(kPanner, 0, Row(kPanner).set(0, 0).set(1, 0));
    b.addInput(pan, r, 1.0f);
    b.addMasterInput(pan, 0.5f, 0.5f);
    b.addMasterInput(r, 0.5f, 0.5f);
    load(b);
    const auto out = render(64);
    const float g = float(0.5 * 0.9);
    // The repeater wrote 64 samples of its (zero-initialised) buffer in this chunk.
    auto written = [](int i) { return i < 64 ? float(kRepeaterSound[i] * 256) : 0.0f; };
    for (int j = 0; j < 64; ++j) {
        const float s = float(kRepeaterSound[j] * 256);
        const float left = s * g + written(2 * j) * g;
        const float right = 0.0f + written(2 * j + 1) * g;
        ASSERT_EQ(out[size_t(2 * j)], int16_t(left)) << j;
        ASSERT_EQ(out[size_t(2 * j + 1)], int16_t(right)) << j;
    }
}

#if defined(__SSE__)
TEST_F(Player, LeavesTheCallersFloatingPointModeAsItWas) {
    ModuleBuilder b(125, 4);
    b.addMasterInput(b.addMachine(kSlotRepeater, 0, playSound()), 1.0f, 1.0f);
    load(b);
    const unsigned before = _mm_getcsr();
    render(300);
    EXPECT_EQ(_mm_getcsr(), before);
}
#endif

TEST(PlayerClip, ConvertsToSixteenBits) {
    const struct {
        float in;
        int16_t out;
    } cases[] = {{32767.5f, 32767}, {-32768.5f, -32768}, {-0.9f, 0},        {1e9f, 32767},
                 {-1e9f, -32768},   {1234.99f, 1234},    {-1234.99f, -1234}};
    for (const auto& c : cases) EXPECT_EQ(clipSample(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace synth

namespace synth {
namespace {

// Renders the song from its start in the audio stream's blocks.
std::vector<int16_t> renderSong(const ModuleBuilder& song, int seconds) {
    std::vector<uint8_t> module = song.stored();
    loadSong(module.data(), module.size());
    std::vector<int16_t> out(size_t(2 * 44160 * seconds));
    for (size_t at = 0; at < out.size(); at += 256) renderAudio(out.data() + at, 128);
    g_song = Song{};  // the module goes away with this function
    return out;
}

TEST(SongPlayback, BuiltSongsAreAudibleAndRenderTheSameTwice) {
    for (const ModuleBuilder& song : {testSong(), denseSong()}) {
        const auto first = renderSong(song, 9);  // past the 7.7 s loop of four bars
        EXPECT_EQ(renderSong(song, 9), first);
        double sum[2] = {0, 0};
        int clipped = 0;
        for (size_t i = 0; i < first.size(); ++i) {
            sum[i % 2] += double(first[i]) * first[i];
            clipped += first[i] == 32767 || first[i] == -32768;
        }
        for (double s : sum) EXPECT_GT(std::sqrt(s / (first.size() / 2)), 1000.0);
        EXPECT_LT(clipped, int(first.size() / 1000));
    }
}

}  // namespace
}  // namespace synth
