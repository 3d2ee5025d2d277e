/*
 * Turns a Song into the flat bytes of a module and back again. writeModule appends fields to a
 * growing buffer, and readModule walks a buffer from front to back with a cursor that refuses to
 * pass the end, so both must keep exactly the same field order and widths. While reading, a bad
 * field is reported at the offset where it began. The finished Song then goes to checkSong for the
 * rules that span several fields. Scrambling is a separate in-place step, and bytes must be
 * descrambled before readModule sees them.
 */
#include "module_io.h"

#include <cstring>
#include <string>

#include "machine_params.h"
#include "platform/error.h"
#include "song_check.h"

namespace songc {
namespace {

class ByteWriter {
  public:
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) { put(&v, 2); }
    void i32(int32_t v) { put(&v, 4); }
    void f32(float v) { put(&v, 4); }
    void raw(const std::vector<uint8_t>& v) { bytes.insert(bytes.end(), v.begin(), v.end()); }
    std::vector<uint8_t> bytes;

  private:
    // The module is little-endian, as is every machine we build for.
    void put(const void* v, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(v);
        bytes.insert(bytes.end(), p, p + n);
    }
};

// Keeps a reference to the buffer and not a copy, so the buffer must outlive the reader and keep
// its size. The cursor stays between 0 and the buffer's size, because take() alone moves it.
class ByteReader {
  public:
    explicit ByteReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    uint8_t u8() { return *take(1); }
    uint16_t u16() { return get<uint16_t>(); }
    int32_t i32() { return get<int32_t>(); }
    float f32() { return get<float>(); }
    std::vector<uint8_t> raw(size_t n) {
        const uint8_t* p = take(n);
        return {p, p + n};
    }
    size_t offset() const { return offset_; }
    bool atEnd() const { return offset_ == bytes_.size(); }
    [[noreturn]] void fail(const std::string& message, size_t at) const {
        throw platform::UserError(platform::kExitBadInput,
                                  "bad song module at byte " + std::to_string(at) + ": " + message);
    }

  private:
    template <class T>
    T get() {
        T v;
        // Fields follow one another without padding, so a 4-byte value may start at an odd offset.
        // Copying avoids a misaligned read through a cast pointer.
        std::memcpy(&v, take(sizeof v), sizeof v);
        return v;
    }
    const uint8_t* take(size_t n) {
        // Subtracting cannot wrap because offset_ never exceeds the size, whereas offset_ + n
        // could overflow for a huge n. The test comes before the cursor moves, so the message
        // gives the start of the field that did not fit.
        if (bytes_.size() - offset_ < n) fail("the module ends early", offset_);
        const uint8_t* p = bytes_.data() + offset_;
        offset_ += n;
        return p;
    }
    const std::vector<uint8_t>& bytes_;
    size_t offset_ = 0;
};

int32_t readCount(ByteReader& in, int32_t limit, const char* what) {
    // Remembered before the read, so that the message points at the count itself and not at the
    // byte after it.
    size_t at = in.offset();
    int32_t n = in.i32();
    if (n < 0 || n > limit) {
        in.fail(
            std::string(what) + " " + std::to_string(n) + " outside 0.." + std::to_string(limit),
            at);
    }
    return n;
}

// The module stores no pattern names, so they are made up from the position: p0, p1 and so on. The
// order must be kept, because a sequence event refers to pattern n by the value 16 + n.
void readPatterns(ByteReader& in, Machine& machine, int rowSize) {
    int count = in.u16();
    for (int p = 0; p < count; ++p) {
        Pattern pattern;
        pattern.name = std::to_string(p);
        pattern.name.insert(pattern.name.begin(), 'p');
        int rows = in.u16();
        for (int r = 0; r < rows; ++r) pattern.rows.push_back(in.raw(rowSize));
        machine.patterns.push_back(std::move(pattern));
    }
}

void readMachine(ByteReader& in, Song& song, int index) {
    size_t at = in.offset();
    Machine machine;
    machine.type = in.u8();
    const TypeSpec* spec = findType(machine.type);
    if (!spec)
        in.fail("machine " + std::to_string(index) + " has unknown type " +
                    std::to_string(machine.type),
                at);
    // Both directions are tested at once: machine 0 must be the master, and no later machine may
    // be one.
    if ((index == 0) != (machine.type == kMasterType)) {
        in.fail(index == 0 ? "machine 0 is not the master" : "a second master", at);
    }
    machine.name = index == 0 ? "master" : std::string(spec->name) + std::to_string(index);
    for (char& c : machine.name) c = char(std::tolower(c));
    if (index == 0) {
        machine.initial = in.raw(kMasterBlockSize);
        int n = readCount(in, 64, "input count");
        machine.inputs.resize(n);
        // Inputs are stored column by column: all the machine indices, then all the gains, then
        // all the right gains or channels. Merging these loops would read the wrong fields as soon
        // as there are two inputs.
        for (Input& input : machine.inputs) input.machine = in.i32();
        for (Input& input : machine.inputs) input.gain = in.f32();
        for (Input& input : machine.inputs) input.right = in.f32();
        readPatterns(in, machine, kMasterBlockSize);
    } else {
        // Only the low 16 bits count as tracks, so 0x00010002 gives 2. The result is never
        // negative; checkSong compares it with the type's maximum.
        machine.tracks = in.i32() & 0xffff;
        machine.initial = in.raw(spec->rowSize());
        int n = readCount(in, 64, "input count");
        machine.inputs.resize(n);
        for (Input& input : machine.inputs) input.machine = in.i32();
        for (Input& input : machine.inputs) input.gain = in.f32();
        for (Input& input : machine.inputs) {
            size_t channelAt = in.offset();
            input.channel = in.u8();
            if (input.channel > 2)
                in.fail("input channel " + std::to_string(input.channel), channelAt);
        }
        readPatterns(in, machine, spec->rowSize());
    }
    song.machines.push_back(std::move(machine));
}

}  // namespace

