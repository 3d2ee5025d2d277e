// Pattern fills and resampling of the texture generator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "layer_access.h"
#include "platform/crt_random.h"
#include "texgen/texture_generator.h"

namespace {

using texgen::TextureGenerator;
using texgen_test::Bytes;
using texgen_test::getPixel;
using texgen_test::setPixel;

int channelAt(TextureGenerator& gen, int layer, int channel, int x, int y) {
    return getPixel(gen, layer, x, y)[channel];
}

// Fills channels 0-2 of a layer with a pattern that differs at every pixel near the origin.
void fillRamp(TextureGenerator& gen, int layer) {
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x)
            setPixel(gen, layer, x, y, {x & 255, y & 255, (x ^ y) & 255, 77});
    }
}

TEST(TextureGeneratorPattern, RadialFalloffProfile) {
    TextureGenerator gen;
    setPixel(gen, 0, 255, 255, {0, 9, 0, 0});
    gen.radialFalloff(0, 0, 512);
    // (cos(r * 3.14 / 255) + 1) * 127 with r = distance * 511 / 512.
    const std::pair<int, int> middleRow[] = {{255, 253}, {256, 253}, {382, 129}, {383, 127},
                                             {500, 1},   {501, 0},   {511, 0},   {0, 0}};
    for (auto [x, level] : middleRow) EXPECT_EQ(channelAt(gen, 0, 0, x, 255), level) << x;
    EXPECT_EQ(channelAt(gen, 0, 0, 256, 256), 253);
    EXPECT_EQ(channelAt(gen, 0, 0, 0, 0), 0);
    EXPECT_EQ(channelAt(gen, 0, 1, 255, 255), 9);  // other channels untouched
    // A smaller spot shrinks in proportion: size 256 reaches zero at half the distance.
    gen.radialFalloff(0, 2, 256);
    EXPECT_EQ(channelAt(gen, 0, 2, 255 + 124, 255), 0);
    EXPECT_EQ(channelAt(gen, 0, 2, 255 + 123, 255), 1);
}

TEST(TextureGeneratorPattern, CellsWithoutPointsAreFarEverywhere) {
    TextureGenerator gen;
    gen.cells(0, 1, 0, 100, 5);
    for (int y = 0; y < 512; y += 37) {
        for (int x = 0; x < 512; x += 41) ASSERT_EQ(channelAt(gen, 0, 1, x, y), 255);
    }
}

TEST(TextureGeneratorPattern, CellsWithOnePointMeasureOnTheTorus) {
    // Seed 7 draws the point (490, 41), which acts at (234, 297).
    TextureGenerator gen;
    gen.cells(0, 0, 1, 20, 7);
    EXPECT_EQ(channelAt(gen, 0, 0, 234, 297), 0);
    // Farthest at the point itself: sqrt(256^2 + 256^2) * 20/32 = 226.27.
    EXPECT_EQ(channelAt(gen, 0, 0, 490, 41), 226);
    // 3 pixels right, 4 down: distance 5 * 0.625 = 3.125; across the wrap the same.
    EXPECT_EQ(channelAt(gen, 0, 0, 237, 301), 3);
    EXPECT_EQ(channelAt(gen, 0, 0, 234, 297 - 8), 5);  // 8 * 0.625 = 5
    // 4 * 0.625 = 2.5 rounds to even.
    EXPECT_EQ(channelAt(gen, 0, 0, 238, 297), 2);
}

TEST(TextureGeneratorSample, IntegerAndHalfCoordinates) {
    TextureGenerator gen;
    setPixel(gen, 0, 0, 0, {100, 0, 40, 99});
    setPixel(gen, 0, 511, 0, {50, 200, 0, 99});
    setPixel(gen, 0, 0, 511, {0, 0, 80, 99});
    setPixel(gen, 0, 1, 0, {0, 100, 0, 99});
    const uint32_t at = gen.sample(0, 0.0f, 0.0f);
    EXPECT_EQ(at, 100u | 0u << 8 | 40u << 16);  // channel 3 dropped
    const uint32_t left = gen.sample(0, -0.5f, 0.0f);
    EXPECT_EQ(left, 75u | 100u << 8 | 20u << 16);
    const uint32_t right = gen.sample(0, 0.5f, 0.0f);
    EXPECT_EQ(right, 50u | 50u << 8 | 20u << 16);
    // Across both wraps: the four corners (511,511), (0,511), (511,0), (0,0) a quarter each.
    const uint32_t corner = gen.sample(0, -0.5f, -0.5f);
    EXPECT_EQ(corner, 37u | 50u << 8 | 30u << 16);
}

