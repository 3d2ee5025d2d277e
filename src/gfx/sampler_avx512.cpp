// Built with AVX-512 enabled: nothing here may be shared with the rest of the program (no
// library templates), or the linker could hand AVX-512 code to processors without it.
#include "gfx/sampler_avx512.h"

// GCC 12's AVX-512 intrinsics start some results from a deliberately undefined register, which
// its own uninitialised-value warnings then report at every use.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

namespace gfx::avx512 {

namespace {

constexpr float kByte = 1.0f / 255.0f;

// Not-a-number and coordinates far outside the texture become 0.
inline __m512 sanitize(__m512 x) {
    const __mmask16 inside = _mm512_cmp_ps_mask(x, _mm512_set1_ps(-1e9f), _CMP_GT_OQ) &
                             _mm512_cmp_ps_mask(x, _mm512_set1_ps(1e9f), _CMP_LT_OQ);
    return _mm512_maskz_mov_ps(inside, x);
}

// The two texel positions i0, i0 + 1 of one direction, wrapped (power-of-two size) or clamped;
// `last` is size - 1, which is also the wrapping mask.
inline void axisPair(__m512i i0, __m512i last, bool clamp, __m512i* lo, __m512i* hi) {
    const __m512i i1 = _mm512_add_epi32(i0, _mm512_set1_epi32(1));
    if (clamp) {
        const __m512i zero = _mm512_setzero_si512();
        *lo = _mm512_min_epi32(_mm512_max_epi32(i0, zero), last);
        *hi = _mm512_min_epi32(_mm512_max_epi32(i1, zero), last);
    } else {
        *lo = _mm512_and_si512(i0, last), *hi = _mm512_and_si512(i1, last);
    }
}

template <int Shift>
inline __m512 filterChannel(__m512i t00, __m512i t10, __m512i t01, __m512i t11, __m512 a,
                            __m512 b) {
    const __m512i byte = _mm512_set1_epi32(0xff);
    // The top byte needs no mask after its shift, the bottom one no shift.
    auto value = [&](__m512i t) {
        if constexpr (Shift == 24) return _mm512_cvtepi32_ps(_mm512_srli_epi32(t, 24));
        if constexpr (Shift == 0) return _mm512_cvtepi32_ps(_mm512_and_si512(t, byte));
        return _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(t, Shift), byte));
    };
    const __m512 p00 = value(t00), p10 = value(t10), p01 = value(t01), p11 = value(t11);
    const __m512 top = _mm512_add_ps(p00, _mm512_mul_ps(_mm512_sub_ps(p10, p00), a));
    const __m512 bottom = _mm512_add_ps(p01, _mm512_mul_ps(_mm512_sub_ps(p11, p01), a));
    return _mm512_mul_ps(_mm512_add_ps(top, _mm512_mul_ps(_mm512_sub_ps(bottom, top), b)),
                         _mm512_set1_ps(kByte));
}

// The texels at offsets `offset` of each pixel's level (of lv[0] for all when OneLevel).
template <bool OneLevel>
inline __m512i gather(const SamplerLevel* const lv[16], __m512i offset) {
    if constexpr (OneLevel) return _mm512_i32gather_epi32(offset, lv[0]->texels, 4);
    alignas(64) int32_t at[16], t[16];
    _mm512_store_si512(at, offset);
    for (int k = 0; k < 16; ++k) t[k] = int32_t(lv[k]->texels[at[k]]);
    return _mm512_load_si512(t);
}

