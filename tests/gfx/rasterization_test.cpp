// Coverage: pixel centres, the top-left fill rule, culling, points, clipping across the camera
// plane, texel-centre mapping, determinism.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "draw_helpers.h"
#include "gfx/rasterizer.h"

namespace gfx::test {
namespace {

int countPixels(const Surface& s, uint32_t value) {
    int n = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) n += s.at(x, y) == value;
    return n;
}

TEST(FillRule, SquareSplitAlongDiagonalGivesFifteenAndTenPixels) {
    Device d(16, 16);
    useDiffuseOnly(d);
    d.clear(0, nullptr, kClearTarget, 0, 1, 0);
    drawTriangle(d, screenVertex(0, 0, 0xFFFF0000), screenVertex(5, 0, 0xFFFF0000),
                 screenVertex(5, 5, 0xFFFF0000));
    drawTriangle(d, screenVertex(0, 5, 0xFF00FF00), screenVertex(0, 0, 0xFF00FF00),
                 screenVertex(5, 5, 0xFF00FF00));
    EXPECT_EQ(countPixels(d.backBuffer(), 0xFFFF0000), 15);
    EXPECT_EQ(countPixels(d.backBuffer(), 0xFF00FF00), 10);
    // Together they cover exactly pixels 0..4 in both directions.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(d.backBuffer().at(x, y) != 0, x < 5 && y < 5) << x << "," << y;
}

// A fan of triangles around an off-grid centre: with additive blending each pixel counts how
// many triangles covered it, which must be one inside the polygon and zero outside.
TEST(FillRule, TrianglesSharingEdgesCoverEveryPixelExactlyOnce) {
    const int size = 48;
    Device d(size, size);
    useDiffuseOnly(d);
    d.setRenderState(RenderState::AlphaBlendEnable, 1);
    d.setRenderState(RenderState::SrcBlend, kBlendOne);
    d.setRenderState(RenderState::DestBlend, kBlendOne);
    d.clear(0, nullptr, kClearTarget, 0, 1, 0);
    const double cx = 23.3, cy = 22.7, radius = 19.0;
    const int sides = 11;
    std::vector<double> px(sides), py(sides);
    for (int i = 0; i < sides; ++i) {
        // Some corners sit exactly on pixel centres and half-pixel positions.
        double a = 2 * M_PI * i / sides + 0.1;
        px[i] = i % 3 == 0 ? std::round(cx + radius * std::cos(a)) : cx + radius * std::cos(a);
        py[i] =
            i % 4 == 0 ? std::floor(cy + radius * std::sin(a)) + 0.5 : cy + radius * std::sin(a);
    }
    for (int i = 0; i < sides; ++i) {
        int j = (i + 1) % sides;
        drawTriangle(d, screenVertex(float(cx), float(cy), 0x01010101),
                     screenVertex(float(px[i]), float(py[i]), 0x01010101),
                     screenVertex(float(px[j]), float(py[j]), 0x01010101));
    }
    int inside = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            uint32_t count = d.backBuffer().at(x, y) & 0xff;
            EXPECT_LE(count, 1u) << x << "," << y;
            // Independent inside test against the polygon's outer edges, skipping centres that
            // lie (almost) on the boundary, where the fill rule decides.
            double minDist = 1e9;
            bool in = true;
            for (int i = 0; i < sides; ++i) {
                int j = (i + 1) % sides;
                double ex = px[j] - px[i], ey = py[j] - py[i];
                double cross = ex * (y - py[i]) - ey * (x - px[i]);
                double dist = cross / std::hypot(ex, ey);
                minDist = std::min(minDist, std::abs(dist));
                if (dist < 0) in = false;
            }
            if (minDist < 1e-3) continue;
            EXPECT_EQ(count, in ? 1u : 0u) << x << "," << y;
            inside += in;
        }
    }
    EXPECT_GT(inside, 900);
}

// A row's span ends come from floor(N / A): exact for numerators and divisors of every size, of
// either sign of N, whether the quotient is taken through doubles or through integers.
TEST(SpanEnds, FloorDivisionIsExactAtEverySize) {
    auto reference = [](int64_t a, int64_t b) {
        const int64_t q = a / b;
        return (a % b != 0 && a < 0) ? q - 1 : q;
    };
    std::mt19937_64 rng(3);
    for (int bits = 1; bits <= 62; ++bits) {
        const int64_t top = int64_t(1) << bits;
        std::uniform_int_distribution<int64_t> any(-top, top), positive(1, top);
        for (int k = 0; k < 2000; ++k) {
            const int64_t b = positive(rng), q = any(rng) / b;
            // Random pairs, and the neighbours of exact multiples, where a quotient of doubles
            // is most likely to round across an integer.
            for (int64_t a : {any(rng), q * b - 1, q * b, q * b + 1, -(q * b) - 1}) {
                ASSERT_EQ(detail::floorDivide(a, b), reference(a, b)) << a << " / " << b;
            }
        }
    }
}

