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
    if (bx0 > bx1 || y0 > y1) return;
    constexpr int64_t one = int64_t(1) << kSubpixelBits;
    if (t.isRectangle) {
        for (int y = y0; y <= y1; ++y) sink(y, bx0, bx1);
        return;
    }
    // Each edge bounds a row's span by floor(N / A) with N = E(y) - bias growing by a fixed step
    // from row to row: quotient and remainder are stepped instead of divided again.
    struct Bound {
        int kind;  // 1: a lower bound (-q), -1: an upper bound (q), 0: all or nothing (N >= 0)
        int64_t q, r, divisor, stepQ, stepR;
        int64_t numerator, step;  // kind 0: N and its step
    } bounds[3];
    for (int k = 0; k < 3; ++k) {
        const Edge& e = t.edges[k];
        Bound& b = bounds[k];
        // E(x) = dx (y - yi) - dy (x - xi) >= bias, with x, y in fixed point.
        const int64_t ey = e.dx * (int64_t(y0) * one - e.yi) + e.dy * e.xi;
        const int64_t a = -e.dy * one;
        b.numerator = ey - e.bias;
        b.step = e.dx * one;
        if (a == 0) {
            b.kind = 0;
            continue;
        }
        b.kind = a > 0 ? 1 : -1;
        b.divisor = a > 0 ? a : -a;
        b.q = detail::floorDivide(b.numerator, b.divisor);
        b.r = b.numerator - b.q * b.divisor;
        b.stepQ = detail::floorDivide(b.step, b.divisor);
        b.stepR = b.step - b.stepQ * b.divisor;
    }
    for (int y = y0; y <= y1; ++y) {
        int64_t lo = bx0, hi = bx1;
        bool empty = false;
        for (Bound& b : bounds) {
            if (b.kind == 1) {
                lo = std::max(lo, -b.q);
            } else if (b.kind == -1) {
                hi = std::min(hi, b.q);
            } else {
                empty |= b.numerator < 0;
                b.numerator += b.step;
                continue;
            }
            b.q += b.stepQ, b.r += b.stepR;
            if (b.r >= b.divisor) b.r -= b.divisor, ++b.q;
        }
        if (!empty && lo <= hi) sink(y, int(lo), int(hi));
    }
}

}  // namespace gfx
