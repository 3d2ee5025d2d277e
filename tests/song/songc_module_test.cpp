// The module the compiler writes: its exact bytes for a small song, the encodings of notes,
// gains and positions, the round trip through the decompiler, and the reader's rejections.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler.h"
#include "machine_params.h"
#include "module_io.h"
#include "platform/error.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char kSmall[] = R"(tempo 126
tpb 4
loop t0 t64
machine kick DrumSynth
  start0=0 end0=200 len0=60 start1=1 end1=250 len1=10 start2=2 end2=251 len2=11 noise=0 mode=ring
master
  input kick left=0.5 right=1
pattern kick a 2
  1 @100 freq0=300
sequence kick
  t4 play a
  t8 stop
)";

void append(Bytes& out, std::initializer_list<int> bytes) {
    for (int b : bytes) out.push_back(uint8_t(b));
}

// The drum row with nothing set: zero for the trigger and the 16-bit fields, 255 elsewhere.
void appendEmptyDrumRow(Bytes& out) {
    append(out, {0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255});  // trigger, component 0, noise
    append(out, {0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255});     // component 1, wave
    append(out, {0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255});     // component 2, mode
}

// Written out by hand from the module layout: counts, sections, rows, sequence.
Bytes smallModuleByHand() {
    Bytes m;
    append(m, {2, 0});                                     // two machines
    append(m, {0, 0, 0, 126, 0, 4});                       // master: type, unused word, tempo, tpb
    append(m, {1, 0, 0, 0, 1, 0, 0, 0});                   // one input: machine 1
    append(m, {0, 0, 0, 0x3f, 0, 0, 0x80, 0x3f});          // left 0.5, right 1.0
    append(m, {0, 0});                                     // no patterns
    append(m, {5, 0, 0, 0, 0});                            // DrumSynth, track count 0
    append(m, {0, 0, 0, 0, 0, 0, 0, 255, 0, 200, 60, 0});  // component 0 shape and length, noise 0
    append(m, {0, 0, 0, 0, 0, 0, 255, 1, 250, 10, 255});   // component 1, wave unchanged
    append(m, {0, 0, 0, 0, 0, 0, 255, 2, 251, 11, 3});     // component 2, mode 3 (ring)
    append(m, {0, 0, 0, 0});                               // no inputs
    append(m, {1, 0, 2, 0});                               // one pattern of two rows
    appendEmptyDrumRow(m);
    Bytes row;
    appendEmptyDrumRow(row);
    row[0] = 100, row[1] = 0x2c, row[2] = 0x01;  // trigger 100, start frequency 300
    m.insert(m.end(), row.begin(), row.end());
    append(m, {0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0});  // reserved, loop 0..64
    append(m, {1, 0, 1, 0, 2, 0, 0, 0});               // one list for machine 1, two events
    append(m, {4, 0, 0, 0, 16, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0});
    return m;
}

Bytes plain(Bytes stored) {
    songc::descramble(stored);
    return stored;
}

TEST(SongcModule, SmallSongMatchesTheLayoutByteForByte) {
    Bytes stored = songc::compileSource(kSmall, "small.kss");
    Bytes expected = smallModuleByHand();
    ASSERT_EQ(plain(stored), expected);
    // The stored form is every byte plus one: a zero becomes 1, a 255 wraps to 0.
    EXPECT_EQ(stored[0], 3);
    EXPECT_EQ(stored[2], 1);
}

TEST(SongcModule, NotesByName) {
    const std::pair<const char*, int> cases[] = {
        {"C-4", 0x41}, {"A-4", 0x4a}, {"Eb3", 0x34}, {"D#3", 0x34}, {"B#3", 0x41},
        {"Cb4", 0x3c}, {"C-0", 0x01}, {"B-9", 0x9c}, {"off", 255},
    };
    for (auto [text, raw] : cases) {
        EXPECT_EQ(songc::parseNote(text), raw) << text;
    }
    EXPECT_FALSE(songc::parseNote("Cb0"));
    EXPECT_FALSE(songc::parseNote("C-10"));
}

songc::Song compiled(const std::string& text) {
    return songc::readModule(plain(songc::compileSource(text, "t.kss")));
}

const std::string kPoly = R"(tempo 126
tpb 4
pickup 2
machine s PolySynth tracks=3
  osc1=saw/2 osc2=noise osc1_shift=0 osc1_shape=plain osc2_shift=0 osc2_shape=plain osc2_semi=-12
  osc2_fine=0 reset=free mod_mode=pm mod_amount=0 mod_a=0 mod_d=0 mod_s=0 mod_r=0 mod_depth=0
  balance=0 combine=add osc3=sine/1 osc3_level=0 pitch_a=0 pitch_d=0 pitch_s=0 pitch_r=0
  pitch_depth=0 glide=0 filter=ladder cutoff=64 resonance=0 flt_a=0 flt_d=0 flt_s=0 flt_r=0
  flt_depth=0 block=6 amp_a=1 amp_d=1 amp_s=127 amp_r=1 unison=1 spread=0
machine eq ShelfEqualizer
  low=20 mid=0 high=-6.5
  input s
master
  input eq
pattern s a 16
  0 C-4@64 _ Eb3
  1 @32 off
sequence s
  0.3 play a
  1 play a
  1.2 play a
  2.1.3 play a
  t5 play a
  3-5/2 play a
)";

