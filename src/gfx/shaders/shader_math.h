#pragma once
// Arithmetic shared by the vertex and pixel interpreters, with the platform's special cases.
#include <cmath>
#include <limits>

#include "gfx/shaders/shader_code.h"
#include "gfx/shaders/shader_types.h"

namespace gfx::shader {

inline Float4 swizzled(const Float4& r, const Source& s) {
    if (s.identitySwizzle) return r;
    return {r[s.swizzle[0]], r[s.swizzle[1]], r[s.swizzle[2]], r[s.swizzle[3]]};
}

inline float dot3(const Float4& a, const Float4& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline float dot4(const Float4& a, const Float4& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}
inline Float4 splat(float f) {
    return {f, f, f, f};
}

template <class F>
Float4 perComponent(F f) {
    return {f(0), f(1), f(2), f(3)};
}

// The reciprocal is exact for 1 and infinite for zero of either sign.
inline float reciprocal(float f) {
    if (f == 1.0f) return 1.0f;
    if (f == 0.0f) return std::numeric_limits<float>::infinity();
    return 1.0f / f;
}

// The reciprocal square root takes the magnitude, so negative inputs give finite results.
inline float reciprocalSqrt(float f) {
    f = std::fabs(f);
    if (f == 1.0f) return 1.0f;
    if (f == 0.0f) return std::numeric_limits<float>::infinity();
    return 1.0f / std::sqrt(f);
}

// log2 of the magnitude; zero gives the most negative finite float.
inline float log2Magnitude(float f) {
    f = std::fabs(f);
    if (f == 0.0f) return -std::numeric_limits<float>::max();
    return std::log2(f);
}

// Clamps that also turn NaN into 0, so what reaches a colour conversion is always in range.
inline float saturate(float f) {
    if (!(f > 0.0f)) return 0.0f;
    return f > 1.0f ? 1.0f : f;
}
inline float clampSigned(float f) {
    if (std::isnan(f)) return 0.0f;
    return f < -1.0f ? -1.0f : (f > 1.0f ? 1.0f : f);
}

}  // namespace gfx::shader
