// Built with AVX2 enabled: nothing here may be shared with the rest of the program (no library
// templates), or the linker could hand AVX2 code to processors without it.
#include "gfx/sampler_avx2.h"

#include <immintrin.h>

namespace gfx::avx2 {

namespace {

constexpr float kByte = 1.0f / 255.0f;

// The filter's steps kept in one body: called, they would hand their registers back through
// memory and build their constants again for every eight pixels.
#define KESTRANE_INLINE inline __attribute__((always_inline))

// Not-a-number and coordinates far outside the texture become 0.
inline __m256 sanitize(__m256 x) {
    const __m256 inside = _mm256_and_ps(_mm256_cmp_ps(x, _mm256_set1_ps(-1e9f), _CMP_GT_OQ),
                                        _mm256_cmp_ps(x, _mm256_set1_ps(1e9f), _CMP_LT_OQ));
    return _mm256_and_ps(x, inside);
}

// A texel position in fixed point, 256 steps to a texel, rounded to nearest; positions are
// kept within 2^22 texels of 0, where a float has no fraction left to keep.
inline __m256i toFixed(__m256 x) {
    const __m256 limit = _mm256_set1_ps(4194304.0f);
    const __m256 kept = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-4194304.0f)), limit);
    return _mm256_cvtps_epi32(_mm256_mul_ps(kept, _mm256_set1_ps(256.0f)));
}

// The two texel positions i0, i0 + 1 of one direction, wrapped (power-of-two size) or clamped;
// `last` is size - 1, which is also the wrapping mask.
inline void axisPair(__m256i i0, __m256i last, bool clamp, __m256i* lo, __m256i* hi) {
    const __m256i i1 = _mm256_add_epi32(i0, _mm256_set1_epi32(1));
    if (clamp) {
        const __m256i zero = _mm256_setzero_si256();
        *lo = _mm256_min_epi32(_mm256_max_epi32(i0, zero), last);
        *hi = _mm256_min_epi32(_mm256_max_epi32(i1, zero), last);
    } else {
        *lo = _mm256_and_si256(i0, last), *hi = _mm256_and_si256(i1, last);
    }
}

// One row's two taps mixed by the horizontal weight: 256 steps to a byte, exact (the sum lies
// in 0..65280, which wrapping 16-bit arithmetic gets right), then halved.
inline __m256i rowMix(__m256i left, __m256i right, __m256i weight) {
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_slli_epi16(left, 8),
                         _mm256_mullo_epi16(_mm256_sub_epi16(right, left), weight)),
        1);
}

// Two channels per pixel filtered, 128 steps to a byte: blue and red (or green and alpha) in
// the low and high halves of each 32-bit lane.
inline __m256i filterPairs(__m256i p00, __m256i p10, __m256i p01, __m256i p11, __m256i wa,
                           __m256i wb) {
    const __m256i top = rowMix(p00, p10, wa), bottom = rowMix(p01, p11, wa);
    return _mm256_add_epi16(top, _mm256_mulhrs_epi16(_mm256_sub_epi16(bottom, top), wb));
}

inline __m256 fixedToUnit(__m256i x) {
    // value / 128 * kByte in one rounding (the division by 128 is exact).
    return _mm256_mul_ps(_mm256_cvtepi32_ps(x), _mm256_set1_ps(kByte / 128.0f));
}

// Filtered texels in fixed point, two channels to a pair of 16-bit lanes: blue and red in
// `br`, green and alpha in `ga`. A grey texture's `br` is not made: its blue and red are green.
struct Pairs {
    __m256i br, ga;
};

// The taps filtered by weights a and b (0..255 of 256 each).
KESTRANE_INLINE Pairs filter(__m256i q00, __m256i q10, __m256i q01, __m256i q11, __m256i a,
                             __m256i b, bool grey) {
    const __m256i wa = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
    const __m256i b7 = _mm256_slli_epi32(b, 7);
    const __m256i wb = _mm256_or_si256(b7, _mm256_slli_epi32(b7, 16));
    Pairs p{};
    p.ga = filterPairs(_mm256_srli_epi16(q00, 8), _mm256_srli_epi16(q10, 8),
                       _mm256_srli_epi16(q01, 8), _mm256_srli_epi16(q11, 8), wa, wb);
    if (grey) return p;
    const __m256i low = _mm256_set1_epi16(0xff);
    p.br = filterPairs(_mm256_and_si256(q00, low), _mm256_and_si256(q10, low),
                       _mm256_and_si256(q01, low), _mm256_and_si256(q11, low), wa, wb);
    return p;
}

