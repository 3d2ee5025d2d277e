// Uploads, the box-filtered mip chain and the render targets' texture matrix.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "geometry/matrix4.h"
#include "gfx/device.h"
#include "render/render_target.h"
#include "render/texture.h"

namespace {

// The device is 800 x 600 because the render target tests depend on it: a fitted target uses that
// much of its 1024 x 1024 texels.
class TextureTest : public ::testing::Test {
  protected:
    void SetUp() override { g_device = &device_; }
    void TearDown() override { g_device = nullptr; }

    // Reads one pixel of a mip level through lock() and unlock(). Rows are pitch bytes apart,
    // which need not equal width * 4, so the row offset is taken from the lock. memcpy copies the
    // four bytes without treating the buffer as uint32_t objects.
    static uint32_t texel(Texture& texture, uint32_t level, int x, int y) {
        gfx::LockedRect locked;
        EXPECT_TRUE(texture.lock(level, locked));
        uint32_t value;
        std::memcpy(&value, static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, 4);
        texture.unlock(level);
        return value;
    }

  private:
    gfx::Device device_{800, 600};
};

TEST(AveragePixels, EachByteIsHalvedSumRoundedDown) {
    struct Case {
        uint32_t a, b, expected;
    };
    // The last case byte by byte: (80 + 7F) >> 1 = 7F, (FF + 01) >> 1 = 80, (01 + 03) >> 1 = 02,
    // (02 + 04) >> 1 = 03. The second sum needs nine bits, so its carry must survive the halving
    // without reaching the byte above.
    const Case cases[] = {
        {0xFF000000, 0x01000000, 0x80000000},  // (255 + 1) >> 1 = 128, other bytes 0
        {0x000000FF, 0x00000000, 0x0000007F},  // the remainder is dropped
        {0x01010101, 0x00000000, 0x00000000},  // no byte's remainder leaks into the next
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {0x80FF0102, 0x7F010304, 0x7F800203},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(averagePixels(c.a, c.b), c.expected) << std::hex << c.a << " " << c.b;
    }
}

TEST_F(TextureTest, MipmappedUploadFillsTenLevelsDownToOnePixel) {
    std::vector<uint32_t> pixels(512 * 512, 0xFF336699);
    // Created empty and filled afterwards, so upload() itself has to build the smaller levels.
    Texture texture(nullptr, 512, 512, true);
    texture.upload(pixels.data());
    // 512 is 2 to the 9th: nine halvings plus the full-size level make ten.
    ASSERT_EQ(texture.deviceTexture()->levelCount(), 10u);
    const gfx::Surface& last = texture.deviceTexture()->level(9);
    EXPECT_EQ(last.width(), 1);
    EXPECT_EQ(last.height(), 1);
    // Averaging equal pixels changes nothing, so each level must show the original colour; a level
    // that was skipped would not.
    for (uint32_t level = 0; level < 10; ++level) EXPECT_EQ(texel(texture, level, 0, 0), 0xFF336699u);
}

TEST_F(TextureTest, TwoByTwoAveragesRowsThenColumns) {
    // Blue 0, 255 on top and 255, 255 below: (0 + 255) >> 1 = 127, then (127 + 255) >> 1 = 191.
    const uint32_t pixels[4] = {0x00000000, 0x000000FF, 0x000000FF, 0x000000FF};
    Texture texture(pixels, 2, 2, true);
    // 191 is 0xBF. The other three bytes are zero in all four pixels and stay zero.
    EXPECT_EQ(texel(texture, 1, 0, 0), 0x000000BFu);
}

TEST_F(TextureTest, MipLevelPixelsComeFromTheirOwnTwoByTwoBlock) {
    // Each 2 x 2 block of a 4 x 4 picture has its own value; level 1 keeps them apart.
    std::vector<uint32_t> pixels(16);
    for (int y = 0; y < 4; ++y) {
        // Integer division numbers the blocks row by row. Pixel (2, 1) gives 1 + 0 * 2 + 1 = 2,
        // hence 0x20.
        for (int x = 0; x < 4; ++x) pixels[y * 4 + x] = uint32_t(0x10 * (1 + (y / 2) * 2 + x / 2));
    }
    Texture texture(pixels.data(), 4, 4, true);
    EXPECT_EQ(texel(texture, 1, 0, 0), 0x10u);
    EXPECT_EQ(texel(texture, 1, 1, 0), 0x20u);
    EXPECT_EQ(texel(texture, 1, 0, 1), 0x30u);
    EXPECT_EQ(texel(texture, 1, 1, 1), 0x40u);
    EXPECT_EQ(texel(texture, 2, 0, 0), 0x28u);  // ((16 + 32) / 2 + (48 + 64) / 2) / 2
}

TEST_F(TextureTest, SingleRowImageStopsTheChainAtOnce) {
    std::vector<uint32_t> pixels(8, 0xFFFFFFFF);
    Texture texture(pixels.data(), 8, 1, true);
    // The levels exist even though the filter doesn't fill them: it needs two rows to average, and
    // this picture has one.
    ASSERT_GT(texture.deviceTexture()->levelCount(), 1u);
    EXPECT_EQ(texel(texture, 0, 7, 0), 0xFFFFFFFFu);
    EXPECT_EQ(texel(texture, 1, 0, 0), 0u);  // left as created
}

TEST_F(TextureTest, UnmippedTextureHasOneLevel) {
    std::vector<uint32_t> pixels(16 * 16, 7);
    Texture texture(pixels.data(), 16, 16, false);
    EXPECT_EQ(texture.deviceTexture()->levelCount(), 1u);
    EXPECT_EQ(texel(texture, 0, 15, 15), 7u);
}

TEST_F(TextureTest, BindSetsLinearFiltering) {
    Texture texture(nullptr, 4, 4, true);
    // A stage other than 0 shows that the filters go to the stage the texture is bound to.
    texture.bind(2);
    for (auto state : {gfx::TextureStageState::MagFilter, gfx::TextureStageState::MinFilter,
                       gfx::TextureStageState::MipFilter}) {
        EXPECT_EQ(g_device->getTextureStageState(2, state), gfx::kFilterLinear);
    }
}

TEST_F(TextureTest, FittedTargetMapsUnitCoordinatesOntoTheViewCorner) {
    RenderTarget target(1024, 1024, true, true);
    target.bind(1);
    EXPECT_EQ(g_device->getTextureStageState(1, gfx::TextureStageState::TextureTransformFlags),
              gfx::kTtffCount2);
    const gfx::Matrix& m = g_device->getTransform(gfx::TransformState::Texture1);
    // (1, 1) lands on texel (800, 600) of 1024, moved by half a texel.
    const float in[4] = {1, 1, 0, 1};
    float out[4];
    gfx::transformRow(in, m, out);
    EXPECT_FLOAT_EQ(out[0], 800.5f / 1024);
    EXPECT_FLOAT_EQ(out[1], 600.5f / 1024);
    // At the origin the scale drops out and the half-texel shift remains.
    const float origin[4] = {0, 0, 0, 1};
    gfx::transformRow(origin, m, out);
    EXPECT_FLOAT_EQ(out[0], 0.5f / 1024);
    EXPECT_FLOAT_EQ(out[1], 0.5f / 1024);
}

TEST_F(TextureTest, UnfittedTargetDisablesTheTextureTransform) {
    RenderTarget target(64, 64, false, false);
    // Set to another value first, so the disabled state must come from bind().
    g_device->setTextureStageState(0, gfx::TextureStageState::TextureTransformFlags,
                                   gfx::kTtffCount3);
    target.bind(0);
    EXPECT_EQ(g_device->getTextureStageState(0, gfx::TextureStageState::TextureTransformFlags),
              gfx::kTtffDisable);
}

TEST_F(TextureTest, RenderingIntoATargetFitsTheViewportAndRestoresTheFrame) {
    RenderTarget target(1024, 1024, true, true);
    // getRenderTarget() hands out a reference that the caller has to give back, hence the two
    // release() calls after the comparison.
    gfx::Surface* before = g_device->getRenderTarget();
    target.beginRendering();
    EXPECT_EQ(g_device->viewport().width, 800u);
    EXPECT_EQ(g_device->viewport().height, 600u);
    // The clear is limited to the viewport, which makes the fitted area visible in the texels
    // checked below.
    g_device->clear(0, nullptr, gfx::kClearTarget, 0xFF00FF00, 1.0f, 0);
    target.endRendering();
    gfx::Surface* after = g_device->getRenderTarget();
    EXPECT_EQ(before, after);
    before->release();
    after->release();

    // The clear reached the used corner of the target only; the target started transparent black.
    const gfx::Surface& picture = target.deviceTexture()->level(0);
    // (799, 599) is the last texel inside the 800 x 600 area; (800, 0) and (0, 600) are the first
    // ones past its right and lower edges.
    EXPECT_EQ(picture.at(799, 599), 0xFF00FF00u);
    EXPECT_EQ(picture.at(800, 0), 0u);
    EXPECT_EQ(picture.at(0, 600), 0u);
    EXPECT_EQ(g_device->backBuffer().at(0, 0), 0u);
}

TEST_F(TextureTest, TargetDrawsWithItsOwnDepthSurface) {
    RenderTarget target(1024, 1024, true, true);
    gfx::Surface* depth = nullptr;
    target.beginRendering();
    // Fetched between beginRendering() and endRendering(), while the target's surfaces are the
    // current ones.
    depth = g_device->getDepthStencilSurface();
    target.endRendering();
    ASSERT_NE(depth, nullptr);
    // The width tells the surfaces apart: the frame is 800 wide, so 1024 has to be the target's
    // own depth surface.
    EXPECT_EQ(depth->width(), 1024);
    depth->release();
}

}  // namespace
