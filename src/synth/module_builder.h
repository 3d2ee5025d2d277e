#pragma once
// Writes song modules from C++: machines with their initial rows and inputs, patterns, sequence
// lists and loop points, in stored (scrambled) or plain form. Used by the test song tool, by
// tests (which also make broken modules from it) and by the benchmark.
#include <cstdint>
#include <utility>
#include <vector>

#include "synth/module_format.h"

namespace synth {

// One parameter row of a machine type, starting with every field at its no-value marker.
class Row {
  public:
    explicit Row(int type);
    Row& set(int byte, int value);
    Row& set16(int byte, int value);
    // PolySynth track block: note (0 none, 255 off) and volume (255 unchanged).
    Row& note(int track, int note, int volume = 255);
    // MultiTapDelay tap block.
    Row& tap(int track, int time, int unit, int feedback, int level);
    // Master row: tempo (65535 unchanged) and ticks per beat (255 unchanged).
    Row& tempo(int bpm, int ticksPerBeat);
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    int type() const { return type_; }

  private:
    int type_;
    std::vector<uint8_t> bytes_;
};

class ModuleBuilder {
  public:
    // Machine 0, the master.
    ModuleBuilder(int bpm, int ticksPerBeat);
    // Returns the machine index.
    int addMachine(int type, int32_t trackCount, const Row& initial);
    void addInput(int machine, int source, float gain, int channel = 0);
    void addMasterInput(int source, float left, float right);
    // Returns the pattern number.
    int addPattern(int machine, const std::vector<Row>& rows);
    // Events {tick, value}: 0 mute, 1 stop, 16 + p start pattern p.
    void addSequence(int machine, const std::vector<std::pair<int32_t, int32_t>>& events);
    void setLoop(int32_t start, int32_t end) {
        loopStart_ = start;
        loopEnd_ = end;
    }

    std::vector<uint8_t> plain() const;
    std::vector<uint8_t> stored() const;

  private:
    struct Input {
        int source;
        float gain, right;
        int channel;
    };
    struct MachineDef {
        int type;
        int32_t trackCount;
        std::vector<uint8_t> initial;
        std::vector<Input> inputs;
        std::vector<std::vector<std::vector<uint8_t>>> patterns;
    };
    struct SequenceDef {
        int machine;
        std::vector<std::pair<int32_t, int32_t>> events;
    };

    std::vector<MachineDef> machines_;
    std::vector<SequenceDef> sequences_;
    int32_t loopStart_ = 0, loopEnd_ = 0x7fffffff;
};

}  // namespace synth
