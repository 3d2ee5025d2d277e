#pragma once
// Machine type 5, a one-voice percussion generator: three components, each a sweeping sine or
// wavetable oscillator (component 0 may be held noise) with a curved decay, combined by
// addition, subtraction, phase modulation or ring modulation.
#include <cstdint>

#include "synth/machine.h"

namespace synth {

class DrumSynth : public Machine {
  public:
    struct Component {
        float phase = 0;
        float startFrequency = 700.0f;
        float sweep = -0.25f;
        float frequency = 0, runningSweep = 0;
        float curvature = 0.0002f;
        float amplitude = 0;
        float peak = 0;
        float level = 0;
        float shapeStart = 0, shapeEnd = 0;
        float length = 0;
        float shapeStep = 0;
        float x = 0;
        float bias = 0, normaliser = 0;
        bool active = false;
        const int16_t* table = nullptr;
    };

    void init() override;
    void tick() override;
    bool workMono(float* buffer, int n, int noInput) override;
    void stop() override { state_ = 0; }
    void setTrackCount(int) override {}

    // 1/(x - 1) + 1/(x + 1): steep near +-1, almost linear near 0.
    static float shape(float x);
    // A shape byte as a position in (-1, 1].
    static float shapePosition(int v);

    const Component& component(int k) const { return c_[k]; }
    int32_t state() const { return state_; }

  private:
    void applyComponent(const uint8_t* g, Component& c);
    void trigger(int velocity);
    float oscillator(Component& c);
    float sample();
    void advanceShapes(int count);

    Component c_[3];
    int32_t noiseHold_ = 0;
    int32_t mode_ = 0;
    uint32_t noiseState_ = 0;
    int32_t holdCounter_ = 0;
    int32_t state_ = -1;
};

}  // namespace synth
