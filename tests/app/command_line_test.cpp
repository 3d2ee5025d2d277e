/*
 * Pins down how command-line words become Options, and which lines are refused with what message.
 * Every case goes through parse(), which adds a program name and calls parseCommandLine. Accepted
 * lines are checked field by field, with one table for the loosely matched show words and separate
 * tests for the dashed options. Refused lines share a second table, where each must throw a
 * UserError with the usage exit code. Several limits are tested from both sides, the allowed value
 * in a plain test and its neighbour in the table of refusals.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/error.h"

namespace {

Options parse(std::vector<std::string> words) {
    // Parsing starts after a program name, as in main. No null pointer follows the last word, so
    // the parser must stop at argc.
    std::vector<const char*> argv{"kestrane"};
    // These pointers reach into `words`, which is gone once the caller reads the result, so
    // Options must keep its own copies of any text.
    for (auto& w : words) argv.push_back(w.c_str());
    return parseCommandLine(int(argv.size()), argv.data());
}

struct ShowWordsCase {
    std::vector<std::string> args;
    bool windowed;
    float gamma;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of the case
// type. It shows the words in brackets, which makes an empty word visible in a failure.
void PrintTo(const ShowWordsCase& c, std::ostream* os) {
    for (auto& a : c.args) *os << "[" << a << "]";
}

class ShowWords : public testing::TestWithParam<ShowWordsCase> {};

TEST_P(ShowWords, SetWindowAndGamma) {
    const auto& c = GetParam();
    Options o = parse(c.args);
    EXPECT_EQ(o.mode, RunMode::Play);
    EXPECT_EQ(o.windowed, c.windowed);
    // An exact comparison: the parsed value has to be the very float that the literal in the table
    // gives.
    EXPECT_EQ(o.gamma, c.gamma);
}

// Show words match anywhere inside an argument, even after dashes, while -x in the later table is
// refused because it contains neither word. "wind" is tested before "gamma", so windgamma only
// opens a window and its 2 passes as a plain word. A gamma word uses up the next argument whatever
// it is: in gamma wind, the second word reads as 0 and opens no window. When gamma is given twice
// the later value, 0.8, wins.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ShowWords,
    testing::Values(ShowWordsCase{{}, false, 1.0f},                       // full screen, gamma 1
                    ShowWordsCase{{"wind"}, true, 1.0f},
                    ShowWordsCase{{"-windowed"}, true, 1.0f},              // anywhere inside
                    ShowWordsCase{{"--window"}, true, 1.0f},
                    ShowWordsCase{{"gamma", "1.4"}, false, 1.4f},
                    ShowWordsCase{{"xgammax", "2.5", "wind"}, true, 2.5f},
                    ShowWordsCase{{"gamma"}, false, 1.0f},                 // last: ignored
                    ShowWordsCase{{"wind", "gamma"}, true, 1.0f},
                    ShowWordsCase{{"gamma", "abc"}, false, 0.0f},          // atof of a word
                    ShowWordsCase{{"gamma", "wind"}, false, 0.0f},         // value is skipped
                    ShowWordsCase{{"windgamma", "2"}, true, 1.0f},         // both: only wind
                    ShowWordsCase{{"gamma", "1.4", "gamma", "0.8"}, false, 0.8f},
                    ShowWordsCase{{"hello"}, false, 1.0f}));               // plain words pass

TEST(CommandLine, CaptureOptions) {
    Options o = parse({"--capture", "out", "--fps", "25", "--from", "1.5", "--to", "3"});
    EXPECT_EQ(o.mode, RunMode::Capture);
    EXPECT_EQ(o.captureOut, "out");
    EXPECT_EQ(o.fps, 25.0);
    EXPECT_EQ(o.from, 1.5);
    EXPECT_EQ(o.to, 3.0);

    // Without --from and --to a capture covers the whole show, at 30 frames a second. The two
    // times are compared exactly, so the defaults must be these same decimal values.
    Options d = parse({"--capture", "x.mp4"});
    EXPECT_EQ(d.fps, 30.0);
    EXPECT_EQ(d.from, -0.952381);
    EXPECT_EQ(d.to, 152.380952);
}

TEST(CommandLine, PlayFromAShowTime) {
    Options o = parse({"wind", "--from", "58"});
    EXPECT_EQ(o.mode, RunMode::Play);
    EXPECT_TRUE(o.windowed);
    EXPECT_EQ(o.from, 58.0);
    // The value starts with a dash yet must be read as a number, not as an option. It is also the
    // earliest time allowed, so the lower limit is inclusive.
    EXPECT_EQ(parse({"--from", "-0.952381"}).from, -0.952381);
}

TEST(CommandLine, ScaleAndSize) {
    Options o = parse({"--capture", "x.mp4", "--scale", "2", "--size", "1920x1080"});
    EXPECT_EQ(o.scale, 2);
    EXPECT_EQ(o.frameWidth, 1920);
    EXPECT_EQ(o.frameHeight, 1080);
    // Takes the smallest width, the greatest height and the largest scale, so these limits are
    // inclusive; it also gives --size and --scale in the opposite order to the line above.
    Options f = parse({"--frame", "3", "--out", "f.png", "--size", "16x4320", "--scale", "4"});
    EXPECT_EQ(f.scale, 4);
    EXPECT_EQ(f.frameWidth, 16);
    EXPECT_EQ(f.frameHeight, 4320);
    Options d = parse({"--capture", "dir"});
    EXPECT_EQ(d.scale, 1);
    EXPECT_EQ(d.frameWidth, 0) << "the picture as drawn";
}

TEST(CommandLine, OptionValuesAreNotShowWords) {
    // A path that happens to contain the show's words is still just a path.
    Options o = parse({"--capture", "windy/gamma", "--fps", "10"});
    // The path contains both show words, so scanning it would open a window. The rate checked
    // below shows that reading goes on correctly after the path.
    EXPECT_FALSE(o.windowed);
    EXPECT_EQ(o.gamma, 1.0f);
    EXPECT_EQ(o.fps, 10.0);
}

TEST(CommandLine, ThreadCount) {
    // -1 marks an option that was not given, which keeps it apart from an explicit 0. The top
    // value, 256, is accepted here and 257 is refused in the table below.
    EXPECT_EQ(parse({"--capture", "d"}).threads, -1);  // left to KESTRANE_THREADS
    EXPECT_EQ(parse({"--capture", "d", "--threads", "0"}).threads, 0);
    EXPECT_EQ(parse({"--frame", "1", "--out", "f.png", "--threads", "2"}).threads, 2);
    EXPECT_EQ(parse({"wind", "--threads", "256"}).threads, 256);
}

TEST(CommandLine, OtherModes) {
    // A negative time is a valid value here as well, despite its leading dash.
    Options f = parse({"--frame", "-0.5", "--out", "f.png"});
    EXPECT_EQ(f.mode, RunMode::Frame);
    EXPECT_EQ(f.frameTime, -0.5);
    EXPECT_EQ(f.frameOut, "f.png");
    EXPECT_EQ(parse({"--wav", "a.wav"}).wavOut, "a.wav");
    EXPECT_EQ(parse({"--wav", "a.wav", "--song", "s.mod"}).songFile, "s.mod");
    Options t = parse({"--textures", "dir"});
    EXPECT_EQ(t.mode, RunMode::Textures);
    EXPECT_EQ(t.texturesDir, "dir");
    EXPECT_EQ(parse({"--help"}).mode, RunMode::Help);
    // --version takes over even when a capture was asked for first.
    EXPECT_EQ(parse({"--capture", "x", "--version"}).mode, RunMode::Version);
    EXPECT_TRUE(parse({"--trace", "wind"}).trace);
}

struct BadCase {
    std::vector<std::string> args;
    // A fragment of the expected message, so the wording around it can change without breaking the
    // case.
    std::string message;
};

void PrintTo(const BadCase& c, std::ostream* os) {
    for (auto& a : c.args) *os << "[" << a << "]";
}

class BadCommandLine : public testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLine, IsRejectedWithOneMessage) {
    const auto& c = GetParam();
    try {
        parse(c.args);
        // Reached only if parsing did not throw. FAIL records the failure and returns from the
        // test, and an exception of another type is not caught here, so it fails the test too.
        FAIL() << "accepted";
    } catch (const platform::UserError& e) {
        EXPECT_EQ(e.exitCode(), platform::kExitUsage);
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, BadCommandLine,
    testing::Values(BadCase{{"--bogus"}, "unknown option '--bogus'"},
                    BadCase{{"-x"}, "unknown option '-x'"},
                    BadCase{{"--capture"}, "--capture needs a value"},
                    BadCase{{"--capture", ""}, "--capture needs a value"},
                    BadCase{{"--capture", "d", "--fps", "fast"}, "--fps needs a number"},
                    BadCase{{"--capture", "d", "--fps", "0"}, "--fps needs a rate"},
                    BadCase{{"--capture", "d", "--fps", "30x"}, "--fps needs a number"},
                    BadCase{{"--capture", "d", "--to", "nan"}, "--to needs a number"},
                    BadCase{{"--capture", "d", "--from", "5", "--to", "2"}, "earlier than --to"},
                    BadCase{{"--fps", "30"}, "belongs to --capture and --frame"},
                    BadCase{{"--wav", "a.wav", "--fps", "30"}, "belongs to --capture and --frame"},
                    BadCase{{"--frame", "1", "--out", "f.png", "--from", "0"},
                            "--from belongs to playing and --capture"},
                    BadCase{{"--wav", "a.wav", "--from", "0"},
                            "--from belongs to playing and --capture"},
                    BadCase{{"wind", "--to", "3"}, "--to belongs to --capture"},
                    BadCase{{"wind", "--from", "152.4"}, "needs a show time from -0.952381 to "
                                                         "152.380952, not 152.4"},
                    BadCase{{"--frame", "1"}, "needs --out"},
                    BadCase{{"--out", "f.png"}, "belongs to --frame"},
                    BadCase{{"--wav", "a", "--capture", "b"}, "cannot be combined"},
                    BadCase{{"--capture", "d", "--threads", "-1"}, "whole number from 0 to 256"},
                    BadCase{{"--capture", "d", "--threads", "257"}, "whole number from 0 to 256"},
                    BadCase{{"--capture", "d", "--threads", "1.5"}, "whole number from 0 to 256"},
                    BadCase{{"--capture", "d", "--threads", "two"}, "--threads needs a number"},
                    BadCase{{"--wav", "a.wav", "--threads", "2"}, "belongs to playing"},
                    BadCase{{"--textures", "t", "--threads", "2"}, "belongs to playing"},
                    BadCase{{"--capture", "d", "--scale", "0"}, "--scale needs a whole number"},
                    BadCase{{"--capture", "d", "--scale", "5"}, "from 1 to 4"},
                    BadCase{{"--capture", "d", "--scale", "2.5"}, "--scale needs a whole"},
                    BadCase{{"--capture", "d", "--scale", "two"}, "--scale needs a number"},
                    BadCase{{"--capture", "d", "--size", "1920"}, "--size needs WIDTHxHEIGHT"},
                    BadCase{{"--capture", "d", "--size", "1920x"}, "--size needs WIDTHxHEIGHT"},
                    BadCase{{"--capture", "d", "--size", "x1080"}, "--size needs WIDTHxHEIGHT"},
                    BadCase{{"--capture", "d", "--size", " 640x480"}, "--size needs"},
                    BadCase{{"--capture", "d", "--size", "640x480x2"}, "--size needs"},
                    BadCase{{"--capture", "d", "--size", "15x480"}, "from 16x16 to 7680x4320"},
                    BadCase{{"--capture", "d", "--size", "7681x480"}, "--size needs"},
                    BadCase{{"--capture", "d", "--size", "640x4321"}, "--size needs"},
                    BadCase{{"--capture", "d", "--size", "99999999x480"}, "--size needs"},
                    BadCase{{"--scale", "2"}, "belong to --capture and --frame"},
                    BadCase{{"wind", "--size", "640x480"}, "belong to --capture and --frame"},
                    BadCase{{"--textures", "t", "--scale", "2"}, "belong to --capture"}));

}  // namespace
