#pragma once
// Blending and storing shaded pixels, one at a time or a register of lanes at a time. Every
// width does the arithmetic of the one-pixel writer per value, so all store the same words.
//
// Included by the plain build of the colour writer and by its AVX2 build. Everything here has
// internal linkage on purpose: an inline function shared between the two would leave the linker
// free to keep the AVX2 copy for a processor without it.
#include <algorithm>
#include <cstdint>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "gfx/pixel_stage.h"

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

// Stores depth and colour of pixels [from, s.n) one by one.
template <bool Blend, uint32_t Src, uint32_t Dst, uint32_t Op>
void writeEach(const PixelConfig& c, const ShadedColumns& s, uint32_t* colorRow, int from) {
    for (int i = from; i < s.n; ++i) {
        const Texel color{s.color.r[i], s.color.g[i], s.color.b[i], s.color.a[i]};
        colorRow[s.x[i]] = writePixelFixed<Blend, Src, Dst, Op>(c, color, colorRow[s.x[i]]);
    }
}

inline void writeDepth(const PixelConfig& c, const ShadedColumns& s, uint32_t* depthRow) {
    if (!depthRow || !c.depthWrite) return;
    for (int i = 0; i < s.n; ++i) {
        const int x = s.x[i];
        depthRow[x] = (s.z24[i] << 8) | (depthRow[x] & 0xff);
    }
}

#if defined(__SSE2__)
// The operations the lane writer needs, four lanes wide.
struct Lanes4 {
    static constexpr int kWidth = 4;
    using F = __m128;
    using I = __m128i;
    static F set(float x) { return _mm_set1_ps(x); }
    static I set(uint32_t x) { return _mm_set1_epi32(int(x)); }
    static F zero() { return _mm_setzero_ps(); }
    static F add(F a, F b) { return _mm_add_ps(a, b); }
    static F sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F min(F a, F b) { return _mm_min_ps(a, b); }
    // a > b, false where either is not a number.
    static F greater(F a, F b) { return _mm_cmpgt_ps(a, b); }
    static F bitAnd(F a, F b) { return _mm_and_ps(a, b); }
    static I toInt(F a) { return _mm_cvttps_epi32(a); }
    static F toFloat(I a) { return _mm_cvtepi32_ps(a); }
    static I bitAnd(I a, I b) { return _mm_and_si128(a, b); }
    static I bitOr(I a, I b) { return _mm_or_si128(a, b); }
    static I andNot(I a, I b) { return _mm_andnot_si128(a, b); }
    template <int N>
    static I shiftLeft(I a) { return _mm_slli_epi32(a, N); }
    template <int N>
    static I shiftRight(I a) { return _mm_srli_epi32(a, N); }
    static F load(const float* p) { return _mm_loadu_ps(p); }
    static I load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const I*>(p)); }
    static void store(uint32_t* p, I a) { _mm_storeu_si128(reinterpret_cast<I*>(p), a); }
    static I gather(const uint32_t* row, const int* x) {
        return _mm_setr_epi32(int(row[x[0]]), int(row[x[1]]), int(row[x[2]]), int(row[x[3]]));
    }
    // Byte by byte, saturating at 255.
    static I addBytes(I a, I b) { return _mm_adds_epu8(a, b); }
};

