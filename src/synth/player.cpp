#include "synth/player.h"

#include <cstring>

// Silence until the synthesizer's machines exist.
void renderAudio(int16_t* output, int frames) {
    if (frames > 0) std::memset(output, 0, size_t(frames) * 4);
}