TEST(Culling, WindingDecidesWhichTrianglesAreRemoved) {
    struct Case {
        uint32_t cull;
        bool clockwiseDrawn, counterClockwiseDrawn;
    };
    const Case cases[] = {{kCullNone, true, true}, {kCullCW, false, true}, {kCullCCW, true, false}};
    for (const Case& c : cases) {
        Device d(16, 16);
        useDiffuseOnly(d);
        d.setRenderState(RenderState::CullMode, c.cull);
        d.clear(0, nullptr, kClearTarget, 0, 1, 0);
        // On screen with y down, (0,0) -> (8,0) -> (0,8) turns clockwise.
        drawTriangle(d, screenVertex(0, 0, 0xFFFFFFFF), screenVertex(8, 0, 0xFFFFFFFF),
                     screenVertex(0, 8, 0xFFFFFFFF));
        EXPECT_EQ(d.backBuffer().at(1, 1) != 0, c.clockwiseDrawn) << c.cull;
        d.clear(0, nullptr, kClearTarget, 0, 1, 0);
        drawTriangle(d, screenVertex(0, 0, 0xFFFFFFFF), screenVertex(0, 8, 0xFFFFFFFF),
                     screenVertex(8, 0, 0xFFFFFFFF));
        EXPECT_EQ(d.backBuffer().at(1, 1) != 0, c.counterClockwiseDrawn) << c.cull;
    }
}

TEST(Points, PointAtPixelCentreLightsExactlyThatPixel) {
    const struct {
        float x, y;
        int px, py;
    } cases[] = {{5, 7, 5, 7}, {5.49f, 7.4f, 5, 7}, {5.5f, 7.5f, 5, 7}, {5.51f, 6.6f, 6, 7}};
    for (const auto& c : cases) {
        Device d(16, 16);
        useDiffuseOnly(d);
        d.clear(0, nullptr, kClearTarget, 0, 1, 0);
        ScreenVertex v = screenVertex(c.x, c.y, 0xFF808080);
        d.setVertexShader(kFvfScreenVertex);
        d.drawPrimitiveUP(PrimitiveType::PointList, 1, &v, sizeof v);
        EXPECT_EQ(countPixels(d.backBuffer(), 0xFF808080), 1);
        EXPECT_EQ(d.backBuffer().at(c.px, c.py), 0xFF808080u) << c.x << "," << c.y;
    }
}

