/*
 * Delays a mono signal by an amount that an LFO sweeps, and mixes the result with the input.
 * tick() turns the parameter bytes into gains and negative offsets, and workMono() reads line_ at
 * those offsets from write_. The LFO phase also advances through blocks without input, while the
 * line is zeroed once.
 */
#include "synth/machines/chorus.h"

#include <cmath>

namespace synth {

void Chorus::init() {
    rate_ = 0.00014247587f;
    depth_ = -80.0f;
    base_ = -1.0f;
    centre_ = base_ + depth_;
    feedback_ = 0.0f;
    dry_ = 1.0f;
    wet_ = 0.5f;
    phase_ = 0.0f;
    for (float& s : line_) s = 0.0f;
    write_ = 0;
    cleared_ = 1;
}

void Chorus::tick() {
    const uint8_t* g = globals;
    if (g[0] != 255) rate_ = float(g[0]) * 7.1237932e-06f;
    if (g[1] != 255) depth_ = -8.0f * float(g[1]);
    if (g[2] != 255) base_ = -16.0f * float(g[2]) - 1.0f;
    // The sweep runs from base_ + 2 * depth_ to base_, so it never reads ahead of write_. With
    // both bytes at 254 it reaches -4065 - 4064 = -8129, still inside the 8192 samples.
    centre_ = base_ + depth_;
    if (g[3] != 255) feedback_ = float(g[3] - 64) / 64.0f;
    if (g[4] != 255) dry_ = float(g[4]) / 127.0f;
    if (g[5] != 255) wet_ = float(g[5] - 64) / 64.0f;
}

bool Chorus::workMono(float* buffer, int n, int noInput) {
    if (noInput) {
        phase_ += float(n) * rate_;
        if (cleared_ == 0) {
            for (float& s : line_) s = 0.0f;
            cleared_ = 1;
        }
        return false;
    }
    const float d0 = std::sin(phase_) * depth_ + centre_;
    phase_ += float(n) * rate_;
    const float d1 = std::sin(phase_) * depth_ + centre_;
    const float step = (d1 - d0) / float(n);
    float d = d0;
    constexpr int kMask = kLineLength - 1;
    for (int j = 0; j < n; ++j) {
        const int i = int(std::ceil(d));
        const float a = line_[(write_ + i) & kMask];
        const float b = line_[(write_ + i - 1) & kMask];
        // For d = -10.25, i is -10, and the result takes a quarter of the older sample b.
        const float v = a + (float(i) - d) * (b - a);
        const float x = buffer[j];
        line_[write_] = v * feedback_ + x;
        buffer[j] = v * wet_ + x * dry_;
        write_ = (write_ + 1) & kMask;
        d += step;
    }
    cleared_ = 0;
    return true;
}

}  // namespace synth
