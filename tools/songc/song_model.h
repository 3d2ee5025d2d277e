#pragma once
// A song as the compiler sees it: the module's content in plain containers, plus the source line
// of everything so that later checks can point at it.
#include <cstdint>
#include <string>
#include <vector>

namespace songc {

struct Input {
    int machine = 0;
    float gain = 1.0f;   // the left gain for master inputs
    float right = 1.0f;  // master inputs only
    int channel = 0;     // 0 whole signal, 1 left samples, 2 right samples
    int line = 0;
};

struct Pattern {
    std::string name;
    std::vector<std::vector<uint8_t>> rows;  // each a full parameter row
    int line = 0;
};

struct Machine {
    std::string name;
    int type = 0;
    int tracks = 0;
    std::vector<uint8_t> initial;  // the master block, or the initial parameter row
    std::vector<Input> inputs;
    std::vector<Pattern> patterns;
    int line = 0;
};

struct Event {
    int32_t position = 0;
    int32_t value = 0;  // 0 mute, 1 stop, 16 + n play pattern n
};

struct SequenceList {
    int machine = 0;
    std::vector<Event> events;
    int line = 0;
};

struct Song {
    // Source notation only: how bar positions map to ticks.
    int beatsPerBar = 4;
    int pickupBeats = 0;

    int32_t reserved = 0;
    int32_t loopStart = 0;
    int32_t loopEnd = 0x7fffffff;
    std::vector<Machine> machines;  // machine 0 is the master
    std::vector<SequenceList> sequence;

    int tempo() const { return initialWord(2); }
    int ticksPerBeat() const { return machines.empty() ? 0 : machines[0].initial[4]; }

  private:
    int initialWord(int at) const {
        return machines.empty() ? 0 : machines[0].initial[at] | machines[0].initial[at + 1] << 8;
    }
};

}  // namespace songc
