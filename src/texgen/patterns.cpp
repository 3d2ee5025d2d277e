// Pattern fills: radial spot, midpoint-displacement plasma and the cellular distance field.
#include <cmath>
#include <vector>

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
    std::vector<int> px(size_t(count > 0 ? count : 0)), py(px.size());
    for (size_t k = 0; k < px.size(); ++k) {
        px[k] = int(nextRandomUnit(state) * 512.0f);
        py[k] = int(nextRandomUnit(state) * 512.0f);
    }
    const float factor = float(scale) * 0.03125f;
    uint8_t* p = target(layer) + channel;
    std::vector<int> rowDistance(px.size());
    for (int y = 0; y < kCanvasSize; ++y) {
        for (size_t k = 0; k < py.size(); ++k) {
            const int dy = ((y - py[k]) & kCanvasMask) - 256;
            rowDistance[k] = dy * dy;
        }
        for (int x = 0; x < kCanvasSize; ++x, p += 4) {
            int best = 1 << 20;
            for (size_t k = 0; k < px.size(); ++k) {
                const int dx = ((x - px[k]) & kCanvasMask) - 256;
                const int d2 = dx * dx + rowDistance[k];
                if (d2 < best) best = d2;
            }
            float v = std::sqrt(float(best)) * factor;
            if (v > 255.0f) v = 255.0f;
            *p = uint8_t(std::nearbyint(v));  // the default rounding: to nearest, ties to even
        }
    }
}

}  // namespace texgen
