#include "synth/machines/panner.h"

namespace synth {

void Panner::tick() {
    const uint8_t* g = globals;
    if (g[1] != 255) {
        if (g[1] != polarity_) left_ = -left_;
        polarity_ = g[1];
    }
    if (g[0] != 255) {
        left_ = 1.0f - float(g[0]) / 128.0f;
        right_ = float(g[0]) / 128.0f;
        if (polarity_ != 0) left_ = -left_;
    }
}

bool Panner::workMono(float* buffer, int n, int noInput) {
    if (noInput) return false;
    // Backwards, so the stereo result can overwrite the mono input in place.
    for (int i = n - 1; i >= 0; --i) {
        const float x = buffer[i];
        buffer[2 * i + 1] = x * right_;
        buffer[2 * i] = x * left_;
    }
    return true;
}

}  // namespace synth
