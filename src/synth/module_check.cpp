/*
 * Validates a stored song module by descrambling a private copy and walking it from the first byte
 * to the last, throwing at the first broken rule. One cursor, pos_, moves through the machine
 * sections, the loop points and the sequence lists, and need() confirms that the bytes exist
 * before the cursor readers take them. Machine sections leave their pattern lengths and input
 * edges in machines_. The sequence and cycle checks consult those records, so they can run only
 * after every machine has been read.
 */
#include "synth/module_check.h"

#include <string>
#include <vector>

#include "platform/error.h"
#include "synth/module_format.h"

namespace synth {
namespace {

// In a byte field 255 means no value, so range checks let it pass and only the initial row may be
// forbidden to hold it.
constexpr int kNoByte = 255;
// 44100 frames per second times 60; dividing it by tempo times ticks per beat gives the frames in
// one tick.
constexpr int64_t kFramesPerMinute = 2646000;

struct Edge {
    int to;
    size_t offset;  // where the input index is stored
};

// Facts kept from a machine's section for the checks that run after the whole list is read.
struct MachineInfo {
    int type = 0;
    std::vector<uint16_t> patternRows;
    std::vector<Edge> inputs;
    int sequenceLists = 0;
};

// A parameter byte that must hold a value in the initial row (the machine has no other).
struct Required {
    int offset;
    const char* name;
};

class ModuleChecker {
  public:
    ModuleChecker(const uint8_t* plain, size_t length) : m_(plain), length_(length) {}

    void run() {
        need(2, "machine count");
        int count = u16();
        if (count == 0) fail("module has no machines", 0);
        // Sized before any section is read, so an input may name a machine that comes later in the
        // file and still be range-checked.
        machines_.resize(size_t(count));
        for (int i = 0; i < count; ++i) machineSection(i);
        need(12, "loop points");
        pos_ += 12;
        sequenceLists();
        // The walk must end exactly at the last byte; leftover data means that some count
        // disagrees with the content.
        if (pos_ != length_) fail(std::to_string(length_ - pos_) + " trailing bytes", pos_);
        checkAcyclic();
    }

  private:
    [[noreturn]] void fail(const std::string& problem, size_t offset) const {
        throw platform::UserError(platform::kExitBadInput,
                                  problem + " at byte " + std::to_string(offset));
    }
    // Compares with the bytes left instead of adding to pos_, so a large request cannot wrap
    // around. The subtraction itself cannot wrap because pos_ advances only over bytes already
    // confirmed here.
    void need(size_t bytes, const char* what) const {
        if (length_ - pos_ < bytes) fail(std::string("module truncated in ") + what, pos_);
    }
    int u8() { return m_[pos_++]; }
    // Like the other cursor readers it does no bounds check, so a need() covering its bytes must
    // come first.
    int u16() {
        int v = loadU16(m_ + pos_);
        pos_ += 2;
        return v;
    }
    int32_t i32() {
        int32_t v = loadI32(m_ + pos_);
        pos_ += 4;
        return v;
    }

    void machineSection(int index) {
        size_t start = pos_;
        need(1, "machine type");
        int type = u8();
        if (!isKnownMachineType(type)) fail("unknown machine type " + std::to_string(type), start);
        // Together these two tests allow exactly one master, at index 0, which is where the player
        // looks for tempo rows.
        if (index == 0 && type != kMaster) fail("machine 0 is not the master", start);
        if (index != 0 && type == kMaster) fail("second master machine", start);
        machines_[size_t(index)].type = type;
        if (type == kMaster) {
            need(kMasterBlockSize, "master block");
            // Must be set before checkMasterRow runs, which uses this position both to recognise
            // the initial row and to find the fallback values.
            masterBlock_ = pos_;
            checkMasterRow(pos_);
            pos_ += kMasterBlockSize;
            inputList(index, 12);
        } else {
            need(4, "track count");
            size_t at = pos_;
            // Only the low 16 bits count as the number of tracks; the upper half of the field is
            // ignored.
            int tracks = i32() & 0xffff;
            if (type == kPolySynth && tracks > 16) fail("more than 16 voices", at);
            if (type == kMultiTapDelay && tracks > 4) fail("more than 4 delay taps", at);
            // A row's size depends on the type and not on the track count: a kPolySynth row takes
            // 51 + 2 * 16 = 83 bytes even with one voice.
            need(size_t(rowSize(type)), "initial parameter row");
            checkRow(type, pos_, true);
            pos_ += size_t(rowSize(type));
            inputList(index, 9);
        }
        patterns(index, type);
    }

