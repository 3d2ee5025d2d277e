// A device drawing K times finer: every size and position the caller gives lands on the finer
// pixels, while the caller keeps its own coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "draw_helpers.h"

namespace gfx::test {
namespace {

constexpr int kWidth = 64, kHeight = 48;

// The box of pixels that are not black, and how many there are.
struct Coverage {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    int count = 0;
};

Coverage coverage(const Surface& s) {
    Coverage c{s.width(), s.height(), 0, 0, 0};
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) {
            if ((s.at(x, y) & 0xffffff) == 0) continue;
            c.left = std::min(c.left, x), c.right = std::max(c.right, x + 1);
            c.top = std::min(c.top, y), c.bottom = std::max(c.bottom, y + 1);
            ++c.count;
        }
    }
    return c;
}

struct PointVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
};

void drawPoint(Device& d, float x, float y, float size) {
    const float bits = size;
    uint32_t value;
    std::memcpy(&value, &bits, 4);
    d.setRenderState(RenderState::PointSize, value);
    const PointVertex v{x, y, 0.5f, 1.0f, 0xFFFFFFFFu};
    d.setVertexShader(kFvfXyzRhw | kFvfDiffuse);
    d.drawPrimitiveUP(PrimitiveType::PointList, 1, &v, sizeof v);
}

// A square over all of clip space, through identity transforms: it fills the viewport.
void drawClipSquare(Device& d) {
    struct V {
        float x, y, z;
        uint32_t diffuse;
    } q[4] = {{-1, 1, 0.5f, 0xFFFFFFFFu},
              {1, 1, 0.5f, 0xFFFFFFFFu},
              {-1, -1, 0.5f, 0xFFFFFFFFu},
              {1, -1, 0.5f, 0xFFFFFFFFu}};
    d.setRenderState(RenderState::Lighting, 0);
    d.setVertexShader(kFvfXyz | kFvfDiffuse);
    d.drawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(V));
}

struct ScaledDrawCase {
    std::string name;
    int scale;
    std::function<void(Device&)> draw;
    Coverage expected;  // in the device's pixels, computed by hand
};

void PrintTo(const ScaledDrawCase& c, std::ostream* os) {
    *os << c.name;
}

class ScaledDraw : public testing::TestWithParam<ScaledDrawCase> {};

// Border pixel centres stay border pixel centres, and the caller's positions in between are
// spread evenly: on this 64 x 48 screen x goes to x * (64K - 1) / 63 and y to y * (48K - 1) / 47
// (inside a viewport, measured from its corner and over its size). Point sizes and viewports
// are K times larger.
TEST_P(ScaledDraw, CoversThePixelsOfTheScaledShape) {
    const ScaledDrawCase& c = GetParam();
    Device d(kWidth, kHeight, c.scale);
    ASSERT_EQ(d.backBuffer().width(), kWidth * c.scale);
    ASSERT_EQ(d.backBuffer().height(), kHeight * c.scale);
    d.clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000u, 1.0f, 0);
    useDiffuseOnly(d);
    c.draw(d);
    const Coverage got = coverage(d.backBuffer());
    const Coverage& e = c.expected;
    EXPECT_EQ(got.left, e.left);
    EXPECT_EQ(got.top, e.top);
    EXPECT_EQ(got.right, e.right);
    EXPECT_EQ(got.bottom, e.bottom);
    EXPECT_EQ(got.count, (e.right - e.left) * (e.bottom - e.top)) << "not a filled box";
}

auto quad(float x0, float y0, float x1, float y1) {
    return [=](Device& d) { drawQuad(d, x0, y0, x1, y1, 0xFFFFFFFFu); };
}

INSTANTIATE_TEST_SUITE_P(
    Scale, ScaledDraw,
    testing::Values(
        // Screen quads with edges on pixel centres and on pixel edges both fill the screen.
        ScaledDrawCase{"screen quad from 0, K=2", 2, quad(0, 0, 64, 48), {0, 0, 128, 96}},
        ScaledDrawCase{
            "screen quad from -0.5, K=2", 2, quad(-0.5f, -0.5f, 63.5f, 47.5f), {0, 0, 128, 96}},
        ScaledDrawCase{"screen quad from 0, K=3", 3, quad(0, 0, 64, 48), {0, 0, 192, 144}},
        ScaledDrawCase{
            "screen quad from -0.5, K=4", 4, quad(-0.5f, -0.5f, 63.5f, 47.5f), {0, 0, 256, 192}},
        // 16 -> 32.25, 32 -> 64.51; 12 -> 24.26, 24 -> 48.51.
        ScaledDrawCase{"quad inside, K=2", 2, quad(16, 12, 32, 24), {33, 25, 65, 49}},
        // Scissor 2 x (8, 4) .. 2 x (40, 20); the square's far edges lie beyond it.
        ScaledDrawCase{"viewport 8,4 32x16, K=2",
                       2,
                       [](Device& d) {
                           d.setViewport({8, 4, 32, 16, 0, 1});
                           drawClipSquare(d);
                       },
                       {16, 8, 80, 40}},
        ScaledDrawCase{"viewport 8,4 32x16, K=3",
                       3,
                       [](Device& d) {
                           d.setViewport({8, 4, 32, 16, 0, 1});
                           drawClipSquare(d);
                       },
                       {24, 12, 120, 60}},
        // (5, 7) -> (10.08, 14.15), side 2: [9.08, 11.08) x [13.15, 15.15).
        ScaledDrawCase{
            "point size 1, K=2", 2, [](Device& d) { drawPoint(d, 5, 7, 1); }, {10, 14, 12, 16}},
        // (10, 9) -> (20.16, 18.19), side 6.
        ScaledDrawCase{
            "point size 3, K=2", 2, [](Device& d) { drawPoint(d, 10, 9, 3); }, {18, 16, 24, 22}},
        // (5, 7) -> (15.16, 21.30), side 3: [13.66, 16.66) x [19.80, 22.80).
        ScaledDrawCase{
            "point size 1, K=3", 3, [](Device& d) { drawPoint(d, 5, 7, 1); }, {14, 20, 17, 23}},
        // Clears cover the scaled rectangle, inside the scaled viewport.
        ScaledDrawCase{"clear rectangle, K=2",
                       2,
                       [](Device& d) {
                           const Rect r{4, 4, 8, 6};
                           d.clear(1, &r, kClearTarget, 0xFFFFFFFFu, 1.0f, 0);
                       },
                       {8, 8, 16, 12}},
        ScaledDrawCase{"clear inside a viewport, K=3",
                       3,
                       [](Device& d) {
                           d.setViewport({2, 3, 4, 5, 0, 1});
                           const Rect r{0, 0, 64, 48};
                           d.clear(1, &r, kClearTarget, 0xFFFFFFFFu, 1.0f, 0);
                       },
                       {6, 9, 18, 24}}));