// A quad from -0.5 to 7.5 maps texel centres onto pixel centres: even bilinear filtering returns
// each texel unchanged. Moved by half a pixel, bilinear filtering averages neighbours.
TEST(Texturing, CheckerboardQuadHitsTexelCentres) {
    auto texel = [](uint32_t, int x, int y) {
        return ((x + y) & 1) ? 0xFFFFFFFFu
                             : 0xFF000000u | uint32_t(x * 30) << 16 | uint32_t(y * 30);
    };
    for (uint32_t filter : {kFilterPoint, kFilterLinear}) {
        Device d(8, 8);
        Texture* t = makeTexture(d, 8, 8, 1, texel);
        useTextureOnly(d, t, filter);
        drawQuad(d, -0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(d.backBuffer().at(x, y), texel(0, x, y)) << x << "," << y;
        t->release();
    }
    Device d(8, 8);
    Texture* t = makeTexture(
        d, 8, 8, 1, [](uint32_t, int x, int) { return x & 1 ? 0xFFFFFFFFu : 0xFF000000u; });
    useTextureOnly(d, t, kFilterLinear);
    drawQuad(d, 0, 0, 8, 8, 0xFFFFFFFF);
    // Pixel 3 samples halfway between texel 2 (black) and texel 3 (white): 127.5 rounds to 128.
    EXPECT_EQ(d.backBuffer().at(3, 3), 0xFF808080u);
    t->release();
}

// Camera space triangle (-1,-1,2), (1,-1,2), (0,2,-2): the third corner is behind the camera.
// Cut at the near plane z = 1 it becomes the trapezoid (-1,-1,2), (1,-1,2), (0.75,-0.25,1),
// (-0.75,-0.25,1), which projects (x/z, y/z) onto rows 40..47 of a 64 x 64 target, from
// x = 8 + (y - 40) inclusive to 56 - (y - 40) exclusive.
TEST(Clipping, TriangleCrossingTheCameraPlaneIsCutAtTheNearPlane) {
    Device d(64, 64);
    d.setRenderState(RenderState::Lighting, 0);
    useDiffuseOnly(d);
    Matrix proj{};
    const float n = 1, f = 100;
    proj.m[0][0] = 1, proj.m[1][1] = 1, proj.m[2][2] = f / (f - n), proj.m[2][3] = 1;
    proj.m[3][2] = -n * f / (f - n);
    d.setTransform(TransformState::Projection, proj);
    struct V {
        float x, y, z, nx, ny, nz, u, v;
    } tri[3] = {{-1, -1, 2, 0, 0, 0, 0, 0}, {1, -1, 2, 0, 0, 0, 0, 0}, {0, 2, -2, 0, 0, 0, 0, 0}};
    d.clear(0, nullptr, kClearTarget | kClearZBuffer, 0, 1, 0);
    d.setVertexShader(kFvfMeshVertex);
    d.drawPrimitiveUP(PrimitiveType::TriangleList, 1, tri, sizeof(V));
    int covered = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            bool expected = y >= 40 && y < 48 && x >= 8 + (y - 40) && x < 56 - (y - 40);
            EXPECT_EQ(d.backBuffer().at(x, y) == 0xFFFFFFFFu, expected) << x << "," << y;
            covered += expected;
        }
    }
    EXPECT_EQ(covered, 328);
}

// A huge triangle, far larger than the guard band, still fills the screen.
TEST(Clipping, LargeTriangleIsNotLost) {
    Device d(32, 32);
    d.setRenderState(RenderState::Lighting, 0);
    useDiffuseOnly(d);
    struct V {
        float x, y, z, nx, ny, nz, u, v;
    } tri[3] = {{-1e6f, -1e6f, 0.5f, 0, 0, 0, 0, 0},
                {1e6f, -1e6f, 0.5f, 0, 0, 0, 0, 0},
                {0, 1e6f, 0.5f, 0, 0, 0, 0, 0}};
    d.clear(0, nullptr, kClearTarget | kClearZBuffer, 0, 1, 0);
    d.setVertexShader(kFvfMeshVertex);
    d.drawPrimitiveUP(PrimitiveType::TriangleList, 1, tri, sizeof(V));
    EXPECT_EQ(countPixels(d.backBuffer(), 0xFFFFFFFF), 32 * 32);
}

std::vector<uint32_t> renderBusyScene() {
    Device d(64, 48);
    Texture* t = makeTexture(d, 16, 16, 0, [](uint32_t l, int x, int y) {
        return 0x80000000u | uint32_t(x * 16 + l * 20) << 16 | uint32_t(y * 16) << 8 | (x ^ y);
    });
    useTextureOnly(d, t, kFilterLinear);
    d.setTextureStageState(0, TextureStageState::MipFilter, kFilterLinear);
    d.setRenderState(RenderState::AlphaBlendEnable, 1);
    d.setRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
    d.setRenderState(RenderState::DestBlend, kBlendInvSrcAlpha);
    d.clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF203040, 1, 0);
    for (int i = 0; i < 20; ++i) {
        float a = i * 0.7f;
        drawTriangle(d,
                     screenVertex(32 + 30 * std::cos(a), 24 + 30 * std::sin(a), 0xFFFFFFFF, 0, 0,
                                  0.3f, 0.5f),
                     screenVertex(32 + 20 * std::cos(a * 2), 24 + 25 * std::sin(a * 3), 0xFFFFFFFF,
                                  3, 1, 0.6f, 1.0f),
                     screenVertex(10 + i, 40 - i, 0xFFFFFFFF, 1, 4, 0.2f, 2.0f));
    }
    t->release();
    return {d.backBuffer().data(), d.backBuffer().data() + 64 * 48};
}

TEST(Determinism, SameCallsGiveBitIdenticalSurfaces) {
    std::vector<uint32_t> first = renderBusyScene();
    EXPECT_EQ(renderBusyScene(), first);
}

}  // namespace
}  // namespace gfx::test
