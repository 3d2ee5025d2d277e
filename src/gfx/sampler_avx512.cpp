// Built with AVX-512 enabled: nothing here may be shared with the rest of the program (no
// library templates), or the linker could hand AVX-512 code to processors without it. Each
// step is the eight-pixel read's, lane for lane.
#include "gfx/sampler_avx512.h"

#include <immintrin.h>

// GCC 12 takes the deliberately undefined start of its own AVX-512 helpers for a value read
// before it is set, once they are inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace gfx::avx512 {

namespace {

#define KESTRANE_INLINE inline __attribute__((always_inline))

constexpr float kByte = 1.0f / 255.0f;

// Not-a-number and coordinates far outside the texture become 0.
KESTRANE_INLINE __m512 sanitize(__m512 x) {
    const __mmask16 inside = _mm512_cmp_ps_mask(x, _mm512_set1_ps(-1e9f), _CMP_GT_OQ) &
                             _mm512_cmp_ps_mask(x, _mm512_set1_ps(1e9f), _CMP_LT_OQ);
    return _mm512_maskz_mov_ps(inside, x);
}

// A texel position in fixed point, 256 steps to a texel, rounded to nearest, kept within 2^22
// texels of 0.
KESTRANE_INLINE __m512i toFixed(__m512 x) {
    const __m512 limit = _mm512_set1_ps(4194304.0f);
    const __m512 kept = _mm512_min_ps(_mm512_max_ps(x, _mm512_set1_ps(-4194304.0f)), limit);
    return _mm512_cvtps_epi32(_mm512_mul_ps(kept, _mm512_set1_ps(256.0f)));
}

// One row's two taps mixed by the horizontal weight, 256 steps to a byte, then halved.
KESTRANE_INLINE __m512i rowMix(__m512i left, __m512i right, __m512i weight) {
    return _mm512_srli_epi16(
        _mm512_add_epi16(_mm512_slli_epi16(left, 8),
                         _mm512_mullo_epi16(_mm512_sub_epi16(right, left), weight)),
        1);
}

// Two channels per pixel filtered, 128 steps to a byte, in the halves of each 32-bit lane.
KESTRANE_INLINE __m512i filterPairs(__m512i p00, __m512i p10, __m512i p01, __m512i p11, __m512i wa,
                                    __m512i wb) {
    const __m512i top = rowMix(p00, p10, wa), bottom = rowMix(p01, p11, wa);
    return _mm512_add_epi16(top, _mm512_mulhrs_epi16(_mm512_sub_epi16(bottom, top), wb));
}

// Filtered texels: blue and red in `br`, green and alpha in `ga`; a grey texture's `br` is not
// made.
struct Pairs {
    __m512i br, ga;
};

// The taps filtered by weights a and b (0..255 of 256 each).
KESTRANE_INLINE Pairs filter(__m512i q00, __m512i q10, __m512i q01, __m512i q11, __m512i a,
                             __m512i b, bool grey) {
    const __m512i wa = _mm512_or_si512(a, _mm512_slli_epi32(a, 16));
    const __m512i b7 = _mm512_slli_epi32(b, 7);
    const __m512i wb = _mm512_or_si512(b7, _mm512_slli_epi32(b7, 16));
    Pairs p{};
    p.ga = filterPairs(_mm512_srli_epi16(q00, 8), _mm512_srli_epi16(q10, 8),
                       _mm512_srli_epi16(q01, 8), _mm512_srli_epi16(q11, 8), wa, wb);
    if (grey) return p;
    const __m512i byte = _mm512_set1_epi16(0xff);
    p.br = filterPairs(_mm512_and_si512(q00, byte), _mm512_and_si512(q10, byte),
                       _mm512_and_si512(q01, byte), _mm512_and_si512(q11, byte), wa, wb);
    return p;
}

// The taps of sixteen pixels from a level's wrapped 2 x 2 blocks: one 16-byte read a pixel,
// then the blocks transposed into the four taps. `at` is each pixel's texel (i0, j0).
KESTRANE_INLINE void quadTaps(const uint32_t* quads, __m512i at, __m512i* q00, __m512i* q10,
                              __m512i* q01, __m512i* q11) {
    alignas(64) int32_t o[16];
    _mm512_store_si512(o, _mm512_slli_epi32(at, 2));
    auto block = [&](int k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(quads + o[k]));
    };
    auto blocks = [&](int k) {  // pixels k, k + 4, k + 8 and k + 12
        const __m256i low =
            _mm256_inserti128_si256(_mm256_castsi128_si256(block(k)), block(k + 4), 1);
        const __m256i high =
            _mm256_inserti128_si256(_mm256_castsi128_si256(block(k + 8)), block(k + 12), 1);
        return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
    };
    const __m512i p0 = blocks(0), p1 = blocks(1), p2 = blocks(2), p3 = blocks(3);
    const __m512i top01 = _mm512_unpacklo_epi32(p0, p1), bottom01 = _mm512_unpackhi_epi32(p0, p1);
    const __m512i top23 = _mm512_unpacklo_epi32(p2, p3), bottom23 = _mm512_unpackhi_epi32(p2, p3);
    *q00 = _mm512_unpacklo_epi64(top01, top23), *q10 = _mm512_unpackhi_epi64(top01, top23);
    *q01 = _mm512_unpacklo_epi64(bottom01, bottom23);
    *q11 = _mm512_unpackhi_epi64(bottom01, bottom23);
}

