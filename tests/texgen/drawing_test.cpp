// Text and filled outlines: the even-odd fill, the 2:1 reduction, the cell placement of text
// and the face lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer_access.h"
#include "platform/error.h"
#include "platform/font_text.h"
#include "texgen/texture_generator.h"

namespace {

using texgen::TextureGenerator;
using texgen_test::Bytes;
using texgen_test::getPixel;

// A rectangle of four points with zero handles, in design units.
std::vector<int16_t> rectangle(int x0, int y0, int x1, int y1) {
    return {1,           4, int16_t(x0), int16_t(y0), 0, 0,           0,           0, int16_t(x1),
            int16_t(y0), 0, 0,           0,           0, int16_t(x1), int16_t(y1), 0, 0,
            0,           0, int16_t(x0), int16_t(y1), 0, 0,           0,           0};
}

struct InkBox {
    int left = 512, top = 512, right = -1, bottom = -1, count = 0;
    bool partial = false;  // a level strictly between 0 and 255 was seen
};

InkBox inkOf(TextureGenerator& gen, int layer, int channel) {
    InkBox box;
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            const int v = getPixel(gen, layer, x, y)[channel];
            if (v == 0) continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
            ++box.count;
            box.partial |= v != 255;
        }
    }
    return box;
}

TEST(TextureGeneratorOutline, EmptyShapeAndEmptyTextClearTheChannelOnly) {
    TextureGenerator gen;
    texgen_test::fillLayer(gen, 0, {9, 8, 7, 6});
    const int16_t nothing[] = {0};
    gen.fillOutline(0, 1, nothing);
    gen.drawText(0, 2, 40, "", "Verdana", 10, 10, 400, 0);
    for (int y = 0; y < 512; y += 31) {
        for (int x = 0; x < 512; x += 29) ASSERT_EQ(getPixel(gen, 0, x, y), (Bytes{9, 0, 0, 6}));
    }
}

TEST(TextureGeneratorOutline, RectangleBecomesAnExactBar) {
    // Design (312, 480)-(712, 484) is layer (56, 224)-(456, 228).
    TextureGenerator gen;
    const std::vector<int16_t> bar = rectangle(312, 480, 712, 484);
    gen.fillOutline(1, 0, bar.data());
    const InkBox box = inkOf(gen, 1, 0);
    EXPECT_EQ(box.left, 56);
    EXPECT_EQ(box.top, 224);
    EXPECT_EQ(box.right, 455);
    EXPECT_EQ(box.bottom, 227);
    EXPECT_EQ(box.count, 400 * 4);
    EXPECT_FALSE(box.partial);
}

TEST(TextureGeneratorOutline, NestedContourCutsAHole) {
    std::vector<int16_t> shape = rectangle(300, 300, 500, 500);
    const std::vector<int16_t> inner = rectangle(350, 350, 450, 450);
    shape[0] = 2;
    shape.insert(shape.end(), inner.begin() + 1, inner.end());
    TextureGenerator gen;
    gen.fillOutline(0, 0, shape.data());
    EXPECT_EQ(getPixel(gen, 0, 60, 60)[0], 255);  // between the contours
    EXPECT_EQ(getPixel(gen, 0, 150, 150)[0], 0);  // inside both: a hole
    EXPECT_EQ(getPixel(gen, 0, 40, 40)[0], 0);    // outside
    EXPECT_EQ(inkOf(gen, 0, 0).count, 200 * 200 - 100 * 100);
}

TEST(TextureGeneratorOutline, TwoNearCirclesMakeAThinRing) {
    // clang-format off
    const int16_t ring[] = {
        2,
        4, 265, 512, 0, 136, 0, -136,  512, 265, -136, 0, 136, 0,
           758, 512, 0, -136, 0, 136,  512, 758, 136, 0, -136, 0,
        4, 269, 512, 0, 134, 0, -134,  512, 268, -133, 0, 133, 0,
           754, 512, 0, -134, 0, 134,  512, 755, 133, 0, -133, 0,
    };
    // clang-format on
    TextureGenerator gen;
    gen.fillOutline(0, 0, ring);
    // Along the middle row the outer contour starts at layer x = 9, the inner at x = 13.
    int lit = 0;
    for (int x = 0; x < 256; ++x) lit += getPixel(gen, 0, x, 256)[0] != 0;
    EXPECT_GE(lit, 3);
    EXPECT_LE(lit, 5);
    EXPECT_EQ(getPixel(gen, 0, 256, 256)[0], 0);
    EXPECT_EQ(getPixel(gen, 0, 4, 256)[0], 0);
    const InkBox box = inkOf(gen, 0, 0);
    EXPECT_EQ(box.left, 9);
    EXPECT_EQ(box.top, 9);
    EXPECT_NEAR(box.right, 501, 1);
    EXPECT_NEAR(box.bottom, 501, 1);
    // Even-odd without antialiasing: only the reduction's 0, 127 and 255.
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            const int v = getPixel(gen, 0, x, y)[0];
            ASSERT_TRUE(v == 0 || v == 127 || v == 255) << x << "," << y << ": " << v;
        }
    }
}