// filter() with both weights 0 at every pixel: each channel of q00 in 128 steps to a byte.
KESTRANE_INLINE Pairs centres(__m256i q00, bool grey) {
    Pairs p{};
    p.ga = _mm256_slli_epi16(_mm256_srli_epi16(q00, 8), 7);
    if (!grey) p.br = _mm256_slli_epi16(_mm256_and_si256(q00, _mm256_set1_epi16(0xff)), 7);
    return p;
}

KESTRANE_INLINE void toUnits(const Pairs& p, bool opaque, bool grey, __m256 out[4]) {
    const __m256i lowHalf = _mm256_set1_epi32(0xffff);
    out[1] = fixedToUnit(_mm256_and_si256(p.ga, lowHalf));
    out[3] = opaque ? _mm256_set1_ps(1.0f) : fixedToUnit(_mm256_srli_epi32(p.ga, 16));
    if (grey) {
        out[0] = out[2] = out[1];
        return;
    }
    out[2] = fixedToUnit(_mm256_and_si256(p.br, lowHalf));
    out[0] = fixedToUnit(_mm256_srli_epi32(p.br, 16));
}

// Filtered texels as A8R8G8B8 words, each channel the nearest byte with halves rounded up,
// (x + 64) / 128: the byte the colour writer makes of toUnits' value, found without it.
KESTRANE_INLINE __m256i toWords(const Pairs& p, bool opaque, bool grey) {
    const __m256i half = _mm256_set1_epi16(64);
    // Green and alpha land on bits 8..15 and 24..31; values stay below 2^15, so nothing crosses
    // from one half of a lane into the other.
    const __m256i ga = _mm256_slli_epi32(_mm256_add_epi16(p.ga, half), 1);
    const __m256i alpha = opaque ? _mm256_set1_epi32(int(0xff000000u))
                                 : _mm256_and_si256(ga, _mm256_set1_epi32(int(0xff000000u)));
    if (grey) {
        const __m256i g = _mm256_and_si256(ga, _mm256_set1_epi32(0xff00));
        return _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(g, 8), g),
                               _mm256_or_si256(_mm256_slli_epi32(g, 8), alpha));
    }
    const __m256i br = _mm256_srli_epi32(_mm256_add_epi16(p.br, half), 7);
    return _mm256_or_si256(_mm256_and_si256(br, _mm256_set1_epi32(0x00ff00ff)),
                           _mm256_or_si256(_mm256_and_si256(ga, _mm256_set1_epi32(0xff00)), alpha));
}

template <bool OneLevel>
KESTRANE_INLINE __m256i gather(const SamplerLevel* const lv[8], __m256i offset) {
    if constexpr (OneLevel) {
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(lv[0]->texels), offset, 4);
    }
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), offset);
    return _mm256_setr_epi32(int(lv[0]->texels[at[0]]), int(lv[1]->texels[at[1]]),
                             int(lv[2]->texels[at[2]]), int(lv[3]->texels[at[3]]),
                             int(lv[4]->texels[at[4]]), int(lv[5]->texels[at[5]]),
                             int(lv[6]->texels[at[6]]), int(lv[7]->texels[at[7]]));
}