#if defined(__AVX2__)
// The same, eight lanes wide.
struct Lanes8 {
    static constexpr int kWidth = 8;
    using F = __m256;
    using I = __m256i;
    static F set(float x) { return _mm256_set1_ps(x); }
    static I set(uint32_t x) { return _mm256_set1_epi32(int(x)); }
    static F zero() { return _mm256_setzero_ps(); }
    static F add(F a, F b) { return _mm256_add_ps(a, b); }
    static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F min(F a, F b) { return _mm256_min_ps(a, b); }
    static F greater(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    static F bitAnd(F a, F b) { return _mm256_and_ps(a, b); }
    static I toInt(F a) { return _mm256_cvttps_epi32(a); }
    static F toFloat(I a) { return _mm256_cvtepi32_ps(a); }
    static I bitAnd(I a, I b) { return _mm256_and_si256(a, b); }
    static I bitOr(I a, I b) { return _mm256_or_si256(a, b); }
    static I andNot(I a, I b) { return _mm256_andnot_si256(a, b); }
    template <int N>
    static I shiftLeft(I a) { return _mm256_slli_epi32(a, N); }
    template <int N>
    static I shiftRight(I a) { return _mm256_srli_epi32(a, N); }
    static F load(const float* p) { return _mm256_loadu_ps(p); }
    static I load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const I*>(p)); }
    static void store(uint32_t* p, I a) { _mm256_storeu_si256(reinterpret_cast<I*>(p), a); }
    // Plain loads: a gather instruction is slower on processors without AVX-512.
    static I gather(const uint32_t* row, const int* x) {
        return _mm256_setr_epi32(int(row[x[0]]), int(row[x[1]]), int(row[x[2]]), int(row[x[3]]),
                                 int(row[x[4]]), int(row[x[5]]), int(row[x[6]]), int(row[x[7]]));
    }
    static I addBytes(I a, I b) { return _mm256_adds_epu8(a, b); }
};
#endif

// One blend factor for the lanes of one channel, from that channel's source and destination
// values and the alphas.
template <class L, uint32_t F>
inline typename L::F laneFactor(typename L::F s, typename L::F sa, typename L::F d,
                                typename L::F da) {
    const typename L::F one = L::set(1.0f);
    if constexpr (F == kBlendZero) return L::zero();
    if constexpr (F == kBlendOne) return one;
    if constexpr (F == kBlendSrcColor) return s;
    if constexpr (F == kBlendInvSrcColor) return L::sub(one, s);
    if constexpr (F == kBlendSrcAlpha) return sa;
    if constexpr (F == kBlendInvSrcAlpha) return L::sub(one, sa);
    if constexpr (F == kBlendDestAlpha) return da;
    if constexpr (F == kBlendInvDestAlpha) return L::sub(one, da);
    if constexpr (F == kBlendDestColor) return d;
    if constexpr (F == kBlendInvDestColor) return L::sub(one, d);
    return one;
}

template <uint32_t F>
constexpr bool kLaneFactor = F >= kBlendZero && F <= kBlendInvDestColor;

template <class L, uint32_t Op>
inline typename L::F laneCombine(typename L::F s, typename L::F d, typename L::F fs,
                                 typename L::F fd) {
    if constexpr (Op == kBlendOpSubtract) return L::sub(L::mul(s, fs), L::mul(d, fd));
    if constexpr (Op == kBlendOpRevSubtract) return L::sub(L::mul(d, fd), L::mul(s, fs));
    return L::add(L::mul(s, fs), L::mul(d, fd));
}

template <uint32_t Op>
constexpr bool kLaneOp = Op == kBlendOpAdd || Op == kBlendOpSubtract || Op == kBlendOpRevSubtract;

// Whether writeLanes handles this blend; the others go through writeEach.
template <bool Blend, uint32_t Src, uint32_t Dst, uint32_t Op>
constexpr bool kLaneBlend = !Blend || (kLaneFactor<Src> && kLaneFactor<Dst> && kLaneOp<Op>);

// toByte() of every lane.
template <class L>
inline typename L::I laneBytes(typename L::F x) {
    const typename L::F clamped = L::bitAnd(L::greater(x, L::zero()), L::min(x, L::set(1.0f)));
    return L::toInt(L::add(L::mul(clamped, L::set(255.0f)), L::set(0.5f)));
}

// byte / 255 without a division: 257 / 65536 times the byte is exact, and adding the byte times
// the rest of 1 / 255 rounds once to the quotient itself (checked for every byte), so lanes
// give what the one-pixel writer's division gives.
template <class L, int Shift>
inline typename L::F laneChannel(typename L::I stored) {
    const typename L::F byte =
        L::toFloat(L::bitAnd(L::template shiftRight<Shift>(stored), L::set(0xffu)));
    return L::add(L::mul(byte, L::set(0x1.01p-8f)), L::mul(byte, L::set(0x1.010102p-24f)));
}