TEST(TextureGeneratorText, InkSitsInsideTheCellFromItsTopLeftCorner) {
    // Cell height 46 layer rows (4 * 23 canvas pixels / 2) from (25, 130) / 2 = (12.5, 65).
    TextureGenerator gen;
    gen.drawText(0, 0, 23, "Hxg", "Verdana", 25, 130, 400, 0);
    const InkBox box = inkOf(gen, 0, 0);
    EXPECT_GE(box.top, 65);
    EXPECT_LT(box.bottom, 65 + 46);
    EXPECT_GE(box.left, 12);
    EXPECT_LT(box.left, 12 + 8);  // the H stem starts within a few pixels of the pen
    EXPECT_TRUE(box.partial);     // antialiased edges
    // Cap height of a Verdana-like face is most of the cell's ascent: the H reaches well up.
    EXPECT_LT(box.top, 65 + 14);
    // The g descends below the baseline, well into the lower part of the cell.
    EXPECT_GT(box.bottom, 65 + 34);
}

// How far right the ink of the top fifth of the box sits compared with the bottom fifth.
double lean(TextureGenerator& gen, int layer, const InkBox& box) {
    const int band = (box.bottom - box.top + 1) / 5;
    auto meanX = [&](int y0) {
        double sum = 0, weight = 0;
        for (int y = y0; y < y0 + band; ++y) {
            for (int x = box.left; x <= box.right; ++x) {
                const int v = getPixel(gen, layer, x, y)[0];
                sum += double(v) * x;
                weight += v;
            }
        }
        return sum / weight;
    };
    return meanX(box.top) - meanX(box.bottom - band + 1);
}

TEST(TextureGeneratorText, WeightAndItalicChangeTheLettering) {
    TextureGenerator gen;
    gen.setLayerCount(3);
    gen.drawText(0, 0, 40, "lll", "Times New Roman", 40, 100, 400, 0);
    gen.drawText(1, 0, 40, "lll", "Times New Roman", 40, 100, 700, 0);
    gen.drawText(2, 0, 40, "lll", "Times New Roman", 40, 100, 400, 1);
    const InkBox regular = inkOf(gen, 0, 0), bold = inkOf(gen, 1, 0), italic = inkOf(gen, 2, 0);
    EXPECT_GT(bold.count, regular.count * 5 / 4);
    // Upright strokes stand straight; slanted ones lean right by several pixels over their
    // height of about 50 pixels.
    EXPECT_NEAR(lean(gen, 0, regular), 0.0, 1.5);
    EXPECT_GT(lean(gen, 2, italic), 5.0);
}

TEST(FontLookup, WindowsFacesResolveToInstalledStandIns) {
    struct Case {
        const char* face;
        std::vector<std::string> accepted;
    };
    const Case cases[] = {{"Times New Roman", {"Times New Roman", "Liberation Serif", "Tinos"}},
                          {"Verdana", {"Verdana", "DejaVu Sans", "Bitstream Vera Sans"}}};
    for (const Case& c : cases) {
        const platform::ResolvedFont font = platform::resolveFont(c.face, 400, false);
        EXPECT_NE(std::find(c.accepted.begin(), c.accepted.end(), font.family), c.accepted.end())
            << c.face << " -> " << font.family;
        EXPECT_FALSE(font.file.empty());
    }
}

TEST(FontLookup, MissingFaceIsAUserErrorNamingIt) {
    try {
        TextureGenerator gen;
        gen.drawText(0, 0, 20, "x", "Kestrane Nonexistent Sans", 0, 0, 400, 0);
        FAIL() << "no error";
    } catch (const platform::UserError& e) {
        EXPECT_EQ(e.exitCode(), platform::kExitUnavailable);
        EXPECT_NE(std::string(e.what()).find("Kestrane Nonexistent Sans"), std::string::npos);
    }
}

}  // namespace
