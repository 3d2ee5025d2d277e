// The show's texture recipes: determinism, exact plain textures and the measurable features of
// the lettering, spots, fades and plasma layers.
#include "texgen/recipes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/crt_random.h"

namespace {

using Pixels = std::vector<uint32_t>;

// Starts from a buffer of 0xdeadbeef, so a pixel the recipe leaves unwritten shows up as a
// non-zero colour with a non-zero top byte and fails the exact comparisons below.
Pixels run(void (*make)(uint32_t*)) {
    Pixels p(texgen::kPixelCount, 0xdeadbeef);
    make(p.data());
    return p;
}

// Rows are stored top to bottom, 512 pixels each. Nothing checks the range: x = -1 would read the
// last pixel of the row above, so callers keep x and y within 0 to 511.
uint32_t at(const Pixels& p, int x, int y) {
    return p[size_t(y) * 512 + x];
}
// A pixel is 0xAARRGGBB, with blue in the lowest byte; the four readers here and below rely on
// that order.
int blue(uint32_t p) {
    return int(p & 0xff);
}
int green(uint32_t p) {
    return int((p >> 8) & 0xff);
}
int red(uint32_t p) {
    return int((p >> 16) & 0xff);
}
int alpha(uint32_t p) {
    return int(p >> 24);
}
// The multiplication copies the level into blue, green and red and leaves alpha 0: 253 gives
// 0x00FDFDFD. Levels must stay within 0 to 255, or they carry into the next channel.
uint32_t grey(int level) {
    return uint32_t(level) * 0x010101u;
}

// The caller passes four buffers whatever the recipe; `one` uses the first, `two` the first two,
// and the plasma entry all four.
struct NamedRecipe {
    const char* name;
    std::function<void(std::vector<Pixels>&)> make;  // fills one buffer per picture
};

// The function pointer is captured by value, so the returned wrapper stays usable after this call
// ends.
std::function<void(std::vector<Pixels>&)> one(void (*make)(uint32_t*)) {
    return [make](std::vector<Pixels>& out) { make(out[0].data()); };
}
std::function<void(std::vector<Pixels>&)> two(void (*make)(uint32_t*, uint32_t*)) {
    return [make](std::vector<Pixels>& out) { make(out[0].data(), out[1].data()); };
}

TEST(TextureRecipes, EveryRecipeGivesTheSamePicturesTwiceWhateverRanBefore) {
    const NamedRecipe recipes[] = {
        {"wobblyWord", one(texgen::makeWobblyWordTexture)},
        {"glow", one(texgen::makeGlowTexture)},
        {"blueMarble", two(texgen::makeBlueMarbleTextures)},
        {"brightMarble", one(texgen::makeBrightMarbleTexture)},
        {"streak", one(texgen::makeStreakTexture)},
        {"plasma",
         [](std::vector<Pixels>& o) {
             texgen::makePlasmaTextures(o[0].data(), o[1].data(), o[2].data(), o[3].data());
         }},
        {"sky", one(texgen::makeSkyTexture)},
        {"marbleAlpha", one(texgen::makeMarbleAlphaTexture)},
        {"disc", one(texgen::makeDiscTexture)},
        {"cellStone", one(texgen::makeCellStoneTexture)},
        {"cellBlue", one(texgen::makeCellBlueTexture)},
        {"ringAndLogo", two(texgen::makeRingAndLogoTextures)},
        {"title", one(texgen::makeTitleTexture)},
        {"credits", one(texgen::makeCreditsTexture)},
        {"detailNoise", one(texgen::makeDetailNoiseTexture)},
        {"fade", one(texgen::makeFadeTexture)},
        {"revealMask", one(texgen::makeRevealMaskTexture)},
    };
    for (const NamedRecipe& recipe : recipes) {
        SCOPED_TRACE(recipe.name);
        // The two runs start from different fills, so a pixel that a recipe skips inside a picture
        // it otherwise writes stays 1 in one run and 2 in the other and fails the comparison.
        std::vector<Pixels> first(4, Pixels(texgen::kPixelCount, 1));
        std::vector<Pixels> second(4, Pixels(texgen::kPixelCount, 2));
        crt::srand(5);
        recipe.make(first);
        // Leaves the shared random generator in another state than before the first run. A recipe
        // that draws numbers without seeding first would then give a different picture.
        crt::srand(77777);
        for (int i = 0; i < 13; ++i) crt::rand();
        recipe.make(second);
        for (size_t k = 0; k < 4; ++k) {
            // Pictures a recipe does not write keep their distinct fills and are skipped.
            if (first[k][0] == 1 && second[k][0] == 2 && first[k][777] == 1) continue;
            ASSERT_TRUE(first[k] == second[k]) << "picture " << k;
        }
    }
}

// The show computes pictures that share their steps together; each must be the picture its
// own recipe makes.
TEST(TextureRecipes, SharedFormsGiveTheSinglePictures) {
    Pixels blue(texgen::kPixelCount), stone(texgen::kPixelCount);
    // The blue picture comes first and the stone second; swapping the arguments would fail both
    // comparisons below.
    texgen::makeCellTextures(blue.data(), stone.data());
    EXPECT_TRUE(blue == run(texgen::makeCellBlueTexture));
    EXPECT_TRUE(stone == run(texgen::makeCellStoneTexture));

    Pixels reflection(texgen::kPixelCount), alt(texgen::kPixelCount), bright(texgen::kPixelCount);
    texgen::makeBlueAndBrightMarbleTextures(reflection.data(), alt.data(), bright.data());
    Pixels singleReflection(texgen::kPixelCount), singleAlt(texgen::kPixelCount);
    texgen::makeBlueMarbleTextures(singleReflection.data(), singleAlt.data());
    EXPECT_TRUE(reflection == singleReflection);
    EXPECT_TRUE(alt == singleAlt);
    EXPECT_TRUE(bright == run(texgen::makeBrightMarbleTexture));
    // Three different pictures, so the comparisons above cannot pass by mixing them up.
    EXPECT_FALSE(reflection == alt);
    EXPECT_FALSE(reflection == bright);
    EXPECT_FALSE(blue == stone);
}

TEST(TextureRecipes, BlackAndWhiteAreExact) {
    for (uint32_t p : run(texgen::makeBlackTexture)) ASSERT_EQ(p, 0u);
    // White has alpha 0, the same value as grey(255), which the bar and disc checks compare
    // against.
    for (uint32_t p : run(texgen::makeWhiteTexture)) ASSERT_EQ(p, 0x00FFFFFFu);
    // The detail noise stays black: its written layer is never drawn into.
    for (uint32_t p : run(texgen::makeDetailNoiseTexture)) ASSERT_EQ(p, 0u);
}

TEST(TextureRecipes, MarbleAlphaEqualsGreen) {
    const Pixels p = run(texgen::makeMarbleAlphaTexture);
    bool varied = false;
    for (uint32_t v : p) {
        ASSERT_EQ(alpha(v), green(v));
        // A single flat colour could meet the equality above without showing anything, so at least
        // one pixel must differ from the first.
        varied |= green(v) != green(p[0]);
    }
    EXPECT_TRUE(varied);
}

TEST(TextureRecipes, RevealMaskIsTheGlowWithTheSpotInAlpha) {
    const Pixels glow = run(texgen::makeGlowTexture);
    const Pixels mask = run(texgen::makeRevealMaskTexture);
    for (size_t i = 0; i < glow.size(); ++i) {
        ASSERT_EQ(alpha(glow[i]), 0);
        // Equality with the grey of its own blue byte proves in one step that blue, green and red
        // agree.
        ASSERT_EQ(glow[i], grey(blue(glow[i])));
        ASSERT_EQ(mask[i], glow[i] | uint32_t(green(glow[i])) << 24);
    }
    // The centre lies between the four middle pixels, so none reaches the peak of 254: at a
    // distance of about 0.71 the falloff gives 253.99, cut to 253.
    EXPECT_EQ(at(glow, 255, 255), grey(253));
    EXPECT_EQ(at(glow, 0, 0), 0u);
}

TEST(TextureRecipes, DiscIsWhiteWithAStairStepRim) {
    // The spot times 64: white while the spot is at least 4, then 192, 128, 64 and black.
    const Pixels p = run(texgen::makeDiscTexture);
    // The spot is symmetric about 255.5, so column x matches 511 - x: 490 pairs with 21, 491 with
    // 20 and 501 with 10. Spot level 3 gives 3 * 64 = 192, while 4 gives 256, which is held at
    // 255.
    const std::pair<int, uint32_t> middleRow[] = {
        {255, grey(255)}, {490, grey(255)}, {491, grey(192)}, {496, grey(128)}, {500, grey(64)},
        {501, 0u},        {21, grey(255)},  {20, grey(192)},  {10, 0u}};
    for (auto [x, expected] : middleRow) EXPECT_EQ(at(p, x, 255), expected) << x;
}

TEST(TextureRecipes, HorizonFadeRows) {
    // White to row 64, then through the integer midpoint 160 (255 + (64 - 255) / 2) at row
    // 160 to 64 at row 256, through 32 at row 384 to black.
    const Pixels p = run(texgen::makeFadeTexture);
    // The midpoint depends on integer division: -191 / 2 is cut towards zero to -95, giving 160,
    // where rounding down would give 159.
    const std::pair<int, int> rows[] = {{0, 255},  {63, 255}, {64, 255}, {160, 160},
                                        {256, 64}, {384, 32}, {511, 0}};
    for (auto [row, level] : rows) {
        // The first and last columns must agree, since the fade varies by row only.
        EXPECT_EQ(at(p, 0, row), grey(level)) << row;
        EXPECT_EQ(at(p, 511, row), grey(level)) << row;
    }
}

// Columns of a row that are fully lit.
std::pair<int, int> litSpan(const Pixels& p, int row) {
    // Both stay -1 when the row has no pixel of exactly full white. Partly lit pixels don't count,
    // and the columns between the two results may be dark.
    int first = -1, last = -1;
    for (int x = 0; x < 512; ++x) {
        if (at(p, x, row) == grey(255)) {
            if (first < 0) first = x;
            last = x;
        }
    }
    return {first, last};
}

TEST(TextureRecipes, TitleAndCreditBars) {
    struct Case {
        const char* name;
        void (*make)(uint32_t*);
        int left, right;  // layer columns of the bars
    };
    // Both spans are centred, as left + right is 511: the title bars are 400 columns wide, the
    // credit bars 440.
    const Case cases[] = {{"title", texgen::makeTitleTexture, 56, 455},
                          {"credits", texgen::makeCreditsTexture, 36, 475}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixels p = run(c.make);
        // These are the first and last rows of two bars, each four rows high.
        for (int row : {224, 227, 280, 283}) {
            EXPECT_EQ(litSpan(p, row), std::make_pair(c.left, c.right)) << row;
            EXPECT_EQ(at(p, c.left - 1, row), 0u);
            EXPECT_EQ(at(p, c.right + 1, row), 0u);
        }
        // Nothing above and below the plate; the lettering lies between the bars.
        for (int row : {0, 223, 284, 511}) EXPECT_EQ(litSpan(p, row).first, -1) << row;
        int ink = 0;
        for (int row = 228; row < 280; ++row) {
            // Any non-zero pixel counts here, because antialiased lettering has levels below full
            // white.
            for (int x = 0; x < 512; ++x) ink += at(p, x, row) != 0;
        }
        EXPECT_GT(ink, 500);
    }
}

TEST(TextureRecipes, RingIsThinAndRound) {
    Pixels ring(texgen::kPixelCount), logo(texgen::kPixelCount);
    texgen::makeRingAndLogoTextures(ring.data(), logo.data());
    // Radius about 245 from the centre in all four directions, about 4 pixels wide.
    auto litAlong = [&](int dx, int dy) {
        int lit = 0, outermost = 0;
        for (int d = 0; d < 256; ++d) {
            // Walking left or up starts at 255 instead of 256, mirroring the start about the
            // centre at 255.5. Distance 246 is thus column 502 to the right and column 9 to the
            // left, and d = 255 ends exactly on the canvas edge.
            if (at(ring, 256 + dx * d - (dx < 0), 256 + dy * d - (dy < 0)) != 0) {
                ++lit;
                outermost = d;
            }
        }
        return std::make_pair(lit, outermost);
    };
    // Only the first element names its type; the braced ones after it are converted to the same
    // pair of ints.
    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const auto [lit, outermost] = litAlong(dx, dy);
        EXPECT_GE(lit, 3) << dx << "," << dy;
        EXPECT_LE(lit, 5) << dx << "," << dy;
        EXPECT_NEAR(outermost, 246, 2) << dx << "," << dy;
    }
    // The group name plate: rules and lettering, all grey.
    int lit = 0;
    for (uint32_t v : logo) {
        ASSERT_EQ(v, grey(blue(v)));
        lit += v != 0;
    }
    EXPECT_GT(lit, 20000);
}

