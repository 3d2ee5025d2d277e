#pragma once
// Pitch factors 2^((i - 32768) / 16384) for i = 0..65535: two octaves down to two octaves up,
// indexed by an LFO value, so pitch modulation is a table read. Shared by every PolySynth.
#include <cstdint>

namespace synth {

inline constexpr int kPitchTableSize = 65536;
extern float g_pitchTable[kPitchTableSize];

void buildPitchTable();

}  // namespace synth
