#include "platform/outline_fill.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

struct Edge {
    float x0, y0, x1, y1;
};

// Curves become polylines fine enough that no flattened point strays a tenth of a pixel from
// the curve at the sizes drawn (arcs of a few hundred pixels).
constexpr int kSegmentsPerCurve = 64;

OutlinePoint cubicAt(OutlinePoint p0, OutlinePoint p1, OutlinePoint p2, OutlinePoint p3, float t) {
    const float u = 1.0f - t;
    const float a = u * u * u, b = 3.0f * u * u * t, c = 3.0f * u * t * t, d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

void flatten(const BezierContour& contour, std::vector<Edge>& edges) {
    OutlinePoint from = contour.start;
    auto addLine = [&](OutlinePoint to) {
        if (from.y != to.y) edges.push_back({from.x, from.y, to.x, to.y});
        from = to;
    };
    for (const CubicSegment& s : contour.segments) {
        const OutlinePoint p0 = from;
        const bool straight = s.control1.x == p0.x && s.control1.y == p0.y &&
                              s.control2.x == s.end.x && s.control2.y == s.end.y;
        if (straight) {
            addLine(s.end);
            continue;
        }
        for (int i = 1; i < kSegmentsPerCurve; ++i) {
            addLine(cubicAt(p0, s.control1, s.control2, s.end, float(i) / kSegmentsPerCurve));
        }
        addLine(s.end);
    }
    addLine(contour.start);
}

}  // namespace

void fillOutlineEvenOdd(uint8_t* canvas, int width, int height,
                        const std::vector<BezierContour>& contours) {
    std::vector<Edge> edges;
    for (const BezierContour& contour : contours) flatten(contour, edges);
    std::vector<float> crossings;
    for (int row = 0; row < height; ++row) {
        const float y = float(row) + 0.5f;
        crossings.clear();
        for (const Edge& e : edges) {
            // Half-open in y so a vertex shared by two edges is crossed once.
            const float top = std::min(e.y0, e.y1), bottom = std::max(e.y0, e.y1);
            if (y < top || y >= bottom) continue;
            crossings.push_back(e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0));
        }
        std::sort(crossings.begin(), crossings.end());
        uint8_t* line = canvas + size_t(row) * width;
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Pixels whose centre X + 0.5 lies in [a, b).
            const int first = std::max(0, int(std::ceil(crossings[i] - 0.5f)));
            const int last = std::min(width, int(std::ceil(crossings[i + 1] - 0.5f)));
            if (first < last) std::fill(line + first, line + last, uint8_t(255));
        }
    }
}

}  // namespace platform