TEST(TextureGeneratorWarp, ZeroAmplitudesCopyWithSpareCleared) {
    TextureGenerator gen;
    fillRamp(gen, 0);
    gen.sineWarp(0, 3, 20, 0.0f, 2, 69, 0.0f, 1);
    gen.displace(0, 0, 0, 0.0f, 0, 1, 0.0f, 2);
    for (int y = 0; y < 512; y += 7) {
        for (int x = 0; x < 512; x += 5) {
            const Bytes src = getPixel(gen, 0, x, y);
            const Bytes expected = {src[0], src[1], src[2], 0};
            ASSERT_EQ(getPixel(gen, 1, x, y), expected) << x << "," << y;
            ASSERT_EQ(getPixel(gen, 2, x, y), expected) << x << "," << y;
        }
    }
}

TEST(TextureGeneratorWarp, ShiftsMoveContentForward) {
    TextureGenerator gen;
    fillRamp(gen, 0);
    // Phase 128 is a quarter turn: every row slides right by sin(1.57) * 512/512 ~ 1 pixel.
    gen.sineWarp(0, 0, 128, 1.0f / 512, 0, 0, 0.0f, 1);
    // A map of 10 scaled by 0.1 and 0.2 moves content 1 right and 2 down.
    texgen_test::fillLayer(gen, 3, {10, 10, 10, 0});
    gen.displace(0, 3, 0, 0.1f, 3, 1, 0.2f, 2);
    for (int y = 4; y < 100; y += 9) {
        for (int x = 4; x < 100; x += 11) {
            const Bytes from = getPixel(gen, 0, x - 1, y);
            const Bytes warped = getPixel(gen, 1, x, y);
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(warped[c], from[c], 1) << x << "," << y;
            const Bytes displaced = getPixel(gen, 2, x, y);
            const Bytes source = getPixel(gen, 0, x - 1, y - 2);
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(displaced[c], source[c], 1) << x << "," << y;
        }
    }
}

bool sameChannel(TextureGenerator& a, TextureGenerator& b, int channel) {
    for (int i = channel; i < texgen::kLayerBytes; i += 4) {
        if (a.layer(0)[i] != b.layer(0)[i]) return false;
    }
    return true;
}

// Mean absolute step between neighbouring columns x-1 and x (x = 0 compares across the wrap).
double columnStep(TextureGenerator& gen, int channel, int x) {
    double sum = 0;
    for (int y = 0; y < 512; ++y) {
        sum += std::abs(channelAt(gen, 0, channel, x, y) -
                        channelAt(gen, 0, channel, (x + 511) & 511, y));
    }
    return sum / 512;
}

double rowStep(TextureGenerator& gen, int channel, int y) {
    double sum = 0;
    for (int x = 0; x < 512; ++x) {
        sum += std::abs(channelAt(gen, 0, channel, x, y) -
                        channelAt(gen, 0, channel, x, (y + 511) & 511));
    }
    return sum / 512;
}

TEST(TextureGeneratorPattern, PlasmaIsSeededAndSeamless) {
    TextureGenerator a, b, c;
    a.plasma(0, 2, 1);
    b.plasma(0, 2, 1);
    c.plasma(0, 2, 2);
    EXPECT_TRUE(sameChannel(a, b, 2));
    EXPECT_FALSE(sameChannel(a, c, 2));
    // The first draw of seed 1 is 0.68380: (0.68380 + 1) / 2 * 255 = 214.
    EXPECT_EQ(channelAt(a, 0, 2, 0, 0), 214);
    EXPECT_EQ(channelAt(a, 0, 0, 5, 5), 0);
    // The seam at the canvas edge is no rougher than the interior (a non-wrapping fill would
    // show a step several times larger there).
    const double interior =
        (columnStep(a, 2, 128) + columnStep(a, 2, 256) + columnStep(a, 2, 384)) / 3;
    EXPECT_LT(columnStep(a, 2, 0), 2 * interior + 1);
    const double interiorRows = (rowStep(a, 2, 128) + rowStep(a, 2, 256) + rowStep(a, 2, 384)) / 3;
    EXPECT_LT(rowStep(a, 2, 0), 2 * interiorRows + 1);
}

TEST(TextureGeneratorPattern, NoiseFillSeedsItselfAndHitsLatticeValues) {
    TextureGenerator a, b;
    a.noiseFill(0, 0, 4, 123);
    crt::srand(99);
    for (int i = 0; i < 17; ++i) crt::rand();
    b.noiseFill(0, 0, 4, 123);
    EXPECT_TRUE(sameChannel(a, b, 0));
    // After srand(123) rand gives 440, 19053, 23075: lattice values v = r * 2/32767 - 1 sit on
    // every fourth pixel of row 0, as trunc((v + 1) * 127.5).
    EXPECT_EQ(channelAt(a, 0, 0, 0, 0), 3);
    EXPECT_EQ(channelAt(a, 0, 0, 4, 0), 148);
    EXPECT_EQ(channelAt(a, 0, 0, 8, 0), 179);
    // One lattice cell spans four pixels and the lattice tiles the canvas exactly once.
    const double interior = (columnStep(a, 0, 130) + columnStep(a, 0, 257)) / 2;
    EXPECT_LT(columnStep(a, 0, 0), 2 * interior + 1);
}

}  // namespace
