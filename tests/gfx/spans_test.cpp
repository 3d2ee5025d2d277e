// Spans of set-up triangles against a pixel-by-pixel coverage test written from the rule alone:
// positions snap to 1/256 pixel, a pixel centre is covered when it is strictly inside all three
// edges, or on an edge that is a top edge (horizontal, triangle below) or a left edge. And the
// attribute planes, which must give back each corner's value times its 1/w at that corner.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "gfx/rasterizer.h"
#include "gfx/setup.h"

namespace gfx {
namespace {

struct Point {
    float x, y;
};

// The covered pixel centres inside `clip`, by testing every one.
std::set<std::pair<int, int>> coveredByRule(Point p[3], const Rect& clip) {
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = std::llround(double(p[i].x) * 256.0);
        Y[i] = std::llround(double(p[i].y) * 256.0);
    }
    const int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    std::set<std::pair<int, int>> covered;
    if (area == 0) return covered;
    if (area < 0) std::swap(X[1], X[2]), std::swap(Y[1], Y[2]);  // clockwise on screen
    for (int y = clip.top; y < clip.bottom; ++y) {
        for (int x = clip.left; x < clip.right; ++x) {
            bool in = true;
            for (int i = 0; i < 3 && in; ++i) {
                const int j = (i + 1) % 3;
                const int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
                const int64_t e = dx * (int64_t(y) * 256 - Y[i]) - dy * (int64_t(x) * 256 - X[i]);
                const bool topOrLeft = (dy == 0 && dx > 0) || dy < 0;
                in = e > 0 || (e == 0 && topOrLeft);
            }
            if (in) covered.insert({x, y});
        }
    }
    return covered;
}

std::set<std::pair<int, int>> coveredBySpans(Point p[3], const Rect& scissor, const Rect& clip) {
    ClipVertex v[3]{};
    for (int i = 0; i < 3; ++i) {
        v[i].screen[0] = p[i].x, v[i].screen[1] = p[i].y;
        v[i].screen[2] = 0.5f, v[i].screen[3] = 1.0f;
    }
    SetupConfig config;
    config.cullMode = kCullNone;
    config.scissor = scissor;
    TriangleSetup t;
    std::set<std::pair<int, int>> covered;
    if (!setupTriangle(config, &v[0], &v[1], &v[2], &v[0], &t)) return covered;
    int lastRow = -1;
    rasterize(t, clip, [&](int y, int x0, int x1) {
        EXPECT_GT(y, lastRow) << "rows out of order or repeated";
        EXPECT_LE(x0, x1);
        lastRow = y;
        for (int x = x0; x <= x1; ++x) EXPECT_TRUE(covered.insert({x, y}).second);
    });
    return covered;
}

TEST(Spans, MatchTheCoverageRulePixelByPixel) {
    const Rect screen{0, 0, 64, 48};
    // Bands of 16 rows as the threads fill them, and a clip that cuts every side.
    const Rect clips[] = {screen, {0, 16, 64, 32}, {0, 32, 64, 48}, {5, 7, 41, 29}};
    struct Case {
        const char* name;
        Point p[3];
    };
    std::vector<Case> cases = {
        {"flat top", {{10, 10}, {20, 10}, {15, 20}}},
        {"flat bottom", {{15, 3}, {25.5f, 14}, {4.5f, 14}}},
        {"corners on pixel centres", {{2, 2}, {12, 2}, {2, 12}}},
        {"corners on half pixels", {{2.5f, 2.5f}, {12.5f, 2.5f}, {12.5f, 12.5f}}},
        {"two edges on the left", {{30, 2}, {40, 30}, {12, 20.25f}}},
        {"two edges on the right", {{30, 2}, {50, 20.25f}, {32, 45}}},
        {"sliver", {{1.1f, 1.2f}, {60.7f, 3.9f}, {1.3f, 1.6f}}},
        {"tall sliver", {{20.1f, 0.2f}, {20.9f, 47.3f}, {20.4f, 1.0f}}},
        {"smaller than a pixel", {{7.2f, 7.3f}, {7.9f, 7.4f}, {7.5f, 7.95f}}},
        {"a pixel centre on a corner", {{9, 9}, {9.6f, 9.1f}, {9.2f, 9.8f}}},
        {"crossing the screen edges", {{-10.5f, -4}, {70, 20.5f}, {8, 60}}},
        {"snapping makes it flat", {{3, 3}, {9, 3.001f}, {6, 8}}},
        {"degenerate", {{3, 3}, {6, 6}, {9, 9}}},
        // Halfway between two snapped positions, on both sides of zero: halves round away
        // from zero.
        {"corners halfway between snapped positions",
         {{3 + 1 / 512.0f, 2 - 1 / 512.0f},
          {12 - 3 / 512.0f, 2 + 3 / 512.0f},
          {4.5f, 9 + 5 / 512.0f}}},
        {"negative corners halfway between snapped positions",
         {{-2 - 1 / 512.0f, -1 - 3 / 512.0f}, {7 + 1 / 512.0f, 0.5f}, {-0.5f - 1 / 512.0f, 6}}},
    };
    // And sprite-sized triangles at random: a few pixels, corners anywhere within a pixel.
    uint32_t seed = 12345;
    auto next = [&] { return float((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f; };
    for (int i = 0; i < 300; ++i) {
        const float cx = next() * 64, cy = next() * 48, size = 0.5f + next() * 9;
        Case c{"random small", {}};
        for (Point& p : c.p) {
            p.x = cx + (next() - 0.5f) * size;
            p.y = cy + (next() - 0.5f) * size;
            // Every third corner on a quarter-pixel grid, where ties with centres happen.
            if (i % 3 == 0) p.x = std::round(p.x * 4) / 4, p.y = std::round(p.y * 4) / 4;
        }
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int order = 0; order < 2; ++order) {
            Point p[3] = {c.p[0], c.p[1 + order], c.p[2 - order]};  // both windings
            for (const Rect& clip : clips) {
                SCOPED_TRACE(clip.top);
                EXPECT_EQ(coveredBySpans(p, screen, clip), coveredByRule(p, clip));
            }
        }
    }
}

TEST(Planes, GiveBackEachAttributeAtTheCorners) {
    // Corners on the snapping grid, so the plane passes exactly through them.
    const float px[3] = {3.25f, 17.5f, 6.0f}, py[3] = {2.0f, 5.75f, 14.5f};
    const float rhw[3] = {0.5f, 0.25f, 0.125f};
    ClipVertex v[3]{};
    for (int i = 0; i < 3; ++i) {
        v[i].screen[0] = px[i], v[i].screen[1] = py[i], v[i].screen[2] = 0.1f * float(i + 1);
        v[i].screen[3] = rhw[i];
        for (uint32_t a = 0; a < kMaxAttributes; ++a) v[i].attr[a] = float(a + 1) * (i + 1.5f);
    }
    // Attribute sets of odd and even sizes, not in order, colours and coordinates mixed.
    const std::vector<std::vector<uint8_t>> sets = {
        {kAttrDiffuse}, {kAttrTexCoord0 + 1, 2}, {9, 0, 13}, {1, 8, 5, 30}, {39, 4, 0, 11, 7}};
    for (const bool flat : {false, true}) {
        for (const auto& set : sets) {
            SCOPED_TRACE(testing::Message()
                         << "flat " << flat << ", " << set.size() << " attributes");
            SetupConfig config;
            config.cullMode = kCullNone;
            config.flat = flat;
            config.scissor = {0, 0, 32, 32};
            config.attributes.count = uint32_t(set.size());
            for (size_t k = 0; k < set.size(); ++k) config.attributes.index[k] = set[k];
            TriangleSetup t;
            // The third vertex provokes, so flat colours differ from the first corner's.
            ASSERT_TRUE(setupTriangle(config, &v[0], &v[1], &v[2], &v[2], &t));
            for (uint8_t a : set) {
                const bool colour = a < kAttrTexCoord0;
                for (int i = 0; i < 3; ++i) {
                    const double expected = double(v[flat && colour ? 2 : i].attr[a]) * rhw[i];
                    const Plane& p = t.attr[a];
                    EXPECT_NEAR(p.c + p.gx * px[i] + p.gy * py[i], expected, 1e-9)
                        << "attribute " << int(a) << " corner " << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace gfx
