#include "gfx/setup.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace gfx {

namespace {

constexpr int64_t kOne = int64_t(1) << kSubpixelBits;

int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

int64_t ceilDiv(int64_t a, int64_t b) {
    return -floorDiv(-a, b);
}

// Snaps a screen coordinate to fixed point, rounding halves away from zero as llround does.
// Inside the range where doubles still have a fraction, the truncated integer and what is left
// are both exact, so no library call is needed.
int64_t snap(float coordinate) {
    const double f = double(coordinate) * kOne;
    if (!(std::fabs(f) < 0x1p52)) return std::llround(f);
    int64_t i = int64_t(f);
    const double rest = f - double(i);
    if (rest >= 0.5) {
        ++i;
    } else if (rest <= -0.5) {
        --i;
    }
    return i;
}

Plane planeThrough(const double x[3], const double y[3], const double f[3], double det) {
    Plane p;
    double f10 = f[1] - f[0], f20 = f[2] - f[0];
    p.gx = (f10 * (y[2] - y[0]) - f20 * (y[1] - y[0])) / det;
    p.gy = (f20 * (x[1] - x[0]) - f10 * (x[2] - x[0])) / det;
    p.c = f[0] - p.gx * x[0] - p.gy * y[0];
    return p;
}

bool isColorAttribute(uint32_t index) {
    return index < kAttrTexCoord0;
}

}  // namespace

bool setupTriangle(const SetupConfig& config, const ClipVertex* v0, const ClipVertex* v1,
                   const ClipVertex* v2, const ClipVertex* provoking, TriangleSetup* out) {
    int64_t X[3], Y[3];
    const ClipVertex* v[3] = {v0, v1, v2};
    for (int i = 0; i < 3; ++i) {
        X[i] = snap(v[i]->screen[0]);
        Y[i] = snap(v[i]->screen[1]);
    }
    // With y pointing down, a positive area is clockwise on screen.
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) return false;
    if (config.cullMode == kCullCW && area > 0) return false;
    if (config.cullMode == kCullCCW && area < 0) return false;
    if (area < 0) {
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        area = -area;
    }
    int64_t minXf = std::min({X[0], X[1], X[2]}), maxXf = std::max({X[0], X[1], X[2]});
    int64_t minYf = std::min({Y[0], Y[1], Y[2]}), maxYf = std::max({Y[0], Y[1], Y[2]});
    out->minX = int(std::max<int64_t>(ceilDiv(minXf, kOne), config.scissor.left));
    out->maxX = int(std::min<int64_t>(floorDiv(maxXf, kOne), config.scissor.right - 1));
    out->minY = int(std::max<int64_t>(ceilDiv(minYf, kOne), config.scissor.top));
    out->maxY = int(std::min<int64_t>(floorDiv(maxYf, kOne), config.scissor.bottom - 1));
    if (out->minX > out->maxX || out->minY > out->maxY) return false;
    // Clipping keeps every corner within the guard band, far inside this.
    constexpr int64_t kEdgeRange = int64_t(1) << 29;
    if (minXf <= -kEdgeRange || maxXf >= kEdgeRange || minYf <= -kEdgeRange || maxYf >= kEdgeRange)
        return false;
    out->isRectangle = false;
    for (int i = 0; i < 3; ++i) {
        int j = (i + 1) % 3;
        Edge& e = out->edges[i];
        e.dx = int32_t(X[j] - X[i]);
        e.dy = int32_t(Y[j] - Y[i]);
        e.xi = int32_t(X[i]);
        e.yi = int32_t(Y[i]);
        // A centre exactly on an edge belongs to the triangle only for a top edge (horizontal,
        // triangle below it) or a left edge.
        bool top = e.dy == 0 && e.dx > 0;
        bool left = e.dy < 0;
        e.bias = (top || left) ? 0 : 1;
    }
    double x[3], y[3], f[3];
    for (int i = 0; i < 3; ++i) x[i] = double(X[i]) / kOne, y[i] = double(Y[i]) / kOne;
    double det = double(area) / double(kOne * kOne);
    for (int i = 0; i < 3; ++i) f[i] = v[i]->screen[2];
    out->depth = planeThrough(x, y, f, det);
    double w[3];
    for (int i = 0; i < 3; ++i) w[i] = f[i] = v[i]->screen[3];
    out->rhw = planeThrough(x, y, f, det);
