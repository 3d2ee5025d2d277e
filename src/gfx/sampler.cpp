#include "gfx/sampler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gfx/rounded_log2.h"
#include "gfx/sampler_avx2.h"
#include "gfx/sampler_avx512.h"
#include "gfx/state.h"
#include "gfx/texture.h"
#include "gfx/wide_loops.h"

namespace gfx {

namespace {

constexpr float kByte = 1.0f / 255.0f;

int toIndex(float x) {
    // Coordinates far outside the texture (or not numbers) are brought back to something an
    // int holds; wrapping makes the exact value irrelevant.
    if (!(x > -1e9f && x < 1e9f)) return 0;
    return int(std::floor(x));
}

// Whether an addressing mode keeps positions at the edge (border reads as clamp).
bool clamps(uint32_t mode) {
    return mode == kAddressClamp || mode == kAddressBorder;
}

int address(int i, int size, uint32_t mask, bool pow2, uint32_t mode) {
    if (clamps(mode)) return std::clamp(i, 0, size - 1);
    if (mode == kAddressMirror) {
        int period = 2 * size;
        int m = i % period;
        if (m < 0) m += period;
        return m < size ? m : period - 1 - m;
    }
    // Wrapping happens after the texel position is computed: i mod size, never negative.
    if (pow2) return int(uint32_t(i) & mask);
    int m = i % size;
    return m < 0 ? m + size : m;
}

inline Texel fetch(const SamplerConfig& c, const SamplerLevel& l, int i, int j) {
    i = address(i, l.width, l.maskX, l.powerOfTwo, c.addressU);
    j = address(j, l.height, l.maskY, l.powerOfTwo, c.addressV);
    uint32_t t = l.texels[size_t(j) * l.width + i];
    return {float((t >> 16) & 0xff) * kByte, float((t >> 8) & 0xff) * kByte,
            float(t & 0xff) * kByte, c.opaque ? 1.0f : float(t >> 24) * kByte};
}

inline Texel samplePoint(const SamplerConfig& c, const SamplerLevel& l, float u, float v) {
    return fetch(c, l, toIndex(u * l.widthF), toIndex(v * l.heightF));
}

// Bilinear weights are fixed point: a texel position is rounded to 1/256 of a texel, so a
// weight is 0..255 of 256. Both readings of a row are mixed exactly; the two rows are mixed at
// 128 steps to a byte, rounded. Every width of the sampler does these same integer steps.

// A fixed-point value times this is value / 128 * kByte to the bit: dividing by a power of two
// is exact, so both are the one rounding of the same product.
constexpr float kFixedUnit = kByte / 128.0f;

// The texel position x (finite) in 256ths of a texel, halves to even as the processor's
// conversion rounds; positions are kept within 2^22 texels of 0, where a float has no fraction
// left.
inline int32_t toFixed(float x) {
    x = std::clamp(x, -4194304.0f, 4194304.0f);
    return int32_t(std::nearbyint(x * 256.0f));
}

// One channel's four bytes filtered by weights a and b (0..255): 128 steps to a byte.
inline int32_t filterFixed(int32_t p00, int32_t p10, int32_t p01, int32_t p11, int32_t a,
                           int32_t b) {
    const int32_t top = ((p00 << 8) + (p10 - p00) * a) >> 1;
    const int32_t bottom = ((p01 << 8) + (p11 - p01) * a) >> 1;
    return top + (((bottom - top) * (b << 7) + 0x4000) >> 15);
}

inline float fixedToUnit(int32_t x) {
    return float(x) * kFixedUnit;
}

// Two levels are mixed in the same fixed point, by a weight of 0..32767 of 32768.
inline int32_t mixWeight(float weight) {
    const int32_t w = int32_t(weight * 32768.0f + 0.5f);
    return w > 32767 ? 32767 : w;
}

// A value of fixedToUnit back in fixed point: exact, as it lies within a hundredth of the
// integer (and a point read's byte / 255 is byte * 128 steps).
inline int32_t unitToFixed(float x) {
    return int32_t(x * 32640.0f + 0.5f);
}

// a + (b - a) * w / 32768, rounded, in fixed point.
inline float mixFixed(float a, float b, int32_t w) {
    const int32_t n = unitToFixed(a), f = unitToFixed(b);
    return fixedToUnit(n + (((f - n) * w + 0x4000) >> 15));
}

inline Texel bilinear(uint32_t t00, uint32_t t10, uint32_t t01, uint32_t t11, int32_t a, int32_t b,
                      bool opaque) {
    auto channel = [&](int shift) {
        auto at = [&](uint32_t t) { return int32_t((t >> shift) & 0xff); };
        return fixedToUnit(filterFixed(at(t00), at(t10), at(t01), at(t11), a, b));
    };
    return {channel(16), channel(8), channel(0), opaque ? 1.0f : channel(24)};
}

// The four texels around (u, v) and the weights between them: (a, b) of bilinear().
struct Taps {
    uint32_t t00, t10, t01, t11;
    int32_t a, b;
};

inline Taps linearTaps(const SamplerConfig& c, const SamplerLevel& l, float u, float v) {
    // Texel (i, j) has its centre at ((i + 0.5) / W, (j + 0.5) / H).
    float x = u * l.widthF - 0.5f, y = v * l.heightF - 0.5f;
    if (!(x > -1e9f && x < 1e9f)) x = 0.0f;
    if (!(y > -1e9f && y < 1e9f)) y = 0.0f;
    const int32_t fx = toFixed(x), fy = toFixed(y);
    int i0 = fx >> 8, j0 = fy >> 8;
    int i1, j1;
    if (c.wrapPowerOfTwo && l.powerOfTwo) {
        i1 = int(uint32_t(i0 + 1) & l.maskX), i0 = int(uint32_t(i0) & l.maskX);
        j1 = int(uint32_t(j0 + 1) & l.maskY), j0 = int(uint32_t(j0) & l.maskY);
    } else {
        i1 = address(i0 + 1, l.width, l.maskX, l.powerOfTwo, c.addressU);
        i0 = address(i0, l.width, l.maskX, l.powerOfTwo, c.addressU);
        j1 = address(j0 + 1, l.height, l.maskY, l.powerOfTwo, c.addressV);
        j0 = address(j0, l.height, l.maskY, l.powerOfTwo, c.addressV);
    }
    const uint32_t* row0 = l.texels + size_t(j0) * l.width;
    const uint32_t* row1 = l.texels + size_t(j1) * l.width;
    return {row0[i0], row0[i1], row1[i0], row1[i1], fx & 255, fy & 255};
}

inline Texel sampleLinear(const SamplerConfig& c, const SamplerLevel& l, float u, float v) {
    Taps t = linearTaps(c, l, u, v);
    return bilinear(t.t00, t.t10, t.t01, t.t11, t.a, t.b, c.opaque);
}

// Taps of a run of pixels in columns, fetched one pixel at a time and filtered together. A run
// is as long as a group of shaded pixels, so a group is read in one pass.
struct TapColumns {
    static constexpr int kSize = 256;
    uint32_t t00[kSize], t10[kSize], t01[kSize], t11[kSize];
    int32_t a[kSize], b[kSize];