// writePixelFixed for the lanes, with the same arithmetic per value.
template <class L, bool Blend, uint32_t Src, uint32_t Dst, uint32_t Op>
inline typename L::I writeLane(const PixelConfig& c, typename L::F r, typename L::F g,
                               typename L::F b, typename L::F a, typename L::I stored) {
    using F = typename L::F;
    if constexpr (Blend) {
        const F dr = laneChannel<L, 16>(stored), dg = laneChannel<L, 8>(stored),
                db = laneChannel<L, 0>(stored);
        const F da = c.targetHasAlpha ? laneChannel<L, 24>(stored) : L::set(1.0f);
        auto channel = [&](F s, F d) {
            return laneCombine<L, Op>(s, d, laneFactor<L, Src>(s, a, d, da),
                                      laneFactor<L, Dst>(s, a, d, da));
        };
        const F outR = channel(r, dr), outG = channel(g, dg), outB = channel(b, db);
        a = channel(a, da);
        r = outR, g = outG, b = outB;
    }
    const typename L::I value =
        L::bitOr(L::bitOr(L::template shiftLeft<24>(laneBytes<L>(a)),
                          L::template shiftLeft<16>(laneBytes<L>(r))),
                 L::bitOr(L::template shiftLeft<8>(laneBytes<L>(g)), laneBytes<L>(b)));
    if (c.writeMask == 0xF) return value;
    const typename L::I k = L::set(keptBits(c.writeMask));
    return L::bitOr(L::bitAnd(stored, k), L::andNot(k, value));
}

// Whether the W columns from x on are adjacent pixels: the columns run left to right without
// repeats, so W adjacent ones end W - 1 further.
inline bool adjacentColumns(const int* x, int W) {
    return x[W - 1] == x[0] + W - 1;
}

// A register of pixels stored at columns x: as one where they are adjacent, else one by one.
template <class L>
inline void storeLanes(uint32_t* colorRow, const int* x, bool adjacent, typename L::I value) {
    if (adjacent) {
        L::store(colorRow + x[0], value);
        return;
    }
    alignas(32) uint32_t out[L::kWidth];
    L::store(out, value);
    for (int k = 0; k < L::kWidth; ++k) colorRow[x[k]] = out[k];
}

// Pixels i, i+1, ... a register at a time while a whole register is left: adjacent pixels are
// read and written as one, scattered ones one by one. Returns where it stopped.
template <class L, bool Blend, uint32_t Src, uint32_t Dst, uint32_t Op>
int writeLanes(const PixelConfig& c, const ShadedColumns& s, uint32_t* colorRow, int i) {
    constexpr int W = L::kWidth;
    // An unblended write of every channel does not look at what it overwrites.
    const bool readsStored = Blend || c.writeMask != 0xF;
    for (; i + W <= s.n; i += W) {
        const int* x = s.x + i;
        const bool adjacent = adjacentColumns(x, W);
        uint32_t* at = colorRow + x[0];
        const typename L::I stored = !readsStored ? L::set(0u)
                                     : adjacent   ? L::load(at)
                                                  : L::gather(colorRow, x);
        const typename L::I value = writeLane<L, Blend, Src, Dst, Op>(
            c, L::load(s.color.r + i), L::load(s.color.g + i), L::load(s.color.b + i),
            L::load(s.color.a + i), stored);
        storeLanes<L>(colorRow, x, adjacent, value);
    }
    return i;
}
#endif

// Pixels shaded as words (PixelConfig::texelWords), stored as they are or, with `Add`, under
// ONE, ONE. Such a texel channel holds x / 255 for its byte x as the float blend sees it, and
// that blend then stores x, or x plus the stored byte, capped at 255: checked for every texel
// value and stored byte. An alpha from the vertex colour takes writePixelFixed's arithmetic.
template <bool Add>
inline uint32_t writeWord(const PixelConfig& c, uint32_t word, float alpha, uint32_t stored) {
    uint32_t a = word >> 24;
    if (!c.wordAlpha) {
        a = writePixelFixed<Add, kBlendOne, kBlendOne, kBlendOpAdd>(c, {0, 0, 0, alpha}, stored) >>
            24;
    } else if (Add) {
        a = c.targetHasAlpha ? std::min(a + (stored >> 24), 255u) : 255u;
    }
    uint32_t rgb = word & 0xffffffu;
    if (Add) {
        rgb = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t sum = ((word >> shift) & 0xff) + ((stored >> shift) & 0xff);
            rgb |= std::min(sum, 255u) << shift;
        }
    }
    return a << 24 | rgb;
}

