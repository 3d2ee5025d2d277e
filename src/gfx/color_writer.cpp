#include "gfx/color_writer.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gfx {

namespace {

// Clamps to [0, 1]; not-a-number becomes 0.
float saturate(float x) {
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

uint32_t toByte(float c) {
    return uint32_t(saturate(c) * 255.0f + 0.5f);
}

inline Texel blendFactor(uint32_t factor, const Texel& s, const Texel& d, bool source) {
    switch (factor) {
        case kBlendZero:
            return {0, 0, 0, 0};
        case kBlendOne:
            return {1, 1, 1, 1};
        case kBlendSrcColor:
            return s;
        case kBlendInvSrcColor:
            return {1 - s.r, 1 - s.g, 1 - s.b, 1 - s.a};
        case kBlendSrcAlpha:
            return {s.a, s.a, s.a, s.a};
        case kBlendInvSrcAlpha:
            return {1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a};
        case kBlendDestAlpha:
            return {d.a, d.a, d.a, d.a};
        case kBlendInvDestAlpha:
            return {1 - d.a, 1 - d.a, 1 - d.a, 1 - d.a};
        case kBlendDestColor:
            return d;
        case kBlendInvDestColor:
            return {1 - d.r, 1 - d.g, 1 - d.b, 1 - d.a};
        case kBlendSrcAlphaSat: {
            float f = std::min(s.a, 1 - d.a);
            return {f, f, f, 1};
        }
        // BOTHSRCALPHA and BOTHINVSRCALPHA set both factors from the source blend.
        case kBlendBothSrcAlpha:
            return source ? Texel{s.a, s.a, s.a, s.a} : Texel{1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a};
        case kBlendBothInvSrcAlpha:
            return source ? Texel{1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a} : Texel{s.a, s.a, s.a, s.a};
        default:
            return {1, 1, 1, 1};
    }
}

inline float blendChannel(uint32_t op, float s, float d, float fs, float fd) {
    switch (op) {
        case kBlendOpSubtract:
            return s * fs - d * fd;
        case kBlendOpRevSubtract:
            return d * fd - s * fs;
        // MIN and MAX compare the colours themselves; the factors are not applied.
        case kBlendOpMin:
            return std::min(s, d);
        case kBlendOpMax:
            return std::max(s, d);
        default:
            return s * fs + d * fd;
    }
}

// The bits of a stored A8R8G8B8 pixel that a colour write mask leaves as they were.
inline uint32_t keptBits(uint32_t writeMask) {
    uint32_t keep = 0;
    if (!(writeMask & kColorWriteRed)) keep |= 0x00ff0000;
    if (!(writeMask & kColorWriteGreen)) keep |= 0x0000ff00;
    if (!(writeMask & kColorWriteBlue)) keep |= 0x000000ff;
    if (!(writeMask & kColorWriteAlpha)) keep |= 0xff000000;
    return keep;
}

// Blend state fixed at compile time where a writer is specialised; 0 reads it from the config.
template <bool Blend, uint32_t Src, uint32_t Dst, uint32_t Op>
inline uint32_t writePixelFixed(const PixelConfig& c, const Texel& src, uint32_t stored) {
    Texel out = src;
    if (Blend) {
        Texel d{float((stored >> 16) & 0xff) / 255.0f, float((stored >> 8) & 0xff) / 255.0f,
                float(stored & 0xff) / 255.0f,
                c.targetHasAlpha ? float(stored >> 24) / 255.0f : 1.0f};
        uint32_t srcFactor = Src ? Src : c.srcBlend;
        uint32_t dstFactor = Dst ? Dst : c.destBlend;
        const uint32_t op = Op ? Op : c.blendOp;
        if (srcFactor == kBlendBothSrcAlpha || srcFactor == kBlendBothInvSrcAlpha)
            dstFactor = srcFactor;
        Texel fs = blendFactor(srcFactor, src, d, true), fd = blendFactor(dstFactor, src, d, false);
        out.r = blendChannel(op, src.r, d.r, fs.r, fd.r);
        out.g = blendChannel(op, src.g, d.g, fs.g, fd.g);
        out.b = blendChannel(op, src.b, d.b, fs.b, fd.b);
        out.a = blendChannel(op, src.a, d.a, fs.a, fd.a);
    }
    uint32_t value = toByte(out.a) << 24 | toByte(out.r) << 16 | toByte(out.g) << 8 | toByte(out.b);
    if (c.writeMask == 0xF) return value;
    const uint32_t keep = keptBits(c.writeMask);
    return (stored & keep) | (value & ~keep);
}

#if defined(__SSE2__)
namespace quad {

// One blend factor for four pixels of one channel, from that channel's source and destination
// values and the alphas.
template <uint32_t F>
inline __m128 factor(__m128 s, __m128 sa, __m128 d, __m128 da) {
    const __m128 one = _mm_set1_ps(1.0f);
    if constexpr (F == kBlendZero) return _mm_setzero_ps();
    if constexpr (F == kBlendOne) return one;
    if constexpr (F == kBlendSrcColor) return s;
    if constexpr (F == kBlendInvSrcColor) return _mm_sub_ps(one, s);
    if constexpr (F == kBlendSrcAlpha) return sa;
    if constexpr (F == kBlendInvSrcAlpha) return _mm_sub_ps(one, sa);
    if constexpr (F == kBlendDestAlpha) return da;
    if constexpr (F == kBlendInvDestAlpha) return _mm_sub_ps(one, da);
    if constexpr (F == kBlendDestColor) return d;
    if constexpr (F == kBlendInvDestColor) return _mm_sub_ps(one, d);
    return one;
}

template <uint32_t F>
constexpr bool kQuadFactor = F >= kBlendZero&& F <= kBlendInvDestColor;

template <uint32_t Op>
inline __m128 combine(__m128 s, __m128 d, __m128 fs, __m128 fd) {
    if constexpr (Op == kBlendOpSubtract) return _mm_sub_ps(_mm_mul_ps(s, fs), _mm_mul_ps(d, fd));
    if constexpr (Op == kBlendOpRevSubtract) {
        return _mm_sub_ps(_mm_mul_ps(d, fd), _mm_mul_ps(s, fs));
    }
    return _mm_add_ps(_mm_mul_ps(s, fs), _mm_mul_ps(d, fd));
}

template <uint32_t Op>
constexpr bool kQuadOp = Op == kBlendOpAdd || Op == kBlendOpSubtract || Op == kBlendOpRevSubtract;

// toByte() of four values.
inline __m128i toBytes(__m128 x) {
    const __m128 one = _mm_set1_ps(1.0f);
    // x > 0 is false for not-a-number, which so becomes 0.
    const __m128 clamped = _mm_and_ps(_mm_cmpgt_ps(x, _mm_setzero_ps()), _mm_min_ps(x, one));
    return _mm_cvttps_epi32(
        _mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}

template <int Shift>
inline __m128 unpack(__m128i stored) {
    const __m128i byte = _mm_set1_epi32(0xff);
    return _mm_div_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(stored, Shift), byte)),
                      _mm_set1_ps(255.0f));
}

// writePixelFixed for four pixels, with the same arithmetic per value.
template <bool Blend, uint32_t Src, uint32_t Dst, uint32_t Op>
inline __m128i write4(const PixelConfig& c, __m128 r, __m128 g, __m128 b, __m128 a,
                      __m128i stored) {
    if constexpr (Blend) {
        const __m128 dr = unpack<16>(stored), dg = unpack<8>(stored), db = unpack<0>(stored);
        const __m128 da = c.targetHasAlpha ? unpack<24>(stored) : _mm_set1_ps(1.0f);
        auto channel = [&](__m128 s, __m128 d) {
            return combine<Op>(s, d, factor<Src>(s, a, d, da), factor<Dst>(s, a, d, da));
        };
        const __m128 outR = channel(r, dr), outG = channel(g, dg), outB = channel(b, db);
        a = channel(a, da);
        r = outR, g = outG, b = outB;
    }
    const __m128i value =
        _mm_or_si128(_mm_or_si128(_mm_slli_epi32(toBytes(a), 24), _mm_slli_epi32(toBytes(r), 16)),
                     _mm_or_si128(_mm_slli_epi32(toBytes(g), 8), toBytes(b)));
    if (c.writeMask == 0xF) return value;
    const __m128i k = _mm_set1_epi32(int(keptBits(c.writeMask)));
    return _mm_or_si128(_mm_and_si128(stored, k), _mm_andnot_si128(k, value));
}

// writeColumns four pixels at a time: adjacent pixels are read and written as one, scattered
// ones one by one; the last few go through writePixelFixed.
template <bool Blend, uint32_t Src, uint32_t Dst, uint32_t Op>
void writeColumns(const PixelConfig& c, const ShadedColumns& s, uint32_t* colorRow,
                  uint32_t* depthRow) {
    if (depthRow && c.depthWrite) {
        for (int i = 0; i < s.n; ++i) {
            const int x = s.x[i];
            depthRow[x] = (s.z24[i] << 8) | (depthRow[x] & 0xff);
        }
    }
    int i = 0;
    for (; i + 4 <= s.n; i += 4) {
        const int* x = s.x + i;
        // The columns run left to right without repeats, so four adjacent ones end 3 further.
        const bool adjacent = x[3] == x[0] + 3;
        uint32_t* at = colorRow + x[0];
        const __m128i stored = adjacent ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(at))
                                        : _mm_setr_epi32(int(colorRow[x[0]]), int(colorRow[x[1]]),
                                                         int(colorRow[x[2]]), int(colorRow[x[3]]));
        const __m128i value = write4<Blend, Src, Dst, Op>(
            c, _mm_loadu_ps(s.color.r + i), _mm_loadu_ps(s.color.g + i),
            _mm_loadu_ps(s.color.b + i), _mm_loadu_ps(s.color.a + i), stored);
        if (adjacent) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), value);
        } else {
            alignas(16) uint32_t out[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(out), value);
            for (int k = 0; k < 4; ++k) colorRow[x[k]] = out[k];
        }
    }
    for (; i < s.n; ++i) {
        const Texel color{s.color.r[i], s.color.g[i], s.color.b[i], s.color.a[i]};
        colorRow[s.x[i]] = writePixelFixed<Blend, Src, Dst, Op>(c, color, colorRow[s.x[i]]);
    }
}

}  // namespace quad
#endif

