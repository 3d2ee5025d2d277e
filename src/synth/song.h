#pragma once
// The loaded song: machine records, patterns and sequence lists that point into the module
// bytes, plus the playing state the player advances. The module must outlive the song.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "synth/module_format.h"

namespace synth {

class Machine;

struct Pattern {
    struct Row {
        const uint8_t* global = nullptr;
        const uint8_t* tracks = nullptr;  // only for types with track blocks
    };
    uint16_t rowCount = 0;
    std::vector<Row> rows;
};

// Frames of the largest chunk plus room for the stereo form of a mono block.
inline constexpr int kOutputFloats = 44102;

struct MachineRecord {
    int32_t index = 0;
    uint8_t type = 0;
    const uint8_t* masterBlock = nullptr;
    uint16_t trackCount = 0;
    const uint8_t* initialGlobal = nullptr;
    const uint8_t* initialTracks = nullptr;
    uint16_t patternCount = 0;
    std::vector<Pattern> patterns;
    std::unique_ptr<Machine> machine;
    std::array<const Pattern*, kSequenceSlots> slotPattern{};
    std::array<uint16_t, kSequenceSlots> slotRow{};
    int32_t slotCounter = 0;
    std::unique_ptr<float[]> output;
    int32_t ticked = 0;
    int32_t workState = 0;
    std::array<MachineRecord*, kMaxInputs> inputs{};
    const uint8_t* inputIndices = nullptr;
    const uint8_t* inputGains = nullptr;
    const uint8_t* inputChannels = nullptr;
    int32_t inputCount = 0;
    int32_t muted = 0;

    MachineRecord();
    ~MachineRecord();
    MachineRecord(MachineRecord&&) noexcept;
    MachineRecord& operator=(MachineRecord&&) noexcept;
};

struct SequenceEntry {
    uint16_t machineIndex = 0;
    int32_t eventCount = 0;
    int32_t slot = 0;
    const uint8_t* events = nullptr;  // eventCount x {int32 position, int32 value}
};

struct Song {
    uint16_t machineCount = 0;
    std::vector<MachineRecord> records;

    const uint8_t* masterBlock = nullptr;
    int32_t masterInputCount = 0;
    const uint8_t* masterIndices = nullptr;
    uint8_t* masterLeft = nullptr;
    uint8_t* masterRight = nullptr;
    std::array<MachineRecord*, kMaxInputs> masterInputs{};

    int32_t reserved = 0;
    int32_t loopStart = 0;
    int32_t loopEnd = 0;

    uint16_t sequenceCount = 0;
    std::vector<SequenceEntry> sequences;

    int32_t songPosition = 0;
    int32_t samplesPerTick = 1;
    int32_t tickOffset = 0;
};

// The one song the player plays.
extern Song g_song;

}  // namespace synth