#if defined(__SSE2__)
// writeWord a register at a time while a whole register is left; returns where it stopped.
template <class L, bool Add>
int writeWordLanes(const PixelConfig& c, const ShadedColumns& s, uint32_t* colorRow, int i) {
    using I = typename L::I;
    using F = typename L::F;
    constexpr int W = L::kWidth;
    const I colour = L::set(0x00ffffffu);
    const F one = L::set(1.0f);
    for (; i + W <= s.n; i += W) {
        const int* x = s.x + i;
        const bool adjacent = adjacentColumns(x, W);
        uint32_t* at = colorRow + x[0];
        const I words = L::load(s.words + i);
        I value = words;
        if (Add) {
            const I stored = adjacent ? L::load(at) : L::gather(colorRow, x);
            value = L::addBytes(stored, words);
            if (!c.wordAlpha) {
                const F da = c.targetHasAlpha ? laneChannel<L, 24>(stored) : one;
                const F a = laneCombine<L, kBlendOpAdd>(L::load(s.color.a + i), da, one, one);
                value =
                    L::bitOr(L::bitAnd(value, colour), L::template shiftLeft<24>(laneBytes<L>(a)));
            } else if (!c.targetHasAlpha) {
                value = L::bitOr(value, L::set(0xff000000u));
            }
        } else if (!c.wordAlpha) {
            value = L::bitOr(L::bitAnd(words, colour),
                             L::template shiftLeft<24>(laneBytes<L>(L::load(s.color.a + i))));
        }
        storeLanes<L>(colorRow, x, adjacent, value);
    }
    return i;
}
#endif

template <bool Add>
void writeWords(const PixelConfig& c, const ShadedColumns& s, uint32_t* colorRow,
                uint32_t* depthRow) {
    writeDepth(c, s, depthRow);
    int i = 0;
#if defined(__SSE2__)
#if defined(__AVX2__)
    i = writeWordLanes<Lanes8, Add>(c, s, colorRow, i);
#endif
    i = writeWordLanes<Lanes4, Add>(c, s, colorRow, i);
#endif
    for (; i < s.n; ++i) {
        uint32_t& stored = colorRow[s.x[i]];
        stored = writeWord<Add>(c, s.words[i], s.color.a[i], stored);
    }
}

// The column writer: the widest registers first, then four lanes, then one pixel at a time.
template <bool Blend, uint32_t Src, uint32_t Dst, uint32_t Op>
void writeColumns(const PixelConfig& c, const ShadedColumns& s, uint32_t* colorRow,
                  uint32_t* depthRow) {
    writeDepth(c, s, depthRow);
    int i = 0;
#if defined(__SSE2__)
    if constexpr (kLaneBlend<Blend, Src, Dst, Op>) {
#if defined(__AVX2__)
        i = writeLanes<Lanes8, Blend, Src, Dst, Op>(c, s, colorRow, i);
#endif
        i = writeLanes<Lanes4, Blend, Src, Dst, Op>(c, s, colorRow, i);
    }
#endif
    writeEach<Blend, Src, Dst, Op>(c, s, colorRow, i);
}

// The writer of a draw that keeps every stored colour (PixelConfig::colorKept): depth only,
// except that a target without alpha reads its alpha as 1, which the blend then stores.
void writeKeptColor(const PixelConfig& c, const ShadedColumns& s, uint32_t* colorRow,
                    uint32_t* depthRow) {
    writeDepth(c, s, depthRow);
    if (c.targetHasAlpha || !(c.writeMask & kColorWriteAlpha)) return;
    for (int i = 0; i < s.n; ++i) colorRow[s.x[i]] |= 0xff000000u;
}

// The writer for the blend state of `c`: the blends the show leans on have their factors
// folded in.
inline ColumnWriter pickWriter(const PixelConfig& c) {
    if (c.colorKept) return &writeKeptColor;
    if (c.texelWords) return c.blend ? &writeWords<true> : &writeWords<false>;
    if (!c.blend) return &writeColumns<false, 0, 0, 0>;
    struct Entry {
        uint32_t src, dst, op;
        ColumnWriter write;
    };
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

}  // namespace
}  // namespace gfx
