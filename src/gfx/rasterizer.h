#pragma once
// Turns a set-up triangle into horizontal spans of covered pixels, row by row, inside a clip
// rectangle (the scissor, or later one screen tile). Each row's span comes from the three edge
// equations solved exactly in integers, so no pixel is tested one by one.
#include <algorithm>
#include <cstdint>

#include "gfx/setup.h"

namespace gfx {

namespace detail {

// floor(a / b) for b > 0. Where |a| < 2^50 (any triangle on the screen), the quotient of doubles
// is off by less than 1 / (8 b), nearer than a / b lies to any other whole number, so truncated
// it is the floor, or one more for a negative quotient that is not whole. A division of doubles
// takes a fraction of the time of a 64-bit integer one.
inline int64_t floorDivide(int64_t a, int64_t b) {
    constexpr int64_t kExact = int64_t(1) << 50;
    if (a > -kExact && a < kExact && b < kExact) {
        const int64_t q = int64_t(double(a) / double(b));
        return q * b > a ? q - 1 : q;
    }
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace detail

// Calls sink(y, x0, x1) for every non-empty span [x0, x1] (inclusive) of the triangle within
// `clip`, top to bottom.
template <class Sink>
void rasterize(const TriangleSetup& t, const Rect& clip, Sink&& sink) {
    int y0 = std::max(t.minY, clip.top), y1 = std::min(t.maxY, clip.bottom - 1);
    const int bx0 = std::max(t.minX, clip.left), bx1 = std::min(t.maxX, clip.right - 1);
    if (bx0 > bx1 || y0 > y1) return;
    constexpr int64_t one = int64_t(1) << kSubpixelBits;
    if (t.isRectangle) {
        for (int y = y0; y <= y1; ++y) sink(y, bx0, bx1);
        return;
    }
    // A horizontal edge covers all of a row or none of it: E(y) - bias = N + (y - y0) step >= 0
    // with E(x) = dx (y - yi) - dy (x - xi) in fixed point picks a range of rows.
    auto numeratorAt = [&](const Edge& e, int y) {
        return int64_t(e.dx) * (int64_t(y) * one - e.yi) + int64_t(e.dy) * e.xi - e.bias;
    };
    int64_t first = y0, last = y1;
    for (const Edge& e : t.edges) {
        if (e.dy != 0) continue;
        const int64_t n = numeratorAt(e, y0), step = int64_t(e.dx) * one;
        if (step > 0) {
            first = std::max(first, y0 - detail::floorDivide(n, step));
        } else if (step < 0) {
            last = std::min(last, y0 + detail::floorDivide(n, -step));
        } else if (n < 0) {
            return;
        }
    }
    if (first > last) return;
    y0 = int(first), y1 = int(last);
    // Each sloped edge bounds a row's span by floor(N / A), A = -dy one: quotient and remainder
    // are stepped from row to row instead of divided again. A triangle has one or two such edges
    // on each side, known before the first row, so the row loop is chosen for that shape.
    struct Bound {
        int64_t q, r, divisor, stepQ, stepR;
        void next() {
            q += stepQ, r += stepR;
            if (r >= divisor) r -= divisor, ++q;
        }
    };
    Bound lower[2], upper[2];  // spans start at -q or later and end at q or sooner
    int lowers = 0, uppers = 0;
    for (const Edge& e : t.edges) {
        if (e.dy == 0) continue;
        const bool isLower = e.dy < 0;
        if ((isLower ? lowers : uppers) == 2) return;  // no triangle of positive area
        Bound& b = isLower ? lower[lowers++] : upper[uppers++];
        const int64_t n = numeratorAt(e, y0), step = int64_t(e.dx) * one;
        b.divisor = int64_t(isLower ? -e.dy : e.dy) * one;
        b.q = detail::floorDivide(n, b.divisor);
        b.r = n - b.q * b.divisor;
        b.stepQ = detail::floorDivide(step, b.divisor);
        b.stepR = step - b.stepQ * b.divisor;
    }
    if (lowers == 0 || uppers == 0) return;
    auto rows = [&]<int Lowers, int Uppers>() {
        for (int y = y0; y <= y1; ++y) {
            int64_t lo = std::max<int64_t>(bx0, -lower[0].q);
            int64_t hi = std::min<int64_t>(bx1, upper[0].q);
            if constexpr (Lowers == 2) lo = std::max(lo, -lower[1].q);
            if constexpr (Uppers == 2) hi = std::min(hi, upper[1].q);
            if (lo <= hi) sink(y, int(lo), int(hi));
            lower[0].next(), upper[0].next();
            if constexpr (Lowers == 2) lower[1].next();
            if constexpr (Uppers == 2) upper[1].next();
        }
    };
    if (lowers == 2) {
        rows.template operator()<2, 1>();
    } else if (uppers == 2) {
        rows.template operator()<1, 2>();
    } else {
        rows.template operator()<1, 1>();
    }
}

}  // namespace gfx
