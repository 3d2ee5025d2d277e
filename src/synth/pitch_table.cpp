/*
 * Fills the shared pitch table with powers of one base, centred so entry 32768 is 1.
 */
#include "synth/pitch_table.h"

#include <cmath>

namespace synth {

float g_pitchTable[kPitchTableSize];

void buildPitchTable() {
    const double base = double(1.0000423f);
    for (int i = 0; i < kPitchTableSize; ++i) g_pitchTable[i] = float(std::pow(base, i - 32768));
}

}  // namespace synth