    void set(int i, const Taps& t) {
        t00[i] = t.t00, t10[i] = t.t10, t01[i] = t.t01, t11[i] = t.t11, a[i] = t.a, b[i] = t.b;
    }
};

// bilinear() for n pixels, channel by channel.
void filterTaps(const TapColumns& t, int n, bool opaque, TexelColumns out) {
    auto channel = [&](int shift, float* o) {
        for (int i = 0; i < n; ++i) {
            auto at = [&](const uint32_t* taps) { return int32_t((taps[i] >> shift) & 0xff); };
            o[i] = fixedToUnit(
                filterFixed(at(t.t00), at(t.t10), at(t.t01), at(t.t11), t.a[i], t.b[i]));
        }
    };
    channel(16, out.r);
    channel(8, out.g);
    channel(0, out.b);
    if (opaque) {
        for (int i = 0; i < n; ++i) out.a[i] = 1.0f;
    } else {
        channel(24, out.a);
    }
}

// Filter 0 reads `filter`; kFilterLinear fixes bilinear reads at compile time.
template <uint32_t Fixed = 0>
inline Texel sampleLevel(const SamplerConfig& c, uint32_t level, uint32_t filter, float u,
                         float v) {
    const SamplerLevel& l = c.levels[level];
    if constexpr (Fixed == kFilterLinear) return sampleLinear(c, l, u, v);
    return filter == kFilterPoint || filter == kFilterNone ? samplePoint(c, l, u, v)
                                                           : sampleLinear(c, l, u, v);
}

}  // namespace

bool SamplerConfig::configure(const Texture* texture, const State& state, uint32_t stage) {
    if (!texture) return false;
    levelCount = std::min(texture->levelCount(), kMaxMipLevels);
    for (uint32_t i = 0; i < levelCount; ++i) {
        const Surface& s = texture->level(i);
        SamplerLevel& l = levels[i];
        l.texels = s.data();
        l.width = s.width();
        l.height = s.height();
        l.widthF = float(l.width);
        l.heightF = float(l.height);
        l.powerOfTwo = (l.width & (l.width - 1)) == 0 && (l.height & (l.height - 1)) == 0;
        l.maskX = uint32_t(l.width - 1);
        l.maskY = uint32_t(l.height - 1);
    }
    uint8_t traits = Texture::kGrey | Texture::kFullAlpha;
    for (uint32_t i = 0; i < levelCount; ++i) traits &= texture->levelTraits(i);
    opaque = texture->format() == Format::X8R8G8B8 || (traits & Texture::kFullAlpha);
    grey = traits & Texture::kGrey;
    magFilter = state.get(stage, TextureStageState::MagFilter);
    minFilter = state.get(stage, TextureStageState::MinFilter);
    mipFilter = state.get(stage, TextureStageState::MipFilter);
    // Anisotropic filtering is taken as linear.
    if (magFilter == kFilterAnisotropic) magFilter = kFilterLinear;
    if (minFilter == kFilterAnisotropic) minFilter = kFilterLinear;
    addressU = state.get(stage, TextureStageState::AddressU);
    addressV = state.get(stage, TextureStageState::AddressV);
    wrapPowerOfTwo = addressU == kAddressWrap && addressV == kAddressWrap;
    // Only the eight-pixel reads use the blocks: without them none are worked out.
    static const bool wide = avx2::available();
    for (uint32_t i = 0; i < levelCount; ++i) {
        levels[i].quads = wide && wrapPowerOfTwo ? texture->wrappedQuads(i) : nullptr;
    }
    lodBias = state.getFloat(stage, TextureStageState::MipMapLodBias);
    baseLevel = std::min(state.get(stage, TextureStageState::MaxMipLevel), levelCount - 1);
    // A single-level texture (or mipmapping off) always samples the base level; the level of
    // detail then only picks the magnification or minification filter.
    if (levelCount == 1) mipFilter = kFilterNone;
    needLod = mipFilter != kFilterNone || magFilter != minFilter;
    auto simpleAxis = [&](uint32_t mode, bool across) {
        if (clamps(mode)) return true;
        if (mode == kAddressMirror) return false;
        // Wrapping i mod size is i & (size - 1) for a power of two, negative i included.
        for (uint32_t i = 0; i < levelCount; ++i) {
            const int size = across ? levels[i].width : levels[i].height;
            if (size & (size - 1)) return false;
        }
        return true;
    };
    simpleAddressing = simpleAxis(addressU, true) && simpleAxis(addressV, false);
    return true;
}

namespace {

// The level of detail sampleTexture works out from one set of derivatives: the level read
// with `filter`, and the next level mixed in by `mix` (never read when `mix` is 0).
struct LevelChoice {
    uint32_t level, filter, next;
    float mix;
};

inline LevelChoice chooseLevel(const SamplerConfig& c, float dudx, float dvdx, float dudy,
                               float dvdy) {
    if (!c.needLod) return {c.baseLevel, c.magFilter, 0, 0.0f};
    const SamplerLevel& base = c.levels[0];
    float sx = dudx * base.widthF, tx = dvdx * base.heightF;
    float sy = dudy * base.widthF, ty = dvdy * base.heightF;
    float rho2 = std::max(sx * sx + tx * tx, sy * sy + ty * ty);
    // lambda = log2(rho) + bias; log2 of the square halved saves the square root.
    float lambda = 0.5f * log2Rounded(rho2) + c.lodBias;
    if (!(lambda > 0.0f)) return {c.baseLevel, c.magFilter, 0, 0.0f};
    uint32_t last = c.levelCount - 1;
    if (c.mipFilter == kFilterNone) return {c.baseLevel, c.minFilter, 0, 0.0f};
    if (c.mipFilter == kFilterPoint) {
        float d = std::floor(lambda + 0.5f);
        uint32_t level = d >= float(last) ? last : std::max(uint32_t(d), c.baseLevel);
        return {level, c.minFilter, 0, 0.0f};
    }
    float d0f = std::floor(lambda);
    float f = lambda - d0f;
    uint32_t d0 = d0f >= float(last) ? last : uint32_t(d0f);
    if (d0 < c.baseLevel) d0 = c.baseLevel, f = 0.0f;
    if (d0 >= last) return {last, c.minFilter, 0, 0.0f};
    return {d0, c.minFilter, d0 + 1, f};
}

// The whole of sampleTexture, inlined into the batch loops below.
template <uint32_t Fixed = 0>
inline Texel sampleOne(const SamplerConfig& c, float u, float v, float dudx, float dvdx, float dudy,
                       float dvdy) {
    const LevelChoice k = chooseLevel(c, dudx, dvdx, dudy, dvdy);
    Texel a = sampleLevel<Fixed>(c, k.level, k.filter, u, v);
    if (k.mix == 0.0f) return a;
    Texel b = sampleLevel<Fixed>(c, k.next, k.filter, u, v);
    const int32_t w = mixWeight(k.mix);
    return {mixFixed(a.r, b.r, w), mixFixed(a.g, b.g, w), mixFixed(a.b, b.b, w),
            mixFixed(a.a, b.a, w)};
}

inline void put(TexelColumns out, int i, const Texel& t) {
    out.r[i] = t.r, out.g[i] = t.g, out.b[i] = t.b, out.a[i] = t.a;
}

// The level of detail of sampleOne for linear mipmapping: the nearer level and the weight of
// the next one (0 when it is not read).
inline void linearLevel(const SamplerConfig& c, float dudx, float dvdx, float dudy, float dvdy,
                        uint32_t* level, float* weight) {
    const SamplerLevel& base = c.levels[0];
    const uint32_t last = c.levelCount - 1;
    float sx = dudx * base.widthF, tx = dvdx * base.heightF;
    float sy = dudy * base.widthF, ty = dvdy * base.heightF;
    float rho2 = std::max(sx * sx + tx * tx, sy * sy + ty * ty);
    float lambda = 0.5f * log2Rounded(rho2) + c.lodBias;
    uint32_t d0 = c.baseLevel;
    float f = 0.0f;
    if (lambda > 0.0f) {
        float d0f = std::floor(lambda);
        f = lambda - d0f;
        d0 = d0f >= float(last) ? last : uint32_t(d0f);
        if (d0 < c.baseLevel) d0 = c.baseLevel, f = 0.0f;
        if (d0 >= last) d0 = last, f = 0.0f;
    }
    *level = d0;
    *weight = f;
}

// linearLevel for pixels 0..n-1 (n <= TapColumns::kSize) in wide loops; every value is the one
// linearLevel gives.
KESTRANE_WIDE_LOOPS void linearLevels(const SamplerConfig& c, int n, const float* const d[4],
                                      uint32_t* __restrict level, float* __restrict weight) {
    const SamplerLevel& base = c.levels[0];
    const uint32_t last = c.levelCount - 1;
    float lambda[TapColumns::kSize];
    for (int i = 0; i < n; ++i) {
        float sx = d[0][i] * base.widthF, tx = d[1][i] * base.heightF;
        float sy = d[2][i] * base.widthF, ty = d[3][i] * base.heightF;
        lambda[i] = std::max(sx * sx + tx * tx, sy * sy + ty * ty);
    }
    // Whole groups of eight, so that no pixel takes the slow one-at-a-time tail of the loop.
    static_assert(TapColumns::kSize % 8 == 0);
    const int whole = (n + 7) & ~7;
    for (int i = n; i < whole; ++i) lambda[i] = 1.0f;
    for (int i = 0; i < whole; ++i) lambda[i] = 0.5f * log2Rounded(lambda[i]) + c.lodBias;
    // linearLevel's choice without its branches, so that the loop widens: the level is converted
    // only once it lies within 0..last (a pixel not minified takes the base level), then kept
    // within base..last, and the weight is dropped at either end.
    const float lastF = float(last);
    const int32_t baseL = int32_t(c.baseLevel), lastL = int32_t(last);
    for (int i = 0; i < n; ++i) {
        const float x = lambda[i];
        const bool minified = x > 0.0f;
        const float d0f = std::floor(x), f = x - d0f;
        const float kept = lastF < d0f ? lastF : d0f;
        const int32_t d0 = int32_t(minified ? kept : float(baseL));
        const bool between = minified & (d0 >= baseL) & (d0 < lastL);
        level[i] = uint32_t(d0 < baseL ? baseL : (d0 > lastL ? lastL : d0));
        weight[i] = between ? f : 0.0f;
    }
}

// mixFixed(out, next, mixWeight(weight[i])) for pixels 0..n-1, channel by channel.
KESTRANE_WIDE_LOOPS void mixColumns(int n, TexelColumns out, TexelColumns next,
                                    const float* weight) {
    float* const o[4] = {out.r, out.g, out.b, out.a};
    const float* const x[4] = {next.r, next.g, next.b, next.a};
    int32_t w[TapColumns::kSize];
    for (int i = 0; i < n; ++i) w[i] = mixWeight(weight[i]);
    for (int k = 0; k < 4; ++k) {
        float* __restrict to = o[k];
        const float* __restrict from = x[k];
        for (int i = 0; i < n; ++i) to[i] = mixFixed(to[i], from[i], w[i]);
    }
}

// mixColumns with one weight for every pixel.
KESTRANE_WIDE_LOOPS void mixColumnsBy(int n, TexelColumns out, TexelColumns next, float weight) {
    float* const o[4] = {out.r, out.g, out.b, out.a};
    const float* const x[4] = {next.r, next.g, next.b, next.a};
    const int32_t w = mixWeight(weight);
    for (int k = 0; k < 4; ++k) {
        float* __restrict to = o[k];
        const float* __restrict from = x[k];
        for (int i = 0; i < n; ++i) to[i] = mixFixed(to[i], from[i], w);
    }
}

#if defined(__SSE2__)
// Both bilinear reads of a shared level choice and their mix, in registers: sixteen pixels at a
// time where the processor has AVX-512, else eight.
void mixedColumns(const SamplerConfig& c, const LevelChoice& k, int n, const float* u,
                  const float* v, TexelColumns out) {
    static const bool widest = avx512::available();
    const bool clampU = clamps(c.addressU), clampV = clamps(c.addressV);
    const SamplerLevel &near = c.levels[k.level], &far = c.levels[k.next];
    if (widest) {
        return avx512::mixedColumns(near, far, mixWeight(k.mix), clampU, clampV, c.opaque, c.grey,
                                    n, u, v, out);
    }
    avx2::mixedColumns(&near, &far, mixWeight(k.mix), clampU, clampV, c.opaque, c.grey, n, u, v,
                       out);
}

// Bilinear reads of one level, sixteen or eight pixels at a time.
void levelColumnsWide(const SamplerLevel& level, bool clampU, bool clampV, bool opaque, bool grey,
                      int n, const float* u, const float* v, TexelColumns out) {
    static const bool widest = avx512::available();
    if (widest) return avx512::linearColumns(level, clampU, clampV, opaque, grey, n, u, v, out);
    const SamplerLevel* const lv[1] = {&level};
    avx2::linearColumns(lv, true, clampU, clampV, opaque, grey, n, u, v, out);
}
#endif

#if defined(__SSE2__)
namespace quad {

// Not-a-number and coordinates far outside the texture become 0, as in linearTaps.
inline __m128 sanitize(__m128 x) {
    const __m128 inside =
        _mm_and_ps(_mm_cmpgt_ps(x, _mm_set1_ps(-1e9f)), _mm_cmplt_ps(x, _mm_set1_ps(1e9f)));
    return _mm_and_ps(x, inside);
}

// toFixed of four positions.
inline __m128i toFixed4(__m128 x) {
    const __m128 limit = _mm_set1_ps(4194304.0f);
    const __m128 kept = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-4194304.0f)), limit);
    return _mm_cvtps_epi32(_mm_mul_ps(kept, _mm_set1_ps(256.0f)));
}