#if defined(__SSE2__)
    // The attribute planes two at a time, each lane with the operations of planeThrough in its
    // order.
    const __m128d x0 = _mm_set1_pd(x[0]), y0 = _mm_set1_pd(y[0]), d = _mm_set1_pd(det);
    const __m128d x10 = _mm_set1_pd(x[1] - x[0]), x20 = _mm_set1_pd(x[2] - x[0]);
    const __m128d y10 = _mm_set1_pd(y[1] - y[0]), y20 = _mm_set1_pd(y[2] - y[0]);
    const __m128d w0 = _mm_set1_pd(w[0]), w1 = _mm_set1_pd(w[1]), w2 = _mm_set1_pd(w[2]);
    const uint32_t count = config.attributes.count;
    // Under flat shading the colours come from the provoking vertex at every corner.
    auto corners = [&](uint32_t a) -> std::array<const ClipVertex*, 3> {
        if (config.flat && isColorAttribute(a)) return {provoking, provoking, provoking};
        return {v[0], v[1], v[2]};
    };
    for (uint32_t k = 0; k < count; k += 2) {
        const uint32_t a = config.attributes.index[k];
        const uint32_t b = k + 1 < count ? config.attributes.index[k + 1] : a;
        const auto pa = corners(a), pb = corners(b);
        auto at = [&](int i) { return _mm_set_pd(double(pb[i]->attr[b]), double(pa[i]->attr[a])); };
        const __m128d f0 = _mm_mul_pd(at(0), w0), f1 = _mm_mul_pd(at(1), w1);
        const __m128d f2 = _mm_mul_pd(at(2), w2);
        const __m128d f10 = _mm_sub_pd(f1, f0), f20 = _mm_sub_pd(f2, f0);
        const __m128d gx = _mm_div_pd(_mm_sub_pd(_mm_mul_pd(f10, y20), _mm_mul_pd(f20, y10)), d);
        const __m128d gy = _mm_div_pd(_mm_sub_pd(_mm_mul_pd(f20, x10), _mm_mul_pd(f10, x20)), d);
        const __m128d c = _mm_sub_pd(_mm_sub_pd(f0, _mm_mul_pd(gx, x0)), _mm_mul_pd(gy, y0));
        out->attr[a] = {_mm_cvtsd_f64(c), _mm_cvtsd_f64(gx), _mm_cvtsd_f64(gy)};
        if (k + 1 < count) {
            out->attr[b] = {_mm_cvtsd_f64(_mm_unpackhi_pd(c, c)),
                            _mm_cvtsd_f64(_mm_unpackhi_pd(gx, gx)),
                            _mm_cvtsd_f64(_mm_unpackhi_pd(gy, gy))};
        }
    }
#else
    for (uint32_t k = 0; k < config.attributes.count; ++k) {
        uint32_t a = config.attributes.index[k];
        for (int i = 0; i < 3; ++i) {
            float value = (config.flat && isColorAttribute(a)) ? provoking->attr[a] : v[i]->attr[a];
            f[i] = double(value) * w[i];
        }
        out->attr[a] = planeThrough(x, y, f, det);
    }
#endif
    return true;
}

bool setupPoint(const SetupConfig& config, const ClipVertex* v, TriangleSetup* out) {
    float half = std::max(v->pointSize, 1.0f) * 0.5f;
    // Same fill rule as triangles: left and top sides inclusive, so a size-1 point at integer
    // (x, y) lights exactly pixel (x, y).
    float left = v->screen[0] - half, top = v->screen[1] - half;
    float right = v->screen[0] + half, bottom = v->screen[1] + half;
    out->minX = std::max(int(std::ceil(left)), config.scissor.left);
    out->maxX = std::min(int(std::ceil(right)) - 1, config.scissor.right - 1);
    out->minY = std::max(int(std::ceil(top)), config.scissor.top);
    out->maxY = std::min(int(std::ceil(bottom)) - 1, config.scissor.bottom - 1);
    if (out->minX > out->maxX || out->minY > out->maxY) return false;
    out->isRectangle = true;
    double rhw = v->screen[3];
    out->depth = Plane{v->screen[2], 0, 0};
    out->rhw = Plane{rhw, 0, 0};
    for (uint32_t k = 0; k < config.attributes.count; ++k) {
        uint32_t a = config.attributes.index[k];
        out->attr[a] = Plane{double(v->attr[a]) * rhw, 0, 0};
    }
    return true;
}

}  // namespace gfx
