// Bounds on what a command line or an input file can ask for: show times outside the show,
// options that would be ignored, capture names, song files of any size, and the progress lines
// a long run prints where nobody sees a terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/offline.h"
#include "app/progress.h"
#include "app/song_source.h"
#include "app/video_encoder.h"
#include "platform/error.h"
#include "synth/song_loader.h"

namespace {

Options parse(std::vector<std::string> words) {
    std::vector<const char*> argv{"kestrane"};
    for (auto& w : words) argv.push_back(w.c_str());
    return parseCommandLine(int(argv.size()), argv.data());
}

struct LineCase {
    std::vector<std::string> args;
    std::string message;  // empty: accepted
};

void PrintTo(const LineCase& c, std::ostream* os) {
    for (auto& a : c.args) *os << "[" << a << "]";
}

class ShowTimes : public testing::TestWithParam<LineCase> {};

TEST_P(ShowTimes, OutsideTheShowAreRefusedWithTheRange) {
    const LineCase& c = GetParam();
    if (c.message.empty()) {
        EXPECT_NO_THROW(parse(c.args));
        return;
    }
    try {
        parse(c.args);
        FAIL() << "accepted";
    } catch (const platform::UserError& e) {
        EXPECT_EQ(e.exitCode(), platform::kExitUsage);
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
}

// The show runs from the audio start, 0.952381 s before bar 1, to 152.380952.
const char kRange[] = "from -0.952381 to 152.380952";

INSTANTIATE_TEST_SUITE_P(
    Limits, ShowTimes,
    testing::Values(
        LineCase{{"--capture", "d", "--from", "0", "--to", "1e300", "--fps", "1"}, kRange},
        LineCase{{"--capture", "d", "--to", "1e6", "--fps", "1"}, kRange},
        LineCase{{"--capture", "d", "--to", "160"}, kRange},
        LineCase{{"--capture", "d", "--to", "152.381"}, kRange},
        LineCase{{"--capture", "d", "--from", "-1"}, kRange},
        LineCase{{"--capture", "d", "--from", "-0.952382"}, kRange},
        LineCase{{"--frame", "1e300", "--out", "f.png"}, kRange},
        LineCase{{"--frame", "-1e300", "--out", "f.png"}, kRange},
        LineCase{{"--frame", "-0.96", "--out", "f.png"}, kRange},
        // The bounds themselves belong to the show.
        LineCase{{"--capture", "d", "--from", "-0.952381", "--to", "152.380952"}, ""},
        LineCase{{"--frame", "152.380952", "--out", "f.png"}, ""},
        LineCase{{"--frame", "-0.952381", "--out", "f.png"}, ""},
        // Options that a mode would silently pass over are refused.
        LineCase{{"--frame", "1", "--out", "f.png", "--song", "s.mod"}, "--song belongs to"},
        LineCase{{"--textures", "t", "--song", "s.mod"}, "--song belongs to"},
        LineCase{{"--capture", "d", "--song", "s.mod"}, ""}, LineCase{{"--song", "s.mod"}, ""},
        // Many files cannot go to standard output; one file can.
        LineCase{{"--capture", "-"}, "cannot write to standard output"},
        LineCase{{"--textures", "-"}, "cannot write to standard output"},
        LineCase{{"--wav", "-"}, ""}, LineCase{{"--frame", "0", "--out", "-"}, ""}));

struct CaptureNameCase {
    std::string name;
    std::string refused;  // empty: accepted
};

void PrintTo(const CaptureNameCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptureNames : public testing::TestWithParam<CaptureNameCase> {};

TEST_P(CaptureNames, AreAVideoOrADirectory) {
    const CaptureNameCase& c = GetParam();
    if (c.refused.empty()) {
        EXPECT_NO_THROW(checkCaptureName(c.name));
        return;
    }
    try {
        checkCaptureName(c.name);
        FAIL() << "accepted";
    } catch (const platform::UserError& e) {
        EXPECT_EQ(e.exitCode(), platform::kExitUsage);
        EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
    }
}

const char kFormats[] = ".mp4, .mkv or .webm";

INSTANTIATE_TEST_SUITE_P(
    Limits, CaptureNames,
    testing::Values(CaptureNameCase{"out.avi", kFormats}, CaptureNameCase{"out.MOV", kFormats},
                    CaptureNameCase{"a/b.gif", kFormats}, CaptureNameCase{"show.mp4", ""},
                    CaptureNameCase{"show.MKV", ""}, CaptureNameCase{"x/show.webm", ""},
                    CaptureNameCase{"frames", ""}, CaptureNameCase{"out.avi/", ""},
                    CaptureNameCase{"some.dir/frames", ""}, CaptureNameCase{".hidden", ""}));

TEST(CaptureNames, AnExistingDirectoryIsADirectoryWhateverItsName) {
    char dir[] = "/tmp/kestrane-frames.v2-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    EXPECT_NO_THROW(checkCaptureName(dir));
    ::rmdir(dir);
}

struct FileNameCase {
    std::string name;
    bool ours;
};

void PrintTo(const FileNameCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptureFiles : public testing::TestWithParam<FileNameCase> {};

// Only these are cleared from a capture directory before a new capture.
TEST_P(CaptureFiles, OnlyOurNamesAreOurs) {
    EXPECT_EQ(isCaptureFileName(GetParam().name), GetParam().ours);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, CaptureFiles,
    testing::Values(
        FileNameCase{"frame_000000.png", true}, FileNameCase{"frame_004599.png", true},
        FileNameCase{"frame_1234567.png", true}, FileNameCase{"soundtrack.wav", true},
        FileNameCase{"frame_000001.png.partial-4242", true},
        FileNameCase{"soundtrack.wav.partial-17", true}, FileNameCase{"frame_00001.png", false},
        FileNameCase{"frame_00000a.png", false}, FileNameCase{"frame_000001.png.bak", false},
        FileNameCase{"frame_000001.png.partial-", false},
        FileNameCase{"frame_000001.png.partial-x1", false}, FileNameCase{"Frame_000001.png", false},
        FileNameCase{"frame_000001.PNG", false}, FileNameCase{"soundtrack.wav.old", false},
        FileNameCase{"notes.txt", false}, FileNameCase{"frame_.png", false}));

struct SampleCase {
    double fps, from, to;
    int64_t firstSample, samples;
};

void PrintTo(const SampleCase& c, std::ostream* os) {
    *os << c.fps << "fps";
}

class CaptureSound : public testing::TestWithParam<SampleCase> {};

// One frame at a very low rate lasts far past the end; its sound stops where --wav's does,
// 6806100 samples ((0.952381 + 152.380952 + 1) s at 44100 Hz) after the audio start.
TEST_P(CaptureSound, NeverRunsPastTheSoundtrack) {
    const SampleCase& c = GetParam();
    const SampleSpan s = captureSamples(captureFrames(c.fps, c.from, c.to), c.fps);
    EXPECT_EQ(s.first, c.firstSample);
    EXPECT_EQ(s.count, c.samples);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, CaptureSound,
    testing::Values(
        // 77 frames (0 .. floor(153.333333 * 0.5)) of 2 s: 154 s, within the soundtrack.
        SampleCase{0.5, -0.952381, 152.380952, 0, 6791400},
        // 16 frames of 10 s reach 160 s: cut at the soundtrack's end.
        SampleCase{0.1, -0.952381, 152.380952, 0, 6806100},
        SampleCase{1e-300, -0.952381, 0, 0, 6806100},
        // Frame 15 at 0.1 fps starts 150 s in; only 4.333333 s of sound remain after it.
        SampleCase{0.1, 149.0, 152.380952, 6615000, 191100}));

struct ProgressCase {
    uint64_t total;
    std::vector<uint64_t> updates;
    std::string printed;
};

void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << c.total;
}

class PlainProgress : public testing::TestWithParam<ProgressCase> {};

TEST_P(PlainProgress, PrintsALineEveryFivePercent) {
    const ProgressCase& c = GetParam();
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    {
        Progress progress("frames", c.total, out, false);
        for (uint64_t done : c.updates) progress.update(done);
    }
    std::fclose(out);
    EXPECT_EQ(std::string(text, size), c.printed);
    std::free(text);
}

std::vector<uint64_t> upTo(uint64_t n) {
    std::vector<uint64_t> v;
    for (uint64_t i = 1; i <= n; ++i) v.push_back(i);
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, PlainProgress,
    testing::Values(
        ProgressCase{3, upTo(3), "30% (1/3 frames)\n65% (2/3 frames)\n100% (3/3 frames)\n"},
        // Updates in bursts: one line for the highest step reached.
        ProgressCase{1000,
                     {10, 49, 50, 51, 120, 999, 1000},
                     "5% (50/1000 frames)\n10% (120/1000 frames)\n95% (999/1000 frames)\n"
                     "100% (1000/1000 frames)\n"},
        ProgressCase{40, upTo(4), "5% (2/40 frames)\n10% (4/40 frames)\n"},
        ProgressCase{0, {0, 0}, ""}));

// A module file is refused once it is larger than any module, while it is read: an endless
// device never fills the memory.
TEST(SongFiles, LargerThanAnyModuleAreRefusedWhileRead) {
    for (const char* endless : {"/dev/zero", "/dev/urandom"}) {
        try {
            prepareShowSong(endless);
            FAIL() << endless << " accepted";
        } catch (const platform::UserError& e) {
            EXPECT_EQ(e.exitCode(), platform::kExitBadInput);
            EXPECT_NE(std::string(e.what()).find("larger than 16777216 bytes"), std::string::npos)
                << e.what();
        }
    }
}

TEST(SongFiles, LoaderRefusesAnOversizedModule) {
    std::vector<uint8_t> module((size_t(16) << 20) + 1, 1);
    try {
        loadSong(module.data(), module.size());
        FAIL() << "accepted";
    } catch (const platform::UserError& e) {
        EXPECT_EQ(e.exitCode(), platform::kExitBadInput);
        EXPECT_NE(std::string(e.what()).find("at byte 16777216"), std::string::npos) << e.what();
    }
}

}  // namespace
