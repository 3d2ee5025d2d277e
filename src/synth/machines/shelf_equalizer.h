#pragma once
// Machine type 4, a three-band equaliser: a low shelf and a high shelf in series and an overall
// gain, for mono and stereo blocks. Gains are log10 amplitude ratios; 4096 is unity.
#include <cstdint>

#include "synth/machine.h"

namespace synth {

class ShelfEqualizer : public Machine {
  public:
    struct Biquad {
        float c3 = 0, c4 = 0, b0 = 1, b1 = 0, b2 = 0;
    };
    struct State {
        float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        float run(const Biquad& c, float x) {
            const float y = c.b0 * x + c.b1 * x1 + c.b2 * x2 + c.c3 * y1 + c.c4 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    void init() override;
    void tick() override;
    bool workMono(float* buffer, int n, int noInput) override;
    bool workStereo(float* buffer, int n, int noInput) override;

    static Biquad lowShelf(float a, float w);
    static Biquad highShelf(float a, float w);

    float highCorner() const { return highCorner_; }

  private:
    void computeShelves();

    float lowFactor_ = 1, gain_ = 1, highFactor_ = 1;
    float low_ = 0, mid_ = 0, high_ = 0;
    float lowCorner_ = 0, highCorner_ = 0;
    State lowLeft_;
    Biquad lowCoefficients_;
    State highLeft_;
    Biquad highCoefficients_;
    State lowRight_, highRight_;
};

}  // namespace synth