// The taps of sixteen pixels whose left texels lie in one row within sixteen texels of pixel
// 0's, none at the right edge: two loads per row and a permutation instead of four gathers (a
// magnified or one-to-one read along a row). False, reading nothing, for any other pattern.
KESTRANE_INLINE bool nearbyTaps(const uint32_t* texels, int width, __m512i i0, __m512i i1,
                                __m512i j0, __m512i j1, __m512i* q00, __m512i* q10, __m512i* q01,
                                __m512i* q11) {
    const int first = _mm_cvtsi128_si32(_mm512_castsi512_si128(i0));
    if (first < 0 || first + 17 > width) return false;
    const int row0 = _mm_cvtsi128_si32(_mm512_castsi512_si128(j0));
    const int row1 = _mm_cvtsi128_si32(_mm512_castsi512_si128(j1));
    const __m512i offset = _mm512_sub_epi32(i0, _mm512_set1_epi32(first));
    // offset in 0..15 (compared unsigned), i1 = i0 + 1 and one row pair for all sixteen.
    const __mmask16 fits = _mm512_cmple_epu32_mask(offset, _mm512_set1_epi32(15)) &
                           _mm512_cmpeq_epi32_mask(i1, _mm512_add_epi32(i0, _mm512_set1_epi32(1))) &
                           _mm512_cmpeq_epi32_mask(j0, _mm512_set1_epi32(row0)) &
                           _mm512_cmpeq_epi32_mask(j1, _mm512_set1_epi32(row1));
    if (fits != 0xffff) return false;
    const uint32_t* top = texels + size_t(row0) * size_t(width) + first;
    const uint32_t* bottom = texels + size_t(row1) * size_t(width) + first;
    *q00 = _mm512_permutexvar_epi32(offset, _mm512_loadu_si512(top));
    *q10 = _mm512_permutexvar_epi32(offset, _mm512_loadu_si512(top + 1));
    *q01 = _mm512_permutexvar_epi32(offset, _mm512_loadu_si512(bottom));
    *q11 = _mm512_permutexvar_epi32(offset, _mm512_loadu_si512(bottom + 1));
    return true;
}

// The taps of sixteen pixels read as pairs: where no pixel's right texel wraps or clamps, t00
// lies just before t10 (and t01 before t11), so one 64-bit read fetches both, halving the
// reads. False, reading nothing, where a pixel's right texel lies elsewhere.
KESTRANE_INLINE bool pairedTaps(const uint32_t* texels, __m512i i0, __m512i i1, __m512i at0,
                                __m512i at1, __m512i* q00, __m512i* q10, __m512i* q01,
                                __m512i* q11) {
    if (_mm512_cmpeq_epi32_mask(i1, _mm512_add_epi32(i0, _mm512_set1_epi32(1))) != 0xffff) {
        return false;
    }
    auto pairs = [&](__m512i at, __m512i* left, __m512i* right) {
        const __m512i first = _mm512_i32gather_epi64(_mm512_castsi512_si256(at), texels, 4);
        const __m512i last = _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(at, 1), texels, 4);
        // The even and the odd 32-bit values of the sixteen pairs, in order.
        const __m512i even =
            _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        *left = _mm512_permutex2var_epi32(first, even, last);
        *right =
            _mm512_permutex2var_epi32(first, _mm512_add_epi32(even, _mm512_set1_epi32(1)), last);
    };
    pairs(at0, q00, q10);
    pairs(at1, q01, q11);
    return true;
}