// The taps of eight pixels whose left texels lie in one row within eight texels of pixel 0's,
// none at the right edge: two loads per row and a shuffle instead of four gathers (a magnified
// or one-to-one read along a row). False, reading nothing, for any other pattern.
KESTRANE_INLINE bool nearbyTaps(const uint32_t* texels, int width, __m256i i0, __m256i i1,
                                __m256i j0, __m256i j1, __m256i* q00, __m256i* q10, __m256i* q01,
                                __m256i* q11) {
    const int first = _mm256_cvtsi256_si32(i0);
    if (first < 0 || first + 9 > width) return false;
    const int row0 = _mm256_cvtsi256_si32(j0), row1 = _mm256_cvtsi256_si32(j1);
    const __m256i offset = _mm256_sub_epi32(i0, _mm256_set1_epi32(first));
    const __m256i seven = _mm256_set1_epi32(7);
    // offset in 0..7 (compared unsigned), i1 = i0 + 1 and one row pair for all eight.
    const __m256i fits = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_max_epu32(offset, seven), seven),
                         _mm256_cmpeq_epi32(i1, _mm256_add_epi32(i0, _mm256_set1_epi32(1)))),
        _mm256_and_si256(_mm256_cmpeq_epi32(j0, _mm256_set1_epi32(row0)),
                         _mm256_cmpeq_epi32(j1, _mm256_set1_epi32(row1))));
    if (_mm256_movemask_epi8(fits) != -1) return false;
    const uint32_t* top = texels + size_t(row0) * size_t(width) + first;
    const uint32_t* bottom = texels + size_t(row1) * size_t(width) + first;
    auto load = [](const uint32_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    };
    *q00 = _mm256_permutevar8x32_epi32(load(top), offset);
    *q10 = _mm256_permutevar8x32_epi32(load(top + 1), offset);
    *q01 = _mm256_permutevar8x32_epi32(load(bottom), offset);
    *q11 = _mm256_permutevar8x32_epi32(load(bottom + 1), offset);
    return true;
}

// The taps of eight pixels from a small level's wrapped 2 x 2 blocks (SamplerLevel::quads): one
// 16-byte read a pixel, then a transpose of the blocks into the four taps' registers. `at` is
// each pixel's texel (i0, j0), wrapped, as an index into the level.
KESTRANE_INLINE void quadTaps(const uint32_t* quads, __m256i at, __m256i* q00, __m256i* q10,
                              __m256i* q01, __m256i* q11) {
    alignas(32) int32_t o[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(o), _mm256_slli_epi32(at, 2));
    auto block = [&](int k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(quads + o[k]));
    };
    auto blocks = [&](int k) {  // pixels k and k + 4
        return _mm256_inserti128_si256(_mm256_castsi128_si256(block(k)), block(k + 4), 1);
    };
    const __m256i p04 = blocks(0), p15 = blocks(1), p26 = blocks(2), p37 = blocks(3);
    // Rows of pixels 0 and 1 (2 and 3), then the four taps of pixels 0..3 in each half.
    const __m256i top01 = _mm256_unpacklo_epi32(p04, p15),
                  bottom01 = _mm256_unpackhi_epi32(p04, p15);
    const __m256i top23 = _mm256_unpacklo_epi32(p26, p37),
                  bottom23 = _mm256_unpackhi_epi32(p26, p37);
    *q00 = _mm256_unpacklo_epi64(top01, top23), *q10 = _mm256_unpackhi_epi64(top01, top23);
    *q01 = _mm256_unpacklo_epi64(bottom01, bottom23);
    *q11 = _mm256_unpackhi_epi64(bottom01, bottom23);
}

// The even and the odd 32-bit values of a and b, in order: pairs (x, y) of pixels 0..3 in a and
// 4..7 in b become the x of pixels 0..7 and the y of pixels 0..7.
inline void splitPairs(__m256i a, __m256i b, __m256i* x, __m256i* y) {
    const __m256 fa = _mm256_castsi256_ps(a), fb = _mm256_castsi256_ps(b);
    const __m256 even = _mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 odd = _mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1));
    *x = _mm256_permute4x64_epi64(_mm256_castps_si256(even), _MM_SHUFFLE(3, 1, 2, 0));
    *y = _mm256_permute4x64_epi64(_mm256_castps_si256(odd), _MM_SHUFFLE(3, 1, 2, 0));
}

