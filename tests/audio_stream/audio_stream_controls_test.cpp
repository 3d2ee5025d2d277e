// Pause, seek and the fades at a cut, driven through a device whose play position the test sets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "synth/audio_stream.h"

namespace {

class FakeDevice final : public platform::AudioDevice {
  public:
    uint64_t position = 0;
    int locks = 0, unlocks = 0;
    bool open() override { return true; }
    bool prepare(const int16_t*, uint32_t) override { return true; }
    void reset() override {}
    bool start() override { return true; }
    uint64_t positionFrames() const override { return position; }
    void lock() override { ++locks; }
    void unlock() override { ++unlocks; }
};

class NoDevice final : public platform::AudioDevice {
  public:
    bool open() override { return false; }
    bool prepare(const int16_t*, uint32_t) override { return false; }
    void reset() override {}
    bool start() override { return false; }
    uint64_t positionFrames() const override { return 0; }
};

// The test song: a 441 Hz tone on the left, its cosine on the right, or (when g_split > 0) a
// level of +12000 before frame g_split and -12000 from there on. A pure function of the frame
// number, so what a player rendered straight to a frame produces there is known in advance.
int64_t g_split = 0;
int64_t g_songFrames = 0;  // frames rendered so far by the renderer
int g_renderCalls = 0;

int16_t songLeft(int64_t n) {
    if (g_split > 0) return n < g_split ? 12000 : -12000;
    return int16_t(std::lround(20000.0 * std::sin(2.0 * M_PI * 441.0 * double(n) / 44100.0)));
}
int16_t songRight(int64_t n) {
    if (g_split > 0) return songLeft(n);
    return int16_t(std::lround(20000.0 * std::cos(2.0 * M_PI * 441.0 * double(n) / 44100.0)));
}

void renderSong(int16_t* out, int frames) {
    ++g_renderCalls;
    for (int i = 0; i < frames; ++i, ++g_songFrames) {
        out[2 * i] = songLeft(g_songFrames);
        out[2 * i + 1] = songRight(g_songFrames);
    }
}

uint32_t g_now = 0;
uint32_t clockNow() {
    return g_now;
}

constexpr int kFade = AudioStream::kFadeFrames;
constexpr int64_t kBlock = AudioStream::kBlockFrames;

class Controls : public testing::Test {
  protected:
    void SetUp() override {
        g_split = 0;
        g_songFrames = 0;
        g_renderCalls = 0;
        g_now = 1000;
    }
    // The frame the device plays at output frame `frame` (frames since start).
    const int16_t* outputFrame(uint64_t frame) const {
        return stream.ring() + 2 * (frame % AudioStream::kRingFrames);
    }
    // Lets the device play on to `frame` in steps shorter than the ring, topping up after each.
    void playTo(uint64_t frame) {
        while (device.position < frame) {
            device.position = std::min<uint64_t>(frame, device.position + 100 * kBlock);
            stream.audioTopUp();
        }
    }
    // Checks output frames [from, to) against song frames from `song` on: equal after the fade
    // in that starts at `fadeStart` (output frame), scaled by the ramp before it.
    void expectSong(uint64_t from, uint64_t to, int64_t song, uint64_t fadeStart) const {
        for (uint64_t d = from; d < to; ++d) {
            const int64_t n = song + int64_t(d - from);
            const double gain = d < fadeStart + kFade ? double(d - fadeStart) / kFade : 1.0;
            ASSERT_NEAR(outputFrame(d)[0], songLeft(n) * gain, 1.0) << "output frame " << d;
            ASSERT_NEAR(outputFrame(d)[1], songRight(n) * gain, 1.0) << "output frame " << d;
        }
    }
    FakeDevice device;
    AudioStream stream{device, &renderSong, &clockNow, 4096};
};

TEST_F(Controls, SeekContinuesWithTheSongAtTheNewMomentAfterTheCut) {
    struct Case {
        const char* name;
        uint64_t position;  // play position when the key comes
        int64_t toBlock;
        uint64_t cut;  // expected output frame of the cut: the first block boundary at
                       // least a fade past the position
    };
    const Case cases[] = {
        {"forward", 10000, 2000, 10368},  // ceil((10000 + 256) / 128) = 81 blocks
        {"back", 40000, 3, 40320},        // 40256 / 128 = 314.5 -> 315
        {"on a boundary", 51200 - 256, 700, 51200},
        {"across the ring's end", 3 * 32768 - 300, 1500, 3 * 32768 + 0},  // 98004 -> 766 blocks
    };
    stream.audioStart();
    stream.audioTopUp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playTo(c.position);
        stream.seek(c.toBlock);
        EXPECT_EQ(stream.cutOutputFrame(), c.cut);
        EXPECT_EQ(stream.cutSongFrame(), c.toBlock * kBlock);
        // The ring holds the new song from the cut up to the writer, 250 blocks on.
        expectSong(c.cut, c.cut + 250 * kBlock, c.toBlock * kBlock, c.cut);
    }
    EXPECT_EQ(device.locks, 4);
    EXPECT_EQ(device.unlocks, 4);
}