template <bool Blend, uint32_t Src, uint32_t Dst, uint32_t Op>
void writeColumns(const PixelConfig& c, const ShadedColumns& s, uint32_t* colorRow,
                  uint32_t* depthRow) {
#if defined(__SSE2__)
    if constexpr (!Blend ||
                  (quad::kQuadFactor<Src> && quad::kQuadFactor<Dst> && quad::kQuadOp<Op>)) {
        return quad::writeColumns<Blend, Src, Dst, Op>(c, s, colorRow, depthRow);
    }
#endif
    const bool depthWrite = depthRow && c.depthWrite;
    for (int i = 0; i < s.n; ++i) {
        const int x = s.x[i];
        if (depthWrite) depthRow[x] = (s.z24[i] << 8) | (depthRow[x] & 0xff);
        const Texel color{s.color.r[i], s.color.g[i], s.color.b[i], s.color.a[i]};
        colorRow[x] = writePixelFixed<Blend, Src, Dst, Op>(c, color, colorRow[x]);
    }
}

}  // namespace

ColumnWriter chooseWriter(const PixelConfig& c) {
    if (!c.blend) return &writeColumns<false, 0, 0, 0>;
    struct Entry {
        uint32_t src, dst, op;
        ColumnWriter write;
    };
    // The blends the show leans on, with their factors folded in.
    static constexpr Entry kFixed[] = {
        {kBlendSrcAlpha, kBlendOne, kBlendOpAdd,
         &writeColumns<true, kBlendSrcAlpha, kBlendOne, kBlendOpAdd>},
        {kBlendSrcAlpha, kBlendOne, kBlendOpRevSubtract,
         &writeColumns<true, kBlendSrcAlpha, kBlendOne, kBlendOpRevSubtract>},
        {kBlendOne, kBlendOne, kBlendOpAdd, &writeColumns<true, kBlendOne, kBlendOne, kBlendOpAdd>},
        {kBlendSrcAlpha, kBlendInvSrcAlpha, kBlendOpAdd,
         &writeColumns<true, kBlendSrcAlpha, kBlendInvSrcAlpha, kBlendOpAdd>},
        {kBlendZero, kBlendSrcColor, kBlendOpAdd,
         &writeColumns<true, kBlendZero, kBlendSrcColor, kBlendOpAdd>},
        {kBlendDestColor, kBlendZero, kBlendOpAdd,
         &writeColumns<true, kBlendDestColor, kBlendZero, kBlendOpAdd>},
        {kBlendZero, kBlendOne, kBlendOpAdd,
         &writeColumns<true, kBlendZero, kBlendOne, kBlendOpAdd>},
        {kBlendOne, kBlendSrcAlpha, kBlendOpSubtract,
         &writeColumns<true, kBlendOne, kBlendSrcAlpha, kBlendOpSubtract>},
    };
    for (const Entry& e : kFixed) {
        if (e.src == c.srcBlend && e.dst == c.destBlend && e.op == c.blendOp) return e.write;
    }
    return &writeColumns<true, 0, 0, 0>;
}

uint32_t writePixel(const PixelConfig& c, const Texel& src, uint32_t stored) {
    return c.blend ? writePixelFixed<true, 0, 0, 0>(c, src, stored)
                   : writePixelFixed<false, 0, 0, 0>(c, src, stored);
}

}  // namespace gfx