// clamp(i, 0, last)
inline __m128i clampIndex(__m128i i, __m128i last) {
    i = _mm_and_si128(i, _mm_cmpgt_epi32(i, _mm_setzero_si128()));
    const __m128i over = _mm_cmpgt_epi32(i, last);
    return _mm_or_si128(_mm_and_si128(over, last), _mm_andnot_si128(over, i));
}

// The two texel positions i0, i0 + 1 of one direction, wrapped (power-of-two size) or clamped;
// `last` is size - 1, which is also the wrapping mask.
inline void axisPair(__m128i i0, __m128i last, bool clamp, __m128i* lo, __m128i* hi) {
    const __m128i i1 = _mm_add_epi32(i0, _mm_set1_epi32(1));
    if (clamp) {
        *lo = clampIndex(i0, last), *hi = clampIndex(i1, last);
    } else {
        *lo = _mm_and_si128(i0, last), *hi = _mm_and_si128(i1, last);
    }
}

// (x * w + 2^14) >> 15 in each 16-bit lane, rounded as the SSSE3 instruction rounds.
inline __m128i mulhrs(__m128i x, __m128i w) {
    const __m128i lo = _mm_mullo_epi16(x, w), hi = _mm_mulhi_epi16(x, w);
    const __m128i half = _mm_set1_epi32(0x4000);
    const __m128i p0 = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), half), 15);
    const __m128i p1 = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), half), 15);
    return _mm_packs_epi32(p0, p1);
}