TEST_F(Controls, NoStepAtACutIsLargerThanTheFadesMake) {
    // The song jumps from +12000 to -12000 at frame 200000; a seek across it from frame 10000
    // would step by 24000 without the fades. With them each step is at most 12000 / 256.
    g_split = 200000;
    stream.audioStart();
    stream.audioTopUp();
    playTo(10000);
    stream.seek(200000 / kBlock + 10);
    const uint64_t cut = stream.cutOutputFrame();
    int largest = 0;
    for (uint64_t d = cut - kFade - 8; d < cut + kFade + 8; ++d) {
        largest = std::max(largest, std::abs(outputFrame(d)[0] - outputFrame(d - 1)[0]));
    }
    EXPECT_LE(largest, 12000 / kFade + 1);
    // The old level ramps down over the fade before the cut, the new one up after it.
    for (int i = 0; i < kFade; ++i) {
        ASSERT_NEAR(outputFrame(cut - kFade + i)[0], 12000.0 * (kFade - 1 - i) / kFade, 1.0);
        ASSERT_NEAR(outputFrame(cut + i)[0], -12000.0 * i / kFade, 1.0);
    }
    EXPECT_EQ(outputFrame(cut)[0], 0);
    EXPECT_EQ(outputFrame(cut + kFade)[0], -12000);
}

TEST_F(Controls, PausedStreamPlaysSilenceAndResumesWhereItStopped) {
    stream.audioStart();
    stream.audioTopUp();
    playTo(70000);
    stream.pause();
    const uint64_t pauseCut = stream.cutOutputFrame();
    EXPECT_EQ(pauseCut, 70272u);  // ceil(70256 / 128) * 128
    // The song that would have played at the cut, output frame = song frame until now.
    EXPECT_EQ(stream.cutSongFrame(), int64_t(pauseCut));
    const int calls = g_renderCalls;

    // The device plays on for three rings' worth of silence, topped up as usual.
    for (uint64_t d = pauseCut; d < pauseCut + 250 * kBlock; ++d) ASSERT_EQ(outputFrame(d)[0], 0);
    for (int step = 1; step <= 10; ++step) {
        device.position = 70000 + uint64_t(step) * 10000;
        stream.audioTopUp();
        for (int b = 1; b < 200; ++b) {
            ASSERT_EQ(outputFrame(device.position + uint64_t(b) * kBlock)[1], 0);
        }
    }
    EXPECT_EQ(stream.underruns(), 0u);
    EXPECT_EQ(stream.songFrameNow(), int64_t(pauseCut));
    // A stall longer than the ring while paused misses only silence.
    device.position += 5 * AudioStream::kRingFrames;
    stream.audioTopUp();
    EXPECT_EQ(stream.underruns(), 0u);
    EXPECT_EQ(g_renderCalls, calls);  // the song did not move on

    stream.resume();
    const uint64_t resumeCut = stream.cutOutputFrame();
    expectSong(resumeCut, resumeCut + 250 * kBlock, int64_t(pauseCut), resumeCut);
}

