// The bilinear sampler and the two warps built on it.
#include <array>
#include <cmath>

#include "texgen/texture_generator.h"

namespace texgen {

uint32_t TextureGenerator::sample(int layer, float x, float y) const {
    while (x < 0.0f) x += 512.0f;
    while (y < 0.0f) y += 512.0f;
    const int ix = int(x), iy = int(y);
    const float fx = x - float(ix), fy = y - float(iy);
    const uint8_t* p = source(layer);
    const uint8_t* p00 = p + ((iy & kCanvasMask) * kCanvasSize + (ix & kCanvasMask)) * 4;
    const uint8_t* p10 = p + ((iy & kCanvasMask) * kCanvasSize + ((ix + 1) & kCanvasMask)) * 4;
    const uint8_t* p01 = p + (((iy + 1) & kCanvasMask) * kCanvasSize + (ix & kCanvasMask)) * 4;
    const uint8_t* p11 =
        p + (((iy + 1) & kCanvasMask) * kCanvasSize + ((ix + 1) & kCanvasMask)) * 4;
    const float w00 = (1.0f - fx) * (1.0f - fy), w10 = fx * (1.0f - fy);
    const float w01 = (1.0f - fx) * fy, w11 = fx * fy;
    uint32_t result = 0;
    for (int c = 0; c < 3; ++c) {
        const float v =
            float(p00[c]) * w00 + float(p10[c]) * w10 + float(p01[c]) * w01 + float(p11[c]) * w11;
        result |= uint32_t(int(v)) << (8 * c);
    }
    return result;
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
    for (int y = 0, phase = rowPhase; y < kCanvasSize; ++y, phase += rowStep) {
        const float shiftX = std::sin(kPhaseToRadians * float(phase)) * ampX * 512.0f;
        for (int x = 0; x < kCanvasSize; ++x) {
            *out++ = sample(src, float(x) - shiftX, float(y) - shiftY[x]);
        }
    }
}

void TextureGenerator::displace(int src, int mapX, int chanX, float scaleX, int mapY, int chanY,
                                float scaleY, int dst) {
    auto* out = reinterpret_cast<uint32_t*>(target(dst));
    const uint8_t* a = source(mapX) + chanX;
    const uint8_t* b = source(mapY) + chanY;
    for (int y = 0; y < kCanvasSize; ++y) {
        for (int x = 0; x < kCanvasSize; ++x, a += 4, b += 4) {
            *out++ = sample(src, float(x) - float(*a) * scaleX, float(y) - float(*b) * scaleY);
        }
    }
}

}  // namespace texgen
