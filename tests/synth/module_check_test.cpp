// The loader's contract check: a table of broken modules, each with the one message it must
// give. Offsets are worked out by hand from the module layout.
#include "synth/module_check.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "synth/module_builder.h"
#include "synth/test_songs.h"

namespace synth {
namespace {

using Bytes = std::vector<uint8_t>;

// Master (one input: machine 1) and a slot repeater. Plain layout: machine count 0-1, master
// type 2, block 3-7, input count 8, index 12, left gain 16, right gain 20, pattern count 24;
// repeater type 26, track count 27, row 31-36, input count 37, pattern count 41; reserved 43,
// loop start 47, loop end 51, sequence list count 55; 57 bytes.
ModuleBuilder base() {
    ModuleBuilder b(125, 4);
    // Byte 0 of the row is the mix flag, which the check demands in an initial row. addMachine()
    // returns the index that the master input then refers to.
    b.addMasterInput(b.addMachine(kSlotRepeater, 0, Row(kSlotRepeater).set(0, 0)), 1, 1);
    return b;
}

void put8(Bytes& b, size_t at, int v) {
    // at() throws on an offset outside the module, so a wrong offset fails the test instead of
    // writing elsewhere.
    b.at(at) = uint8_t(v);
}
void put16(Bytes& b, size_t at, int v) {
    // Low byte first, as in put32().
    put8(b, at, v & 0xff);
    put8(b, at + 1, (v >> 8) & 0xff);
}
void put32(Bytes& b, size_t at, int32_t v) {
    // The cast makes the shifts well defined for negative values: -1 is written as four bytes of
    // 255.
    for (int i = 0; i < 4; ++i) put8(b, at + size_t(i), int((uint32_t(v) >> (8 * i)) & 0xff));
}

// Each patch starts from a fresh valid module, so the change made here is the only thing wrong
// with it.
Bytes patched(std::function<void(Bytes&)> change) {
    Bytes plain = base().plain();
    change(plain);
    return plain;
}

// Master without inputs (block 3-7, input count 8, pattern count 12) and one machine at 14:
// type 14, track count 15, initial row from 19.
Bytes single(int type, int32_t tracks, const Row& row) {
    // The machine is not connected to the master, and its row is checked all the same. Row byte n
    // is found at 19 + n.
    ModuleBuilder b(125, 4);
    b.addMachine(type, tracks, row);
    return b.plain();
}

// The name also becomes the test's name, so it must stay unique once punctuation and spaces turn
// into underscores. The module is built by a function, which runs inside the test and not while
// the table is initialised.
struct Broken {
    const char* name;
    std::function<Bytes()> make;
    std::string message;
};

// Event values from 16 up start pattern value - 16. Only pattern 0 exists here, so 16 is valid and
// 17 is not. For -1 the subtraction wraps in unsigned arithmetic to 4294967279. With no rows the
// event value moves six bytes forward, from 75 to 69.
Bytes withPattern(int rows, int32_t event) {
    ModuleBuilder b = base();
    b.addPattern(1, std::vector<Row>(size_t(rows), Row(kSlotRepeater)));
    b.addSequence(1, {{0, event}});
    return b.plain();
}

// In stored form each byte is one higher than in the plain layout, with 255 wrapping to 0. The
// offsets in the messages are the same in both.
Bytes stored(Bytes plain) {
    for (uint8_t& byte : plain) byte = uint8_t(byte + 1);
    return plain;
}

const Broken kBroken[] = {
    {"no machines", [] { return patched([](Bytes& b) { put16(b, 0, 0); }); },
     "module has no machines at byte 0"},
    {"truncated at the end",
     [] {
         // The list count takes bytes 55 and 56. Losing the second is reported at the start of the
         // field, not at the byte where the data ends.
         Bytes b = base().plain();
         b.pop_back();
         return b;
     },
     "module truncated in sequence list count at byte 55"},
    {"truncated in a row",
     [] {
         Bytes b = base().plain();
         // The cut falls two bytes into the row at 31-36, and again the field's start is reported.
         b.resize(33);
         return b;
     },
     "module truncated in initial parameter row at byte 31"},
    {"trailing bytes",
     [] {
         Bytes b = base().plain();
         b.push_back(0);
         return b;
     },
     "1 trailing bytes at byte 57"},
    {"machine type without a class", [] { return patched([](Bytes& b) { put8(b, 26, 7); }); },
     "unknown machine type 7 at byte 26"},
    {"type above 13", [] { return patched([](Bytes& b) { put8(b, 26, 14); }); },
     "unknown machine type 14 at byte 26"},
    {"machine 0 not the master", [] { return patched([](Bytes& b) { put8(b, 2, 13); }); },
     "machine 0 is not the master at byte 2"},
    {"second master", [] { return patched([](Bytes& b) { put8(b, 26, 0); }); },
     "second master machine at byte 26"},
    {"input index out of range", [] { return patched([](Bytes& b) { put32(b, 12, 5); }); },
     "input index 5 out of range at byte 12"},
    {"negative input index", [] { return patched([](Bytes& b) { put32(b, 12, -1); }); },
     "input index -1 out of range at byte 12"},
    {"master as an input", [] { return patched([](Bytes& b) { put32(b, 12, 0); }); },
     "the master used as an input at byte 12"},
    {"65 inputs", [] { return patched([](Bytes& b) { put32(b, 8, 65); }); },
     "input count 65 out of range at byte 8"},
    {"negative input count", [] { return patched([](Bytes& b) { put32(b, 37, -1); }); },
     "input count -1 out of range at byte 37"},
    {"tempo 0", [] { return patched([](Bytes& b) { put16(b, 5, 0); }); },
     "tempo or ticks per beat of 0 at byte 3"},
    {"tick shorter than a frame",
     [] {
         // 65000 * 200 is 13 million ticks a minute against 2646000 frames a minute, about 0.2
         // frames a tick. The fault lies in a combination of values, so the message gives the
         // start of the master's row.
         return patched([](Bytes& b) {
             put16(b, 5, 65000);
             put8(b, 7, 200);
         });
     },
     "tick shorter than one frame at byte 3"},
    {"missing repeater mix flag", [] { return patched([](Bytes& b) { put8(b, 31, 255); }); },
     "missing mix flag in the initial row at byte 31"},
    {"self input",
     [] {
         // The repeater's input count is at 37, so the added input's index lands at 41, where the
         // pattern count was.
         ModuleBuilder b = base();
         b.addInput(1, 1, 1.0f);
         return b.plain();
     },
     "cycle in the input graph at byte 41"},
    {"two machines in a cycle",
     [] {
         // The two machines feed each other and neither reaches the master, so the check must look
         // beyond the machines that the master can hear. The message names the input of machine 2,
         // not that of machine 1.
         ModuleBuilder b(125, 4);
         const int one = b.addMachine(kSlotRepeater, 0, Row(kSlotRepeater).set(0, 0));
         const int two = b.addMachine(kSlotRepeater, 0, Row(kSlotRepeater).set(0, 0));
         b.addInput(one, two, 1.0f);
         b.addInput(two, one, 1.0f);
         return b.plain();
     },
     // Master 0-13 without inputs; machine 1 at 14 (input index 29, pattern count 38), machine 2
     // at 40 (input index 55).
     "cycle in the input graph at byte 55"},
    {"pattern number out of range", [] { return withPattern(1, 17); },
     // Pattern count 41, row count 43, row 45-50, loop data 51-62, list count 63, list 65:
     // machine 65, event count 67, event position 71, value 75.
     "pattern number 1 out of range at byte 75"},
    {"negative event value", [] { return withPattern(1, -1); },
     "pattern number 4294967279 out of range at byte 75"},
    {"start of an empty pattern", [] { return withPattern(0, 16); },
     "start of empty pattern 0 at byte 69"},
    {"sequence machine out of range",
     [] {
         // Machines 0 and 1 exist, so 2 is the first index out of range. It follows the list count
         // at 55.
         ModuleBuilder b = base();
         b.addSequence(2, {});
         return b.plain();
     },
     "sequence machine index 2 out of range at byte 57"},
    {"nine sequence lists",
     [] {
         // An empty list takes six bytes, a machine index and an event count, so the ninth starts
         // at 57 + 8 * 6 = 105.
         ModuleBuilder b = base();
         for (int i = 0; i < 9; ++i) b.addSequence(1, {});
         return b.plain();
     },
     "more than 8 sequence lists for machine 1 at byte 105"},
    {"17 voices", [] { return single(kPolySynth, 17, leadRow(1)); },
     "more than 16 voices at byte 15"},
    {"unison 0", [] { return single(kPolySynth, 1, leadRow(0)); }, "unison count 0 at byte 68"},
    {"unison 17", [] { return single(kPolySynth, 1, leadRow(17)); },
     "unison count 17 out of range at byte 68"},
    {"control block of 1024", [] { return single(kPolySynth, 1, leadRow(1).set(34, 10)); },
     "control block above 512 samples at byte 53"},
    {"oscillator wave 32", [] { return single(kPolySynth, 1, leadRow(1).set(0, 32)); },
     "oscillator wave 32 out of range at byte 19"},
    {"LFO wave 6", [] { return single(kPolySynth, 1, leadRow(1).set(44, 6)); },
     "LFO wave 6 out of range at byte 63"},
    {"no spread", [] { return single(kPolySynth, 1, leadRow(1).set(50, 255)); },
     "missing unison spread in the initial row at byte 69"},
    {"five delay taps", [] { return single(kMultiTapDelay, 5, Row(kMultiTapDelay)); },
     "more than 4 delay taps at byte 15"},
    {"drum wave 4", [] { return single(kDrumSynth, 0, kickRow().set(22, 4)); },
     "drum component wave 4 out of range at byte 41"},
    {"drum without a length", [] { return single(kDrumSynth, 0, kickRow().set(21, 255)); },
     "missing length in the initial row at byte 40"},
    {"four shaper passes",
     [] {
         // Bytes not set here keep the no-value marker. The pass count is row byte 16, hence
         // offset 19 + 16 = 35.
         Row r(kShaperFilter);
         r.set(4, 0).set(5, 0).set(9, 0).set(10, 0).set(15, 64).set(16, 4);
         return single(kShaperFilter, 0, r);
     },
     "shaper pass count 4 out of range at byte 35"},
    {"equalizer without a mid gain",
     [] { return single(kShelfEqualizer, 0, Row(kShelfEqualizer).set16(0, 4096).set16(4, 4096)); },
     "missing equalizer gain in the initial row at byte 21"},
    {"panner without polarity", [] { return single(kPanner, 0, Row(kPanner).set(0, 64)); },
     "missing polarity in the initial row at byte 20"},
};

// GoogleTest finds this through the argument's namespace, so it must stay beside Broken; otherwise
// a failure would print the struct as raw bytes.
void PrintTo(const Broken& b, std::ostream* os) {
    *os << b.name;
}

class BrokenModule : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenModule, IsRejectedWithItsMessage) {
    const Bytes module = stored(GetParam().make());
    try {
        checkModule(module.data(), module.size());
        // FAIL() returns from the test. An exception of another type is not caught below and fails
        // the test too.
        FAIL() << "accepted";
    } catch (const platform::UserError& e) {
        // The expected message is a std::string, so the text is compared and not two pointers.
        EXPECT_EQ(e.what(), GetParam().message);
        EXPECT_EQ(e.exitCode(), platform::kExitBadInput);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names: "17 voices" becomes
// "17_voices". The cast is needed because isalnum() is undefined for negative characters.
INSTANTIATE_TEST_SUITE_P(Table, BrokenModule, ::testing::ValuesIn(kBroken), [](const auto& info) {
    std::string name;
    for (char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

TEST(ModuleCheck, AcceptsTheBuiltSongsAndTheBase) {
    // The unpatched base must pass, or the table's rejections would not show that the patches
    // caused them.
    for (const Bytes& module : {testSong().stored(), denseSong().stored(), stored(base().plain())})
        EXPECT_NO_THROW(checkModule(module.data(), module.size()));
}

TEST(ModuleCheck, AMasterRowFallsBackToTheModuleTempoWhenChecked) {
    // A row that gives only a large tick count is checked with the module's tempo (125):
    // 125 * 254 frames per minute still leaves ticks of at least one frame.
    ModuleBuilder b = base();
    // 65535 is the no-value marker for the tempo. Taken as a number it would give over 16 million
    // ticks a minute and a rejection; with 125 there are 31750, about 83 frames each. The pattern
    // is added first because its number is part of the event value.
    b.addSequence(0, {{0, 16 + b.addPattern(0, {Row(kMaster).tempo(65535, 254)})}});
    const Bytes module = b.stored();
    EXPECT_NO_THROW(checkModule(module.data(), module.size()));
}

}  // namespace
}  // namespace synth
