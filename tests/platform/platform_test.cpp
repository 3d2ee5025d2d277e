/*
 * Checks the system layer under the program: the runtime's random numbers, the message queue, key
 * translation and file output. The tests of crt::rand and of the queue work on state that outlives
 * a single test, so they seed or empty it before relying on it. The file tests run in a fixture
 * that gives each test a directory, write into it and then inspect what is on disk. PNG files come
 * back through the platform's own reader, while the WAV file is taken apart byte by byte.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/crt_random.h"
#include "platform/error.h"
#include "platform/messages.h"
#include "platform/output_file.h"
#include "platform/png_writer.h"
#include "platform/wav_writer.h"
#include "platform/window.h"

namespace fs = std::filesystem;

namespace {

TEST(CrtRandom, ReproducesTheRuntimeSequence) {
    // The well-known first outputs of the runtime generator from its initial state 1.
    crt::RandomState state;
    // The first value by hand: 1 * 214013 + 2531011 = 2745024, and 2745024 >> 16 = 41. The order
    // matters, since each call advances the state that the next one starts from.
    std::array<int, 10> expected{41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int v : expected) EXPECT_EQ(state.next(), v);
    // After srand(0): state 0 * 214013 + 2531011 = 2531011, bits 16..30 = 38.
    crt::RandomState zero{0};
    EXPECT_EQ(zero.next(), 38);
}

TEST(CrtRandom, SharedStateAndPerThreadRedirect) {
    crt::srand(1);
    EXPECT_EQ(crt::rand(), 41);
    crt::RandomState mine{1};
    {
        // Until the end of this block, rand() and srand() on this thread work on `mine` instead of
        // the shared state.
        crt::ScopedRandomState redirect(mine);
        EXPECT_EQ(crt::rand(), 41);
        // Seeding has to follow the redirect too. If it reached the shared state, the check after
        // the block would see 41 again instead of the second value, 18467.
        crt::srand(1);
        EXPECT_EQ(crt::rand(), 41);
    }
    EXPECT_EQ(crt::rand(), 18467);  // the shared state went on undisturbed
    int other = -1;
    // join() returns after the thread has stored its result, so `other` can be read on the next
    // line. The new thread continues the shared sequence with its third value.
    std::thread([&] { other = crt::rand(); }).join();  // threads share the process state
    EXPECT_EQ(other, 6334);
    // The inner srand(1) reset `mine` and one rand() followed, so it is a single step past 1. The
    // field keeps the full 2745024, not the 15-bit value that was returned.
    EXPECT_EQ(mine.state, 1u * 214013u + 2531011u);
}

TEST(Messages, QueueKeepsOrderAndHoldsAFixedNumber) {
    // Messages left by an earlier test in the same process would otherwise come out first.
    platform::clearMessages();
    platform::postMessage({platform::MessageType::KeyDown, 107});
    platform::postQuitMessage();
    platform::Message m;
    ASSERT_TRUE(platform::peekMessage(m));
    EXPECT_EQ(m.type, platform::MessageType::KeyDown);
    EXPECT_EQ(m.key, 107u);
    ASSERT_TRUE(platform::peekMessage(m));
    EXPECT_EQ(m.type, platform::MessageType::Quit);
    EXPECT_FALSE(platform::peekMessage(m));
    // A flood keeps the newest messages, so a final quit is never lost.
    for (int i = 0; i < 100; ++i) platform::postMessage({platform::MessageType::KeyDown, 1});
    platform::postQuitMessage();
    platform::Message last{};
    int count = 0;
    while (platform::peekMessage(m)) {
        last = m;
        ++count;
    }
    // 101 messages went in and 64 came out, so the 37 oldest key messages made room for the later
    // ones.
    EXPECT_EQ(count, 64);
    EXPECT_EQ(last.type, platform::MessageType::Quit);
}

TEST(Keys, OnlyTheNumericPadMapsToItsCodes) {
    EXPECT_EQ(platform::virtualKeyFromSdl(SDLK_KP_PLUS), 107u);
    EXPECT_EQ(platform::virtualKeyFromSdl(SDLK_KP_MINUS), 109u);
    EXPECT_EQ(platform::virtualKeyFromSdl(SDLK_ESCAPE), 27u);
    // 'k' and 'm' are 107 and 109 in ASCII; as keys they are K and M.
    EXPECT_EQ(platform::virtualKeyFromSdl(SDLK_k), uint32_t('K'));
    EXPECT_EQ(platform::virtualKeyFromSdl(SDLK_m), uint32_t('M'));
    // The plus of the main keyboard is a different key from the one on the numeric pad and must
    // not turn into 107.
    EXPECT_EQ(platform::virtualKeyFromSdl(SDLK_PLUS), 0u);
    EXPECT_EQ(platform::virtualKeyFromSdl(SDLK_F1), 0u);
}

TEST(Keys, PlayControlsMapToTheirVirtualKeyCodes) {
    // VK_SPACE, VK_HOME, VK_LEFT and VK_RIGHT; F is its letter.
    EXPECT_EQ(platform::virtualKeyFromSdl(SDLK_SPACE), 0x20u);
    EXPECT_EQ(platform::virtualKeyFromSdl(SDLK_HOME), 0x24u);
    EXPECT_EQ(platform::virtualKeyFromSdl(SDLK_LEFT), 0x25u);
    EXPECT_EQ(platform::virtualKeyFromSdl(SDLK_RIGHT), 0x27u);
    EXPECT_EQ(platform::virtualKeyFromSdl(SDLK_f), 0x46u);
    // Keys without a control stay unknown rather than aliasing one.
    EXPECT_EQ(platform::virtualKeyFromSdl(SDLK_UP), 0u);
    EXPECT_EQ(platform::virtualKeyFromSdl(SDLK_END), 0u);
}

class Files : public testing::Test {
protected:
    // The process id keeps simultaneous runs apart and the test name keeps the tests of one run
    // apart, so a directory listing shows nothing but the current test's files.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("kestrane-platform-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(Files, OutputFileAppearsOnlyWhenCommitted) {
    std::string path = (dir_ / "a.bin").string();
    {
        // Leaving this scope destroys the file object without a commit() after the data was
        // written.
        platform::OutputFile f(path);
        f.write("abc", 3);
    }
    EXPECT_TRUE(fs::is_empty(dir_));  // abandoned: nothing left behind
    platform::OutputFile f(path);
    f.write("abc", 3);
    f.commit();
    // `f` is still alive here, so the three bytes must have reached the file by the end of
    // commit(), not in the destructor.
    EXPECT_EQ(fs::file_size(path), 3u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(Files, UncreatableOutputIsOneClearError) {
    // The directory "missing" is never created, so no file can be opened at this path.
    std::string path = (dir_ / "missing" / "a.png").string();
    try {
        platform::OutputFile f(path);
        FAIL();
    } catch (const platform::UserError& e) {
        EXPECT_EQ(e.exitCode(), platform::kExitCantCreate);
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    }
}

TEST_F(Files, PngRoundTripKeepsColoursAndOptionalAlpha) {
    const int w = 3, h = 2;
    // Pixels are 0xAARRGGBB. Several have partial alpha with full colour, which would come back
    // changed if the writer multiplied colour by alpha.
    std::vector<uint32_t> pixels{0x80ff0000, 0x4000ff00, 0x000000ff,
                                 0xffffffff, 0x12345678, 0x00000000};
    std::string rgba = (dir_ / "rgba.png").string(), rgb = (dir_ / "rgb.png").string();
    platform::writePng(rgba, pixels.data(), w, h, w * 4, true);
    platform::writePng(rgb, pixels.data(), w, h, w * 4, false);
    int rw, rh;
    EXPECT_EQ(platform::readPng(rgba, rw, rh), pixels);
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    std::vector<uint32_t> opaque = platform::readPng(rgb, rw, rh);
    // Without alpha the colours stay and the top byte reads as 255: 0x12345678 returns as
    // 0xff345678.
    for (size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(opaque[i], pixels[i] | 0xff000000u);
}

TEST_F(Files, WavHeaderDescribesCdStereo) {
    std::string path = (dir_ / "a.wav").string();
    platform::WavWriter wav(path, 2);
    std::vector<int16_t> frames{1, -1, 32767, -32768};
    // The count is in stereo frames, not samples: four 16-bit values are two frames, or 8 bytes.
    wav.append(frames.data(), 2);
    wav.commit();
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // An ASSERT, because the checks below index into the bytes and must not run on a shorter file.
    ASSERT_EQ(bytes.size(), 44u + 8u);
    auto u32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // The RIFF size leaves out its own 8-byte chunk header: 52 - 8 = 44.
    EXPECT_EQ(u32(4), 44u);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(24), 44100u);
    // Bytes per second: 44100 frames * 2 channels * 2 bytes.
    EXPECT_EQ(u32(28), 176400u);
    EXPECT_EQ(bytes[22], 2);   // channels
    EXPECT_EQ(bytes[34], 16);  // bits
    EXPECT_EQ(u32(40), 8u);
    EXPECT_EQ(bytes[44 + 4], 0xff);  // 32767 little-endian
    EXPECT_EQ(bytes[44 + 5], 0x7f);
}

}  // namespace