TEST_F(Controls, SeekWhilePausedMovesWhereResumePlays) {
    stream.audioStart();
    stream.audioTopUp();
    playTo(20000);
    stream.pause();
    stream.seek(900);
    EXPECT_TRUE(stream.paused());
    playTo(30000);
    for (int b = 1; b < 200; ++b) ASSERT_EQ(outputFrame(30000 + uint64_t(b) * kBlock)[0], 0);
    stream.resume();
    EXPECT_FALSE(stream.paused());
    const uint64_t cut = stream.cutOutputFrame();
    EXPECT_EQ(cut, 30336u);  // ceil(30256 / 128) * 128
    expectSong(cut, cut + 200 * kBlock, 900 * kBlock, cut);
}

TEST_F(Controls, JumpBackReplaysTheKeptSongWithoutRenderingAgain) {
    stream.audioStart();
    stream.audioTopUp();
    playTo(300000);
    const int calls = g_renderCalls;
    stream.seek(12);
    EXPECT_EQ(g_renderCalls, calls);
    expectSong(stream.cutOutputFrame(), stream.cutOutputFrame() + 250 * kBlock, 12 * kBlock,
               stream.cutOutputFrame());
}

TEST_F(Controls, ShowClockOriginFollowsTheCut) {
    stream.audioStart();  // clock 1000: song frame 0 plays at 1000
    EXPECT_EQ(stream.songOrigin(), 1000u);
    stream.audioTopUp();
    playTo(10000);
    g_now = 5000;
    stream.seek(1000);
    // Cut at output frame 10368, 368 frames ahead: song frame 128000 - 368 = 127632 plays at
    // 5000 ms, and 127632 frames are 2894.15 ms.
    EXPECT_EQ(stream.songOrigin(), 5000u - 2894u);
    EXPECT_EQ(stream.songFrameNow(), 127632);
    // A jump back puts the origin after the clock's start; one near the clock's wrap still holds.
    g_now = 10;
    stream.seek(2000);  // the device has not moved: the cut is at 10368 again
    // Song frame 256000 - 368 = 255632 plays at 10 ms: 5796.64 ms after the origin.
    EXPECT_EQ(stream.songOrigin(), uint32_t(10 - 5797));
}

TEST_F(Controls, WithoutADeviceTheControlsMoveTheClockAlone) {
    NoDevice none;
    AudioStream silent(none, &renderSong, &clockNow, 4096);
    g_now = 40000;
    silent.audioStart(0);
    EXPECT_EQ(silent.songOrigin(), 40000u);
    g_now = 50000;
    silent.seek(1000);  // 128000 frames = 2902.49 ms
    EXPECT_EQ(silent.songOrigin(), 50000u - 2902u);
    g_now = 60000;
    silent.pause();
    g_now = 70000;
    silent.resume();
    // Ten seconds of pause move the origin on by ten seconds, give or take the block the pause
    // was rounded to (2.9 ms).
    EXPECT_NEAR(double(silent.songOrigin()), 50000.0 - 2902.0 + 10000.0, 3.0);
    EXPECT_EQ(g_renderCalls, 0);  // nothing rendered without a device
}

TEST(SongTape, KeepsTheFirstBlocksAndOnlyTheLatestBeyondThem) {
    g_split = 0;
    g_songFrames = 0;
    g_renderCalls = 0;
    SongTape tape(&renderSong, 10);
    struct Read {
        int64_t block;
        bool silent;   // expected silence instead of the song
        int rendered;  // renderer calls after the read
    };
    const Read reads[] = {
        {3, false, 4},   {0, false, 4},  {9, false, 10}, {12, false, 13},
        {12, false, 13}, {11, true, 13}, {2, false, 13}, {-1, true, 13},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.block);
        const int16_t* b = tape.block(r.block);
        EXPECT_EQ(g_renderCalls, r.rendered);
        for (int i = 0; i < SongTape::kBlockFrames; ++i) {
            const int16_t want = r.silent ? 0 : songLeft(r.block * kBlock + i);
            ASSERT_EQ(b[2 * i], want) << i;
        }
    }
    tape.renderAhead(20, 3);
    EXPECT_EQ(tape.rendered(), 16);
    tape.renderAhead(17, 3);
    EXPECT_EQ(tape.rendered(), 17);
}

}  // namespace