// filterFixed of two channels per pixel: blue and red (or green and alpha) in the low and high
// halves of each 32-bit lane.
inline __m128i filterPairs(__m128i p00, __m128i p10, __m128i p01, __m128i p11, __m128i wa,
                           __m128i wb) {
    auto row = [&](__m128i left, __m128i right) {
        return _mm_srli_epi16(
            _mm_add_epi16(_mm_slli_epi16(left, 8), _mm_mullo_epi16(_mm_sub_epi16(right, left), wa)),
            1);
    };
    const __m128i top = row(p00, p10), bottom = row(p01, p11);
    return _mm_add_epi16(top, mulhrs(_mm_sub_epi16(bottom, top), wb));
}

inline __m128 fixedToUnit4(__m128i x) {
    return _mm_mul_ps(_mm_cvtepi32_ps(x), _mm_set1_ps(kFixedUnit));
}

// a * b in each 32-bit lane, the low half of the product.
inline __m128i multiplyLow(__m128i a, __m128i b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_si128(a, 4), _mm_srli_si128(b, 4));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// The texels at offsets o of the levels of the four pixels.
template <bool OneLevel>
inline __m128i gather(const SamplerLevel* const lv[4], __m128i o) {
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), o);
    const uint32_t* t0 = lv[0]->texels;
    if constexpr (OneLevel) {
        return _mm_setr_epi32(int(t0[at[0]]), int(t0[at[1]]), int(t0[at[2]]), int(t0[at[3]]));
    }
    return _mm_setr_epi32(int(t0[at[0]]), int(lv[1]->texels[at[1]]), int(lv[2]->texels[at[2]]),
                          int(lv[3]->texels[at[3]]));
}

