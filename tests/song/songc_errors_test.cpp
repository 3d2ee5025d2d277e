// The compiler's messages for broken sources: each names the file, the line and the mistake.
#include <gtest/gtest.h>

#include <string>

#include "compiler.h"
#include "platform/error.h"

namespace {

// A small valid song; each case below breaks one thing in it.
const std::string kHeader = R"(tempo 126
tpb 4
pickup 2
)";
const std::string kDrum = R"(machine kick DrumSynth
  start0=0 end0=200 len0=60 start1=0 end1=250 len1=10
  start2=0 end2=250 len2=10 noise=0 mode=add
)";
const std::string kMaster = R"(master
  input kick gain=0.8
)";

// Compiles the text under the name that prefixes the expected messages and hands back the error's
// wording. Only UserError is caught; another exception type escapes to the test framework and
// fails the test there.
std::string compileError(const std::string& text) {
    try {
        songc::compileSource(text, "song.kss");
    } catch (const platform::UserError& error) {
        // A non-fatal check is needed because the fatal ASSERT macros cannot be used in a function
        // that returns a value. The message is still returned and compared when the exit code is
        // wrong.
        EXPECT_EQ(error.exitCode(), platform::kExitBadInput);
        return error.what();
    }
    // No expected message equals this text, so a broken source that compiles shows up as a
    // mismatch.
    return "(compiled)";
}

struct BrokenCase {
    const char* what;
    std::string source;
    // The whole text is compared, line number included, counting from 1 in the joined source.
    std::string message;
};

TEST(SongcErrors, TableOfBrokenSources) {
    // Rows count from 0: 0-16/4 visits 0, 4, 8, 12 and 16, and the last is the first row outside a
    // 16-row pattern. Likewise 0-15/4 already sets the trigger on row 4, so the later line for row
    // 4 repeats it. For positions, bar 1 starts at tick 8 after the two pickup beats, so 0.3 is
    // tick 0 and 0.2 would be tick -4.
    const BrokenCase cases[] = {
        {"unknown parameter", kHeader + kDrum + "  cutof=3\n" + kMaster,
         "song.kss:7: unknown parameter 'cutof' for DrumSynth"},
        {"value out of range", kHeader + kDrum + "  level0=300\n" + kMaster,
         "song.kss:7: value 300 out of range 0..254 for 'level0'"},
        {"no-change marker is not a value", kHeader + kDrum + "  level0=255\n" + kMaster,
         "song.kss:7: value 255 out of range 0..254 for 'level0'"},
        {"unknown machine in an input", kHeader + kDrum + "master\n  input snare\n",
         "song.kss:8: unknown machine 'snare'"},
        {"unknown machine type", kHeader + "machine x Flanger\n" + kMaster,
         "song.kss:4: unknown machine type 'Flanger'"},
        {"unknown machine in a pattern", kHeader + kDrum + kMaster + "pattern snare a 4\n",
         "song.kss:9: unknown machine 'snare'"},
        {"row beyond the pattern length",
         kHeader + kDrum + kMaster + "pattern kick a 16\n  0-16/4 @100\n",
         "song.kss:10: row 16 is outside pattern 'a' of 16 rows"},
        {"field given twice in a row",
         kHeader + kDrum + kMaster + "pattern kick a 16\n  0-15/4 @100\n  4 trigger=90\n",
         "song.kss:11: 'trigger' is given twice for the same row"},
        {"required starting value missing",
         kHeader + "machine kick DrumSynth\n  start0=0\n" + kMaster,
         "song.kss:4: machine 'kick' must set 'end0' in its initial row"},
        {"graph cycle",
         kHeader + kDrum +
             "machine a Chorus\n  input kick\n  input b\nmachine b Chorus\n  input a\n" + kMaster +
             "  input a\n",
         "song.kss:11: the inputs form a cycle: a <- b <- a"},
        {"machine left unconnected", kHeader + kDrum + "machine c Chorus\n" + kMaster,
         "song.kss:7: machine 'c' is not connected to the master"},
        {"pattern that does not exist", kHeader + kDrum + kMaster + "sequence kick\n  1 play b\n",
         "song.kss:10: 'kick' has no pattern 'b'"},
        {"note for a track the machine lacks",
         kHeader + kDrum + kMaster +
             "machine d MultiTapDelay tracks=1\n  time.0=3 unit.0=ticks feedback.0=0 level.0=64 "
             "time.1=2\n",
         "song.kss:10: track 1 is beyond the 1 tracks of 'd'"},
        {"stereo into a mono-only machine",
         kHeader + kDrum +
             "machine p Panner\n  pan=64 polarity=normal\n  input kick\nmachine c Chorus\n  input "
             "p\n" +
             "master\n  input c\n",
         "song.kss:10: 'c' works in mono only but receives a stereo signal"},
        {"position before the song",
         kHeader + kDrum + kMaster + "pattern kick a 4\nsequence kick\n  0.2 play a\n",
         "song.kss:11: position '0.2' lies before the start of the song"},
        {"bad note",
         kHeader + kDrum + kMaster + "machine s PolySynth\n" + "pattern s a 4\n  0 H-4\n",
         "song.kss:11: cannot read 'H-4' as a value of 'note'"},
        {"stray line", "hello\n" + kHeader, "song.kss:1: unexpected 'hello'"},
        // (2 pickup beats + 199999999 bars of 4 beats) * 4 ticks = 3199999992 ticks.
        {"bar beyond the last tick",
         kHeader + kDrum + kMaster + "pattern kick a 4\nsequence kick\n  200000000 play a\n",
         "song.kss:11: position '200000000' lies beyond tick 2147483647"},
        {"pickup that puts bar 1 beyond the last tick",
         "tempo 126\ntpb 4\npickup 2147483647\n" + kDrum + kMaster +
             "pattern kick a 4\nsequence kick\n  1 play a\n",
         "song.kss:11: position '1' lies beyond tick 2147483647"},
        // One tick per bar: t0-t65535 is 65536 events, the most a list holds; one more is refused.
        {"range with more events than a list holds",
         "tempo 126\ntpb 1\nbeats_per_bar 1\n" + kDrum + kMaster +
             "pattern kick a 4\nsequence kick\n  t0-t65535 play a\n  t65536 stop\n",
         "song.kss:12: a sequence list holds at most 65536 events"},
        {"wave table standing for noise",
         kHeader + kDrum + kMaster + "machine s PolySynth\n  osc1=sine/1\n",
         "song.kss:10: 'sine/1' cannot be chosen here (it is the noise code); use sine/0"},
    };
    for (const BrokenCase& c : cases) {
        // A mismatch does not stop the loop, so one run reports all the failing rows.
        EXPECT_EQ(compileError(c.source), c.message) << c.what;
    }
}

TEST(SongcErrors, MoreThanEightSequenceListsForOneMachine) {
    // The fixed part takes nine lines: three of header, three of drum, two of master and one of
    // pattern.
    std::string text = kHeader + kDrum + kMaster + "pattern kick a 4\n";
    // Each pass opens a separate list of two lines for the same machine. The expected line is that
    // of the ninth list's heading, so the test also fails if an earlier list is refused.
    for (int i = 0; i < 9; ++i) text += "sequence kick\n  1 play a\n";
    // The ninth list starts on line 10 + 2 * 8.
    EXPECT_EQ(compileError(text), "song.kss:26: 'kick' has more than 8 sequence lists");
}

}  // namespace
