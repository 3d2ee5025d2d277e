#pragma once
// Machine type 2, a mono effect of up to four feedback delay taps (one per track) with times in
// ticks, milliseconds, samples or 1/256 tick, and a switch that lets the dry signal through.
// It always reports sound, so echoes ring out after the input stops.
#include <cstdint>
#include <memory>

#include "synth/machine.h"

namespace synth {

class MultiTapDelay : public Machine {
  public:
    static constexpr int kMaxTaps = 4;
    static constexpr int kLineLength = 80000;

    struct Tap {
        std::unique_ptr<float[]> line;
        int32_t length = kLineLength;
        int32_t position = 0;
        float feedback = 0;
        float level = 0;
        int32_t unit = 0;
    };

    MultiTapDelay();
    void init() override;
    void tick() override;
    bool workMono(float* buffer, int n, int noInput) override;
    void setTrackCount(int count) override;

    const Tap& tap(int i) const { return taps_[i]; }
    bool dry() const { return dry_; }

  private:
    void applyTap(const uint8_t* block, Tap& tap);
    void runTap(Tap& tap, float* buffer, int n, bool input);

    bool inputCleared_ = false;
    bool dry_ = true;
    Tap taps_[kMaxTaps];
    std::unique_ptr<float[]> input_;
};

}  // namespace synth