// The two texel positions i0, i0 + 1 of one direction, wrapped (power-of-two size) or clamped;
// `last` is size - 1, which is also the wrapping mask.
KESTRANE_INLINE void axisPair(__m512i i0, __m512i last, bool clamp, __m512i* lo, __m512i* hi) {
    const __m512i i1 = _mm512_add_epi32(i0, _mm512_set1_epi32(1));
    if (clamp) {
        const __m512i zero = _mm512_setzero_si512();
        *lo = _mm512_min_epi32(_mm512_max_epi32(i0, zero), last);
        *hi = _mm512_min_epi32(_mm512_max_epi32(i1, zero), last);
    } else {
        *lo = _mm512_and_si512(i0, last), *hi = _mm512_and_si512(i1, last);
    }
}

// A bilinear read of one level for sixteen pixels.
KESTRANE_INLINE Pairs levelPairs(const SamplerLevel& l, bool clampU, bool clampV, bool grey,
                                 __m512 u, __m512 v) {
    const __m512 half = _mm512_set1_ps(0.5f);
    // Texel (i, j) has its centre at ((i + 0.5) / W, (j + 0.5) / H).
    const __m512 x = sanitize(_mm512_sub_ps(_mm512_mul_ps(u, _mm512_set1_ps(l.widthF)), half));
    const __m512 y = sanitize(_mm512_sub_ps(_mm512_mul_ps(v, _mm512_set1_ps(l.heightF)), half));
    const __m512i fx = toFixed(x), fy = toFixed(y);
    const __m512i low = _mm512_set1_epi32(255);
    const __m512i a = _mm512_and_si512(fx, low), b = _mm512_and_si512(fy, low);
    const __m512i pitch = _mm512_set1_epi32(l.width);
    __m512i i0, i1, j0, j1;
    axisPair(_mm512_srai_epi32(fx, 8), _mm512_set1_epi32(l.width - 1), clampU, &i0, &i1);
    axisPair(_mm512_srai_epi32(fy, 8), _mm512_set1_epi32(l.height - 1), clampV, &j0, &j1);
    __m512i q00, q10, q01, q11;
    if (l.quads) {
        quadTaps(l.quads, _mm512_add_epi32(_mm512_mullo_epi32(j0, pitch), i0), &q00, &q10, &q01,
                 &q11);
    } else if (!nearbyTaps(l.texels, l.width, i0, i1, j0, j1, &q00, &q10, &q01, &q11)) {
        const __m512i row0 = _mm512_mullo_epi32(j0, pitch), row1 = _mm512_mullo_epi32(j1, pitch);
        const __m512i at0 = _mm512_add_epi32(row0, i0), at1 = _mm512_add_epi32(row1, i0);
        if (!pairedTaps(l.texels, i0, i1, at0, at1, &q00, &q10, &q01, &q11)) {
            q00 = _mm512_i32gather_epi32(at0, l.texels, 4);
            q10 = _mm512_i32gather_epi32(_mm512_add_epi32(row0, i1), l.texels, 4);
            q01 = _mm512_i32gather_epi32(at1, l.texels, 4);
            q11 = _mm512_i32gather_epi32(_mm512_add_epi32(row1, i1), l.texels, 4);
        }
    }
    const __m512i weights = _mm512_or_si512(a, b);
    if (!_mm512_test_epi32_mask(weights, weights)) {
        Pairs p{};
        // Every pixel at a texel's centre (a picture read one to one): the filter gives that
        // texel, each channel in 128 steps to a byte.
        p.ga = _mm512_slli_epi16(_mm512_srli_epi16(q00, 8), 7);
        if (!grey) p.br = _mm512_slli_epi16(_mm512_and_si512(q00, _mm512_set1_epi16(0xff)), 7);
        return p;
    }
    return filter(q00, q10, q01, q11, a, b, grey);
}