    // bytesPerInput: index and gains (and a channel selector for machines).
    void inputList(int index, int bytesPerInput) {
        need(4, "input count");
        size_t at = pos_;
        int32_t n = i32();
        if (n < 0 || n > kMaxInputs) fail("input count " + std::to_string(n) + " out of range", at);
        need(size_t(n) * size_t(bytesPerInput), "input list");
        for (int k = 0; k < n; ++k) {
            // The list is stored in columns, with all the indices first and the gains after them,
            // so consecutive indices lie 4 bytes apart whatever bytesPerInput is.
            size_t entry = pos_ + 4 * size_t(k);
            int32_t input = loadI32(m_ + entry);
            if (input < 0 || size_t(input) >= machines_.size())
                fail("input index " + std::to_string(input) + " out of range", entry);
            if (input == 0) fail("the master used as an input", entry);
            // The file position travels with the edge so that a cycle found much later can still
            // be reported at the entry that closes it.
            machines_[size_t(index)].inputs.push_back({input, entry});
        }
        pos_ += size_t(n) * size_t(bytesPerInput);
    }

    void patterns(int index, int type) {
        need(2, "pattern count");
        int count = u16();
        size_t row = size_t(rowSize(type));
        for (int p = 0; p < count; ++p) {
            need(2, "pattern row count");
            int rows = u16();
            need(size_t(rows) * row, "pattern rows");
            for (int r = 0; r < rows; ++r) {
                if (type == kMaster)
                    checkMasterRow(pos_);
                else
                    checkRow(type, pos_, false);
                pos_ += row;
            }
            // A pattern of zero rows is recorded too, which keeps pattern numbers aligned; only
            // starting one is an error.
            machines_[size_t(index)].patternRows.push_back(uint16_t(rows));
        }
    }

    void sequenceLists() {
        need(2, "sequence list count");
        int count = u16();
        for (int s = 0; s < count; ++s) {
            need(6, "sequence list header");
            size_t at = pos_;
            int machine = u16();
            if (size_t(machine) >= machines_.size())
                fail("sequence machine index " + std::to_string(machine) + " out of range", at);
            MachineInfo& info = machines_[size_t(machine)];
            // Counted before the comparison, so the eighth list passes and the ninth fails. The
            // lists of one machine need not be adjacent.
            if (++info.sequenceLists > kSequenceSlots)
                fail("more than 8 sequence lists for machine " + std::to_string(machine), at);
            size_t countAt = pos_;
            int32_t events = i32();
            if (events < 0) fail("negative event count", countAt);
            need(size_t(events) * 8, "sequence events");
            // An event is 8 bytes, a position and then a value; the + 4 skips to the value, the
            // only half examined.
            for (int32_t e = 0; e < events; ++e) checkEvent(info, pos_ + 8 * size_t(e) + 4);
            pos_ += size_t(events) * 8;
        }
    }

    // Values below 16 start no pattern and pass; from 16 up, the value minus 16 is the pattern
    // number, so 18 starts pattern 2. Reading the value as unsigned turns a negative one into a
    // huge number, which then fails the range test.
    void checkEvent(const MachineInfo& info, size_t at) const {
        uint32_t value = uint32_t(loadI32(m_ + at));
        if (value < 16) return;
        uint32_t pattern = value - 16;
        if (pattern >= info.patternRows.size())
            fail("pattern number " + std::to_string(pattern) + " out of range", at);
        // The player reads row 0 of a started pattern before it compares the row with the count,
        // so there must be at least one row.
        if (info.patternRows[pattern] == 0)
            fail("start of empty pattern " + std::to_string(pattern), at);
    }

    // Any row may change the tempo; a no-value field falls back to the master block's value.
    void checkMasterRow(size_t at) const {
        int tempo = loadU16(m_ + at + 2);
        int ticks = m_[at + 4];
        // The initial row has nothing to fall back to, so its fields are taken literally.
        if (at != masterBlock_) {
            if (tempo == 65535) tempo = loadU16(m_ + masterBlock_ + 2);
            if (ticks == kNoByte) ticks = m_[masterBlock_ + 4];
        }
        if (tempo == 0 || ticks == 0) fail("tempo or ticks per beat of 0", at);
        // At tempo 126 with 4 ticks per beat the product is 504 and a tick lasts 2646000 / 504 =
        // 5250 frames. A product above 2646000 would leave less than one frame per tick.
        if (int64_t(tempo) * ticks > kFramesPerMinute) fail("tick shorter than one frame", at);
    }