TEST(TextureRecipes, BrightSkyLayersKeepOnlyTheBrightestBlotches) {
    std::vector<Pixels> sky(4, Pixels(texgen::kPixelCount));
    // Buffers 0 and 2 receive the base plasmas, 1 and 3 the brightened versions derived from them.
    texgen::makePlasmaTextures(sky[0].data(), sky[1].data(), sky[2].data(), sky[3].data());
    int bright = 0;
    for (size_t i = 0; i < sky[0].size(); ++i) {
        const int a = blue(sky[0][i]);
        ASSERT_EQ(sky[0][i], uint32_t(a));  // blue only
        // Levels up to 192 become black and the rest is stretched by 6: 193 gives 6, 234 gives
        // 252, and from 235 on (258) the result is held at 255.
        const int expected = a <= 192 ? 0 : std::min(255, (a - 192) * 6);
        ASSERT_EQ(sky[1][i], uint32_t(expected)) << i;
        bright += a > 192;
        const int c = blue(sky[2][i]);
        // Only blue is compared for this pair, as the third picture also carries green and
        // possibly red.
        ASSERT_EQ(blue(sky[3][i]), c <= 192 ? 0 : std::min(255, (c - 192) * 6));
        ASSERT_LE(red(sky[2][i]), green(sky[2][i]));  // turned from blue towards cyan
    }
    // Makes sure the stretched branch was really reached, at least for the first pair.
    EXPECT_GT(bright, 0);
}

}  // namespace