std::vector<uint8_t> writeModule(const Song& song) {
    ByteWriter out;
    out.u16(uint16_t(song.machines.size()));
    for (const Machine& machine : song.machines) {
        out.u8(uint8_t(machine.type));
        bool master = machine.type == kMasterType;
        // The master has no track count in the module, and readMachine skips it under the same
        // condition.
        if (!master) out.i32(machine.tracks);
        out.raw(machine.initial);
        out.i32(int32_t(machine.inputs.size()));
        for (const Input& input : machine.inputs) out.i32(input.machine);
        for (const Input& input : machine.inputs) out.f32(input.gain);
        for (const Input& input : machine.inputs) {
            if (master) {
                out.f32(input.right);
            } else {
                out.u8(uint8_t(input.channel));
            }
        }
        out.u16(uint16_t(machine.patterns.size()));
        for (const Pattern& pattern : machine.patterns) {
            out.u16(uint16_t(pattern.rows.size()));
            for (const auto& row : pattern.rows) out.raw(row);
        }
    }
    out.i32(song.reserved);
    out.i32(song.loopStart);
    out.i32(song.loopEnd);
    out.u16(uint16_t(song.sequence.size()));
    for (const SequenceList& list : song.sequence) {
        out.u16(uint16_t(list.machine));
        out.i32(int32_t(list.events.size()));
        for (const Event& event : list.events) {
            out.i32(event.position);
            out.i32(event.value);
        }
    }
    // The bytes are a member of a local object, which a plain return would copy.
    return std::move(out.bytes);
}

Song readModule(const std::vector<uint8_t>& bytes) {
    ByteReader in(bytes);
    Song song;
    int count = in.u16();
    if (count == 0) in.fail("no machines", 0);
    for (int i = 0; i < count; ++i) readMachine(in, song, i);
    song.reserved = in.i32();
    song.loopStart = in.i32();
    song.loopEnd = in.i32();
    int lists = in.u16();
    for (int l = 0; l < lists; ++l) {
        SequenceList list;
        list.machine = in.u16();
        // An event takes 8 bytes, so the remaining size bounds the count before the loop starts.
        // The limit is worked out before the count's own 4 bytes are consumed: with 28 bytes left
        // it is 3, and 4 + 3 * 8 is exactly 28. With 8 left it is 1, and take() then stops the
        // incomplete event.
        int events = readCount(in, int32_t((bytes.size() - in.offset()) / 8), "event count");
        for (int e = 0; e < events; ++e) {
            Event event;
            event.position = in.i32();
            event.value = in.i32();
            list.events.push_back(event);
        }
        song.sequence.push_back(std::move(list));
    }
    if (!in.atEnd())
        in.fail(std::to_string(bytes.size() - in.offset()) + " bytes after the sequence",
                in.offset());
    // The song checks know nothing of byte offsets, so their message is passed on without one.
    // Unconnected machines are accepted here, as checkAllConnected is not called.
    try {
        checkSong(song);
    } catch (const SongError& error) {
        throw platform::UserError(platform::kExitBadInput,
                                  "bad song module: " + std::string(error.what()));
    }
    return song;
}

// The addition wraps modulo 256, so 255 becomes 0 and descramble() turns 0 back into 255. No byte
// value is lost.
void scramble(std::vector<uint8_t>& bytes) {
    for (uint8_t& b : bytes) b = uint8_t(b + 1);
}

void descramble(std::vector<uint8_t>& bytes) {
    for (uint8_t& b : bytes) b = uint8_t(b - 1);
}

}  // namespace songc