// The taps of eight pixels read as pairs: where no pixel's right texel wraps or clamps, t00
// lies just before t10 (and t01 before t11), so one 64-bit read fetches both, halving the
// reads. A few pixels at the edge of one level (a sprite's first and last columns) read
// their four texels one by one; false, reading nothing, where more sit there or the pixels
// read several levels.
template <bool OneLevel>
KESTRANE_INLINE bool pairedTaps(const SamplerLevel* const lv[8], __m256i i0, __m256i i1,
                                __m256i at0, __m256i at1, __m256i* q00, __m256i* q10, __m256i* q01,
                                __m256i* q11) {
    const __m256i adjacent = _mm256_cmpeq_epi32(i1, _mm256_add_epi32(i0, _mm256_set1_epi32(1)));
    const int edge = ~_mm256_movemask_ps(_mm256_castsi256_ps(adjacent)) & 0xff;
    if (edge && (!OneLevel || lv[0]->width < 2 || __builtin_popcount(unsigned(edge)) > 3)) {
        return false;
    }
    __m256i r0[2], r1[2];  // pixels 0..3 and 4..7 of each row
    if constexpr (OneLevel) {
        const uint32_t* base = lv[0]->texels;
        alignas(32) int32_t o[2][8];
        if (edge) {
            // An edge pixel's pair is read from within its row (and then replaced), so no
            // read passes the end of the level.
            const __m256i inside = _mm256_min_epi32(i0, _mm256_set1_epi32(lv[0]->width - 2));
            const __m256i back = _mm256_sub_epi32(inside, i0);
            _mm256_store_si256(reinterpret_cast<__m256i*>(o[0]), _mm256_add_epi32(at0, back));
            _mm256_store_si256(reinterpret_cast<__m256i*>(o[1]), _mm256_add_epi32(at1, back));
        } else {
            _mm256_store_si256(reinterpret_cast<__m256i*>(o[0]), at0);
            _mm256_store_si256(reinterpret_cast<__m256i*>(o[1]), at1);
        }
        auto pair = [&](int32_t at) {
            long long p;
            __builtin_memcpy(&p, base + at, sizeof p);
            return p;
        };
        auto four = [&](const int32_t* at) {
            return _mm256_setr_epi64x(pair(at[0]), pair(at[1]), pair(at[2]), pair(at[3]));
        };
        r0[0] = four(o[0]), r0[1] = four(o[0] + 4);
        r1[0] = four(o[1]), r1[1] = four(o[1] + 4);
    } else {
        // Each pixel reads its own level: whole addresses, the level's start plus the offset.
        const __m256i start[2] = {_mm256_setr_epi64x(reinterpret_cast<long long>(lv[0]->texels),
                                                     reinterpret_cast<long long>(lv[1]->texels),
                                                     reinterpret_cast<long long>(lv[2]->texels),
                                                     reinterpret_cast<long long>(lv[3]->texels)),
                                  _mm256_setr_epi64x(reinterpret_cast<long long>(lv[4]->texels),
                                                     reinterpret_cast<long long>(lv[5]->texels),
                                                     reinterpret_cast<long long>(lv[6]->texels),
                                                     reinterpret_cast<long long>(lv[7]->texels))};
        auto read = [&](__m128i offsets, __m256i from) {
            const __m256i bytes = _mm256_slli_epi64(_mm256_cvtepi32_epi64(offsets), 2);
            return _mm256_i64gather_epi64(static_cast<const long long*>(nullptr),
                                          _mm256_add_epi64(from, bytes), 1);
        };
        r0[0] = read(_mm256_castsi256_si128(at0), start[0]);
        r0[1] = read(_mm256_extracti128_si256(at0, 1), start[1]);
        r1[0] = read(_mm256_castsi256_si128(at1), start[0]);
        r1[1] = read(_mm256_extracti128_si256(at1, 1), start[1]);
    }
    splitPairs(r0[0], r0[1], q00, q10);
    splitPairs(r1[0], r1[1], q01, q11);
    if (OneLevel && edge) {
        const uint32_t* base = lv[0]->texels;
        alignas(32) int32_t a0[8], a1[8], x0[8], x1[8];
        alignas(32) uint32_t t[4][8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(a0), at0);
        _mm256_store_si256(reinterpret_cast<__m256i*>(a1), at1);
        _mm256_store_si256(reinterpret_cast<__m256i*>(x0), i0);
        _mm256_store_si256(reinterpret_cast<__m256i*>(x1), i1);
        __m256i* const q[4] = {q00, q10, q01, q11};
        for (int k = 0; k < 4; ++k) _mm256_store_si256(reinterpret_cast<__m256i*>(t[k]), *q[k]);
        for (unsigned rest = unsigned(edge); rest; rest &= rest - 1) {
            const int k = __builtin_ctz(rest);
            t[0][k] = base[a0[k]], t[1][k] = base[a0[k] - x0[k] + x1[k]];
            t[2][k] = base[a1[k]], t[3][k] = base[a1[k] - x0[k] + x1[k]];
        }
        for (int k = 0; k < 4; ++k) {
            *q[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(t[k]));
        }
    }
    return true;
}

