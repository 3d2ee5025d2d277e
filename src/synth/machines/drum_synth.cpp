/*
 * Plays one percussion voice from three oscillator components that are summed or modulate each
 * other. tick() reads the settings, recomputes the decay curves and, on a non-zero first byte, has
 * trigger() copy the settings into running values. workMono() alternates up to 16 calls of
 * sample() with one advanceShapes(), so pitch moves per sample but amplitude per chunk. init()
 * must run before the first note, because the wave tables are null until then.
 */
#include "synth/machines/drum_synth.h"

#include <cmath>

#include "synth/envelope.h"
#include "synth/module_format.h"
#include "synth/wave_bank.h"

namespace synth {
namespace {

constexpr float kRadiansPerHzSample = 0.00014247587f;  // 2 pi / 44100
constexpr float kIndexPerRadian = 325.9493234096415f;  // 2048 / (2 pi)

}  // namespace

float DrumSynth::shape(float x) {
    return 1.0f / (x - 1.0f) + 1.0f / (x + 1.0f);
}

// Bytes 127 and 128 both give 0, and the distance from the centre grows exponentially towards the
// ends: 0 gives -0.95 and 254 gives 0.95.
float DrumSynth::shapePosition(int v) {
    if (v > 128) return std::pow(0.95f, float(255 - v));
    if (v >= 127) return 0.0f;
    return -std::pow(0.95f, float(v + 1));
}

void DrumSynth::init() {
    for (int k = 0; k < 3; ++k) {
        c_[k] = Component{};
        c_[k].level = k == 0 ? 1.0f : 0.0f;
        c_[k].active = k == 0;
        c_[k].table = drumWave(0);
    }
    noiseHold_ = 0;
    mode_ = 0;
    noiseState_ = 0;
    holdCounter_ = 0;
    state_ = -1;
}

// A zero word or a 255 byte leaves its setting unchanged. The sweep is a change in Hz per sample,
// so a word of 32768 gives -0.25.
void DrumSynth::applyComponent(const uint8_t* g, Component& c) {
    if (int v = loadU16(g); v != 0) c.startFrequency = float(v);
    if (int v = loadU16(g + 2); v != 0) c.sweep = -float(v) * 7.62939453125e-06f;
    if (int v = loadU16(g + 4); v != 0) c.curvature = -float(v) * 3.814697e-08f;
    if (g[6] != 255) c.level = float(g[6]) * 0.003937008f;
    if (g[7] != 255) c.shapeStart = shapePosition(g[7]);
    if (g[8] != 255) c.shapeEnd = shapePosition(g[8]);
    if (g[9] != 255) c.length = envelopeTime(g[9]) * 44100.0f;
}

void DrumSynth::tick() {
    const uint8_t* g = globals;
    if (g[11] != 255) noiseHold_ = g[11];
    if (g[22] != 255) c_[1].table = drumWave(g[22]);
    if (g[33] != 255) mode_ = g[33];
    for (int k = 0; k < 3; ++k) applyComponent(g + 1 + 11 * k, c_[k]);
    for (Component& c : c_) {
        if (!(c.shapeEnd > c.shapeStart)) c.shapeEnd = c.shapeStart + 0.001f;
        if (c.shapeEnd >= 1.0f) c.shapeEnd = (c.shapeStart + 1.0f) / 2.0f;
        // shape() falls as x rises, so bias and normaliser map the start position to full peak and
        // the end to zero. From 0 to 0.95, shape() goes from 0 to about -19.5, giving a bias of
        // 19.5 and a normaliser of 1/19.5.
        c.bias = -shape(c.shapeEnd);
        c.normaliser = 1.0f / (shape(c.shapeStart) - shape(c.shapeEnd));
    }
    if (g[0] != 0) trigger(g[0]);
}

void DrumSynth::trigger(int velocity) {
    state_ = 1;
    for (Component& c : c_) {
        c.phase = 0.0f;
        c.peak = c.amplitude = float(velocity) * c.level / 128.0f;
        c.x = c.shapeStart;
        c.frequency = c.startFrequency;
        c.runningSweep = c.sweep;
        c.shapeStep = (c.shapeEnd - c.shapeStart) / c.length;
        if (c.amplitude != 0.0f) c.active = true;
    }
}

float DrumSynth::oscillator(Component& c) {
    // The phase grows without bound; 64 bits keep its truncation defined for any song length,
    // and the mask is a modulo that stays positive for the negative phases of modulation.
    const float position = c.phase * kIndexPerRadian;
    const int index = std::fabs(position) < 9.0e18f ? int(int64_t(position) & 2047) : 0;
    const float s = float(c.table[index]) * c.amplitude;
    c.phase += c.frequency * kRadiansPerHzSample;
    c.frequency += c.runningSweep;
    c.runningSweep *= 1.0f + c.curvature;
    // A component whose pitch has fallen below zero ends at once. Below 5 Hz its decay speeds up a
    // little with every sample instead.
    if (c.frequency < 0.0f)
        c.active = false;
    else if (c.frequency < 5.0f)
        c.shapeStep *= (5.0f - c.frequency) * 0.001953125f + 1.0f;
    return s;
}

float DrumSynth::sample() {
    float e = 0.0f;
    if (c_[0].active) {
        if (noiseHold_ >= 1) {
            if (holdCounter_ == 0) {
                holdCounter_ = noiseHold_;
                noiseState_ = noiseState_ * 196314165u + 907633515u;
            }
            e = float(int32_t(noiseState_) >> 16) * c_[0].amplitude;
            holdCounter_ -= 1;
        } else {
            e = oscillator(c_[0]);
        }
    }
    float g = 0.0f;
    // Component 2 runs before component 1 because modes 2 and 3 use its output g to modulate that
    // one.
    if (c_[2].active) {
        g = oscillator(c_[2]);
        if (mode_ == 1) g = -g;
        if (mode_ == 0 || mode_ == 1) e += g;
    }
    float out = e;
    if (c_[1].active) {
        // The offset stays in the phase, so successive modulation values add up.
        if (mode_ == 2) c_[1].phase += g * 0.0001917476f;
        float h = oscillator(c_[1]);
        if (mode_ == 3) h = h * g * (1.0f / 32768.0f);
        out = e + h;
    }
    return out;
}

void DrumSynth::advanceShapes(int count) {
    for (Component& c : c_) {
        if (!c.active) continue;
        c.x += float(count) * c.shapeStep;
        if (c.x > c.shapeEnd) c.active = false;
        if (c.x >= 1.0f)
            c.amplitude = 0.0f;
        else if (c.x <= -1.0f)
            c.amplitude = 1.0f;
        else
            c.amplitude = (shape(c.x) + c.bias) * c.peak * c.normaliser;
    }
}

bool DrumSynth::workMono(float* buffer, int n, int /*noInput*/) {
    // A state of 1 means playing, 0 asks for one last block of zeros, and -1 is silent until the
    // next trigger.
    if (state_ < 0) return false;
    if (state_ == 0) {
        for (int j = 0; j < n; ++j) buffer[j] = 0.0f;
        state_ = -1;
        return true;
    }
    for (int done = 0; done < n;) {
        const int c = n - done < 16 ? n - done : 16;
        for (int j = 0; j < c; ++j) buffer[done + j] = sample();
        advanceShapes(c);
        done += c;
    }
    // In mode 2 component 2 is heard only through component 1, so it ends with it. Otherwise a
    // longer modulator would keep the voice playing.
    if (mode_ == 2 && !c_[1].active) c_[2].active = false;
    if (!c_[0].active && !c_[1].active && !c_[2].active) state_ = 0;
    return true;
}

}  // namespace synth
