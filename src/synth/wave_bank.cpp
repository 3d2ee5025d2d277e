/*
 * Sums harmonics into 16-bit tables, four shapes per group. buildWaveGroup does the work, while
 * the two builders choose the destination and harmonic limit and use a flag each to run once.
 */
#include "synth/wave_bank.h"

#include <cmath>

namespace synth {

int16_t g_waveBank[kWaveBankTables * kWaveLength];
int16_t g_drumWaves[kDrumWaveTables * kWaveLength];

namespace {

constexpr double kStep = 0.003067961576171875;  // 2 pi / 2048
constexpr double kPi = 3.141592654;
constexpr double kHalfPi = 1.570796327;
constexpr double kPiSquared = 9.869604403666765;

// Every term is truncated on its own; the sums wrap in 16 bits.
void addTerm(int16_t& sample, double term) {
    // Unsigned addition makes the wrap well defined: 32767 plus 1 is stored as -32768.
    sample = int16_t(uint16_t(sample) + uint16_t(int(term)));
}

bool g_drumWavesBuilt = false;
bool g_waveBankBuilt = false;

}  // namespace

void buildWaveGroup(int16_t* tables, int limit) {
    int16_t* sine = tables;
    int16_t* saw = tables + kWaveLength;
    int16_t* square = tables + 2 * kWaveLength;
    int16_t* triangle = tables + 3 * kWaveLength;
    // addTerm adds to what is already there, so old contents must go first.
    for (int k = 0; k < 4 * kWaveLength; ++k) tables[k] = 0;
    for (int k = 0; k < kWaveLength; ++k) sine[k] = int16_t(int(32767.0 * std::sin(k * kStep)));
    for (int j = 1; j < limit; ++j) {
        const double a = 32767.0 / (j * kPi);
        for (int k = 0; k < kWaveLength; ++k) addTerm(saw[k], a * std::sin(double(j * k) * kStep));
    }
    for (int j = 1; j < limit; j += 2) {
        // For odd j the sine alternates between about 1 and -1, flipping the sign of every other
        // square term.
        const double g = std::sin(j * kHalfPi) * 65534.0 / (j * kPi);
        const double f = 131068.0 / (double(j) * j * kPiSquared);
        for (int k = 0; k < kWaveLength; ++k) {
            // 512 is a quarter of the table, so harmonic j is shifted by j quarter turns.
            const double v = std::cos(double(j * 512 + j * k) * kStep);
            addTerm(square[k], g * v);
            addTerm(triangle[k], f * v);
        }
    }
}

void buildDrumWaves() {
    if (g_drumWavesBuilt) return;
    buildWaveGroup(g_drumWaves, 1024);
    g_drumWavesBuilt = true;
}

void buildWaveBank() {
    if (g_waveBankBuilt) return;
    // Limits halve from 256 to 2; the last level keeps only the fundamental.
    for (int level = 0; level < 8; ++level)
        buildWaveGroup(g_waveBank + 4 * level * kWaveLength, 256 >> level);
    g_waveBankBuilt = true;
}

}  // namespace synth
