// Pattern fills: radial spot, midpoint-displacement plasma and the cellular distance field.
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "texgen/texture_generator.h"

namespace texgen {
namespace {

// Midpoint displacement on the wrapping grid; 0 marks a point not computed yet.
class PlasmaFill {
  public:
    PlasmaFill(uint8_t* layer, int channel, int32_t seed)
        : layer_(layer), channel_(channel), state_(seed) {}

    void run() {
        at(0, 0) = uint8_t(int(nextRandomUnit(state_) * 255.0f));
        subdivide(0, 0, kCanvasSize);
    }

  private:
    uint8_t& at(int x, int y) {
        return layer_[((y & kCanvasMask) * kCanvasSize + (x & kCanvasMask)) * 4 + channel_];
    }

    void visit(int x, int y, int half, int base) {
        uint8_t& p = at(x, y);
        if (p != 0) return;
        p = uint8_t(clampByte(int(nextRandom(state_) * float(half) + float(base))));
    }

    void subdivide(int x, int y, int size) {
        if (size == 1) return;
        const int half = size / 2;
        const int tl = at(x, y), tr = at(x + size, y);
        const int bl = at(x, y + size), br = at(x + size, y + size);
        visit(x + half, y, half, (tl + tr) >> 1);
        visit(x, y + half, half, (tl + bl) >> 1);
        visit(x + half, y + half, half, (tl + tr + bl + br) >> 2);
        visit(x + size, y + half, half, (tr + br) >> 1);
        visit(x + half, y + size, half, (bl + br) >> 1);
        if (half == 1) return;  // squares of one pixel have nothing inside
        subdivide(x, y, half);
        subdivide(x + half, y, half);
        subdivide(x, y + half, half);
        subdivide(x + half, y + half, half);
    }

    uint8_t* layer_;
    int channel_;
    int32_t state_;
};

}  // namespace

void TextureGenerator::radialFalloff(int layer, int channel, int size) {
    // The value depends on dx * dx + dy * dy alone, which is exactly the same for x and 511 - x,
    // for y and 511 - y, and with x and y swapped; so one triangle of a quadrant is computed
    // and copied to its seven mirror images.
    constexpr int kHalf = kCanvasSize / 2;
    std::vector<uint8_t> quadrant(size_t(kHalf) * kHalf);
    for (int y = 0; y < kHalf; ++y) {
        const float dy = float(y) - 255.5f;
        for (int x = 0; x <= y; ++x) {
            const float dx = float(x) - 255.5f;
            float r = std::sqrt(dx * dx + dy * dy) * 511.0f / float(size);
            if (r > 255.0f) r = 255.0f;
            // 3.14/255: the cosine reaches its trough at r = 255.
            const auto v = uint8_t(int((std::cos(r * 0.01231372549019608) + 1.0) * 127.0));
            quadrant[size_t(y) * kHalf + x] = v;
            quadrant[size_t(x) * kHalf + y] = v;
        }
    }
    uint8_t* p = target(layer) + channel;
    for (int y = 0; y < kCanvasSize; ++y) {
        const uint8_t* q = quadrant.data() + size_t(y < kHalf ? y : kCanvasSize - 1 - y) * kHalf;
        uint8_t* row = p + size_t(y) * kCanvasSize * 4;
        for (int x = 0; x < kHalf; ++x) {
            row[4 * x] = q[x];
            row[4 * (kCanvasSize - 1 - x)] = q[x];
        }
    }
}

void TextureGenerator::plasma(int layer, int channel, int seed) {
    uint8_t* p = target(layer);
    for (int i = channel; i < kLayerBytes; i += 4) p[i] = 0;
    PlasmaFill(p, channel, seed).run();
}

void TextureGenerator::cells(int layer, int channel, int count, int scale, int seed) {
    int32_t state = seed;
    // Padded to whole groups of four with points too far away to be the nearest.
    const size_t n = size_t(count > 0 ? count : 0);
    const size_t padded = (n + 3) & ~size_t(3);
    std::vector<int32_t> px(padded, 0), py(padded, 0);
    for (size_t k = 0; k < n; ++k) {
        px[k] = int(nextRandomUnit(state) * 512.0f);
        py[k] = int(nextRandomUnit(state) * 512.0f);
    }
    constexpr int kFar = 1 << 20;  // beyond any squared distance on the wrapping canvas
    const float factor = float(scale) * 0.03125f;
    uint8_t* p = target(layer) + channel;
    // Squared distances stay below 2^24, so they are exact as floats as well as integers.
    std::vector<float> rowDistance(padded);
    for (int y = 0; y < kCanvasSize; ++y) {
        for (size_t k = 0; k < padded; ++k) {
            const int dy = ((y - py[k]) & kCanvasMask) - 256;
            rowDistance[k] = k < n ? float(dy * dy) : float(kFar);
        }
        for (int x = 0; x < kCanvasSize; ++x, p += 4) {
            int best = kFar;
#if defined(__SSE2__)
            const __m128i column = _mm_set1_epi32(x);
            const __m128i mask = _mm_set1_epi32(kCanvasMask);
            const __m128i centre = _mm_set1_epi32(256);
            __m128 nearest = _mm_set1_ps(float(kFar));
            for (size_t k = 0; k < padded; k += 4) {
                const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&px[k]));
                const __m128i dx =
                    _mm_sub_epi32(_mm_and_si128(_mm_sub_epi32(column, from), mask), centre);
                const __m128 dxf = _mm_cvtepi32_ps(dx);
                const __m128 d2 = _mm_add_ps(_mm_mul_ps(dxf, dxf), _mm_loadu_ps(&rowDistance[k]));
                nearest = _mm_min_ps(nearest, d2);
            }
            nearest = _mm_min_ps(nearest, _mm_movehl_ps(nearest, nearest));
            nearest = _mm_min_ss(nearest, _mm_shuffle_ps(nearest, nearest, 1));
            best = _mm_cvtss_si32(nearest);
#else
            for (size_t k = 0; k < n; ++k) {
                const int dx = ((x - px[k]) & kCanvasMask) - 256;
                const int d2 = dx * dx + int(rowDistance[k]);
                if (d2 < best) best = d2;
            }
#endif
            float v = std::sqrt(float(best)) * factor;
            if (v > 255.0f) v = 255.0f;
            *p = uint8_t(std::nearbyint(v));  // the default rounding: to nearest, ties to even
        }
    }
}

}  // namespace texgen
