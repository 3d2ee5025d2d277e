#pragma once
// Single-cycle oscillator tables of 2048 samples made by additive synthesis: WaveBank (8
// levels of decreasing harmonic content, 4 shapes each) and DrumWaves (4 shapes, harmonics up
// to 1023). Shapes within a group: sine, sawtooth, square, triangle. Built once, then read-only.
#include <cstdint>

namespace synth {

inline constexpr int kWaveLength = 2048;
inline constexpr int kWaveBankTables = 32;
inline constexpr int kDrumWaveTables = 4;

extern int16_t g_waveBank[kWaveBankTables * kWaveLength];
extern int16_t g_drumWaves[kDrumWaveTables * kWaveLength];

// Fill the tables on the first call; later calls find them built.
void buildDrumWaves();
void buildWaveBank();

// Fills four tables (sine, sawtooth, square, triangle) with harmonics below `limit`.
void buildWaveGroup(int16_t* tables, int limit);

inline const int16_t* waveBankTable(int v) {
    return g_waveBank + v * kWaveLength;
}
inline const int16_t* drumWave(int v) {
    return g_drumWaves + v * kWaveLength;
}

}  // namespace synth
