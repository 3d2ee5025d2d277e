#pragma once
// The PolySynth's settings and their per-control-block modulated copies, as the voices read
// them. A setting holds the parameter block's value; its modulated copy is what the LFOs made
// of it for the current control block.
#include <cstdint>

#include "synth/envelope.h"

namespace synth {

struct PolyControls {
    const int16_t* osc1Table = nullptr;
    uint32_t shift1Setting = 0, shift1 = 0;
    int32_t shape1 = 0;
    const int16_t* osc2Table = nullptr;
    uint32_t shift2Setting = 0, shift2 = 0;
    int32_t shape2 = 0;
    bool noise1 = false, noise2 = false;
    const int16_t* osc3Table = nullptr;
    float osc3Level = 0;
    int32_t glideLength = 0;
    int32_t modMode = 0;
    int32_t modAmountSetting = 0, modAmount = 0;
    int32_t modEnvDepth = 0;
    float semitoneRatio = 0, fineRatio = 0;
    int32_t balanceSetting = 0;
    float osc1Gain = 0, osc2Gain = 0;
    int32_t combine = 0;
    int32_t filterMode = 0;
    float cutoffSetting = 0, resonanceSetting = 0;
    float cutoff = 0, resonance = 0;
    EnvelopeTimes ampEnv, modEnv, filterEnv;
    float filterEnvDepthSetting = 0, filterEnvDepth = 0;
    EnvelopeTimes pitchEnv;
    float pitchEnvDepth = 0;
    float pitch1 = 1.0f, pitch2 = 1.0f;
    float amplitude = 1.0f;
    int32_t controlBlock = 1;
    int32_t resetMode = 0;
};

}  // namespace synth
