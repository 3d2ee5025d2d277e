#pragma once
// Machine type 3: up to three passes of a threshold shaper (knees, targets and a centre-
// clipping gate) each followed by a MultiFilter, a song-triggered filter envelope and an output
// volume. Mono only.
#include <cstdint>

#include "synth/envelope.h"
#include "synth/machine.h"
#include "synth/multi_filter.h"

namespace synth {

class ShaperFilter : public Machine {
  public:
    ShaperFilter();
    void init() override;
    void tick() override;
    bool workMono(float* buffer, int n, int noInput) override;

    const Envelope& envelope() const { return envelope_; }

  private:
    void shapeChunk(float* x, int n) const;

    float knee_[2] = {1, -1};    // positive, negative
    float target_[2] = {1, -1};  // positive, negative
    float gate_[2] = {0, 0};     // positive, negative
    float amount_ = 0;
    float volume_ = 1.0f;
    int32_t passes_ = 1;
    float cutoff_ = 0, resonance_ = 0, depth_ = 0;
    MultiFilter filters_[3];
    EnvelopeTimes times_;
    Envelope envelope_;
    int32_t active_ = 0;
};

}  // namespace synth
