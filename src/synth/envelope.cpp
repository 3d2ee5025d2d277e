#include "synth/envelope.h"

namespace synth {
namespace {

constexpr int32_t kForever = 2147483647;

// A time of 78 s at most, so the sample count always fits.
int32_t samplesOf(float seconds) {
    return int32_t(seconds * 44100.0f);
}

}  // namespace

float envelopeTime(int v) {
    const float x = float(v + 2) * 0.007751938f;
    return 10.0f * x * x * x;
}

void EnvelopeTimes::apply(const uint8_t* group) {
    if (group[0] != 255) attack = envelopeTime(group[0]);
    if (group[1] != 255) decay = envelopeTime(group[1]);
    if (group[2] != 255) sustain = float(group[2]) * 0.007874016f;
    if (group[3] != 255) release = envelopeTime(group[3]);
}

void Envelope::reset() {
    // The slope is cleared too: an idle envelope kept the release slope otherwise and drifted
    // without bound, so the next attack started far below zero.
    stage = kIdle;
    value = 0.0f;
    slope = 0.0f;
    left = kForever;
}

void Envelope::trigger() {
    stage = kAttack;
    left = samplesOf(attack);
    slope = (1.0f - value) * kInverseRate / attack;
}

void Envelope::noteOff() {
    if (stage <= kSustain) {
        stage = kSustain;
        left = 1;
    }
}

float Envelope::process(int n) {
    value += float(n) * slope;
    left -= n;
    if (left > 0) return value;
    stage += 1;
    switch (stage) {
        case kDecay:
            value = 1.0f;
            slope = -(1.0f - sustain) * kInverseRate / decay;
            left = samplesOf(decay);
            return 1.0f;
        case kSustain:
            slope = 0.0f;
            value = sustain;
            left = kForever;
            return sustain;
        case kRelease:
            slope = -value * kInverseRate / release;
            left = samplesOf(release);
            return value;
        default:
            reset();
            return 0.0f;
    }
}

}  // namespace synth