// Bilinear reads of four pixels, pixel k from level *lv[k] (all from lv[0] when OneLevel):
// linearTaps and filterTaps with the same arithmetic per value, four pixels at a time.
template <bool OneLevel>
inline void linear4(const SamplerLevel* const lv[4], bool clampU, bool clampV, bool opaque,
                    bool grey, __m128 u, __m128 v, __m128 out[4]) {
    __m128 w, h;
    __m128i lastX, lastY, pitch;
    if constexpr (OneLevel) {
        w = _mm_set1_ps(lv[0]->widthF), h = _mm_set1_ps(lv[0]->heightF);
        lastX = _mm_set1_epi32(lv[0]->width - 1), lastY = _mm_set1_epi32(lv[0]->height - 1);
        pitch = _mm_set1_epi32(lv[0]->width);
    } else {
        w = _mm_setr_ps(lv[0]->widthF, lv[1]->widthF, lv[2]->widthF, lv[3]->widthF);
        h = _mm_setr_ps(lv[0]->heightF, lv[1]->heightF, lv[2]->heightF, lv[3]->heightF);
        pitch = _mm_setr_epi32(lv[0]->width, lv[1]->width, lv[2]->width, lv[3]->width);
        lastX = _mm_sub_epi32(pitch, _mm_set1_epi32(1));
        lastY = _mm_sub_epi32(
            _mm_setr_epi32(lv[0]->height, lv[1]->height, lv[2]->height, lv[3]->height),
            _mm_set1_epi32(1));
    }
    const __m128 half = _mm_set1_ps(0.5f);
    // Texel (i, j) has its centre at ((i + 0.5) / W, (j + 0.5) / H).
    const __m128 x = sanitize(_mm_sub_ps(_mm_mul_ps(u, w), half));
    const __m128 y = sanitize(_mm_sub_ps(_mm_mul_ps(v, h), half));
    const __m128i fx = toFixed4(x), fy = toFixed4(y);
    __m128i i0, i1, j0, j1;
    axisPair(_mm_srai_epi32(fx, 8), lastX, clampU, &i0, &i1);
    axisPair(_mm_srai_epi32(fy, 8), lastY, clampV, &j0, &j1);
    const __m128i row0 = multiplyLow(j0, pitch), row1 = multiplyLow(j1, pitch);
    const __m128i q00 = gather<OneLevel>(lv, _mm_add_epi32(row0, i0));
    const __m128i q10 = gather<OneLevel>(lv, _mm_add_epi32(row0, i1));
    const __m128i q01 = gather<OneLevel>(lv, _mm_add_epi32(row1, i0));
    const __m128i q11 = gather<OneLevel>(lv, _mm_add_epi32(row1, i1));
    const __m128i byte = _mm_set1_epi32(255), low = _mm_set1_epi16(0xff);
    const __m128i a = _mm_and_si128(fx, byte), b7 = _mm_slli_epi32(_mm_and_si128(fy, byte), 7);
    const __m128i wa = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    const __m128i wb = _mm_or_si128(b7, _mm_slli_epi32(b7, 16));
    const __m128i lowHalf = _mm_set1_epi32(0xffff);
    const __m128i ga = filterPairs(_mm_srli_epi16(q00, 8), _mm_srli_epi16(q10, 8),
                                   _mm_srli_epi16(q01, 8), _mm_srli_epi16(q11, 8), wa, wb);
    out[1] = fixedToUnit4(_mm_and_si128(ga, lowHalf));
    out[3] = opaque ? _mm_set1_ps(1.0f) : fixedToUnit4(_mm_srli_epi32(ga, 16));
    if (grey) {
        // Blue and red are green's bytes, filtered alike.
        out[0] = out[2] = out[1];
        return;
    }
    const __m128i br = filterPairs(_mm_and_si128(q00, low), _mm_and_si128(q10, low),
                                   _mm_and_si128(q01, low), _mm_and_si128(q11, low), wa, wb);
    out[2] = fixedToUnit4(_mm_and_si128(br, lowHalf));
    out[0] = fixedToUnit4(_mm_srli_epi32(br, 16));
}

