#pragma once
// Machine type 13: records the input into tick-sized slots of a long buffer and plays one
// tick-long slot back, forwards or backwards, replacing or mixing with the input. The buffer
// starts with a short built-in sound.
#include <cstdint>
#include <memory>

#include "synth/machine.h"

namespace synth {

class SlotRepeater : public Machine {
  public:
    static constexpr int32_t kCapacity = 604800;  // frames

    SlotRepeater();
    void init() override {}
    void tick() override;
    bool workMono(float* buffer, int n, int noInput) override;
    bool workStereo(float* buffer, int n, int noInput) override;

    int32_t playPosition() const { return playPosition_; }
    int32_t playRemaining() const { return playRemaining_; }
    int32_t recordPosition() const { return recordPosition_; }
    int32_t recordRemaining() const { return recordRemaining_; }
    float gain() const { return gain_; }
    const float* samples() const { return buffer_.get(); }

  private:
    // channels: 1 for mono blocks, 2 for stereo frames.
    bool work(float* block, int n, bool input, int channels);
    void record(const float* block, int n, bool input, int channels);

    int32_t playPosition_ = 0, playRemaining_ = 0;
    int32_t reverse_ = 0;
    int32_t recordPosition_ = 0, recordRemaining_ = 0;
    int32_t capacity_ = kCapacity;
    float gain_ = 1.0f;
    bool mix_ = false;
    std::unique_ptr<float[]> buffer_;
};

}  // namespace synth