TEST(Scale, TargetsAndDepthSurfacesAreHeldLargerWhileTheCallerSeesItsSizes) {
    for (int k : {1, 2, 4}) {
        Device d(kWidth, kHeight, k);
        Texture* target =
            d.createTexture(1024, 512, 1, kUsageRenderTarget, Format::A8R8G8B8, kPoolDefault);
        Texture* managed = d.createTexture(256, 128, 1, 0, Format::A8R8G8B8, kPoolManaged);
        Surface* depth = d.createDepthStencilSurface(1024, 512, Format::D24S8, 0);
        ASSERT_TRUE(target && managed && depth);
        EXPECT_EQ(target->level(0).width(), 1024 * k);
        EXPECT_EQ(target->level(0).height(), 512 * k);
        EXPECT_EQ(target->level(0).logicalWidth(), 1024);
        EXPECT_EQ(managed->level(0).width(), 256);
        EXPECT_EQ(depth->width(), 1024 * k);
        EXPECT_EQ(depth->height(), 512 * k);
        EXPECT_EQ(depth->at(1024 * k - 1, 512 * k - 1) >> 8, 0xFFFFFFu)
            << "starts at the far plane";

        Surface* level = target->getSurfaceLevel(0);
        EXPECT_TRUE(d.setRenderTarget(level, depth));
        EXPECT_EQ(d.viewport().width, 1024u) << "the caller's size";
        EXPECT_EQ(d.viewport().height, 512u);
        d.setViewport({0, 0, 1024, 513, 0, 1});  // one row past the target: refused
        EXPECT_EQ(d.viewport().height, 512u);
        d.setViewport({0, 0, 800, 512, 0, 1});
        EXPECT_EQ(d.viewport().width, 800u);
        level->release();

        // Drawing K times finer needs surfaces held K times finer.
        Surface* plain = managed->getSurfaceLevel(0);
        EXPECT_EQ(d.setRenderTarget(plain, nullptr), k == 1);
        plain->release();
        // Memory of the caller's size cannot be handed out for a surface held larger.
        LockedRect locked;
        EXPECT_EQ(target->lockRect(0, &locked, nullptr, 0), k == 1);
        EXPECT_TRUE(managed->lockRect(0, &locked, nullptr, 0));
        target->release();
        managed->release();
        depth->release();
    }
}

TEST(Scale, CopiesBetweenScalesRepeatOrAverageThePixels) {
    Device d(kWidth, kHeight, 2);
    Texture* texels = makeTexture(d, 2, 2, 1, [](uint32_t, int x, int y) {
        return x == 0 && y == 0 ? 0xFF102030u : 0x00000000u;
    });
    Texture* target = d.createTexture(2, 2, 1, kUsageRenderTarget, Format::A8R8G8B8, kPoolDefault);
    Surface* from = texels->getSurfaceLevel(0);
    Surface* to = target->getSurfaceLevel(0);
    ASSERT_TRUE(d.copyRects(from, nullptr, 0, to, nullptr));
    // Texel (0, 0) becomes the 2 x 2 block at the corner of the 4 x 4 target.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(to->at(x, y), x < 2 && y < 2 ? 0xFF102030u : 0u) << x << "," << y;
        }
    }
    // Back down: each texel is the mean of its block, rounded to nearest: alpha 255 / 4 -> 64,
    // red 0x11 / 4 = 4.25 -> 4, green 0x22 / 4 = 8.5 -> 9, blue 0x33 / 4 = 12.75 -> 13.
    to->at(0, 0) = 0xFF112233u;
    to->at(1, 0) = 0x00000000u;
    to->at(0, 1) = 0x00000000u;
    to->at(1, 1) = 0x00000000u;
    ASSERT_TRUE(d.copyRects(to, nullptr, 0, from, nullptr));
    EXPECT_EQ(from->at(0, 0), 0x4004090Du);
    EXPECT_EQ(from->at(1, 1), 0u);
    from->release();
    to->release();
    texels->release();
    target->release();
}

}  // namespace
}  // namespace gfx::test
