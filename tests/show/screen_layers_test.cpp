// The screen-space layers drawn over a grey frame: each blend mode, the band and the letterbox.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/device.h"
#include "render/texture.h"
#include "show/screen_layers.h"

namespace {

// Draws a white texture over a uniform grey back buffer and reads single pixels back, so each
// expected colour follows from simple arithmetic on 100 and 255. The fixture owns the device and
// lends it to the drawing functions through the global g_device, which must be set before the
// texture is made or anything is drawn. Tests that look at rows take samples on both sides of each
// edge, so a shift by one row shows.
constexpr uint32_t kGrey100 = 0xFF646464;

class ScreenLayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_device = &device_;
        std::vector<uint32_t> white(64 * 64, 0xFFFFFFFF);
        texture_ = std::make_unique<Texture>(white.data(), 64, 64, false);
        g_device->clear(0, nullptr, gfx::kClearTarget, kGrey100, 1.0f, 0);
    }
    // The texture is released while its device is still alive and g_device still points to it.
    void TearDown() override {
        texture_.reset();
        g_device = nullptr;
    }
    // Drops the alpha byte, so expected values are plain 0xRRGGBB.
    uint32_t pixel(int x, int y) { return device_.backBuffer().at(x, y) & 0xFFFFFF; }

    gfx::Device device_{800, 600};
    std::unique_ptr<Texture> texture_;
};

TEST_F(ScreenLayerTest, BlendModesOverGrey) {
    struct Case {
        bool blend;
        int mode;
        uint32_t expected;
    };
    const Case cases[] = {
        {true, 0, 0x000000},   // 100 − 255: darkens to black
        {true, 1, 0xFFFFFF},   // 100 + 255: brightens to white
        {true, 2, 0x9B9B9B},   // 255 − 100 × 1 = 155
        {false, 0, 0xFFFFFF},  // without blending the texture is written whatever the mode
        {false, 2, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        // Cleared for each case, or one blend's result would be the background of the next.
        g_device->clear(0, nullptr, gfx::kClearTarget, kGrey100, 1.0f, 0);
        drawScreenLayer(*texture_, c.blend, c.mode, 255, 0, 0, 1, 1, false);
        EXPECT_EQ(pixel(400, 300), c.expected) << c.blend << " mode " << c.mode;
        // Opposite corners show that the layer without the band reaches the whole 800 x 600 frame.
        EXPECT_EQ(pixel(0, 0), c.expected) << c.blend << " mode " << c.mode;
        EXPECT_EQ(pixel(799, 599), c.expected) << c.blend << " mode " << c.mode;
    }
    // The layer must leave additive blending selected but switched off, and depth testing on.
    EXPECT_EQ(g_device->getRenderState(gfx::RenderState::BlendOp), gfx::kBlendOpAdd);
    EXPECT_EQ(g_device->getRenderState(gfx::RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(g_device->getRenderState(gfx::RenderState::ZEnable), 1u);
}

// The band is 450 rows high, 600 less 75 at the top and 75 at the bottom. Mode 0 turns covered
// rows black, and the others keep the grey.
TEST_F(ScreenLayerTest, BandCoversRows75To524) {
    drawScreenLayer(*texture_, true, 0, 255, 0, 0, 1, 1, true);
    const struct {
        int y;
        uint32_t expected;
    } rows[] = {{0, 0x646464}, {74, 0x646464}, {75, 0}, {300, 0}, {524, 0}, {525, 0x646464},
                {599, 0x646464}};
    for (const auto& row : rows) EXPECT_EQ(pixel(400, row.y), row.expected) << row.y;
}

TEST_F(ScreenLayerTest, AlphaScalesTheLayer) {
    drawScreenLayer(*texture_, true, 1, 51, 0, 0, 1, 1, false);  // 100 + 255 × 0.2 = 151
    const uint32_t grey = pixel(400, 300) & 0xFF;
    // An alpha of 51 is 51 / 255 = 0.2; one step either way is allowed for rounding.
    EXPECT_NEAR(int(grey), 151, 1);
}

TEST_F(ScreenLayerTest, LetterboxBlackensAboveAndBelowTheBand) {
    drawLetterbox();
    const struct {
        int y;
        uint32_t expected;
    } rows[] = {{0, 0}, {74, 0}, {75, 0x646464}, {524, 0x646464}, {525, 0}, {599, 0}};
    for (const auto& row : rows) {
        // The first and last columns show that the bars span the full width.
        EXPECT_EQ(pixel(0, row.y), row.expected) << row.y;
        EXPECT_EQ(pixel(799, row.y), row.expected) << row.y;
    }
}

}  // namespace