template <bool OneLevel>
KESTRANE_INLINE Pairs linearPairs(const SamplerLevel* const lv[8], bool clampU, bool clampV,
                                  bool grey, __m256 u, __m256 v) {
    __m256 w, h;
    __m256i pitch, height;
    if constexpr (OneLevel) {
        w = _mm256_set1_ps(lv[0]->widthF), h = _mm256_set1_ps(lv[0]->heightF);
        pitch = _mm256_set1_epi32(lv[0]->width), height = _mm256_set1_epi32(lv[0]->height);
    } else {
        w = _mm256_setr_ps(lv[0]->widthF, lv[1]->widthF, lv[2]->widthF, lv[3]->widthF,
                           lv[4]->widthF, lv[5]->widthF, lv[6]->widthF, lv[7]->widthF);
        h = _mm256_setr_ps(lv[0]->heightF, lv[1]->heightF, lv[2]->heightF, lv[3]->heightF,
                           lv[4]->heightF, lv[5]->heightF, lv[6]->heightF, lv[7]->heightF);
        pitch = _mm256_setr_epi32(lv[0]->width, lv[1]->width, lv[2]->width, lv[3]->width,
                                  lv[4]->width, lv[5]->width, lv[6]->width, lv[7]->width);
        height = _mm256_setr_epi32(lv[0]->height, lv[1]->height, lv[2]->height, lv[3]->height,
                                   lv[4]->height, lv[5]->height, lv[6]->height, lv[7]->height);
    }
    const __m256i one = _mm256_set1_epi32(1);
    const __m256 half = _mm256_set1_ps(0.5f);
    // Texel (i, j) has its centre at ((i + 0.5) / W, (j + 0.5) / H).
    const __m256 x = sanitize(_mm256_sub_ps(_mm256_mul_ps(u, w), half));
    const __m256 y = sanitize(_mm256_sub_ps(_mm256_mul_ps(v, h), half));
    const __m256i fx = toFixed(x), fy = toFixed(y);
    const __m256i low = _mm256_set1_epi32(255);
    const __m256i a = _mm256_and_si256(fx, low), b = _mm256_and_si256(fy, low);
    __m256i i0, i1, j0, j1;
    axisPair(_mm256_srai_epi32(fx, 8), _mm256_sub_epi32(pitch, one), clampU, &i0, &i1);
    axisPair(_mm256_srai_epi32(fy, 8), _mm256_sub_epi32(height, one), clampV, &j0, &j1);
    __m256i q00, q10, q01, q11;
    if (OneLevel && lv[0]->quads) {
        const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(j0, pitch), i0);
        quadTaps(lv[0]->quads, at, &q00, &q10, &q01, &q11);
    } else if (!OneLevel ||
               !nearbyTaps(lv[0]->texels, lv[0]->width, i0, i1, j0, j1, &q00, &q10, &q01, &q11)) {
        const __m256i row0 = _mm256_mullo_epi32(j0, pitch), row1 = _mm256_mullo_epi32(j1, pitch);
        const __m256i at0 = _mm256_add_epi32(row0, i0), at1 = _mm256_add_epi32(row1, i0);
        if (!pairedTaps<OneLevel>(lv, i0, i1, at0, at1, &q00, &q10, &q01, &q11)) {
            q00 = gather<OneLevel>(lv, at0);
            q10 = gather<OneLevel>(lv, _mm256_add_epi32(row0, i1));
            q01 = gather<OneLevel>(lv, at1);
            q11 = gather<OneLevel>(lv, _mm256_add_epi32(row1, i1));
        }
    }
    // Every pixel at a texel's centre (a picture read one to one): the filter gives that texel.
    const __m256i weights = _mm256_or_si256(a, b);
    if (_mm256_testz_si256(weights, weights)) return centres(q00, grey);
    return filter(q00, q10, q01, q11, a, b, grey);
}