// A bilinear read of sixteen pixels, each from its own level: the levels' sizes lane by lane,
// and every tap gathered from its level's own address.
inline Pairs lanePairs(const SamplerLevel* const lv[16], bool clampU, bool clampV, bool grey,
                       __m512 u, __m512 v) {
    alignas(64) float widthF[16], heightF[16];
    alignas(64) int32_t width[16], height[16];
    alignas(64) long long start[16];
    for (int k = 0; k < 16; ++k) {
        widthF[k] = lv[k]->widthF, heightF[k] = lv[k]->heightF;
        width[k] = lv[k]->width, height[k] = lv[k]->height;
        start[k] = reinterpret_cast<long long>(lv[k]->texels);
    }
    const __m512 half = _mm512_set1_ps(0.5f);
    const __m512 x = sanitize(_mm512_sub_ps(_mm512_mul_ps(u, _mm512_load_ps(widthF)), half));
    const __m512 y = sanitize(_mm512_sub_ps(_mm512_mul_ps(v, _mm512_load_ps(heightF)), half));
    const __m512i fx = toFixed(x), fy = toFixed(y);
    const __m512i low = _mm512_set1_epi32(255), one = _mm512_set1_epi32(1);
    const __m512i a = _mm512_and_si512(fx, low), b = _mm512_and_si512(fy, low);
    const __m512i pitch = _mm512_load_si512(width);
    __m512i i0, i1, j0, j1;
    axisPair(_mm512_srai_epi32(fx, 8), _mm512_sub_epi32(pitch, one), clampU, &i0, &i1);
    axisPair(_mm512_srai_epi32(fy, 8), _mm512_sub_epi32(_mm512_load_si512(height), one), clampV,
             &j0, &j1);
    const __m512i row0 = _mm512_mullo_epi32(j0, pitch), row1 = _mm512_mullo_epi32(j1, pitch);
    const __m512i first = _mm512_load_si512(start), last = _mm512_load_si512(start + 8);
    auto gather = [&](__m512i at) {
        auto half8 = [](__m256i offsets, __m512i from) {
            const __m512i bytes = _mm512_slli_epi64(_mm512_cvtepi32_epi64(offsets), 2);
            return _mm512_i64gather_epi32(_mm512_add_epi64(from, bytes), nullptr, 1);
        };
        return _mm512_inserti64x4(_mm512_castsi256_si512(half8(_mm512_castsi512_si256(at), first)),
                                  half8(_mm512_extracti64x4_epi64(at, 1), last), 1);
    };
    const __m512i q00 = gather(_mm512_add_epi32(row0, i0)),
                  q10 = gather(_mm512_add_epi32(row0, i1));
    const __m512i q01 = gather(_mm512_add_epi32(row1, i0)),
                  q11 = gather(_mm512_add_epi32(row1, i1));
    return filter(q00, q10, q01, q11, a, b, grey);
}

// The levels of pixels i..i+15 of pixels 0..n-1, spare lanes repeating the last pixel's; a
// bilinear read of them, at one level when they share it (as neighbours mostly do).
KESTRANE_INLINE Pairs pixelLevelPairs(const SamplerLevel* const* levels, int i, int n, bool clampU,
                                      bool clampV, bool grey, __m512 u, __m512 v) {
    const SamplerLevel* lv[16];
    bool same = true;
    for (int k = 0; k < 16; ++k) {
        lv[k] = levels[i + k < n ? i + k : n - 1];
        same &= lv[k] == lv[0];
    }
    if (same) return levelPairs(*lv[0], clampU, clampV, grey, u, v);
    return lanePairs(lv, clampU, clampV, grey, u, v);
}

// n + (f - n) * w / 32768 rounded, in each 16-bit lane: a mix of two levels.
KESTRANE_INLINE __m512i mixLevels(__m512i n, __m512i f, __m512i w) {
    return _mm512_add_epi16(n, _mm512_mulhrs_epi16(_mm512_sub_epi16(f, n), w));
}

