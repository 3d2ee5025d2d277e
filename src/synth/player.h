#pragma once
// The player: advances the loaded song and mixes its machines into 16-bit stereo.
#include <cstdint>

// Writes 2 * frames samples, left then right.
void renderAudio(int16_t* output, int frames);
