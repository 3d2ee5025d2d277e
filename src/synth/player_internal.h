#pragma once
// The player's operations below renderAudio, for the loader and for tests.
#include <cstdint>

#include "synth/song.h"

namespace synth {

inline constexpr int kMixFrames = 22050;

// The master mix of one chunk: interleaved stereo.
extern float g_mixBuffer[2 * kMixFrames];

// Builds the song's records, patterns and sequence lists from a descrambled, checked module.
void parseModule(Song& song, uint8_t* module);
// One machine object per non-master record, initialised and ticked with its initial row.
void createMachines();
// The record's output for this chunk (null when silent); sets *stereo on a fresh work.
float* workMachine(MachineRecord* record, int n, int* stereo);

// A mix sample as 16 bits: clipped to the range, otherwise truncated toward zero.
int16_t clipSample(float x);

inline int32_t framesPerTick(int tempo, int ticksPerBeat) {
    return 2646000 / (tempo * ticksPerBeat);
}

}  // namespace synth
