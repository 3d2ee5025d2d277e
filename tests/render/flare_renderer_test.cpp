// The sprite renderer: capacity, the streams an update writes, and sprites on screen.
#include <gtest/gtest.h>

#include <vector>

#include "geometry/camera.h"
#include "gfx/device.h"
#include "render/flare_renderer.h"
#include "render/texture.h"

namespace {

// Installs a 160 x 120 device as g_device and a plain white texture for the sprites, so whatever a
// sprite covers on the black picture can be counted as lit pixels.
class FlareTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_device = &device_;
        std::vector<uint32_t> white(16 * 16, 0xFFFFFFFF);
        texture_ = std::make_unique<Texture>(white.data(), 16, 16, false);
    }
    void TearDown() override {
        // Teardown runs in the reverse order of SetUp: the texture goes while g_device still
        // points at the device it was made with.
        texture_.reset();
        g_device = nullptr;
    }

    // A camera 100 units in front of the origin, looking at it.
    static Camera frontCamera() {
        Camera camera;
        camera.setEye(0, 0, -100);
        camera.setTarget(0, 0, 0);
        camera.setUp(0, 1, 0);
        // 0.75 is the height of the back buffer divided by its width, 120 / 160, which keeps a
        // square sprite square in pixels.
        camera.setLens(90, 0.75f);
        camera.apply();
        return camera;
    }

    int litPixels() {
        int lit = 0;
        const gfx::Surface& picture = device_.backBuffer();
        for (int y = 0; y < picture.height(); ++y) {
            // The mask drops the alpha byte, so a black pixel counts as unlit whatever its alpha.
            // A pixel covered by several sprites counts once.
            for (int x = 0; x < picture.width(); ++x) lit += (picture.at(x, y) & 0xFFFFFF) != 0;
        }
        return lit;
    }

    gfx::Device device_{160, 120};
    std::unique_ptr<Texture> texture_;
};

TEST_F(FlareTest, CapacityIsTenThousand) {
    FlareRenderer renderer(texture_.get());
    std::vector<Vec3> centres(FlareRenderer::kCapacity, Vec3{0, 0, 0});
    // The limit is inclusive: exactly kCapacity sprites are accepted, and one more ends the
    // process in the next test.
    renderer.updateSprites(centres.data(), nullptr, FlareRenderer::kCapacity, false, nullptr,
                           false);
    EXPECT_EQ(renderer.spriteCount(), FlareRenderer::kCapacity);
}

TEST_F(FlareTest, OneSpriteTooManyEndsWithCodeEight) {
    FlareRenderer renderer(texture_.get());
    std::vector<Vec3> centres(FlareRenderer::kCapacity + 1, Vec3{0, 0, 0});
    // EXPECT_EXIT runs the call in a child process, so its exit with code 8 doesn't take the other
    // tests down.
    EXPECT_EXIT(renderer.updateSprites(centres.data(), nullptr, FlareRenderer::kCapacity + 1, false,
                                       nullptr, false),
                ::testing::ExitedWithCode(8), "");
}

TEST_F(FlareTest, SpriteIsASquareOfTwiceTheHalfSizeFacingTheCamera) {
    // At distance 100 with a 90° lens the 120-pixel-high view spans 200 units: 0.6 px per unit,
    // so the default half size 5 gives a 6 x 6 pixel square.
    FlareRenderer renderer(texture_.get());
    Camera camera = frontCamera();
    const Vec3 centre{0, 0, 0};
    renderer.updateSprites(&centre, nullptr, 1, false, nullptr, false);
    // The matrices are set after the update here and before it in the tests below; both orders
    // give the same 36 pixels.
    renderer.setViewMatrix(camera.view());
    renderer.setProjectionMatrix(camera.projection());
    renderer.drawSprites(false);
    EXPECT_EQ(litPixels(), 36);

    // Sizes rewrite the corners and stay for later updates without sizes.
    g_device->clear(0, nullptr, gfx::kClearTarget, 0, 1.0f, 0);
    // Half size 10 makes a side of 20 units, and 20 * 0.6 = 12 pixels, so 144 are lit.
    const float size = 10.0f;
    renderer.updateSprites(&centre, nullptr, 1, false, &size, true);
    // This update passes no sizes. Falling back to the default half size would bring the count
    // back to 36.
    renderer.updateSprites(&centre, nullptr, 1, false, nullptr, false);
    renderer.drawSprites(false);
    EXPECT_EQ(litPixels(), 144);
}

TEST_F(FlareTest, VectorsMoveSpritesOnlyWhenUsed) {
    FlareRenderer renderer(texture_.get());
    Camera camera = frontCamera();
    renderer.setViewMatrix(camera.view());
    renderer.setProjectionMatrix(camera.projection());
    renderer.setVectorScale(10.0f);
    const Vec3 centre{0, 0, 0};
    const Vec3 vector{5, 0, 0};  // × 10 = 50 units = 30 px to the right

    struct Case {
        bool useVectors;
        int litColumn;
    };
    // Column 80 is the middle of the 160-pixel picture, and 80 + 30 = 110. The shift is wider than
    // the 6-pixel sprite, so a sprite in the wrong place can't light the expected column.
    for (const Case c : {Case{false, 80}, Case{true, 110}}) {
        g_device->clear(0, nullptr, gfx::kClearTarget, 0, 1.0f, 0);
        // The vector is passed in both cases; the flag alone decides whether it counts.
        renderer.updateSprites(&centre, &vector, 1, c.useVectors, nullptr, false);
        renderer.drawSprites(false);
        EXPECT_NE(device_.backBuffer().at(c.litColumn, 60) & 0xFFFFFF, 0u) << c.useVectors;
        // The unchanged count shows that the vector moves the sprite without stretching it.
        EXPECT_EQ(litPixels(), 36) << c.useVectors;
    }
}

TEST_F(FlareTest, NoSpritesDrawNothingAndDrawingLeavesBlendingOff) {
    FlareRenderer renderer(texture_.get());
    Camera camera = frontCamera();
    renderer.setViewMatrix(camera.view());
    renderer.setProjectionMatrix(camera.projection());
    // With a count of 0 the centres may be null.
    renderer.updateSprites(nullptr, nullptr, 0, false, nullptr, false);
    renderer.drawSprites(true);
    EXPECT_EQ(litPixels(), 0);
    // These states hold after drawSprites(true) even though it had nothing to draw, so the next
    // draw finds blending off and depth writes on.
    EXPECT_EQ(g_device->getRenderState(gfx::RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(g_device->getRenderState(gfx::RenderState::ZWriteEnable), 1u);
    EXPECT_EQ(g_device->getRenderState(gfx::RenderState::DestBlend), gfx::kBlendOne);
}

}  // namespace