// The taps of sixteen pixels whose left texels lie in one row within sixteen texels of pixel
// 0's, none at the right edge: two loads per row and a permute instead of four gathers (a
// magnified or one-to-one read along a row). False, reading nothing, for any other pattern.
inline bool nearbyTaps(const uint32_t* texels, int width, __m512i i0, __m512i i1, __m512i j0,
                       __m512i j1, __m512i* q00, __m512i* q10, __m512i* q01, __m512i* q11) {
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

// A level of at most 64 texels (8 x 8 and smaller, the far end of a mipmap chain) held in four
// registers: any texel is two-register permutes and a blend away, whatever the pattern.
struct SmallLevel {
    __m512i part[4];
    bool wide;  // more than 32 texels: parts 2 and 3 are in use

    explicit SmallLevel(const uint32_t* texels, int count) : wide(count > 32) {
        for (int k = 0; k < 4; ++k) {
            const int left = count - 16 * k;
            if (left <= 0) {
                part[k] = _mm512_setzero_si512();
                continue;
            }
            const __mmask16 m = left >= 16 ? __mmask16(0xffff) : __mmask16((1u << left) - 1);
            part[k] = _mm512_maskz_loadu_epi32(m, texels + 16 * k);
        }
    }
    __m512i at(__m512i offset) const {
        const __m512i low = _mm512_permutex2var_epi32(part[0], offset, part[1]);
        if (!wide) return low;
        const __m512i high = _mm512_permutex2var_epi32(part[2], offset, part[3]);
        return _mm512_mask_blend_epi32(_mm512_test_epi32_mask(offset, _mm512_set1_epi32(32)), low,
                                       high);
    }
};

// The even and the odd 32-bit values of a and b, in order: pairs (x, y) of pixels 0..7 in a and
// 8..15 in b become the x of pixels 0..15 and the y of pixels 0..15.
inline void splitPairs(__m512i a, __m512i b, __m512i* x, __m512i* y) {
    const __m512i even =
        _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odd = _mm512_add_epi32(even, _mm512_set1_epi32(1));
    *x = _mm512_permutex2var_epi32(a, even, b);
    *y = _mm512_permutex2var_epi32(a, odd, b);
}

// The taps of sixteen pixels read as pairs: where no pixel's right texel wraps or clamps, t00
// lies just before t10 (and t01 before t11), so one 64-bit read fetches both, halving the
// reads. False, reading nothing, when some pixel sits at the edge.
template <bool OneLevel>
inline bool pairedTaps(const SamplerLevel* const lv[16], __m512i i0, __m512i i1, __m512i at0,
                       __m512i at1, __m512i* q00, __m512i* q10, __m512i* q01, __m512i* q11) {
    const __mmask16 adjacent =
        _mm512_cmpeq_epi32_mask(i1, _mm512_add_epi32(i0, _mm512_set1_epi32(1)));
    if (adjacent != 0xffff) return false;
    alignas(64) int32_t o[2][16];
    alignas(64) long long p[2][16];
    _mm512_store_si512(o[0], at0);
    _mm512_store_si512(o[1], at1);
    for (int r = 0; r < 2; ++r) {
        for (int k = 0; k < 16; ++k) {
            const uint32_t* t = (OneLevel ? lv[0] : lv[k])->texels + o[r][k];
            __builtin_memcpy(&p[r][k], t, sizeof(long long));
        }
    }
    splitPairs(_mm512_load_si512(p[0]), _mm512_load_si512(p[0] + 8), q00, q10);
    splitPairs(_mm512_load_si512(p[1]), _mm512_load_si512(p[1] + 8), q01, q11);
    return true;
}

template <bool OneLevel>
inline void linear16(const SamplerLevel* const lv[16], bool clampU, bool clampV, bool opaque,
                     __m512 u, __m512 v, __m512 out[4]) {
    __m512 w, h;
    __m512i pitch, height;
    if constexpr (OneLevel) {
        w = _mm512_set1_ps(lv[0]->widthF), h = _mm512_set1_ps(lv[0]->heightF);
        pitch = _mm512_set1_epi32(lv[0]->width), height = _mm512_set1_epi32(lv[0]->height);
    } else {
        alignas(64) float wf[16], hf[16];
        alignas(64) int32_t wi[16], hi[16];
        for (int k = 0; k < 16; ++k) {
            wf[k] = lv[k]->widthF, hf[k] = lv[k]->heightF;
            wi[k] = lv[k]->width, hi[k] = lv[k]->height;
        }
        w = _mm512_load_ps(wf), h = _mm512_load_ps(hf);
        pitch = _mm512_load_si512(wi), height = _mm512_load_si512(hi);
    }
    const __m512i one = _mm512_set1_epi32(1);
    const __m512 half = _mm512_set1_ps(0.5f);
    // Texel (i, j) has its centre at ((i + 0.5) / W, (j + 0.5) / H).
    const __m512 x = sanitize(_mm512_sub_ps(_mm512_mul_ps(u, w), half));
    const __m512 y = sanitize(_mm512_sub_ps(_mm512_mul_ps(v, h), half));
    const __m512 fx = _mm512_roundscale_ps(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512 fy = _mm512_roundscale_ps(y, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512 a = _mm512_sub_ps(x, fx), b = _mm512_sub_ps(y, fy);
    __m512i i0, i1, j0, j1;
    axisPair(_mm512_cvttps_epi32(fx), _mm512_sub_epi32(pitch, one), clampU, &i0, &i1);
    axisPair(_mm512_cvttps_epi32(fy), _mm512_sub_epi32(height, one), clampV, &j0, &j1);
    __m512i q00, q10, q01, q11;
    const int count = lv[0]->width * lv[0]->height;
    if (OneLevel && count <= 64) {
        const SmallLevel level(lv[0]->texels, count);
        const __m512i row0 = _mm512_mullo_epi32(j0, pitch), row1 = _mm512_mullo_epi32(j1, pitch);
        q00 = level.at(_mm512_add_epi32(row0, i0)), q10 = level.at(_mm512_add_epi32(row0, i1));
        q01 = level.at(_mm512_add_epi32(row1, i0)), q11 = level.at(_mm512_add_epi32(row1, i1));
    } else if (!OneLevel ||
               !nearbyTaps(lv[0]->texels, lv[0]->width, i0, i1, j0, j1, &q00, &q10, &q01, &q11)) {
        const __m512i row0 = _mm512_mullo_epi32(j0, pitch), row1 = _mm512_mullo_epi32(j1, pitch);
        const __m512i at0 = _mm512_add_epi32(row0, i0), at1 = _mm512_add_epi32(row1, i0);
        if (!pairedTaps<OneLevel>(lv, i0, i1, at0, at1, &q00, &q10, &q01, &q11)) {
            q00 = gather<OneLevel>(lv, at0);
            q10 = gather<OneLevel>(lv, _mm512_add_epi32(row0, i1));
            q01 = gather<OneLevel>(lv, at1);
            q11 = gather<OneLevel>(lv, _mm512_add_epi32(row1, i1));
        }
    }
    out[0] = filterChannel<16>(q00, q10, q01, q11, a, b);
    out[1] = filterChannel<8>(q00, q10, q01, q11, a, b);
    out[2] = filterChannel<0>(q00, q10, q01, q11, a, b);
    out[3] = opaque ? _mm512_set1_ps(1.0f) : filterChannel<24>(q00, q10, q01, q11, a, b);
}

// The coordinates of pixels 0..m-1 (m <= 16) of one group; spare lanes repeat the last pixel.
inline void loadCoordinates(int m, const float* u, const float* v, __m512* pu, __m512* pv) {
    if (m == 16) {
        *pu = _mm512_loadu_ps(u), *pv = _mm512_loadu_ps(v);
        return;
    }
    alignas(64) float tu[16], tv[16];
    for (int k = 0; k < 16; ++k) {
        const int from = k < m ? k : m - 1;
        tu[k] = u[from], tv[k] = v[from];
    }
    *pu = _mm512_load_ps(tu), *pv = _mm512_load_ps(tv);
}

// The texels of pixels 0..m-1 of one group.
inline void storeTexels(int m, const __m512 texel[4], TexelColumns out) {
    const __mmask16 keep = m == 16 ? __mmask16(0xffff) : __mmask16((1u << m) - 1);
    _mm512_mask_storeu_ps(out.r, keep, texel[0]), _mm512_mask_storeu_ps(out.g, keep, texel[1]);
    _mm512_mask_storeu_ps(out.b, keep, texel[2]), _mm512_mask_storeu_ps(out.a, keep, texel[3]);
}

// Pixels 0..m-1 (m <= 16) of one group.
template <bool OneLevel>
inline void group(const SamplerLevel* const* lv, bool clampU, bool clampV, bool opaque, int m,
                  const float* u, const float* v, TexelColumns out) {
    __m512 texel[4];
    __m512 pu, pv;
    loadCoordinates(m, u, v, &pu, &pv);
    if (OneLevel) {
        linear16<true>(lv, clampU, clampV, opaque, pu, pv, texel);
    } else {
        const SamplerLevel* pl[16];
        for (int k = 0; k < 16; ++k) pl[k] = lv[k < m ? k : m - 1];
        // Neighbours mostly share their level, which one gather then reads.
        bool same = true;
        for (int k = 1; k < 16; ++k) same &= pl[k] == pl[0];
        if (same) {
            linear16<true>(pl, clampU, clampV, opaque, pu, pv, texel);
        } else {
            linear16<false>(pl, clampU, clampV, opaque, pu, pv, texel);
        }
    }
    storeTexels(m, texel, out);
}

// group<true> for two levels at the same coordinates, mixed as mixColumnsBy mixes them:
// a + (b - a) * weight per value.
inline void mixedGroup(const SamplerLevel* const* first, const SamplerLevel* const* second,
                       __m512 weight, bool clampU, bool clampV, bool opaque, int m, const float* u,
                       const float* v, TexelColumns out) {
    __m512 pu, pv;
    loadCoordinates(m, u, v, &pu, &pv);
    __m512 near[4], far[4];
    linear16<true>(first, clampU, clampV, opaque, pu, pv, near);
    linear16<true>(second, clampU, clampV, opaque, pu, pv, far);
    for (int k = 0; k < 4; ++k) {
        near[k] = _mm512_add_ps(near[k], _mm512_mul_ps(_mm512_sub_ps(far[k], near[k]), weight));
    }
    storeTexels(m, near, out);
}

// Whole groups of sixteen pixels at one coordinate (a texture stretched along a row or a column
// of the screen) read the same texels; the last such group's texels serve the next one again.
struct SameSpot {
    float u = 0, v = 0;
    bool valid = false;
    __m512 texel[4];

    // True when pixels 0..15 all sit at (u[0], v[0]), which is then the last spot read.
    bool repeats(int m, __m512 pu, __m512 pv, bool* uniform) {
        *uniform = m == 16 &&
                   _mm512_cmpeq_ps_mask(pu, _mm512_set1_ps(_mm512_cvtss_f32(pu))) == 0xffff &&
                   _mm512_cmpeq_ps_mask(pv, _mm512_set1_ps(_mm512_cvtss_f32(pv))) == 0xffff;
        // Compared as bits: a not-a-number spot never matches, -0 and +0 are told apart.
        return *uniform && valid && bitsOf(u) == bitsOf(_mm512_cvtss_f32(pu)) &&
               bitsOf(v) == bitsOf(_mm512_cvtss_f32(pv));
    }
    void remember(__m512 pu, __m512 pv, const __m512 t[4]) {
        u = _mm512_cvtss_f32(pu), v = _mm512_cvtss_f32(pv), valid = true;
        for (int k = 0; k < 4; ++k) texel[k] = t[k];
    }
    static uint32_t bitsOf(float x) {
        uint32_t b;
        __builtin_memcpy(&b, &x, sizeof b);
        return b;
    }
};

template <bool OneLevel>
void run(const SamplerLevel* const* lv, bool clampU, bool clampV, bool opaque, int n,
         const float* u, const float* v, TexelColumns out) {
    SameSpot spot;
    for (int i = 0; i < n; i += 16) {
        const int m = n - i < 16 ? n - i : 16;
        TexelColumns part{out.r + i, out.g + i, out.b + i, out.a + i};
        if (OneLevel) {
            __m512 pu, pv;
            loadCoordinates(m, u + i, v + i, &pu, &pv);
            bool uniform;
            if (spot.repeats(m, pu, pv, &uniform)) {
                storeTexels(m, spot.texel, part);
                continue;
            }
            if (uniform) {
                __m512 texel[4];
                linear16<true>(lv, clampU, clampV, opaque, pu, pv, texel);
                spot.remember(pu, pv, texel);
                storeTexels(m, texel, part);
                continue;
            }
        }
        group<OneLevel>(OneLevel ? lv : lv + i, clampU, clampV, opaque, m, u + i, v + i, part);
    }
}

}  // namespace

void linearColumns(const SamplerLevel* const* lv, bool oneLevel, bool clampU, bool clampV,
                   bool opaque, int n, const float* u, const float* v, TexelColumns out) {
    if (oneLevel) {
        run<true>(lv, clampU, clampV, opaque, n, u, v, out);
    } else {
        run<false>(lv, clampU, clampV, opaque, n, u, v, out);
    }
}

void mixedColumns(const SamplerLevel* first, const SamplerLevel* second, float weight, bool clampU,
                  bool clampV, bool opaque, int n, const float* u, const float* v,
                  TexelColumns out) {
    const SamplerLevel* const a[1] = {first};
    const SamplerLevel* const b[1] = {second};
    const __m512 w = _mm512_set1_ps(weight);
    SameSpot spot;
    for (int i = 0; i < n; i += 16) {
        const int m = n - i < 16 ? n - i : 16;
        TexelColumns part{out.r + i, out.g + i, out.b + i, out.a + i};
        __m512 pu, pv;
        loadCoordinates(m, u + i, v + i, &pu, &pv);
        bool uniform;
        if (spot.repeats(m, pu, pv, &uniform)) {
            storeTexels(m, spot.texel, part);
            continue;
        }
        mixedGroup(a, b, w, clampU, clampV, opaque, m, u + i, v + i, part);
        if (uniform) {
            const __m512 texel[4] = {_mm512_loadu_ps(part.r), _mm512_loadu_ps(part.g),
                                     _mm512_loadu_ps(part.b), _mm512_loadu_ps(part.a)};
            spot.remember(pu, pv, texel);
        }
    }
}

}  // namespace gfx::avx512
