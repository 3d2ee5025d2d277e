#pragma once
// The base-2 logarithm the level of detail is taken from. Its arithmetic must be rounded as
// written: files using it are built without contraction into fused multiply-adds.

#include <cstdint>
#include <cstring>

namespace gfx {

namespace detail {

// a where c holds, else b, as masks: selects the wide loops keep as selects rather than turning
// into branches they cannot vectorise.
inline uint32_t pickBits(bool c, uint32_t a, uint32_t b) {
    const uint32_t mask = 0u - uint32_t(c);
    return (a & mask) | (b & ~mask);
}

}  // namespace detail

// log2 worked out in double and rounded once to float: the correctly rounded value for every
// float (checked against all of them), so a level of detail is the same on every processor,
// which the C library's log2f does not promise (it picks a variant by processor). Plain
// arithmetic, which the wide loops vectorise.
inline float log2Rounded(float x) {
    uint32_t xBits;
    std::memcpy(&xBits, &x, sizeof xBits);
    // A subnormal is its mantissa times 2^-149; the mantissa as a float is exact.
    const bool tiny = xBits < 0x00800000u;
    const float whole = float(int32_t(xBits & 0x007fffffu));
    uint32_t wholeBits;
    std::memcpy(&wholeBits, &whole, sizeof wholeBits);
    const uint32_t bits = detail::pickBits(tiny, wholeBits, xBits);
    // x = 2^e * m with m in [sqrt(1/2), sqrt(2)), where the series below converges fast.
    const int32_t e = int32_t(bits - 0x3f3504f3u) >> 23;
    const uint32_t mantissaBits = bits - (uint32_t(e) << 23);
    float m;
    std::memcpy(&m, &mantissaBits, sizeof m);
    // ln m = 2 atanh(s) = 2 (s + s^3 / 3 + s^5 / 5 + ...) with s = (m - 1) / (m + 1), |s| < 0.172.
    const double f = double(m) - 1.0;
    const double s = f / (2.0 + f);
    const double z = s * s;
    // The series' sum in pairs of terms (a short chain of dependent steps).
    const double z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    const double p01 = 1.0 + z * (1.0 / 3.0), p23 = 1.0 / 5.0 + z * (1.0 / 7.0);
    const double p45 = 1.0 / 9.0 + z * (1.0 / 11.0), p67 = 1.0 / 13.0 + z * (1.0 / 15.0);
    const double p89 = 1.0 / 17.0 + z * (1.0 / 19.0);
    const double q = (p01 + z2 * p23) + z4 * (p45 + z2 * p67) + z8 * p89;
    constexpr double kTwoLog2e = 2.8853900817779268147;
    const int32_t exponent = e - int32_t(detail::pickBits(tiny, 149, 0));
    const float r = float(double(exponent) + s * kTwoLog2e * q);
    uint32_t rBits;
    std::memcpy(&rBits, &r, sizeof rBits);
    // Not-a-number and negatives give not-a-number, +infinity itself, zeros -infinity.
    rBits = detail::pickBits(xBits > 0x7f800000u, 0x7fc00000u, rBits);
    rBits = detail::pickBits(xBits == 0x7f800000u, xBits, rBits);
    rBits = detail::pickBits((xBits & 0x7fffffffu) == 0, 0xff800000u, rBits);
    float out;
    std::memcpy(&out, &rBits, sizeof out);
    return out;
}

}  // namespace gfx
