#include "app/loading_screen.h"

#include <gtest/gtest.h>

#include <array>

#include "data/loading_pictures.h"
#include "gfx/device.h"

namespace {

TEST(LoadingScreen, PictureLandsCentredPixelForPixel) {
    gfx::Device device(800, 600);
    g_device = &device;
    device.clear(0, nullptr, gfx::kClearTarget, 0xff123456u, 1.0f, 0);  // must be cleared away
    int presented = 0;
    device.setPresenter([&](const gfx::Surface&, const platform::GammaRamp&) { ++presented; });

    std::array<uint8_t, 1024> picture;
    for (int i = 0; i < 1024; ++i) picture[i] = uint8_t((i * 7 + 3) & 0xff);
    drawLoadingPicture(picture.data());
    g_device = nullptr;

    EXPECT_EQ(presented, 1);
    const gfx::Surface& screen = device.backBuffer();
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            uint32_t expected = 0;
            const bool inside = x >= 384 && x < 416 && y >= 284 && y < 316;
            if (inside) {
                uint32_t g = picture[(y - 284) * 32 + (x - 384)];
                expected = g << 16 | g << 8 | g;
            }
            // What is shown is the colour; the stored alpha depends on the stage's alpha
            // argument (a texture that is not there), which the picture does not use.
            const uint32_t shown = inside ? screen.at(x, y) & 0xffffffu : screen.at(x, y);
            ASSERT_EQ(shown, expected) << x << "," << y;
        }
    }
}

TEST(LoadingScreen, PicturesAreCloseUpClocks) {
    // Both pictures share the clock and differ only in the hands.
    int differing = 0, lit = 0;
    for (int i = 0; i < 1024; ++i) {
        differing += g_loadingPictures[i] != g_loadingPictures[1024 + i];
        lit += g_loadingPictures[i] > 128;
    }
    EXPECT_GT(differing, 10);
    EXPECT_LT(differing, 100);
    EXPECT_GT(lit, 150);
    // The corners are black background.
    for (int i : {0, 31, 31 * 32, 1023}) EXPECT_EQ(g_loadingPictures[i], 0);
}

}  // namespace
