/*
 * Shapes and filters a mono block in place, in chunks of up to 32 samples. tick turns the global
 * bytes into settings and starts or releases the envelope, which workMono reads once per chunk to
 * move the cutoff. Each pass works on the output of the pass before it, and the volume comes last.
 */
#include "synth/machines/shaper_filter.h"

#include <cmath>

namespace synth {

ShaperFilter::ShaperFilter() {
    for (MultiFilter& f : filters_) f.initialise();
    envelope_.reset();
}

void ShaperFilter::init() {
    knee_[0] = 1.0f;
    knee_[1] = -1.0f;
    target_[0] = 1.0f;
    target_[1] = -1.0f;
    amount_ = 0.0f;
    volume_ = 1.0f;
    passes_ = 1;
    active_ = 0;
}

void ShaperFilter::tick() {
    const uint8_t* g = globals;
    auto given = [g](int i) { return g[i] != 255; };
    if (given(0)) knee_[0] = float((g[0] + 1) * 256);
    if (given(1)) knee_[1] = -float((g[1] + 1) * 256);
    if (given(2)) target_[0] = float((g[2] + 1) * 256);
    if (given(3)) target_[1] = -float((g[3] + 1) * 256);
    if (given(4)) gate_[0] = float(g[4] * 256);
    if (given(5)) gate_[1] = -float(g[5] * 256);
    if (given(6)) amount_ = float(g[6]) / 64.0f;
    // 64 is unity and eight steps double the level: 72 gives 2.0, 56 gives 0.5.
    if (given(7)) volume_ = std::exp2(float(g[7] - 64) / 8.0f);
    if (given(8))
        for (MultiFilter& f : filters_) f.setMode(g[8]);
    if (given(9)) cutoff_ = float(g[9]) / 127.0f;
    if (given(10)) resonance_ = float(g[10]) / 127.0f;
    times_.apply(g + 11);
    envelope_.setTimes(times_);
    if (given(15)) depth_ = float(g[15] - 64) / 64.0f;
    if (given(16)) passes_ = g[16];
    if (g[17] == 1)
        envelope_.trigger();
    else if (g[17] == 2)
        envelope_.noteOff();
}

void ShaperFilter::shapeChunk(float* samples, int n) const {
    for (int i = 0; i < n; ++i) {
        float x = samples[i];
        if (x > 0.0f) {
            // Amount 1 lands on the target and 0.5 goes halfway: 1000 with target 600 becomes 800.
            if (x > knee_[0]) x = x - (x - target_[0]) * amount_;
            if (x < gate_[0]) x = 0.0f;
        } else {
            if (x < knee_[1]) x = x - (x - target_[1]) * amount_;
            if (x > gate_[1]) x = 0.0f;
        }
        samples[i] = x;
    }
}

bool ShaperFilter::workMono(float* buffer, int n, int noInput) {
    if (noInput) {
        // The first block without input still runs, on zeros, to let the filters ring on; later
        // ones return false until input comes back.
        if (!active_) return false;
        for (int i = 0; i < n; ++i) buffer[i] = 0.0f;
        active_ = 0;
    } else {
        active_ = 1;
    }
    for (int done = 0; done < n; done += 32) {
        const int c = n - done < 32 ? n - done : 32;
        const float e = envelope_.process(c);
        const float cutoff = e * depth_ + cutoff_;
        // The byte from tick can exceed 3, so p < 3 keeps the index inside filters_.
        for (int p = 0; p < passes_ && p < 3; ++p) {
            if (amount_ != 0.0f) shapeChunk(buffer + done, c);
            filters_[p].process(buffer + done, c, cutoff, resonance_);
        }
    }
    if (volume_ != 1.0f)
        for (int i = 0; i < n; ++i) buffer[i] *= volume_;
    return true;
}

}  // namespace synth