    // Checks one row by machine type, with byte offsets relative to the row's start. Pattern rows
    // may leave fields without a value, while the initial row must also fill the required ones.
    // Types that reach the default case have no field rules.
    void checkRow(int type, size_t at, bool initial) const {
        switch (type) {
            case kPolySynth:
                return checkPolySynthRow(at, initial);
            case kDrumSynth: {
                checkRange(at, 22, 3, "drum component wave");
                static const Required kDrum[] = {
                    {8, "shape start"},  {9, "shape end"},  {10, "length"},
                    {19, "shape start"}, {20, "shape end"}, {21, "length"},
                    {30, "shape start"}, {31, "shape end"}, {32, "length"}};
                if (initial) requireAll(at, kDrum);
                return;
            }
            case kShaperFilter: {
                checkRange(at, 16, 3, "shaper pass count");
                static const Required kShaper[] = {{4, "positive gate"},
                                                   {5, "negative gate"},
                                                   {9, "cutoff"},
                                                   {10, "resonance"},
                                                   {15, "envelope depth"}};
                if (initial) requireAll(at, kShaper);
                return;
            }
            case kShelfEqualizer:
                if (initial) {
                    // These gains are 16-bit fields, so their no-value mark is 65535 and the
                    // byte-based requireAll does not fit.
                    for (int field = 0; field < 6; field += 2)
                        if (loadU16(m_ + at + size_t(field)) == 65535)
                            fail("missing equalizer gain in the initial row", at + size_t(field));
                }
                return;
            case kPanner: {
                static const Required kPan[] = {{0, "pan"}, {1, "polarity"}};
                if (initial) requireAll(at, kPan);
                return;
            }
            case kSlotRepeater: {
                static const Required kRepeat[] = {{0, "mix flag"}};
                if (initial) requireAll(at, kRepeat);
                return;
            }
            default:
                return;
        }
    }

    void checkPolySynthRow(size_t at, bool initial) const {
        // Both wave bytes accept 0 to 31 or no value.
        for (int b : {0, 3}) {
            int v = m_[at + size_t(b)];
            if (v != kNoByte && v != 4 && v >= 32)
                fail("oscillator wave " + std::to_string(v) + " out of range", at + size_t(b));
        }
        checkRange(at, 18, 31, "sub-oscillator wave");
        checkRange(at, 17, 4, "combine mode");
        checkRange(at, 39, 5, "LFO wave");
        checkRange(at, 44, 5, "LFO wave");
        int block = m_[at + 34];
        // Only the low five bits are limited, to at most 9 since 2^9 = 512: byte 41 gives 9 and
        // passes, 42 gives 10 and fails. No value is excluded first because 255 % 32 is 31.
        if (block != kNoByte && block % 32 > 9) fail("control block above 512 samples", at + 34);
        int unison = m_[at + 49];
        // Tested apart because checkRange has no lower bound.
        if (unison == 0) fail("unison count 0", at + 49);
        checkRange(at, 49, 16, "unison count");
        static const Required kPoly[] = {
            {34, "control block size"}, {49, "unison count"}, {50, "unison spread"}};
        if (initial) requireAll(at, kPoly);
    }

    void checkRange(size_t at, int byte, int max, const char* name) const {
        int v = m_[at + size_t(byte)];
        if (v != kNoByte && v > max)
            fail(std::string(name) + " " + std::to_string(v) + " out of range", at + size_t(byte));
    }

    template <size_t N>
    void requireAll(size_t at, const Required (&fields)[N]) const {
        for (const Required& r : fields)
            if (m_[at + size_t(r.offset)] == kNoByte)
                fail(std::string("missing ") + r.name + " in the initial row",
                     at + size_t(r.offset));
    }

    // The player pulls inputs recursively, so the input graph must not loop.
    void checkAcyclic() const {
        std::vector<int> state(machines_.size(), 0);  // 0 unseen, 1 on the path, 2 done
        std::vector<std::pair<int, size_t>> stack;    // machine, next input
        for (size_t root = 0; root < machines_.size(); ++root) {
            if (state[root]) continue;
            state[root] = 1;
            stack.push_back({int(root), 0});
            while (!stack.empty()) {
                // These are references into the stack, so they must not be used after the
                // push_back below, which may move its storage.
                auto& [node, next] = stack.back();
                const auto& inputs = machines_[size_t(node)].inputs;
                if (next == inputs.size()) {
                    state[size_t(node)] = 2;
                    stack.pop_back();
                    continue;
                }
                const Edge& edge = inputs[next++];
                // An edge to a machine still on the path closes a loop: if 1 takes input from 2
                // and 2 from 1, the search goes 1, 2 and meets 1 again. A finished machine is
                // merely shared by several consumers, which is allowed.
                if (state[size_t(edge.to)] == 1) fail("cycle in the input graph", edge.offset);
                if (state[size_t(edge.to)] == 0) {
                    state[size_t(edge.to)] = 1;
                    stack.push_back({edge.to, 0});
                }
            }
        }
    }

    const uint8_t* m_;
    size_t length_;
    size_t pos_ = 0;
    size_t masterBlock_ = 0;
    std::vector<MachineInfo> machines_;
};

}  // namespace

void checkModule(const uint8_t* stored, size_t length) {
    // Descrambling works in place, so it runs on a copy to leave the caller's bytes alone. It maps
    // byte to byte, so reported offsets also hold for the stored module.
    std::vector<uint8_t> plain(stored, stored + length);
    descrambleModule(plain.data(), plain.size());
    ModuleChecker(plain.data(), plain.size()).run();
}

}  // namespace synth
