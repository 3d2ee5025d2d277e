#pragma once
// The vs.1.1 instructions that are more than one operation per component, shared by the
// one-vertex and the many-lane interpreters so that both compute the very same values.
#include <cmath>

#include "gfx/shaders/shader_math.h"

namespace gfx::shader {

// The largest power lit raises to; beyond it the platform clamps.
inline constexpr float kMaxLitPower = 127.9961f;

inline Float4 lit(const Float4& s) {
    Float4 d{1.0f, 0.0f, 0.0f, 1.0f};
    const float power = std::fmax(-kMaxLitPower, std::fmin(kMaxLitPower, s[3]));
    if (s[0] > 0.0f) {
        d[1] = s[0];
        if (s[1] > 0.0f) d[2] = std::pow(s[1], power);
    }
    return d;
}

inline Float4 expPartial(float v) {
    const float whole = std::floor(v);
    return {std::exp2(whole), v - whole, std::exp2(v), 1.0f};
}

// Exponent, mantissa in [1, 2) and log2 of the magnitude; zero has no exponent or mantissa.
inline Float4 logPartial(float v) {
    v = std::fabs(v);
    if (v == 0.0f || !std::isfinite(v)) {
        const float l = log2Magnitude(v);
        return {l, 1.0f, l, 1.0f};
    }
    int exponent = 0;
    const float mantissa = std::frexp(v, &exponent);  // mantissa in [0.5, 1)
    return {float(exponent - 1), mantissa * 2.0f, std::log2(v), 1.0f};
}

// vs.1.1 rounds toward negative infinity when it loads the address register; an index too
// large to mean anything becomes one that is outside every register file.
inline int addressOf(float v) {
    const float f = std::floor(v);
    return std::isfinite(f) && std::fabs(f) < 65536.0f ? int(f) : 65536;
}

}  // namespace gfx::shader
