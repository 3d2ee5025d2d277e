#pragma once
// A tiny additive noise source: four 16-bit words, each step yields their wrapped sum and
// shifts it in. Used by the PolySynth LFOs and by every voice.
#include <cstdint>

namespace synth {

struct NoiseGen {
    int16_t s[4] = {26474, 13075, 18376, 31291};

    void seed() {
        s[0] = 26474;
        s[1] = 13075;
        s[2] = 18376;
        s[3] = 31291;
    }
    int16_t next() {
        const int16_t n =
            int16_t(uint16_t(uint16_t(s[0]) + uint16_t(s[1]) + uint16_t(s[2]) + uint16_t(s[3])));
        s[0] = s[1];
        s[1] = s[2];
        s[2] = s[3];
        s[3] = n;
        return n;
    }
};

}  // namespace synth
