/*
 * Turns note events into sound for one voice. noteEvent starts the envelopes, sets pitch and glide
 * and picks up the owner's wave tables; render then evaluates the envelopes once per block, lets
 * renderCopies sum the oscillators into work_, applies amplitude and filter, and adds the result
 * to the output. Oscillator phases are 32-bit fractions of a cycle that wrap by overflow, and
 * their top 11 bits index a table of 2048 entries. setOwner must come before render and before a
 * note that starts a sound, as both read the controls through owner_.
 */
#include "synth/machines/voice.h"

#include <algorithm>
#include <cmath>

#include "synth/wave_bank.h"

namespace synth {

int32_t truncToInt(float x) {
    // Converting a float outside the int64_t range is undefined, so such values give 0; the
    // negated test also catches NaN. Inside it the low 32 bits are kept: 3000000000 becomes
    // -1294967296.
    if (!(x > -9.2e18f && x < 9.2e18f)) return 0;
    return int32_t(uint32_t(uint64_t(int64_t(x))));
}

Voice::Voice() {
    ampEnv_.reset();
    modEnv_.reset();
    filterEnv_.reset();
    pitchEnv_.reset();
    filter_.initialise();
}

void Voice::initState() {
    for (int u = 0; u < kMaxUnison; ++u) phase1_[u] = phase2_[u] = phase3_[u] = 0;
    velocity_ = 1.0f;
    note_ = 0;
    glideLeft_ = 0;
    glideActive_ = false;
    noise_.seed();
    osc1_ = osc2_ = osc3_ = waveBankTable(1);
}

float Voice::noteFrequency(int note) {
    // Semitones above the lowest note. Byte 0x4A is octave 4, semitone 10, so s = 10 + 48 - 1 = 57
    // and the result is about 440 Hz.
    const int s = (note % 16) + (note / 16) * 12 - 1;
    return std::pow(2.0f, float(s) * 0.083333336f) * 16.3516f;
}

void Voice::noteEvent(int a, int b) {
    // Done before the early returns, so a volume also takes effect with a note off or no note.
    if (b != 255) velocity_ = float(b) / 128.0f;
    if (a == 255) {
        note_ = 0;
        ampEnv_.noteOff();
        filterEnv_.noteOff();
        pitchEnv_.noteOff();
        return;
    }
    if (a == 0) return;
    const PolyControls& o = *owner_;
    note_ = uint8_t(a);
    ampEnv_.setTimes(o.ampEnv);
    ampEnv_.trigger();
    modEnv_.setTimes(o.modEnv);
    modEnv_.trigger();
    filterEnv_.setTimes(o.filterEnv);
    filterEnv_.trigger();
    pitchEnv_.setTimes(o.pitchEnv);
    pitchEnv_.trigger();
    const float f = noteFrequency(a);
    target_ = f;
    // glideLength is the number of samples per octave. The factor is applied once per sample, so
    // the sample count is the log of the pitch ratio over the log of the factor: 440 to 880 Hz at
    // length 1000 takes about 1000 samples. Downward both logs are negative and the count stays
    // positive.
    if (o.glideLength != 0) {
        glideFactor_ = std::pow(f > current_ ? 2.0f : 0.5f, 1.0f / float(o.glideLength));
        glideAccumulated_ = 1.0f;
        if (glideActive_) {
            glideLeft_ = truncToInt(std::log(f / current_) / std::log(glideFactor_));
        } else {
            // The first note with glide on has no pitch to come from, so it starts at its own and
            // only arms the glide for the next.
            glideActive_ = true;
            current_ = f;
            glideLeft_ = 0;
        }
    } else {
        current_ = f;
        glideActive_ = false;
    }
    if (o.resetMode != 0)
        for (int u = 0; u < kMaxUnison; ++u) phase1_[u] = phase2_[u] = phase3_[u] = 0;
    osc1_ = o.osc1Table;
    osc2_ = o.osc2Table;
    osc3_ = o.osc3Table;
}

void Voice::releaseAll() {
    ampEnv_.noteOff();
    modEnv_.noteOff();
    filterEnv_.noteOff();
    pitchEnv_.noteOff();
}

bool Voice::render(float* output, int n) {
    const PolyControls& o = *owner_;
    // The other envelopes still advance while the voice is silent, so they keep time; phases and
    // glide stand still.
    if (ampEnv_.stage == Envelope::kIdle) {
        filterEnv_.process(n);
        modEnv_.process(n);
        pitchEnv_.process(n);
        return false;
    }
    // Scales the sum of the copies back down, so unison must not be 0.
    const float inverse = 1.0f / float(unison);
    filter_.setMode(o.filterMode);
    int32_t m = truncToInt(modEnv_.process(n) * float(o.modEnvDepth)) + o.modAmount;
    int32_t fmDepth = 0;
    bool fm = false;
    if (o.modMode == 1) {
        m = -m;
    } else if (o.modMode == 2) {
        fmDepth = m >> 7;
        m = 0;
        fm = true;
    }
    // The constant is 2^32 / 44100, which turns Hz into a phase step per sample: 440 Hz gives
    // about 42852280.
    float inc = (pitchEnv_.process(n) * o.pitchEnvDepth + 1.0f) * current_ * 97391.546875f;
    // The whole block uses the pitch reached at its end. current_ keeps the starting pitch until
    // the glide is over and then takes target_ itself, which drops the rounding built up in the
    // product.
    if (glideLeft_ != 0) {
        const int k = glideLeft_ < n ? glideLeft_ : n;
        glideLeft_ -= k;
        for (int i = 0; i < k; ++i) glideAccumulated_ *= glideFactor_;
        inc = inc * glideAccumulated_;
        if (glideLeft_ == 0) current_ = target_;
    }
    for (int j = 0; j < n; ++j) work_[j] = 0.0f;
    renderCopies(n, m, fmDepth, fm, inc);
    const float amp = ampEnv_.process(n) * inverse;
    for (int j = 0; j < n; ++j) work_[j] *= amp;
    const float cutoff = filterEnv_.process(n) * o.filterEnvDepth + o.cutoff;
    filter_.process(work_, n, cutoff, o.resonance);
    for (int j = 0; j < n; ++j) output[j] += work_[j];
    return true;
}

namespace {

// Mode 1 subtracts a phase-shifted copy of the wave, mode 2 multiplies by it and shifts back to
// sample range: 16384 * 16384 >> 15 = 8192. shiftedPlain makes mode 0 read at the shifted phase.
inline int shaped(const int16_t* table, uint32_t phase, uint32_t shift, int mode,
                  bool shiftedPlain) {
    const int r = table[phase >> 21];
    const int rs = table[(phase + shift) >> 21];
    switch (mode) {
        case 0:
            return shiftedPlain ? rs : r;
        case 1:
            return r - rs;
        case 2:
            return (r * rs) >> 15;
        default:
            return r;
    }
}

// The product is divided by 32768 to stay at sample scale. The last two modes compare magnitudes,
// so their result is never negative.
inline float combine(int mode, float s1, float s2) {
    switch (mode) {
        case 0:
            return s1 + s2;
        case 1:
            return s1 - s2;
        case 2:
            return s2 * s1 / 32768.0f;
        case 3:
            return std::max(std::fabs(s1), std::fabs(s2));
        default:
            return std::min(std::fabs(s1), std::fabs(s2));
    }
}

}  // namespace

// Adds to work_, which render must clear first. Phases are worked on as locals and written back,
// so the next block goes on where this one stopped.
void Voice::renderCopies(int n, int32_t m, int32_t fmDepth, bool fm, float inc) {
    const PolyControls& o = *owner_;
    const float g3 = o.amplitude * o.osc3Level * velocity_;
    const float g1 = o.osc1Gain * velocity_;
    const float g2 = o.osc2Gain * velocity_;
    const bool sync = o.resetMode == 2;
    const uint32_t shift1 = o.shift1, shift2 = o.shift2;
    const int shape1 = o.shape1, shape2 = o.shape2, combineMode = o.combine;
    const bool noise1 = o.noise1, noise2 = o.noise2;
    const uint32_t um = uint32_t(m);
    const int32_t fmScale = fmDepth >> 5;
    // A new per-sample option in the general loop needs a term here too, or the short loop would
    // ignore it.
    const bool plain =
        !noise1 && !noise2 && shape1 == 0 && shape2 == 0 && !fm && !sync && combineMode == 0;
    for (int u = 0; u < unison; ++u) {
        const uint32_t inc1 = uint32_t(truncToInt(inc * o.pitch1 * detune[u]));
        const uint32_t inc2 =
            uint32_t(truncToInt(o.fineRatio * o.semitoneRatio * o.pitch2 * inc * detune[u]));
        const uint32_t inc3 = inc1 >> 1;
        uint32_t p1 = phase1_[u], p2 = phase2_[u], p3 = phase3_[u];
        if (plain) {
            // The common case without noise, shaping, frequency modulation or sync: the same
            // arithmetic as below with the per-sample choices taken out.
            const int16_t* t1 = osc1_;
            const int16_t* t2 = osc2_;
            const int16_t* t3 = osc3_;
            for (int j = 0; j < n; ++j) {
                const int a = t2[(p2 + shift2) >> 21];
                // Phase modulation with wrapping unsigned arithmetic, so negative samples work as
                // well: a = 16384 and m = 128 make 2^21, which moves the read point back one table
                // entry.
                const int b = t1[(p1 - uint32_t(a) * um) >> 21];
                work_[j] += float(t3[p3 >> 21]) * g3 + (float(b) * g1 + float(a) * g2);
                p3 += inc3;
                p2 += inc2;
                p1 += inc1;
            }
            phase1_[u] = p1;
            phase2_[u] = p2;
            phase3_[u] = p3;
            continue;
        }
        for (int j = 0; j < n; ++j) {
            const int a = noise2 ? noise_.next() : shaped(osc2_, p2, shift2, shape2, true);
            const uint32_t q = p1 - uint32_t(a) * um;
            const int b = noise1 ? noise_.next() : shaped(osc1_, q, shift1, shape1, false);
            uint32_t step1 = inc1;
            if (fm) {
                // The change is proportional to inc1, so the same depth bends all pitches by about
                // the same ratio. With fmScale 8 and a = 16384, scaled is 512 and the step grows
                // by about half of inc1. The early shifts trade low bits for headroom in 32 bits.
                const int32_t scaled = (fmScale * a) >> 8;
                const int32_t product = int32_t(uint32_t(scaled) * (inc1 >> 8));
                step1 = inc1 + uint32_t(product >> 2);
            }
            const float x = combine(combineMode, float(b) * g1, float(a) * g2);
            work_[j] += float(osc3_[p3 >> 21]) * g3 + x;
            p3 += inc3;
            p2 += inc2;
            const uint32_t before = p1;
            p1 += step1;
            // A sum smaller than before means osc1 wrapped. osc2 then restarts at the same
            // fraction past the cycle start, not at 0, which keeps the sync point accurate between
            // samples.
            if (sync && p1 < before) p2 = p1;
        }
        phase1_[u] = p1;
        phase2_[u] = p2;
        phase3_[u] = p3;
    }
}

}  // namespace synth
