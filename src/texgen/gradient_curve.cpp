// Vertical colour gradients and the Akima tone curve.
#include <algorithm>
#include <array>
#include <cmath>

#include "texgen/texture_generator.h"

namespace texgen {
namespace {

inline constexpr int kMaxCurvePoints = 97;

void fillRow(uint8_t* layer, int row, const int accumulator[3]) {
    if (row < 0 || row >= kCanvasSize) return;
    const uint32_t rgb = packRgb(float(accumulator[0] >> 16), float(accumulator[1] >> 16),
                                 float(accumulator[2] >> 16));
    uint32_t* p = reinterpret_cast<uint32_t*>(layer) + row * kCanvasSize;
    // Byte order in memory is channel 0 first; packRgb already leaves channel 3 at zero.
    std::fill(p, p + kCanvasSize, rgb);
}

// Akima tangents with the slopes extended by two values at each end.
void akimaTangents(const CurvePoint* pts, int n, float* tangent) {
    std::array<float, kMaxCurvePoints + 3> slopeStore{};
    float* m = slopeStore.data() + 2;  // m[-2] .. m[n]
    for (int k = 0; k + 1 < n; ++k) {
        m[k] = float(pts[k + 1].y - pts[k].y) / float(pts[k + 1].x - pts[k].x);
    }
    // Two points make a straight line: every extended slope is the one slope there is.
    const float m1 = n > 2 ? m[1] : m[0];
    const float m3 = n > 2 ? m[n - 3] : m[0];
    m[-1] = 2.0f * m[0] - m1;
    m[-2] = 2.0f * m[-1] - m[0];
    m[n - 1] = 2.0f * m[n - 2] - m3;
    m[n] = 2.0f * m[n - 1] - m[n - 2];
    for (int k = 0; k < n; ++k) {
        const float a = m[k - 2], b = m[k - 1], c = m[k], d = m[k + 1];
        if (b == c) {
            tangent[k] = b;
        } else if (a == b && c == d) {
            tangent[k] = (b + c) / 2.0f;
        } else if (a == b) {
            tangent[k] = b;
        } else if (c == d) {
            tangent[k] = c;
        } else {
            const float wa = std::fabs(a - b), wd = std::fabs(d - c);
            tangent[k] = (wa * c + wd * b) / (wa + wd);
        }
    }
}

}  // namespace

void TextureGenerator::verticalGradient(int layer, const GradientKey* keys, int keyCount) {
    uint8_t* p = target(layer);
    int acc[3];
    for (int c = 0; c < 3; ++c) acc[c] = keys[0].colour[c] * 65536;
    int row = 0;
    for (; row < keys[0].row; ++row) fillRow(p, row, acc);
    for (int k = 0; k + 1 < keyCount; ++k) {
        const GradientKey& a = keys[k];
        const GradientKey& b = keys[k + 1];
        const int d = lerpInt(0, b.row - a.row, a.bias, 256);
        int step[3];
        if (d != 0) {
            for (int c = 0; c < 3; ++c) {
                const int mid = lerpInt(a.colour[c], b.colour[c], 1, 2);
                step[c] = (mid * 65536 - acc[c]) / d;
            }
            for (; row < a.row + d; ++row) {
                fillRow(p, row, acc);
                for (int c = 0; c < 3; ++c) acc[c] += step[c];
            }
        } else {
            for (int c = 0; c < 3; ++c) acc[c] = lerpInt(a.colour[c], b.colour[c], 1, 2) * 65536;
        }
        const int len = b.row - a.row - d;
        if (len == 0) {
            // A full bias leaves no second half; land on the key's colour instead of dividing
            // by zero.
            for (int c = 0; c < 3; ++c) acc[c] = b.colour[c] * 65536;
            continue;
        }
        for (int c = 0; c < 3; ++c) step[c] = (b.colour[c] * 65536 - acc[c]) / len;
        for (; row < b.row; ++row) {
            fillRow(p, row, acc);
            for (int c = 0; c < 3; ++c) acc[c] += step[c];
        }
    }
}

void TextureGenerator::applyCurve(int layer, const CurvePoint* pts, int n) {
    // Fewer than two points define no curve; the layer stays as it is.
    if (n < 2 || n > kMaxCurvePoints) return;
    std::array<float, kMaxCurvePoints> t{};
    akimaTangents(pts, n, t.data());
    std::array<uint8_t, 256> table{};
    int k = 0;
    for (int v = 0; v < 256; ++v) {
        // Values outside the points' range extend the first or last segment.
        while (k + 2 < n && v >= pts[k + 1].x) ++k;
        const float h = float(pts[k + 1].x - pts[k].x);
        const float delta = float(pts[k + 1].y - pts[k].y);
        const float c0 = float(pts[k].y);
        const float c1 = t[k];
        const float c2 = (3.0f * delta - (2.0f * t[k] + t[k + 1]) * h) / (h * h);
        const float c3 = ((t[k] + t[k + 1]) * h - 2.0f * delta) / (h * h * h);
        const float u = float(v - pts[k].x);
        table[v] = uint8_t(clampByte(int(((c3 * u + c2) * u + c1) * u + c0)));
    }
    uint8_t* p = target(layer);
    for (int i = 0; i < kLayerBytes; i += 4) {
        p[i] = table[p[i]];
        p[i + 1] = table[p[i + 1]];
        p[i + 2] = table[p[i + 2]];
    }
}

}  // namespace texgen