// The coordinates of pixels 0..m-1 (m <= 8) of one group; spare lanes repeat the last pixel.
inline void loadCoordinates(int m, const float* u, const float* v, __m256* pu, __m256* pv) {
    if (m == 8) {
        *pu = _mm256_loadu_ps(u), *pv = _mm256_loadu_ps(v);
        return;
    }
    alignas(32) float tu[8], tv[8];
    for (int k = 0; k < 8; ++k) {
        const int from = k < m ? k : m - 1;
        tu[k] = u[from], tv[k] = v[from];
    }
    *pu = _mm256_load_ps(tu), *pv = _mm256_load_ps(tv);
}

// The texels of pixels i..i+m-1 of `out`, one group: as words when `out` asks for them, else
// as units.
KESTRANE_INLINE void storeGroup(int i, int m, const Pairs& p, bool opaque, bool grey,
                                TexelColumns out) {
    if (out.words) {
        const __m256i words = toWords(p, opaque, grey);
        if (m == 8) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.words + i), words);
            return;
        }
        alignas(32) uint32_t w[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(w), words);
        for (int k = 0; k < m; ++k) out.words[i + k] = w[k];
        return;
    }
    __m256 texel[4];
    toUnits(p, opaque, grey, texel);
    if (m == 8) {
        _mm256_storeu_ps(out.r + i, texel[0]), _mm256_storeu_ps(out.g + i, texel[1]);
        _mm256_storeu_ps(out.b + i, texel[2]), _mm256_storeu_ps(out.a + i, texel[3]);
        return;
    }
    alignas(32) float t[4][8];
    for (int c = 0; c < 4; ++c) _mm256_store_ps(t[c], texel[c]);
    for (int k = 0; k < m; ++k) {
        out.r[i + k] = t[0][k], out.g[i + k] = t[1][k], out.b[i + k] = t[2][k];
        out.a[i + k] = t[3][k];
    }
}

// Whole groups of eight pixels at one coordinate (a texture stretched along a row or a column
// of the screen) read the same texels; the last such group's texels serve the next one again.
struct SameSpot {
    uint32_t u = 0, v = 0;
    bool valid = false;
    Pairs texels{};  // read only once `valid`

    // True when pixels 0..7 all sit at (u[0], v[0]), which is then the last spot read.
    bool repeats(int m, __m256 pu, __m256 pv, const float* u0, const float* v0, bool* uniform) {
        *uniform = m == 8 && _mm256_movemask_ps(_mm256_and_ps(
                                 _mm256_cmp_ps(pu, _mm256_set1_ps(*u0), _CMP_EQ_OQ),
                                 _mm256_cmp_ps(pv, _mm256_set1_ps(*v0), _CMP_EQ_OQ))) == 0xff;
        // Compared as bits: a not-a-number spot never matches, -0 and +0 are told apart.
        return *uniform && valid && bitsOf(u0) == u && bitsOf(v0) == v;
    }
    void remember(const float* u0, const float* v0, const Pairs& p) {
        u = bitsOf(u0), v = bitsOf(v0), valid = true;
        texels = p;
    }
    static uint32_t bitsOf(const float* x) {
        uint32_t b;
        __builtin_memcpy(&b, x, sizeof b);
        return b;
    }
};

// The levels of pixels i..i+m-1 (m <= 8), spare lanes repeating the last pixel's level.
inline const SamplerLevel* const* groupLevels(const SamplerLevel* const* lv, int i, int m,
                                              const SamplerLevel* spare[8]) {
    if (m == 8) return lv + i;
    for (int k = 0; k < 8; ++k) spare[k] = lv[i + (k < m ? k : m - 1)];
    return spare;
}

// linearPairs where each lane names its level; neighbours mostly share theirs, which one
// gather then reads.
inline Pairs levelPairs(const SamplerLevel* const* pl, bool clampU, bool clampV, bool grey,
                        __m256 u, __m256 v) {
    bool same = true;
    for (int k = 1; k < 8; ++k) same &= pl[k] == pl[0];
    if (same) return linearPairs<true>(pl, clampU, clampV, grey, u, v);
    return linearPairs<false>(pl, clampU, clampV, grey, u, v);
}

// n + (f - n) * w / 32768 rounded, in each 16-bit lane: a mix of two levels.
inline __m256i mixLevels(__m256i n, __m256i f, __m256i w) {
    return _mm256_add_epi16(n, _mm256_mulhrs_epi16(_mm256_sub_epi16(f, n), w));
}