TEST(SongcModule, ValuesArriveAsTheirRawBytes) {
    songc::Song song = compiled(kPoly);
    const auto& synth = song.machines[1].initial;
    EXPECT_EQ(synth[0], 4 * 2 + 1);  // saw at level 2
    EXPECT_EQ(synth[3], 4);          // the noise code
    EXPECT_EQ(synth[6], 64 - 12);    // semitones are centred on 64
    EXPECT_EQ(synth[18], 4);         // sine/1 is a plain table for the sub-oscillator
    EXPECT_EQ(synth[26], 7);         // the ladder filter
    const auto& row = song.machines[1].patterns[0].rows[0];
    EXPECT_EQ(row[51], 0x41);  // track 0 note
    EXPECT_EQ(row[52], 64);    // and volume
    EXPECT_EQ(row[53], 0);     // track 1 untouched: no note
    EXPECT_EQ(row[54], 255);   // and no volume
    EXPECT_EQ(row[55], 0x34);  // track 2
    const auto& row1 = song.machines[1].patterns[0].rows[1];
    EXPECT_EQ(row1[51], 0);  // volume only
    EXPECT_EQ(row1[52], 32);
    EXPECT_EQ(row1[53], 255);  // note off
    // Equaliser gains: 128 steps per decibel around 4096.
    const auto& eq = song.machines[2].initial;
    EXPECT_EQ(eq[0] | eq[1] << 8, 4096 + 20 * 128);
    EXPECT_EQ(eq[2] | eq[3] << 8, 4096);
    EXPECT_EQ(eq[4] | eq[5] << 8, 4096 - 832);
    EXPECT_EQ(eq[6] | eq[7] << 8, 65535);  // corners left at their defaults
}

TEST(SongcModule, PositionsCountBarsFromTheEndOfThePickup) {
    songc::Song song = compiled(kPoly);
    std::vector<int> positions;
    for (const songc::Event& e : song.sequence[0].events) positions.push_back(e.position);
    // Two pickup beats of 4 ticks: bar 1 starts at tick 8; a bar is 16 ticks.
    EXPECT_EQ(positions, (std::vector<int>{0, 5, 8, 12, 26, 40, 72}));
}

// Steps and positions as large as the notation allows: stepping past the last tick ends the
// range instead of wrapping round to the start.
TEST(SongcModule, RangesEndAtTheLastTick) {
    const std::string kick = R"(tempo 126
tpb 4
pickup 2
machine kick DrumSynth
  start0=0 end0=200 len0=60 start1=0 end1=250 len1=10 start2=0 end2=250 len2=10 noise=0 mode=add
master
  input kick
pattern kick a 4
  0 @100
sequence kick
)";
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"t2147483647 play a", {2147483647}},
        {"t2147483640-t2147483647 play a", {2147483640}},  // a bar is 16 ticks
        {"t0-t2147483647/2147483647 play a", {0}},
        {"1-2/2147483647 play a", {8}},  // bar 1 starts after 2 pickup beats of 4 ticks
        {"1-3/1 play a", {8, 24, 40}},
    };
    for (const auto& [line, expected] : cases) {
        songc::Song song = compiled(kick + "  " + line + "\n");
        std::vector<int> positions;
        for (const songc::Event& e : song.sequence[0].events) positions.push_back(e.position);
        EXPECT_EQ(positions, expected) << line;
    }
}

TEST(SongcModule, RowStepsEndAtThePatternEnd) {
    const std::string text = R"(machine kick DrumSynth
  start0=0 end0=200 len0=60 start1=0 end1=250 len1=10 start2=0 end2=250 len2=10 noise=0 mode=add
master
  input kick
pattern kick a 4096
  1-4095/2147483647 @100
)";
    const songc::Song song = compiled(text);
    const songc::Pattern& pattern = song.machines[1].patterns[0];
    ASSERT_EQ(pattern.rows.size(), 4096u);
    std::vector<int> triggered;
    for (size_t r = 0; r < pattern.rows.size(); ++r) {
        if (pattern.rows[r][0] != 0) triggered.push_back(int(r));  // byte 0: the trigger
    }
    EXPECT_EQ(triggered, std::vector<int>{1});
}

TEST(SongcModule, DecompiledSourceCompilesToTheSameBytes) {
    for (const std::string& text : {std::string(kSmall), kPoly}) {
        Bytes first = songc::compileSource(text, "a.kss");
        std::string source = songc::decompileModule(first);
        Bytes second = songc::compileSource(source, "b.kss");
        EXPECT_EQ(first, second) << source;
    }
}

struct Damage {
    const char* what;
    void (*apply)(Bytes&);
    const char* message;
};

TEST(SongcModule, ReaderRejectsDamagedModules) {
    const Damage cases[] = {
        {"truncated", [](Bytes& m) { m.pop_back(); }, "the module ends early"},
        {"trailing byte", [](Bytes& m) { m.push_back(0); },
         "at byte 177: 1 bytes after the sequence"},
        {"machine type without a machine", [](Bytes& m) { m[26] = 7; },
         "at byte 26: machine 1 has unknown type 7"},
        {"second master", [](Bytes& m) { m[26] = 0; }, "at byte 26: a second master"},
        {"input index out of range", [](Bytes& m) { m[12] = 5; },
         "takes input from machine 5, which does not exist"},
        {"65 inputs", [](Bytes& m) { m[8] = 65; }, "at byte 8: input count 65 outside 0..64"},
        {"pattern number beyond the patterns", [](Bytes& m) { m[m.size() - 12] = 17; },
         "value 17 is neither mute, stop nor a pattern"},
    };
    for (const Damage& d : cases) {
        Bytes module = smallModuleByHand();
        d.apply(module);
        songc::scramble(module);
        try {
            songc::decompileModule(module);
            ADD_FAILURE() << d.what << ": accepted";
        } catch (const platform::UserError& error) {
            EXPECT_NE(std::string(error.what()).find(d.message), std::string::npos)
                << d.what << ": " << error.what();
        }
    }
}

}  // namespace
