/*
 * Collects a song in memory and writes it out as little-endian bytes. A Row is the raw bytes of
 * one parameter row; ModuleBuilder keeps copies of rows with their machines and patterns, and
 * refers to machines by the index addMachine returned. plain writes machines, loop points and
 * sequences in a fixed order with counts ahead of the lists, and stored encodes that same result.
 */
#include "synth/module_builder.h"

#include <cstring>

namespace synth {
namespace {

class Writer {
  public:
    void u8(int v) { out.push_back(uint8_t(v)); }
    // Low byte first, and higher bits are dropped: 0x1234 is written as 34 12.
    void u16(int v) {
        u8(v & 0xff);
        u8((v >> 8) & 0xff);
    }
    void i32(int32_t v) {
        for (int i = 0; i < 4; ++i) u8(int((uint32_t(v) >> (8 * i)) & 0xff));
    }
    // Copies the bit pattern, not the value: 1.0f is written as 00 00 80 3f.
    void f32(float f) {
        int32_t v;
        std::memcpy(&v, &f, 4);
        i32(v);
    }
    void bytes(const std::vector<uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); }
    std::vector<uint8_t> out;
};

}  // namespace

Row::Row(int type) : type_(type), bytes_(size_t(rowSize(type)), 255) {
    // Fields whose no-value marker is 0 rather than 255.
    if (type == kDrumSynth) {
        // These fields lie in byte 0 and in three blocks 11 bytes apart: 1 to 6, 12 to 17 and 23
        // to 28.
        bytes_[0] = 0;
        for (int k = 0; k < 3; ++k)
            for (int b = 1; b <= 6; ++b) bytes_[size_t(11 * k + b)] = 0;
    } else if (type == kReverb) {
        bytes_[0] = bytes_[1] = 0;
    } else if (type == kPolySynth) {
        // Note bytes only; the volume byte after each stays 255.
        for (int t = 0; t < 16; ++t) bytes_[size_t(51 + 2 * t)] = 0;
    }
}

Row& Row::set(int byte, int value) {
    // at() throws for a byte outside the row, and the value is cut to 8 bits.
    bytes_.at(size_t(byte)) = uint8_t(value);
    return *this;
}

Row& Row::set16(int byte, int value) {
    bytes_.at(size_t(byte)) = uint8_t(value & 0xff);
    bytes_.at(size_t(byte + 1)) = uint8_t((value >> 8) & 0xff);
    return *this;
}

Row& Row::note(int track, int note, int volume) {
    set(51 + 2 * track, note);
    // Two bytes per track from 51 on: track 2 uses 55 and 56.
    return set(52 + 2 * track, volume);
}

Row& Row::tap(int track, int time, int unit, int feedback, int level) {
    // Five bytes per tap after byte 0: tap 1 has its time in 6 and 7, then unit, feedback and
    // level in 8 to 10.
    const int at = 1 + 5 * track;
    set16(at, time);
    set(at + 2, unit);
    set(at + 3, feedback);
    return set(at + 4, level);
}

Row& Row::tempo(int bpm, int ticksPerBeat) {
    set16(2, bpm);
    return set(4, ticksPerBeat);
}

ModuleBuilder::ModuleBuilder(int bpm, int ticksPerBeat) {
    Row master(kMaster);
    master.set16(0, 0).tempo(bpm, ticksPerBeat);
    machines_.push_back({kMaster, 0, master.bytes(), {}, {}});
}

// The row must be built for the same type, because plain writes its bytes without a length.
int ModuleBuilder::addMachine(int type, int32_t trackCount, const Row& initial) {
    machines_.push_back({type, trackCount, initial.bytes(), {}, {}});
    return int(machines_.size()) - 1;
}

void ModuleBuilder::addInput(int machine, int source, float gain, int channel) {
    machines_.at(size_t(machine)).inputs.push_back({source, gain, 0.0f, channel});
}

void ModuleBuilder::addMasterInput(int source, float left, float right) {
    // The constructor has already added the master, so index 0 exists. gain holds the left level
    // here.
    machines_[0].inputs.push_back({source, left, right, 0});
}

int ModuleBuilder::addPattern(int machine, const std::vector<Row>& rows) {
    std::vector<std::vector<uint8_t>> pattern;
    for (const Row& r : rows) pattern.push_back(r.bytes());
    auto& patterns = machines_.at(size_t(machine)).patterns;
    patterns.push_back(std::move(pattern));
    // Numbers count per machine; a sequence starts pattern 2 with the value 16 + 2 = 18.
    return int(patterns.size()) - 1;
}

void ModuleBuilder::addSequence(int machine,
                                const std::vector<std::pair<int32_t, int32_t>>& events) {
    sequences_.push_back({machine, events});
}

std::vector<uint8_t> ModuleBuilder::plain() const {
    Writer w;
    w.u16(int(machines_.size()));
    for (const MachineDef& m : machines_) {
        w.u8(m.type);
        // The master has no track count in the format.
        if (m.type != kMaster) w.i32(m.trackCount);
        w.bytes(m.initial);
        w.i32(int32_t(m.inputs.size()));
        // Inputs are stored field by field, not one by one: two inputs give source, source, gain,
        // gain, channel, channel. The master has right gains in place of the channel bytes.
        for (const Input& in : m.inputs) w.i32(in.source);
        for (const Input& in : m.inputs) w.f32(in.gain);
        if (m.type == kMaster) {
            for (const Input& in : m.inputs) w.f32(in.right);
        } else {
            for (const Input& in : m.inputs) w.u8(in.channel);
        }
        w.u16(int(m.patterns.size()));
        for (const auto& pattern : m.patterns) {
            w.u16(int(pattern.size()));
            // Rows carry no length of their own, so a reader has to know the row size from the
            // machine type.
            for (const auto& row : pattern) w.bytes(row);
        }
    }
    w.i32(0);
    w.i32(loopStart_);
    w.i32(loopEnd_);
    w.u16(int(sequences_.size()));
    for (const SequenceDef& s : sequences_) {
        w.u16(s.machine);
        w.i32(int32_t(s.events.size()));
        for (auto [tick, value] : s.events) {
            w.i32(tick);
            w.i32(value);
        }
    }
    return w.out;
}

std::vector<uint8_t> ModuleBuilder::stored() const {
    std::vector<uint8_t> bytes = plain();
    // Wraps at the top, 255 to 0, so subtracting 1 from each byte gives the plain form back.
    for (uint8_t& b : bytes) b = uint8_t(b + 1);
    return bytes;
}

}  // namespace synth