// Filtered texels as A8R8G8B8 words, each channel (x + 64) / 128.
KESTRANE_INLINE __m512i toWords(const Pairs& p, bool opaque, bool grey) {
    const __m512i half = _mm512_set1_epi16(64);
    const __m512i ga = _mm512_slli_epi32(_mm512_add_epi16(p.ga, half), 1);
    const __m512i alphaBits = _mm512_set1_epi32(int(0xff000000u));
    const __m512i alpha = opaque ? alphaBits : _mm512_and_si512(ga, alphaBits);
    const __m512i g = _mm512_and_si512(ga, _mm512_set1_epi32(0xff00));
    if (grey) {
        return _mm512_or_si512(_mm512_or_si512(_mm512_srli_epi32(g, 8), g),
                               _mm512_or_si512(_mm512_slli_epi32(g, 8), alpha));
    }
    const __m512i br = _mm512_srli_epi32(_mm512_add_epi16(p.br, half), 7);
    return _mm512_or_si512(_mm512_and_si512(br, _mm512_set1_epi32(0x00ff00ff)),
                           _mm512_or_si512(g, alpha));
}

KESTRANE_INLINE __m512 fixedToUnit(__m512i x) {
    return _mm512_mul_ps(_mm512_cvtepi32_ps(x), _mm512_set1_ps(kByte / 128.0f));
}

// Pixels i..i+15 of `out` (those in `keep`), as words when `out` asks for them, else as units.
KESTRANE_INLINE void storeGroup(int i, __mmask16 keep, const Pairs& p, bool opaque, bool grey,
                                TexelColumns out) {
    if (out.words) {
        _mm512_mask_storeu_epi32(out.words + i, keep, toWords(p, opaque, grey));
        return;
    }
    const __m512i lowHalf = _mm512_set1_epi32(0xffff);
    const __m512 g = fixedToUnit(_mm512_and_si512(p.ga, lowHalf));
    const __m512 a = opaque ? _mm512_set1_ps(1.0f) : fixedToUnit(_mm512_srli_epi32(p.ga, 16));
    const __m512 b = grey ? g : fixedToUnit(_mm512_and_si512(p.br, lowHalf));
    const __m512 r = grey ? g : fixedToUnit(_mm512_srli_epi32(p.br, 16));
    _mm512_mask_storeu_ps(out.r + i, keep, r), _mm512_mask_storeu_ps(out.g + i, keep, g);
    _mm512_mask_storeu_ps(out.b + i, keep, b), _mm512_mask_storeu_ps(out.a + i, keep, a);
}

// Whole groups of sixteen pixels at one coordinate (a texture stretched along a row or a
// column of the screen) read the same texels; the last such group's texels serve the next.
struct SameSpot {
    __m512 u = _mm512_setzero_ps(), v = _mm512_setzero_ps();    // the spot read last, in each lane
    __m512 u0 = _mm512_setzero_ps(), v0 = _mm512_setzero_ps();  // pixel 0's of the group seen
    bool valid = false;
    Pairs texels{};  // read only once `valid`

    // True when the sixteen pixels all sit at pixel 0's spot, which is then the last spot read;
    // `uniform` says whether they all sit at one spot.
    bool repeats(__mmask16 keep, __m512 pu, __m512 pv, bool* uniform) {
        u0 = _mm512_permutexvar_ps(_mm512_setzero_si512(), pu);
        v0 = _mm512_permutexvar_ps(_mm512_setzero_si512(), pv);
        *uniform = keep == 0xffff && (_mm512_cmp_ps_mask(pu, u0, _CMP_EQ_OQ) &
                                      _mm512_cmp_ps_mask(pv, v0, _CMP_EQ_OQ)) == 0xffff;
        if (!*uniform || !valid) return false;
        // Compared as bits: a not-a-number spot never matches, -0 and +0 are told apart.
        return _mm512_cmpeq_epi32_mask(_mm512_castps_si512(u0), _mm512_castps_si512(u)) == 0xffff &&
               _mm512_cmpeq_epi32_mask(_mm512_castps_si512(v0), _mm512_castps_si512(v)) == 0xffff;
    }
    // The group just seen was uniform and read `p`.
    void remember(const Pairs& p) {
        u = u0, v = v0, valid = true;
        texels = p;
    }
};