// Bilinear reads of pixels 0..n-1 (n <= 64), pixel i from level *lv[i] (all from lv[0] when
// OneLevel).
template <bool OneLevel>
void linearColumns(const SamplerConfig& c, int n, const float* u, const float* v,
                   const SamplerLevel* const* lv, TexelColumns out) {
    const bool clampU = clamps(c.addressU), clampV = clamps(c.addressV);
    static const bool wide = avx2::available();
    if (wide && OneLevel)
        return levelColumnsWide(*lv[0], clampU, clampV, c.opaque, c.grey, n, u, v, out);
    if (wide) {
        return avx2::linearColumns(lv, OneLevel, clampU, clampV, c.opaque, c.grey, n, u, v, out);
    }
    auto levels = [&](int i) { return OneLevel ? lv : lv + i; };
    __m128 texel[4];
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 pu = _mm_loadu_ps(u + i), pv = _mm_loadu_ps(v + i);
        // Neighbours mostly share their level, whose parameters are then loaded once.
        const bool same =
            OneLevel || (lv[i + 1] == lv[i] && lv[i + 2] == lv[i] && lv[i + 3] == lv[i]);
        if (same) {
            linear4<true>(levels(i), clampU, clampV, c.opaque, c.grey, pu, pv, texel);
        } else {
            linear4<false>(levels(i), clampU, clampV, c.opaque, c.grey, pu, pv, texel);
        }
        _mm_storeu_ps(out.r + i, texel[0]), _mm_storeu_ps(out.g + i, texel[1]);
        _mm_storeu_ps(out.b + i, texel[2]), _mm_storeu_ps(out.a + i, texel[3]);
    }
    if (i == n) return;
    // The last few pixels, the spare lanes repeating the last of them.
    alignas(16) float pu[4], pv[4], r[4], g[4], b[4], a[4];
    const SamplerLevel* pl[4];
    for (int k = 0; k < 4; ++k) {
        const int from = std::min(i + k, n - 1);
        pu[k] = u[from], pv[k] = v[from], pl[k] = OneLevel ? lv[0] : lv[from];
    }
    if (OneLevel || (pl[1] == pl[0] && pl[2] == pl[0] && pl[3] == pl[0])) {
        linear4<true>(pl, clampU, clampV, c.opaque, c.grey, _mm_load_ps(pu), _mm_load_ps(pv),
                      texel);
    } else {
        linear4<false>(pl, clampU, clampV, c.opaque, c.grey, _mm_load_ps(pu), _mm_load_ps(pv),
                       texel);
    }
    _mm_store_ps(r, texel[0]), _mm_store_ps(g, texel[1]);
    _mm_store_ps(b, texel[2]), _mm_store_ps(a, texel[3]);
    for (int k = 0; i + k < n; ++k) {
        out.r[i + k] = r[k], out.g[i + k] = g[k], out.b[i + k] = b[k], out.a[i + k] = a[k];
    }
}

}  // namespace quad
#endif

// Every column below is written for pixels 0..n-1 before it is read, which the compiler cannot
// see through the loops.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#if defined(__SSE2__)
// linearLevels with each pixel's level as a pointer too; whether any pixel mixes in the next.
bool pixelLevels(const SamplerConfig& c, int n, const float* const d[4], uint32_t* level,
                 const SamplerLevel** levels, float* mix) {
    bool mixes = false;
    linearLevels(c, n, d, level, mix);
    for (int i = 0; i < n; ++i) {
        levels[i] = &c.levels[level[i]];
        mixes |= mix[i] != 0.0f;
    }
    return mixes;
}

// Linear mipmapping of pixels 0..n-1 (n <= TapColumns::kSize) with the sixteen- or eight-pixel
// reads: the levels chosen pixel by pixel, then both reads and their mix in registers, or one
// read where no pixel mixes. `out` may ask for words.
void trilinearEights(const SamplerConfig& c, int n, const float* u, const float* v,
                     const float* const d[4], TexelColumns out) {
    const SamplerLevel* levels[TapColumns::kSize];
    uint32_t level[TapColumns::kSize];
    float mix[TapColumns::kSize];
    const bool mixes = pixelLevels(c, n, d, level, levels, mix);
    const bool clampU = clamps(c.addressU), clampV = clamps(c.addressV);
    static const bool widest = avx512::available();
    if (!mixes) {
        if (widest) {
            return avx512::pixelLevelColumns(levels, clampU, clampV, c.opaque, c.grey, n, u, v,
                                             out);
        }
        return avx2::linearColumns(levels, false, clampU, clampV, c.opaque, c.grey, n, u, v, out);
    }
    const SamplerLevel* next[TapColumns::kSize];
    int32_t weight[TapColumns::kSize];
    const uint32_t last = c.levelCount - 1;
    for (int i = 0; i < n; ++i) {
        next[i] = &c.levels[level[i] < last ? level[i] + 1 : last];
        weight[i] = mixWeight(mix[i]);
    }
    if (widest) {
        return avx512::trilinearColumns(levels, next, weight, clampU, clampV, c.opaque, c.grey, n,
                                        u, v, out);
    }
    avx2::trilinearColumns(levels, next, weight, clampU, clampV, c.opaque, c.grey, n, u, v, out);
}

