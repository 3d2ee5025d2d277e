#pragma once
// Machine type 9, a mono modulated delay with linear interpolation, feedback and a dry/wet mix:
// a chorus or a flanger. The delay sweeps linearly across each block from the LFO value at its
// start to the value at its end.
#include <cstdint>

#include "synth/machine.h"

namespace synth {

class Chorus : public Machine {
  public:
    static constexpr int kLineLength = 8192;

    void init() override;
    void tick() override;
    bool workMono(float* buffer, int n, int noInput) override;
    void stop() override {}

    float phase() const { return phase_; }
    float centre() const { return centre_; }

  private:
    float rate_ = 0.00014247587f;
    float depth_ = -80.0f;
    float centre_ = -81.0f;
    float base_ = -1.0f;
    float feedback_ = 0.0f;
    float dry_ = 1.0f;
    float wet_ = 0.5f;
    float phase_ = 0.0f;
    float line_[kLineLength] = {};
    int32_t write_ = 0;
    int32_t cleared_ = 1;
};

}  // namespace synth
