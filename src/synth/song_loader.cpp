/*
 * Turns a stored module into the playing song: checks, descrambling in place and wave tables come
 * first, then one forward parse, then machine creation. A single cursor passes through the
 * machines, the loop fields and the sequences, so each reader must consume exactly its own bytes
 * or everything after it is misread. Records keep pointers into the module for rows, gains and
 * events instead of copying them. The readers do no bounds checks of their own and depend on
 * checkModule having run.
 */
#include "synth/song_loader.h"

#include <string>

#include "platform/error.h"
#include "synth/machine.h"
#include "synth/module_check.h"
#include "synth/module_format.h"
#include "synth/player_internal.h"
#include "synth/song.h"
#include "synth/wave_bank.h"

namespace synth {
namespace {

// The cursor walks the writable module: the master gains are scaled in place.
template <typename T>
T read(uint8_t*& cursor) {
    // readBytes works on a separate const pointer; the caller's cursor moves by exactly sizeof(T).
    T value;
    const uint8_t* at = cursor;
    readBytes(&value, sizeof(T), 1, at);
    cursor += sizeof(T);
    return value;
}

// Each row only notes where its bytes begin, and the cursor skips the block sizes that the
// record's type dictates, so record.type must be set first.
void readPatterns(MachineRecord& record, uint8_t*& cursor) {
    const int type = record.type;
    const size_t global = size_t(globalBlockSize(type));
    const size_t tracks = size_t(trackBlockSize(type) * tracksPerRow(type));
    // Restarts the numbering that readSequences later continues for this machine.
    record.slotCounter = 0;
    record.patternCount = read<uint16_t>(cursor);
    record.patterns.resize(record.patternCount);
    for (Pattern& pattern : record.patterns) {
        pattern.rowCount = read<uint16_t>(cursor);
        pattern.rows.resize(pattern.rowCount);
        for (Pattern::Row& row : pattern.rows) {
            row.global = cursor;
            cursor += global;
            // Types without track blocks keep a null tracks pointer.
            if (tracks != 0) {
                row.tracks = cursor;
                cursor += tracks;
            }
        }
    }
}

// The input list is three arrays of n four-byte values: indices, left gains, right gains. With n =
// 3 the left gains start at byte 12, the right ones at 24, and the list ends at 36.
void readMaster(Song& song, MachineRecord& record, uint8_t*& cursor) {
    record.masterBlock = cursor;
    song.masterBlock = cursor;
    cursor += kMasterBlockSize;
    const int32_t n = read<int32_t>(cursor);
    song.masterInputCount = n;
    song.masterIndices = cursor;
    song.masterLeft = cursor + 4 * n;
    song.masterRight = cursor + 8 * n;
    cursor += 12 * n;
    for (int k = 0; k < n; ++k) {
        uint8_t* left = song.masterLeft + 4 * k;
        uint8_t* right = song.masterRight + 4 * k;
        // The product replaces the stored gain, so 0.5 becomes 0.45; parsing the same bytes again
        // would scale it again.
        storeF32(left, float(double(loadF32(left)) * 0.9));
        storeF32(right, float(double(loadF32(right)) * 0.9));
        song.masterInputs[size_t(k)] = &song.records[size_t(loadI32(song.masterIndices + 4 * k))];
    }
}

// Inputs are stored as separate arrays, not as one struct per input: four-byte indices, four-byte
// gains, then one-byte channels. For n = 2 the gains start at byte 8, the channels at 16, and the
// list ends at 18.
void readMachine(Song& song, MachineRecord& record, uint8_t*& cursor) {
    const int type = record.type;
    record.trackCount = uint16_t(read<int32_t>(cursor));
    record.initialGlobal = cursor;
    cursor += globalBlockSize(type);
    if (trackBlockSize(type) != 0) {
        record.initialTracks = cursor;
        cursor += trackBlockSize(type) * tracksPerRow(type);
    }
    int32_t n = read<int32_t>(cursor);
    record.inputCount = n;
    record.inputIndices = cursor;
    record.inputGains = cursor + 4 * n;
    record.inputChannels = cursor + 8 * n;
    cursor += 9 * n;
    for (int k = 0; k < n; ++k)
        record.inputs[size_t(k)] = &song.records[size_t(loadI32(record.inputIndices + 4 * k))];
    // The buffer starts zeroed. The master record gets none, since it goes through readMaster.
    record.output = std::make_unique<float[]>(kOutputFloats);
}

void readSequences(Song& song, uint8_t*& cursor) {
    song.sequenceCount = read<uint16_t>(cursor);
    song.sequences.resize(song.sequenceCount);
    for (SequenceEntry& entry : song.sequences) {
        entry.machineIndex = read<uint16_t>(cursor);
        entry.eventCount = read<int32_t>(cursor);
        MachineRecord& record = song.records[entry.machineIndex];
        // Sequences for the same machine get slots 0, 1, 2 in stored order.
        entry.slot = record.slotCounter++;
        entry.events = cursor;
        cursor += 8 * size_t(entry.eventCount);
    }
}

}  // namespace

void parseModule(Song& song, uint8_t* module) {
    uint8_t* cursor = module;
    song.machineCount = read<uint16_t>(cursor);
    // Inputs may name later machines: the record array is complete before any pointer is taken.
    song.records.resize(song.machineCount);
    for (MachineRecord& record : song.records) {
        // The type byte decides which layout follows; patterns come after either one.
        record.type = read<uint8_t>(cursor);
        if (record.type == kMaster)
            readMaster(song, record, cursor);
        else
            readMachine(song, record, cursor);
        readPatterns(record, cursor);
    }
    song.reserved = read<int32_t>(cursor);
    song.loopStart = read<int32_t>(cursor);
    song.loopEnd = read<int32_t>(cursor);
    readSequences(song, cursor);
    song.songPosition = 0;
}

}  // namespace synth

void loadSong(uint8_t* module, size_t length) {
    // Everything is checked before the first byte changes, so a bad module leaves the previous
    // song and the module untouched.
    if (length > kMaxModuleBytes) {
        throw platform::UserError(platform::kExitBadInput,
                                  "module larger than " + std::to_string(kMaxModuleBytes) +
                                      " bytes at byte " + std::to_string(kMaxModuleBytes));
    }
    // The check reads the bytes while they are still scrambled, so it has to precede
    // descrambleModule.
    synth::checkModule(module, length);
    synth::descrambleModule(module, length);
    synth::buildDrumWaves();
    synth::buildWaveBank();
    // Frees the previous records and machines and resets fields the parser does not set, such as
    // samplesPerTick and tickOffset.
    synth::g_song = synth::Song{};
    synth::parseModule(synth::g_song, module);
    synth::createMachines();
}
