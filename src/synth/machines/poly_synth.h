#pragma once
// Machine type 1, the melodic generator: up to 16 voices (one per track), two LFOs with ten
// destinations, and a control-rate loop that applies modulation once per block of samples.
#include <cstdint>

#include "synth/machine.h"
#include "synth/machines/poly_controls.h"
#include "synth/machines/voice.h"
#include "synth/noise_gen.h"

namespace synth {

class PolySynth : public Machine {
  public:
    static constexpr int kMaxVoices = 16;

    struct Lfo {
        uint32_t phase = 0;
        uint32_t rate = 0;
        const int16_t* table = nullptr;
        int32_t wave = 0;
        int32_t destination = 0;
        int32_t amount = 0;
        int16_t value = 0;
        int16_t smoothStart = 0;
        int32_t smoothStep = 0;
    };

    PolySynth();
    void init() override;
    void tick() override;
    bool workMono(float* buffer, int n, int noInput) override;
    void stop() override;
    void setTrackCount(int count) override;

    const PolyControls& controls() const { return c_; }
    const Lfo& lfo(int i) const { return lfo_[i]; }
    const Voice& voice(int i) const { return voices_[i]; }
    int32_t voiceCount() const { return voiceCount_; }

  private:
    void applyGlobals(const uint8_t* g);
    void applySpread(int v);
    void updateLfo(Lfo& lfo, bool wrapped);
    void modulate(int block);

    PolyControls c_;
    NoiseGen noise_;
    Lfo lfo_[2];
    int32_t voiceCount_ = 0;
    Voice voices_[kMaxVoices];
    bool active_ = false;
};

}  // namespace synth
