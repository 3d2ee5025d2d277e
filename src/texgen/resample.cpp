// The bilinear sampler and the two warps built on it.
#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "texgen/texture_generator.h"

namespace texgen {
namespace {

// The bilinear read at (x, y) of a layer's bytes, wrapping at the edges. Each channel is the
// weighted sum in one order, ((p00 w00 + p10 w10) + p01 w01) + p11 w11 in single precision,
// truncated; the vector form does the same operations on the four channels side by side.
inline uint32_t bilinear(const uint8_t* layer, float x, float y) {
    while (x < 0.0f) x += 512.0f;
    while (y < 0.0f) y += 512.0f;
    const int ix = int(x), iy = int(y);
    const float fx = x - float(ix), fy = y - float(iy);
    const int x0 = ix & kCanvasMask, x1 = (ix + 1) & kCanvasMask;
    const uint8_t* row0 = layer + (iy & kCanvasMask) * kCanvasSize * 4;
    const uint8_t* row1 = layer + ((iy + 1) & kCanvasMask) * kCanvasSize * 4;
    const float w00 = (1.0f - fx) * (1.0f - fy), w10 = fx * (1.0f - fy);
    const float w01 = (1.0f - fx) * fy, w11 = fx * fy;
#if defined(__SSE2__)
    auto channels = [](const uint8_t* p) {
        int32_t bytes;
        std::memcpy(&bytes, p, 4);
        const __m128i zero = _mm_setzero_si128();
        const __m128i wide =
            _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
        return _mm_cvtepi32_ps(wide);
    };
    __m128 v = _mm_mul_ps(channels(row0 + 4 * x0), _mm_set1_ps(w00));
    v = _mm_add_ps(v, _mm_mul_ps(channels(row0 + 4 * x1), _mm_set1_ps(w10)));
    v = _mm_add_ps(v, _mm_mul_ps(channels(row1 + 4 * x0), _mm_set1_ps(w01)));
    v = _mm_add_ps(v, _mm_mul_ps(channels(row1 + 4 * x1), _mm_set1_ps(w11)));
    // Every channel lies in [0, 255], so the saturating packs keep the values as they are.
    __m128i packed = _mm_cvttps_epi32(v);
    packed = _mm_packs_epi32(packed, packed);
    packed = _mm_packus_epi16(packed, packed);
    return uint32_t(_mm_cvtsi128_si32(packed)) & 0x00FFFFFFu;
#else
    const uint8_t *p00 = row0 + 4 * x0, *p10 = row0 + 4 * x1;
    const uint8_t *p01 = row1 + 4 * x0, *p11 = row1 + 4 * x1;
    uint32_t result = 0;
    for (int c = 0; c < 3; ++c) {
        const float v =
            float(p00[c]) * w00 + float(p10[c]) * w10 + float(p01[c]) * w01 + float(p11[c]) * w11;
        result |= uint32_t(int(v)) << (8 * c);
    }
    return result;
#endif
}

}  // namespace

uint32_t TextureGenerator::sample(int layer, float x, float y) const {
    return bilinear(source(layer), x, y);
}

void TextureGenerator::sineWarp(int src, int rowStep, int rowPhase, float ampX, int colStep,
                                int colPhase, float ampY, int dst) {
    constexpr float kPhaseToRadians = 0.012265625f;  // 3.14/256: 512 phase units per turn
    // Column shifts repeat on every row, so they are computed once.
    std::array<float, kCanvasSize> shiftY;
    for (int x = 0, phase = colPhase; x < kCanvasSize; ++x, phase += colStep) {
        shiftY[x] = std::sin(kPhaseToRadians * float(phase)) * ampY * 512.0f;
    }
    auto* out = reinterpret_cast<uint32_t*>(target(dst));
    const uint8_t* from = source(src);
    for (int y = 0, phase = rowPhase; y < kCanvasSize; ++y, phase += rowStep) {
        const float shiftX = std::sin(kPhaseToRadians * float(phase)) * ampX * 512.0f;
        for (int x = 0; x < kCanvasSize; ++x) {
            *out++ = bilinear(from, float(x) - shiftX, float(y) - shiftY[x]);
        }
    }
}

void TextureGenerator::displace(int src, int mapX, int chanX, float scaleX, int mapY, int chanY,
                                float scaleY, int dst) {
    auto* out = reinterpret_cast<uint32_t*>(target(dst));
    const uint8_t* from = source(src);
    const uint8_t* a = source(mapX) + chanX;
    const uint8_t* b = source(mapY) + chanY;
    for (int y = 0; y < kCanvasSize; ++y) {
        for (int x = 0; x < kCanvasSize; ++x, a += 4, b += 4) {
            *out++ = bilinear(from, float(x) - float(*a) * scaleX, float(y) - float(*b) * scaleY);
        }
    }
}

}  // namespace texgen
