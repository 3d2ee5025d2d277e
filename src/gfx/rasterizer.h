#pragma once
// Turns a set-up triangle into horizontal spans of covered pixels, row by row, inside a clip
// rectangle (the scissor, or later one screen tile). Each row's span comes from the three edge
// equations solved exactly in integers, so no pixel is tested one by one.
#include <algorithm>
#include <cstdint>

#include "gfx/setup.h"

namespace gfx {

namespace detail {

inline int64_t floorDivide(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace detail

// Calls sink(y, x0, x1) for every non-empty span [x0, x1] (inclusive) of the triangle within
// `clip`, top to bottom.
template <class Sink>
void rasterize(const TriangleSetup& t, const Rect& clip, Sink&& sink) {
    const int y0 = std::max(t.minY, clip.top), y1 = std::min(t.maxY, clip.bottom - 1);
    const int bx0 = std::max(t.minX, clip.left), bx1 = std::min(t.maxX, clip.right - 1);
    if (bx0 > bx1) return;
    constexpr int64_t one = int64_t(1) << kSubpixelBits;
    for (int y = y0; y <= y1; ++y) {
        int64_t lo = bx0, hi = bx1;
        if (!t.isRectangle) {
            for (const Edge& e : t.edges) {
                // E(x) = dx (y - yi) - dy (x - xi) >= bias, with x, y in fixed point.
                int64_t ey = e.dx * (int64_t(y) * one - e.yi) + e.dy * e.xi;
                int64_t a = -e.dy * one;
                if (a > 0) {
                    lo = std::max(lo, -detail::floorDivide(ey - e.bias, a));
                } else if (a < 0) {
                    hi = std::min(hi, detail::floorDivide(ey - e.bias, -a));
                } else if (ey < e.bias) {
                    hi = lo - 1;
                }
            }
        }
        if (lo <= hi) sink(y, int(lo), int(hi));
    }
}

}  // namespace gfx