// linearRun for addressing that needs no division: the levels are chosen pixel by pixel, then
// the reads are filtered four pixels at a time.
void linearRunQuads(const SamplerConfig& c, int n, const float* u, const float* v,
                    const float* const d[4], TexelColumns out) {
    const SamplerLevel* levels[TapColumns::kSize];
    if (!c.needLod) {
        levels[0] = &c.levels[c.baseLevel];
        quad::linearColumns<true>(c, n, u, v, levels, out);
        return;
    }
    static const bool wide = avx2::available();
    if (wide) return trilinearEights(c, n, u, v, d, out);
    uint32_t level[TapColumns::kSize];
    float mix[TapColumns::kSize];
    const bool mixes = pixelLevels(c, n, d, level, levels, mix);
    quad::linearColumns<false>(c, n, u, v, levels, out);
    if (!mixes) return;
    // A pixel with weight 0 keeps its first value whatever the second read gives (mixFixed
    // adds (b - a) * 0 rounded, which is 0), so it reads the next level too, keeping neighbours
    // on one level.
    const uint32_t last = c.levelCount - 1;
    for (int i = 0; i < n; ++i) levels[i] = &c.levels[level[i] < last ? level[i] + 1 : last];
    float r1[TapColumns::kSize], g1[TapColumns::kSize], b1[TapColumns::kSize],
        a1[TapColumns::kSize];
    quad::linearColumns<false>(c, n, u, v, levels, {r1, g1, b1, a1});
    mixColumns(n, out, {r1, g1, b1, a1}, mix);
}
#endif

// Bilinear sampling, with linear mipmapping when the config asks for the level of detail: the
// level choice of sampleOne per pixel, then both levels filtered as columns and mixed.
void linearRun(const SamplerConfig& c, int n, const float* u, const float* v,
               const float* const d[4], TexelColumns out) {
#if defined(__SSE2__)
    if (c.simpleAddressing) return linearRunQuads(c, n, u, v, d, out);
#endif
    TapColumns near;
    if (!c.needLod) {
        const SamplerLevel& l = c.levels[c.baseLevel];
        for (int i = 0; i < n; ++i) near.set(i, linearTaps(c, l, u[i], v[i]));
        filterTaps(near, n, c.opaque, out);
        return;
    }
    TapColumns far;
    float mix[TapColumns::kSize];
    for (int i = 0; i < n; ++i) {
        uint32_t d0;
        float f;
        linearLevel(c, d[0][i], d[1][i], d[2][i], d[3][i], &d0, &f);
        Taps t = linearTaps(c, c.levels[d0], u[i], v[i]);
        near.set(i, t);
        // One level alone mixes with itself, giving itself.
        far.set(i, f == 0.0f ? t : linearTaps(c, c.levels[d0 + 1], u[i], v[i]));
        mix[i] = f;
    }
    float r1[TapColumns::kSize], g1[TapColumns::kSize], b1[TapColumns::kSize],
        a1[TapColumns::kSize];
    filterTaps(near, n, c.opaque, out);
    filterTaps(far, n, c.opaque, {r1, g1, b1, a1});
    mixColumns(n, out, {r1, g1, b1, a1}, mix);
}

// Pixels 0..n-1 (n <= TapColumns::kSize) read from one level with one filter.
void levelColumns(const SamplerConfig& c, uint32_t level, uint32_t filter, int n, const float* u,
                  const float* v, TexelColumns out) {
    const SamplerLevel& l = c.levels[level];
    if (filter == kFilterPoint || filter == kFilterNone) {
        for (int i = 0; i < n; ++i) put(out, i, samplePoint(c, l, u[i], v[i]));
        return;
    }
#if defined(__SSE2__)
    if (c.simpleAddressing) {
        const SamplerLevel* const lv[1] = {&l};
        quad::linearColumns<true>(c, n, u, v, lv, out);
        return;
    }
#endif
    for (int i = 0; i < n; ++i) put(out, i, sampleLinear(c, l, u[i], v[i]));
}

// sampleTextures when every pixel has the same derivatives: one level choice for the run, and
// the reads of each level gathered together. Each pixel gets what sampleOne gives it.
void sampleSameLevel(const SamplerConfig& c, int n, const float* u, const float* v,
                     const float* const d[4], TexelColumns out) {
    const LevelChoice k = chooseLevel(c, d[0][0], d[1][0], d[2][0], d[3][0]);
#if defined(__SSE2__)
    // Both bilinear reads and their mix in registers, where levelColumns would take the
    // eight-pixel reads anyway.
    static const bool wide = avx2::available();
    const bool mixedInRegisters =
        wide && c.simpleAddressing && k.filter != kFilterPoint && k.filter != kFilterNone;
#endif
    float r1[TapColumns::kSize], g1[TapColumns::kSize], b1[TapColumns::kSize],
        a1[TapColumns::kSize];
    for (int start = 0; start < n; start += TapColumns::kSize) {
        const int m = std::min(n - start, TapColumns::kSize);
        const TexelColumns part{out.r + start, out.g + start, out.b + start, out.a + start};
#if defined(__SSE2__)
        if (mixedInRegisters && k.mix != 0.0f) {
            mixedColumns(c, k, m, u + start, v + start, part);
            continue;
        }
#endif
        levelColumns(c, k.level, k.filter, m, u + start, v + start, part);
        if (k.mix == 0.0f) continue;
        levelColumns(c, k.next, k.filter, m, u + start, v + start, {r1, g1, b1, a1});
        mixColumnsBy(m, part, {r1, g1, b1, a1}, k.mix);
    }
}
#pragma GCC diagnostic pop

}  // namespace

