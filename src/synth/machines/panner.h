#pragma once
// Machine type 11: turns a mono block into a stereo one with a pan position and an optional
// polarity inversion of the left side. The only machine whose output is stereo from mono.
#include <cstdint>

#include "synth/machine.h"

namespace synth {

class Panner : public Machine {
  public:
    void init() override {}
    void tick() override;
    bool workMono(float* buffer, int n, int noInput) override;

    float leftGain() const { return left_; }
    float rightGain() const { return right_; }

  private:
    int32_t polarity_ = 0;
    float right_ = 0;
    float left_ = 0;
};

}  // namespace synth