template <bool OneLevel>
void run(const SamplerLevel* const* lv, bool clampU, bool clampV, bool opaque, bool grey, int n,
         const float* u, const float* v, TexelColumns out) {
    SameSpot spot;
    for (int i = 0; i < n; i += 8) {
        const int m = n - i < 8 ? n - i : 8;
        __m256 pu, pv;
        loadCoordinates(m, u + i, v + i, &pu, &pv);
        Pairs texels;
        if (OneLevel) {
            bool uniform;
            if (spot.repeats(m, pu, pv, u + i, v + i, &uniform)) {
                storeGroup(i, m, spot.texels, opaque, grey, out);
                continue;
            }
            texels = linearPairs<true>(lv, clampU, clampV, grey, pu, pv);
            if (uniform) spot.remember(u + i, v + i, texels);
        } else {
            const SamplerLevel* spare[8];
            const SamplerLevel* const* pl = groupLevels(lv, i, m, spare);
            texels = levelPairs(pl, clampU, clampV, grey, pu, pv);
        }
        storeGroup(i, m, texels, opaque, grey, out);
    }
}

}  // namespace

void mixedColumns(const SamplerLevel* first, const SamplerLevel* second, int32_t weight,
                  bool clampU, bool clampV, bool opaque, bool grey, int n, const float* u,
                  const float* v, TexelColumns out) {
    const SamplerLevel* const a[1] = {first};
    const SamplerLevel* const b[1] = {second};
    const __m256i w = _mm256_set1_epi16(int16_t(weight));
    SameSpot spot;
    for (int i = 0; i < n; i += 8) {
        const int m = n - i < 8 ? n - i : 8;
        __m256 pu, pv;
        loadCoordinates(m, u + i, v + i, &pu, &pv);
        bool uniform;
        if (spot.repeats(m, pu, pv, u + i, v + i, &uniform)) {
            storeGroup(i, m, spot.texels, opaque, grey, out);
            continue;
        }
        // Mixed in fixed point before the one conversion: (far - near) * w / 32768 rounded.
        Pairs near = linearPairs<true>(a, clampU, clampV, grey, pu, pv);
        const Pairs far = linearPairs<true>(b, clampU, clampV, grey, pu, pv);
        near.ga = mixLevels(near.ga, far.ga, w);
        if (!grey) near.br = mixLevels(near.br, far.br, w);
        if (uniform) spot.remember(u + i, v + i, near);
        storeGroup(i, m, near, opaque, grey, out);
    }
}

void trilinearColumns(const SamplerLevel* const* near, const SamplerLevel* const* far,
                      const int32_t* weight, bool clampU, bool clampV, bool opaque, bool grey,
                      int n, const float* u, const float* v, TexelColumns out) {
    for (int i = 0; i < n; i += 8) {
        const int m = n - i < 8 ? n - i : 8;
        __m256 pu, pv;
        loadCoordinates(m, u + i, v + i, &pu, &pv);
        const SamplerLevel *spareNear[8], *spareFar[8];
        Pairs a = levelPairs(groupLevels(near, i, m, spareNear), clampU, clampV, grey, pu, pv);
        const Pairs b = levelPairs(groupLevels(far, i, m, spareFar), clampU, clampV, grey, pu, pv);
        alignas(32) int32_t w[8];
        for (int k = 0; k < 8; ++k) w[k] = weight[i + (k < m ? k : m - 1)];
        const __m256i w32 = _mm256_load_si256(reinterpret_cast<const __m256i*>(w));
        const __m256i w16 = _mm256_or_si256(w32, _mm256_slli_epi32(w32, 16));
        a.ga = mixLevels(a.ga, b.ga, w16);
        if (!grey) a.br = mixLevels(a.br, b.br, w16);
        storeGroup(i, m, a, opaque, grey, out);
    }
}

void linearColumns(const SamplerLevel* const* lv, bool oneLevel, bool clampU, bool clampV,
                   bool opaque, bool grey, int n, const float* u, const float* v,
                   TexelColumns out) {
    if (oneLevel) {
        run<true>(lv, clampU, clampV, opaque, grey, n, u, v, out);
    } else {
        run<false>(lv, clampU, clampV, opaque, grey, n, u, v, out);
    }
}

}  // namespace gfx::avx2
