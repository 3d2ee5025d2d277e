#pragma once
// One track of a PolySynth: up to 16 detuned unison copies of three wavetable oscillators
// (osc1 phase- or frequency-modulated by osc2, osc3 an octave below osc1), four envelopes,
// glide and a MultiFilter. Renders into its own work buffer, so it never allocates.
#include <cstdint>

#include "synth/envelope.h"
#include "synth/machines/poly_controls.h"
#include "synth/multi_filter.h"
#include "synth/noise_gen.h"

namespace synth {

class Voice {
  public:
    static constexpr int kMaxUnison = 16;
    static constexpr int kMaxBlock = 512;

    Voice();
    void setOwner(const PolyControls* owner) { owner_ = owner; }
    // The starting state a PolySynth init gives every voice.
    void initState();
    // a: 0 volume only, 255 note off, otherwise octave (high nibble) and semitone 1-12.
    // b: volume, 255 keeps the velocity.
    void noteEvent(int a, int b);
    // Adds n <= 512 samples into output; false when silent.
    bool render(float* output, int n);
    void releaseAll();

    // The frequency in Hz of a note byte.
    static float noteFrequency(int note);

    float detune[kMaxUnison] = {};
    int32_t unison = 1;

    const Envelope& amplitudeEnvelope() const { return ampEnv_; }
    const Envelope& modulationEnvelope() const { return modEnv_; }
    float currentFrequency() const { return current_; }
    int32_t glideLeft() const { return glideLeft_; }
    float velocity() const { return velocity_; }

  private:
    uint32_t glideIncrement(float inc, int n, float* out);
    void renderCopies(int n, int32_t m, int32_t fmDepth, bool fm, float inc);

    const PolyControls* owner_ = nullptr;
    const int16_t* osc1_ = nullptr;
    const int16_t* osc2_ = nullptr;
    const int16_t* osc3_ = nullptr;
    Envelope ampEnv_, modEnv_, filterEnv_;
    MultiFilter filter_;
    Envelope pitchEnv_;
    float current_ = 0, target_ = 0;
    uint32_t phase1_[kMaxUnison] = {}, phase2_[kMaxUnison] = {}, phase3_[kMaxUnison] = {};
    float glideFactor_ = 1.0f, glideAccumulated_ = 1.0f;
    int32_t glideLeft_ = 0;
    bool glideActive_ = false;
    NoiseGen noise_;
    float velocity_ = 1.0f;
    float work_[kMaxBlock + 1] = {};
    uint8_t note_ = 0;
};

// Float to 32-bit integer toward zero, wrapping like the 32-bit arithmetic the increments use;
// values without an integer (NaN) give 0.
int32_t truncToInt(float x);

}  // namespace synth
