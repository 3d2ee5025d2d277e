// Fitting pictures into video frames: black bars of the right size, flat colours kept flat,
// ramps kept monotone, area averaging exact on whole blocks, no allocation per frame.
#include "app/frame_resampler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/allocation_counter.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u;

struct Picture {
    int width, height;
    std::vector<uint32_t> pixels;
};

Picture filled(int width, int height, uint32_t (*pixel)(int x, int y, int w, int h)) {
    Picture p{width, height, std::vector<uint32_t>(size_t(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.pixels[size_t(y) * width + x] = pixel(x, y, width, height);
    return p;
}

struct FitCase {
    int sourceWidth, sourceHeight, frameWidth, frameHeight;
    int x, y, width, height;  // where the picture lands, worked out by hand
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.sourceWidth << "x" << c.sourceHeight << " into " << c.frameWidth << "x"
        << c.frameHeight;
}

class Fit : public testing::TestWithParam<FitCase> {};

// A flat colour comes out as exactly that colour over exactly the picture's area, and black
// everywhere else.
TEST_P(Fit, FlatColourFillsThePictureAndTheBarsAreBlack) {
    const FitCase& c = GetParam();
    const Picture flat =
        filled(c.sourceWidth, c.sourceHeight, [](int, int, int, int) { return 0xFF3C8AD7u; });
    FrameResampler r(c.sourceWidth, c.sourceHeight, c.frameWidth, c.frameHeight);
    EXPECT_EQ(r.placement().x, c.x);
    EXPECT_EQ(r.placement().y, c.y);
    EXPECT_EQ(r.placement().width, c.width);
    EXPECT_EQ(r.placement().height, c.height);
    const uint32_t* frame = r.fit(flat.pixels.data(), flat.width);
    int wrong = 0;
    for (int y = 0; y < c.frameHeight; ++y) {
        for (int x = 0; x < c.frameWidth; ++x) {
            const bool inside = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
            const uint32_t want = inside ? 0xFF3C8AD7u : kBlack;
            if (frame[size_t(y) * c.frameWidth + x] != want && ++wrong < 5) {
                ADD_FAILURE() << "pixel " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    FrameResampler, Fit,
    testing::Values(
        // 16:9 frames: 1080 * 4 / 3 = 1440 wide, (1920 - 1440) / 2 = 240 each side.
        FitCase{800, 600, 1920, 1080, 240, 0, 1440, 1080},
        FitCase{1600, 1200, 1920, 1080, 240, 0, 1440, 1080},
        FitCase{3200, 2400, 1280, 720, 160, 0, 960, 720},
        // 5:4: 1280 * 3 / 4 = 960 high, 32 above and below.
        FitCase{800, 600, 1280, 1024, 0, 32, 1280, 960},
        // Portrait: 1080 * 3 / 4 = 810 high, (1920 - 810) / 2 = 555 above and below.
        FitCase{800, 600, 1080, 1920, 0, 555, 1080, 810},
        // The same aspect: no bars, reduced, kept, enlarged.
        FitCase{1600, 1200, 800, 600, 0, 0, 800, 600}, FitCase{800, 600, 800, 600, 0, 0, 800, 600},
        FitCase{800, 600, 2400, 1800, 0, 0, 2400, 1800},
        // An odd leftover: (101 - 76) / 2 = 12 on the left, 13 on the right.
        FitCase{800, 600, 101, 57, 12, 0, 76, 57}));

uint32_t grey(int v) {
    return 0xFF000000u | uint32_t(v) * 0x010101u;
}

// A ramp across the picture stays a ramp: never darker to the right (or further down), from
// its darkest to its brightest (reduced, the end pixels are means over a little of the ramp).
TEST(FrameResampler, RampsStayMonotone) {
    const struct {
        int sourceWidth, sourceHeight, frameWidth, frameHeight;
    } cases[] = {{800, 600, 1920, 1080},
                 {1600, 1200, 1920, 1080},
                 {800, 600, 320, 240},
                 {800, 600, 1280, 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sourceWidth) + " into " + std::to_string(c.frameWidth));
        const Picture across = filled(c.sourceWidth, c.sourceHeight, [](int x, int, int w, int) {
            return grey(x * 255 / (w - 1));
        });
        const Picture down = filled(c.sourceWidth, c.sourceHeight,
                                    [](int, int y, int, int h) { return grey(y * 255 / (h - 1)); });
        FrameResampler r(c.sourceWidth, c.sourceHeight, c.frameWidth, c.frameHeight);
        const auto& p = r.placement();
        const uint32_t* frame = r.fit(across.pixels.data(), across.width);
        const uint32_t* row = frame + size_t(p.y + p.height / 2) * c.frameWidth + p.x;
        EXPECT_LE(row[0] & 0xff, 2u);
        EXPECT_GE(row[p.width - 1] & 0xff, 253u);
        for (int x = 1; x < p.width; ++x) {
            ASSERT_GE(row[x] & 0xff, row[x - 1] & 0xff) << "column " << x;
            ASSERT_EQ(row[x] & 0xffffff, (row[x] & 0xff) * 0x010101u) << "stays grey";
        }
        frame = r.fit(down.pixels.data(), down.width);
        const uint32_t* column = frame + size_t(p.y) * c.frameWidth + p.x + p.width / 2;
        EXPECT_LE(column[0] & 0xff, 2u);
        EXPECT_GE(column[size_t(p.height - 1) * c.frameWidth] & 0xff, 253u);
        for (int y = 1; y < p.height; ++y) {
            ASSERT_GE(column[size_t(y) * c.frameWidth] & 0xff,
                      column[size_t(y - 1) * c.frameWidth] & 0xff)
                << "row " << y;
        }
    }
}

// Reducing 2:1 averages each 2 x 2 block: a checkerboard of black and white becomes the grey
// halfway, 127.5 rounded up.
TEST(FrameResampler, HalvingAveragesBlocks) {
    const Picture checks = filled(
        1600, 1200, [](int x, int y, int, int) { return (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u; });
    FrameResampler r(1600, 1200, 800, 600);
    const uint32_t* frame = r.fit(checks.pixels.data(), checks.width);
    for (int i = 0; i < 800 * 600; ++i) ASSERT_EQ(frame[i], 0xFF808080u) << i;
}

TEST(FrameResampler, FittingAFrameAllocatesNothing) {
    const Picture flat =
        filled(1600, 1200, [](int x, int y, int, int) { return grey((x ^ y) & 0xff); });
    FrameResampler r(1600, 1200, 1920, 1080);
    FrameResampler s(800, 600, 1920, 1080);
    allocation_counter::allocations = 0;
    allocation_counter::counting = true;
    r.fit(flat.pixels.data(), flat.width);
    s.fit(flat.pixels.data(), flat.width);  // the top-left 800 x 600, rows 1600 apart
    allocation_counter::counting = false;
    EXPECT_EQ(allocation_counter::allocations, 0);
}

}  // namespace
