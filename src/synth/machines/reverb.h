#pragma once
// Machine type 6, a reverberator: two banks (left, right) of eight parallel low-pass-feedback
// combs followed by four series all-passes, the right bank 23 samples longer. Works on mono
// and stereo blocks and rings out for a computed tail after the input stops.
#include <cstdint>

#include "synth/machine.h"

namespace synth {

class Reverb : public Machine {
  public:
    static constexpr int kCombs = 16;
    static constexpr int kAllPasses = 8;
    static constexpr int kCombCapacity = 1640;
    static constexpr int kAllPassCapacity = 579;

    void init() override;
    void tick() override;
    bool workMono(float* buffer, int n, int noInput) override;
    bool workStereo(float* buffer, int n, int noInput) override;

    float feedback() const { return feedback_; }
    int32_t tailLength() const { return tailLength_; }
    float damp1() const { return damp1_; }
    float wet1() const { return wet1_; }
    float wet2() const { return wet2_; }
    int32_t bankMode() const { return bankMode_; }

  private:
    float comb(int j, float x);
    float allPass(int j, float x);
    // False when the tail has run out and there is no input.
    bool runTail(int n, int noInput);

    float wet_ = 0, wet1_ = 0, wet2_ = 0, dry_ = 0;
    int32_t width_ = 0;
    int32_t bankMode_ = 0;
    float combLines_[kCombs][kCombCapacity];
    float allPassLines_[kAllPasses][kAllPassCapacity];
    float feedback_ = 0;
    float combStore_[kCombs] = {};
    float damp1_ = 0, damp2_ = 0;
    int32_t combLength_[kCombs] = {};
    int32_t combPosition_[kCombs] = {};
    int32_t allPassLength_[kAllPasses] = {};
    int32_t allPassPosition_[kAllPasses] = {};
    int32_t tailLength_ = 0;
    int32_t tailCountdown_ = 0;
};

}  // namespace synth
