// Primitive assembly and frame calls: strips and fans keep their winding under the default
// culling, flat shading, presenting with the gamma ramp.
#include <gtest/gtest.h>

#include "draw_helpers.h"

namespace gfx::test {
namespace {

// Strip order bottom-left, top-left, bottom-right, top-right turns clockwise on screen for
// both triangles (odd triangles swap their first two vertices), so the default culling of
// counter-clockwise triangles keeps the whole quad.
TEST(Primitives, StripAndFanKeepTheirWindingUnderDefaultCulling) {
    Device d(8, 8);
    useDiffuseOnly(d);
    d.setRenderState(RenderState::CullMode, kCullCCW);
    ScreenVertex strip[4] = {screenVertex(0, 8, 0xFFFF0000), screenVertex(0, 0, 0xFFFF0000),
                             screenVertex(8, 8, 0xFFFF0000), screenVertex(8, 0, 0xFFFF0000)};
    d.setVertexShader(kFvfScreenVertex);
    d.drawPrimitiveUP(PrimitiveType::TriangleStrip, 2, strip, sizeof(ScreenVertex));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(d.backBuffer().at(x, y), 0xFFFF0000u) << x << "," << y;
    // A clockwise fan around (4, 4): four triangles covering the square again.
    ScreenVertex fan[6] = {screenVertex(4, 4, 0xFF00FF00), screenVertex(0, 0, 0xFF00FF00),
                           screenVertex(8, 0, 0xFF00FF00), screenVertex(8, 8, 0xFF00FF00),
                           screenVertex(0, 8, 0xFF00FF00), screenVertex(0, 0, 0xFF00FF00)};
    d.drawPrimitiveUP(PrimitiveType::TriangleFan, 4, fan, sizeof(ScreenVertex));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(d.backBuffer().at(x, y), 0xFF00FF00u) << x << "," << y;
}

TEST(Primitives, FlatShadingUsesTheFirstVertexColour) {
    Device d(8, 8);
    useDiffuseOnly(d);
    d.setRenderState(RenderState::ShadeMode, kShadeFlat);
    drawTriangle(d, screenVertex(0, 0, 0xFF102030), screenVertex(8, 0, 0xFFFFFFFF),
                 screenVertex(0, 8, 0xFF000000));
    EXPECT_EQ(d.backBuffer().at(1, 1), 0xFF102030u);
    EXPECT_EQ(d.backBuffer().at(5, 1), 0xFF102030u);
    // Gouraud: pixel (2, 0) lies a quarter of the way from vertex 0 to vertex 1, so red is
    // 0x10 + 0.25 * (0xFF - 0x10) = 75.75 -> 76.
    d.setRenderState(RenderState::ShadeMode, kShadeGouraud);
    drawTriangle(d, screenVertex(0, 0, 0xFF100000), screenVertex(8, 0, 0xFFFF0000),
                 screenVertex(0, 8, 0xFF100000));
    EXPECT_EQ((d.backBuffer().at(2, 0) >> 16) & 0xff, 76u);
}

TEST(Frame, PresentHandsThePictureAndTheGammaRampOver) {
    Device d(4, 4);
    platform::GammaRamp ramp = platform::GammaRamp::identity();
    ramp.red[10] = 12345;
    d.setGammaRamp(1, ramp);
    int calls = 0;
    d.setPresenter([&](const Surface& picture, const platform::GammaRamp& r) {
        ++calls;
        EXPECT_EQ(picture.at(2, 2), 0xFF0A0B0Cu);
        EXPECT_EQ(r.red[10], 12345);
    });
    d.clear(0, nullptr, kClearTarget, 0xFF0A0B0C, 1, 0);
    d.present();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace gfx::test