// Which of sixteen pixels from i on are among pixels 0..n-1.
KESTRANE_INLINE __mmask16 groupMask(int i, int n) {
    return n - i >= 16 ? __mmask16(0xffff) : __mmask16((1u << (n - i)) - 1);
}

// Pixels 0..n-1 sixteen at a time: read(i, keep, u, v) gives the texels of the group from pixel
// i on, whose pixels among 0..n-1 are `keep`; spare lanes read at (0, 0) and are not stored.
// With SameSpots, whole groups at the spot of the last such group take its texels again.
template <bool SameSpots, class Read>
KESTRANE_INLINE void eachGroup(int n, const float* u, const float* v, bool opaque, bool grey,
                               TexelColumns out, Read read) {
    SameSpot spot;
    for (int i = 0; i < n; i += 16) {
        const __mmask16 keep = groupMask(i, n);
        const __m512 pu = _mm512_maskz_loadu_ps(keep, u + i);
        const __m512 pv = _mm512_maskz_loadu_ps(keep, v + i);
        bool uniform = false;
        if (SameSpots && spot.repeats(keep, pu, pv, &uniform)) {
            storeGroup(i, keep, spot.texels, opaque, grey, out);
            continue;
        }
        const Pairs texels = read(i, keep, pu, pv);
        if (SameSpots && uniform) spot.remember(texels);
        storeGroup(i, keep, texels, opaque, grey, out);
    }
}

}  // namespace

void linearColumns(const SamplerLevel& level, bool clampU, bool clampV, bool opaque, bool grey,
                   int n, const float* u, const float* v, TexelColumns out) {
    eachGroup<true>(n, u, v, opaque, grey, out, [&](int, __mmask16, __m512 pu, __m512 pv) {
        return levelPairs(level, clampU, clampV, grey, pu, pv);
    });
}

void mixedColumns(const SamplerLevel& first, const SamplerLevel& second, int32_t weight,
                  bool clampU, bool clampV, bool opaque, bool grey, int n, const float* u,
                  const float* v, TexelColumns out) {
    const __m512i w = _mm512_set1_epi16(int16_t(weight));
    eachGroup<true>(n, u, v, opaque, grey, out, [&](int, __mmask16, __m512 pu, __m512 pv) {
        // Mixed in fixed point before the one conversion.
        Pairs near = levelPairs(first, clampU, clampV, grey, pu, pv);
        const Pairs far = levelPairs(second, clampU, clampV, grey, pu, pv);
        near.ga = mixLevels(near.ga, far.ga, w);
        if (!grey) near.br = mixLevels(near.br, far.br, w);
        return near;
    });
}

void pixelLevelColumns(const SamplerLevel* const* levels, bool clampU, bool clampV, bool opaque,
                       bool grey, int n, const float* u, const float* v, TexelColumns out) {
    eachGroup<false>(n, u, v, opaque, grey, out, [&](int i, __mmask16, __m512 pu, __m512 pv) {
        return pixelLevelPairs(levels, i, n, clampU, clampV, grey, pu, pv);
    });
}

void trilinearColumns(const SamplerLevel* const* near, const SamplerLevel* const* far,
                      const int32_t* weight, bool clampU, bool clampV, bool opaque, bool grey,
                      int n, const float* u, const float* v, TexelColumns out) {
    eachGroup<false>(n, u, v, opaque, grey, out, [&](int i, __mmask16 keep, __m512 pu, __m512 pv) {
        Pairs a = pixelLevelPairs(near, i, n, clampU, clampV, grey, pu, pv);
        const Pairs b = pixelLevelPairs(far, i, n, clampU, clampV, grey, pu, pv);
        const __m512i w32 = _mm512_maskz_loadu_epi32(keep, weight + i);
        const __m512i w16 = _mm512_or_si512(w32, _mm512_slli_epi32(w32, 16));
        a.ga = mixLevels(a.ga, b.ga, w16);
        if (!grey) a.br = mixLevels(a.br, b.br, w16);
        return a;
    });
}

}  // namespace gfx::avx512