namespace {

// Whether KESTRANE_SIMD keeps the reads at `width` or narrower, to compare them with wider ones.
bool simdNarrowedTo(std::string_view width) {
    const char* choice = std::getenv("KESTRANE_SIMD");
    return choice && width == choice;
}

}  // namespace

bool avx512::available() {
    if (simdNarrowedTo("avx2") || simdNarrowedTo("sse2")) return false;
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#else
    return false;
#endif
}

bool avx2::available() {
    if (simdNarrowedTo("sse2")) return false;
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

namespace {

// The writer's byte of each texel channel: the values lie in 0..1, so this is
// round(value * 255) with halves up.
KESTRANE_WIDE_LOOPS void packTexels(int n, TexelColumns in, uint32_t* words) {
    auto byte = [](float x) { return uint32_t(x * 255.0f + 0.5f); };
    for (int i = 0; i < n; ++i) {
        words[i] = byte(in.a[i]) << 24 | byte(in.r[i]) << 16 | byte(in.g[i]) << 8 | byte(in.b[i]);
    }
}

// Whether sampleTexelWords' eight-pixel road serves `c` with these derivatives: bilinear
// reads at every level they choose, addressed without division, on a processor with AVX2.
bool eightPixelWords(const SamplerConfig& c, const float* const d[4], bool sameDerivatives,
                     LevelChoice* choice) {
    static const bool wide = avx2::available();
    if (!wide || !c.simpleAddressing) return false;
    if (!c.needLod) return c.magFilter == kFilterLinear;
    if (sameDerivatives) {
        *choice = chooseLevel(c, d[0][0], d[1][0], d[2][0], d[3][0]);
        return choice->filter != kFilterPoint && choice->filter != kFilterNone;
    }
    return c.magFilter == kFilterLinear && c.minFilter == kFilterLinear &&
           c.mipFilter == kFilterLinear;
}

}  // namespace

void sampleTexelWords(const SamplerConfig& c, int n, const float* u, const float* v,
                      const float* const d[4], uint32_t* words, bool sameDerivatives) {
    LevelChoice k{};
    for (int start = 0; start < n; start += TapColumns::kSize) {
        const int m = std::min(n - start, TapColumns::kSize);
        const float* const dp[4] = {d[0] + start, d[1] + start, d[2] + start, d[3] + start};
        const TexelColumns out{nullptr, nullptr, nullptr, nullptr, words + start};
        const bool clampU = clamps(c.addressU), clampV = clamps(c.addressV);
#if defined(__SSE2__)
        if (eightPixelWords(c, dp, sameDerivatives, &k)) {
            if (c.needLod && !sameDerivatives) {
                trilinearEights(c, m, u + start, v + start, dp, out);
            } else if (c.needLod && k.mix != 0.0f) {
                mixedColumns(c, k, m, u + start, v + start, out);
            } else {
                levelColumnsWide(c.levels[c.needLod ? k.level : c.baseLevel], clampU, clampV,
                                 c.opaque, c.grey, m, u + start, v + start, out);
            }
            continue;
        }
#endif
        float r[TapColumns::kSize], g[TapColumns::kSize], b[TapColumns::kSize],
            a[TapColumns::kSize];
        sampleTextures(c, m, u + start, v + start, dp, {r, g, b, a}, sameDerivatives);
        packTexels(m, {r, g, b, a}, words + start);
    }
}

Texel sampleTexture(const SamplerConfig& c, float u, float v, float dudx, float dvdx, float dudy,
                    float dvdy) {
    return sampleOne(c, u, v, dudx, dvdx, dudy, dvdy);
}

void sampleTextures(const SamplerConfig& c, int n, const float* u, const float* v,
                    const float* const d[4], TexelColumns out, bool sameDerivatives) {
    if (sameDerivatives && c.needLod) return sampleSameLevel(c, n, u, v, d, out);
    const bool linear =
        c.magFilter == kFilterLinear && (!c.needLod || c.minFilter == kFilterLinear);
    if (linear && (!c.needLod || c.mipFilter == kFilterLinear)) {
        for (int start = 0; start < n; start += TapColumns::kSize) {
            const int m = std::min(n - start, TapColumns::kSize);
            const TexelColumns part{out.r + start, out.g + start, out.b + start, out.a + start};
            const float* const dp[4] = {d[0] + start, d[1] + start, d[2] + start, d[3] + start};
            linearRun(c, m, u + start, v + start, dp, part);
        }
        return;
    }
    if (!c.needLod) {
        const SamplerLevel& l = c.levels[c.baseLevel];
        if (c.magFilter == kFilterPoint || c.magFilter == kFilterNone) {
            for (int i = 0; i < n; ++i) put(out, i, samplePoint(c, l, u[i], v[i]));
        } else {
            for (int i = 0; i < n; ++i) put(out, i, sampleLinear(c, l, u[i], v[i]));
        }
        return;
    }
    if (c.minFilter == kFilterLinear && c.magFilter == kFilterLinear) {
        for (int i = 0; i < n; ++i) {
            put(out, i,
                sampleOne<kFilterLinear>(c, u[i], v[i], d[0][i], d[1][i], d[2][i], d[3][i]));
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        put(out, i, sampleOne(c, u[i], v[i], d[0][i], d[1][i], d[2][i], d[3][i]));
    }
}

}  // namespace gfx
