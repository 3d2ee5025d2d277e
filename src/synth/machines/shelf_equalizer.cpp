/*
 * Runs samples through a low shelf, then a high shelf, then an overall gain. tick takes the middle
 * level as that gain, expresses the outer two relative to it and rebuilds both coefficient sets.
 * The State histories carry over from block to block and across coefficient changes, and mono
 * blocks use the left pair.
 */
#include "synth/machines/shelf_equalizer.h"

#include <cmath>

#include "synth/module_format.h"

namespace synth {
namespace {

constexpr float kRadiansPerHz = 0.00014247587f;  // 2 pi / 44100

}  // namespace

// a is the square root of the shelf's amplitude gain and w the corner in radians per sample. c3
// and c4 are stored already negated, since State::run adds all five products.
ShelfEqualizer::Biquad ShelfEqualizer::lowShelf(float a, float w) {
    const float cs = std::cos(w), sn = std::sin(w);
    const float beta = std::sqrt(a * a + 1.0f - (a - 1.0f) * (a - 1.0f));
    const float a0 = (a + 1) + (a - 1) * cs + beta * sn;
    Biquad c;
    c.b0 = a * ((a + 1) - (a - 1) * cs + beta * sn) / a0;
    c.b1 = 2 * a * ((a - 1) - (a + 1) * cs) / a0;
    c.b2 = a * ((a + 1) - (a - 1) * cs - beta * sn) / a0;
    c.c3 = 2 * ((a - 1) + (a + 1) * cs) / a0;
    c.c4 = -((a + 1) + (a - 1) * cs - beta * sn) / a0;
    return c;
}

// Mirror of lowShelf: gain a * a at the top of the spectrum, unity at zero frequency.
ShelfEqualizer::Biquad ShelfEqualizer::highShelf(float a, float w) {
    const float cs = std::cos(w), sn = std::sin(w);
    const float beta = std::sqrt(a * a + 1.0f - (a - 1.0f) * (a - 1.0f));
    const float a0 = (a + 1) - (a - 1) * cs + beta * sn;
    Biquad c;
    c.b0 = a * ((a + 1) + (a - 1) * cs + beta * sn) / a0;
    c.b1 = -2 * a * ((a - 1) + (a + 1) * cs) / a0;
    c.b2 = a * ((a + 1) + (a - 1) * cs - beta * sn) / a0;
    c.c3 = -2 * ((a - 1) - (a + 1) * cs) / a0;
    c.c4 = -((a + 1) - (a - 1) * cs - beta * sn) / a0;
    return c;
}

void ShelfEqualizer::computeShelves() {
    lowCoefficients_ = lowShelf(lowFactor_, lowCorner_);
    highCoefficients_ = highShelf(highFactor_, highCorner_);
}

void ShelfEqualizer::init() {
    lowFactor_ = gain_ = highFactor_ = 1.0f;
    // The two corners are 500 Hz and 2500 Hz at 44100 samples per second.
    lowCorner_ = 0.07123793f;
    highCorner_ = 0.35618964f;
    lowLeft_ = highLeft_ = lowRight_ = highRight_ = State{};
    computeShelves();
}

void ShelfEqualizer::tick() {
    const uint8_t* g = globals;
    auto field = [g](int i) { return int(loadU16(g + 2 * i)); };
    // 2560 steps are a factor of ten in amplitude: 6656 gives 1.0, 1536 gives -1.0.
    auto setting = [](int v) { return float(v - 4096) * 0.000390625f; };
    if (field(0) != 65535) low_ = setting(field(0));
    if (field(1) != 65535) mid_ = setting(field(1));
    if (field(2) != 65535) high_ = setting(field(2));
    if (field(3) != 65535) lowCorner_ = float(field(3)) * kRadiansPerHz;
    if (field(4) != 65535) highCorner_ = float(field(4)) * kRadiansPerHz;
    // Halved because a shelf's gain is its factor squared: low 1 and mid 0 give 3.16, a shelf gain
    // of 10.
    lowFactor_ = std::pow(10.0f, (low_ - mid_) * 0.5f);
    gain_ = std::pow(10.0f, mid_);
    highFactor_ = std::pow(10.0f, (high_ - mid_) * 0.5f);
    // Keeps the high corner above the low one; 0.01 radians is about 70 Hz.
    if (!(highCorner_ > lowCorner_)) highCorner_ = lowCorner_ + 0.01f;
    computeShelves();
}

bool ShelfEqualizer::workMono(float* buffer, int n, int noInput) {
    if (noInput) return false;
    for (int i = 0; i < n; ++i)
        buffer[i] =
            highLeft_.run(highCoefficients_, lowLeft_.run(lowCoefficients_, buffer[i])) * gain_;
    return true;
}

bool ShelfEqualizer::workStereo(float* buffer, int n, int noInput) {
    if (noInput) return false;
    for (int i = 0; i < n; ++i) {
        float& l = buffer[2 * i];
        float& r = buffer[2 * i + 1];
        l = highLeft_.run(highCoefficients_, lowLeft_.run(lowCoefficients_, l)) * gain_;
        r = highRight_.run(highCoefficients_, lowRight_.run(lowCoefficients_, r)) * gain_;
    }
    return true;
}

}  // namespace synth
