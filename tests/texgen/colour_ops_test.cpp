// Byte arithmetic, colour spaces, gradients and tone curves of the texture generator.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "layer_access.h"
#include "texgen/texture_generator.h"

namespace {

using texgen::TextureGenerator;
using texgen_test::Bytes;
using texgen_test::getPixel;
using texgen_test::setPixel;

TEST(TextureGeneratorCanvas, FreshGeneratorIsBlackAndInvertsToWhite) {
    TextureGenerator gen;
    EXPECT_EQ(gen.layerCount(), 4);
    // The nonzero fill shows that every pixel is really written, since a skipped one would keep
    // 0xdeadbeef. The pitch is given in bytes, hence the factor 4.
    std::vector<uint32_t> pixels(texgen::kCanvasSize * texgen::kCanvasSize, 0xdeadbeef);
    gen.writePixels(0, pixels.data(), texgen::kCanvasSize * 4);
    for (uint32_t p : pixels) ASSERT_EQ(p, 0u);
    gen.invert(0);
    gen.writePixels(0, pixels.data(), texgen::kCanvasSize * 4);
    for (uint32_t p : pixels) ASSERT_EQ(p, 0x00FFFFFFu);
}

TEST(TextureGeneratorCanvas, SetLayerCountClearsEveryLayer) {
    TextureGenerator gen;
    setPixel(gen, 0, 7, 9, {1, 2, 3, 4});
    // Changing the count discards what was painted, so it has to be set before any drawing.
    gen.setLayerCount(16);
    EXPECT_EQ(gen.layerCount(), 16);
    EXPECT_EQ(getPixel(gen, 0, 7, 9), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(getPixel(gen, 15, 511, 511), (Bytes{0, 0, 0, 0}));
    gen.setLayerCount(1);
    // Asking for a layer past the count gives null, not a stale buffer.
    EXPECT_EQ(gen.layer(1), nullptr);
}

TEST(TextureGeneratorCanvas, OutputPacksChannelsAndHonoursPitch) {
    TextureGenerator gen;
    setPixel(gen, 0, 0, 0, {10, 20, 30, 40});
    setPixel(gen, 0, 0, 1, {1, 2, 3, 4});
    // A pitch of two rows leaves every other destination row untouched.
    std::vector<uint32_t> pixels(2 * 512 * 512, 0x12345678);
    gen.writePixels(0, pixels.data(), 2 * 512 * 4);
    // Red ends up in bits 16 to 23 and blue in the low byte: 10, 20, 30 becomes 0x0A141E. The
    // spare byte 40 is dropped and the top byte is 0.
    EXPECT_EQ(pixels[0], 0x000A141Eu);
    EXPECT_EQ(pixels[512], 0x12345678u);
    EXPECT_EQ(pixels[1024], 0x00010203u);
    // Here the top byte is a copy of green, 20 = 0x14. The pitch is now a single row, so canvas
    // row 1 lands at index 512, which the first call had skipped.
    gen.writePixelsGreenAlpha(0, pixels.data(), 512 * 4);
    EXPECT_EQ(pixels[0], 0x140A141Eu);
    EXPECT_EQ(pixels[512], 0x02010203u);
}

// One pixel of input and output for an operation. The result is read from layer 0, and cases that
// work on a single layer leave src as {}.
struct ByteCase {
    std::string name;
    std::function<void(TextureGenerator&)> op;
    Bytes dst;
    Bytes src;  // layer 1
    Bytes expected;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ByteCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ByteCase& c, std::ostream* os) {
    *os << c.name;
}

class ByteArithmetic : public testing::TestWithParam<ByteCase> {};

TEST_P(ByteArithmetic, OnePixel) {
    const ByteCase& c = GetParam();
    TextureGenerator gen;
    setPixel(gen, 0, 3, 4, c.dst);
    setPixel(gen, 1, 3, 4, c.src);
    c.op(gen);
    EXPECT_EQ(getPixel(gen, 0, 3, 4), c.expected);
}

// Multiply gives 255 * 255 >> 8 = 254, so white times white is not quite white. Brightness
// truncates 101 * 1.5 = 151.5 to 151. Contrast works around 128: (100 - 128) * 6 + 128 = -40
// clamps to 0, and (150 - 128) * 6 + 128 = 260 clamps to 255. Whether the spare byte is processed,
// kept or cleared differs by operation, so each case pins it. The last argument turns the names
// into test names, so they must be unique and contain no spaces.
INSTANTIATE_TEST_SUITE_P(TextureGenerator, ByteArithmetic,
                         testing::Values(ByteCase{"AddSaturatesEveryByte",
                                                  [](auto& g) { g.addLayer(0, 1); },
                                                  {200, 10, 0, 250},
                                                  {100, 20, 0, 10},
                                                  {255, 30, 0, 255}},
                                         ByteCase{"SubtractStopsAtZero",
                                                  [](auto& g) { g.subtractLayer(0, 1); },
                                                  {50, 30, 0, 9},
                                                  {100, 20, 0, 4},
                                                  {0, 10, 0, 5}},
                                         ByteCase{"MultiplyShiftsByEight",
                                                  [](auto& g) { g.multiplyLayer(0, 1); },
                                                  {255, 128, 0, 255},
                                                  {255, 255, 77, 2},
                                                  {254, 127, 0, 1}},
                                         ByteCase{"AddConstantClampsAndTouchesSpare",
                                                  [](auto& g) { g.addConstant(0, -192); },
                                                  {200, 100, 192, 255},
                                                  {},
                                                  {8, 0, 0, 63}},
                                         ByteCase{"InvertKeepsSpare",
                                                  [](auto& g) { g.invert(0); },
                                                  {0, 100, 255, 42},
                                                  {},
                                                  {255, 155, 0, 42}},
                                         ByteCase{"ScaleBrightnessTruncatesAndClearsSpare",
                                                  [](auto& g) { g.scaleBrightness(0, 1.5f); },
                                                  {101, 200, 3, 42},
                                                  {},
                                                  {151, 255, 4, 0}},
                                         ByteCase{"ContrastSixClamps",
                                                  [](auto& g) { g.contrast(0, 6.0f); },
                                                  {100, 128, 150, 9},
                                                  {},
                                                  {0, 128, 255, 0}},
                                         ByteCase{"ContrastTwoTruncatesTowardZero",
                                                  [](auto& g) { g.contrast(0, 2.0f); },
                                                  {127, 129, 0, 0},
                                                  {},
                                                  {126, 130, 0, 0}}),
                         [](const auto& info) { return info.param.name; });

// Hue is in degrees, saturation runs from 0 to 1, and value stays on the byte scale up to 255. A
// grey has no hue and reports -1; black also reports saturation 0, where dividing by the maximum
// would fail.
struct HsvCase {
    float r, g, b;
    float hue, saturation, value;
};

TEST(TextureGeneratorColour, RgbToHsvFollowsTheTieOrder) {
    const HsvCase cases[] = {
        {255, 0, 0, 0, 1, 255},      {0, 255, 0, 120, 1, 255},    {0, 0, 255, 240, 1, 255},
        {255, 255, 0, 60, 1, 255},   // red wins the tie with green
        {0, 255, 255, 180, 1, 255},  // green wins the tie with blue
        {255, 0, 255, 300, 1, 255},  // red wins: hue -60 wraps to 300
        {100, 50, 50, 0, 0.5f, 100}, {128, 128, 128, -1, 0, 128}, {0, 0, 0, -1, 0, 0},
    };
    for (const HsvCase& c : cases) {
        const texgen::Hsv hsv = texgen::rgbToHsv(c.r, c.g, c.b);
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        EXPECT_FLOAT_EQ(hsv.hue, c.hue);
        EXPECT_FLOAT_EQ(hsv.saturation, c.saturation);
        EXPECT_FLOAT_EQ(hsv.value, c.value);
    }
}

TEST(TextureGeneratorColour, HsvToRgbSextantsAndWrap) {
    struct Case {
        float hue, saturation, value;
        uint32_t expected;
    };
    // The packed result has red in the low byte and blue in bits 16 to 23, the reverse of
    // writePixels. Hues outside the circle wrap: -120 acts as 240 and 720 as 0. For hue 30 the
    // channels are 200, 150, 100, which pack to 0x6496C8. With saturation 0 the hue has no effect
    // and all channels equal the value.
    const Case cases[] = {
        {0, 1, 255, 0x0000FF},     {120, 1, 255, 0x00FF00},  {240, 1, 255, 0xFF0000},
        {60, 1, 200, 0x00C8C8},    {-120, 1, 255, 0xFF0000}, {720, 1, 255, 0x0000FF},
        {30, 0.5f, 200, 0x6496C8},                           // p = 100, t = 150
        {77, 0, 90, 0x5A5A5A},     {300, 1, 300, 0xFF00FF},  // value above 255 is capped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hue << "," << c.saturation << "," << c.value);
        EXPECT_EQ(texgen::hsvToRgb(c.hue, c.saturation, c.value), c.expected);
    }
}

TEST(TextureGeneratorColour, HsvRoundTripLosesAtMostOneStep) {
    // The steps 15, 17 and 51 all divide 255, so both ends of every channel are covered. The
    // tolerance of 1 allows for truncation on the way back to bytes.
    for (int r = 0; r < 256; r += 15) {
        for (int g = 0; g < 256; g += 17) {
            for (int b = 0; b < 256; b += 51) {
                const texgen::Hsv hsv = texgen::rgbToHsv(r, g, b);
                const uint32_t back = texgen::hsvToRgb(hsv.hue, hsv.saturation, hsv.value);
                ASSERT_NEAR(int(back & 0xff), r, 1) << r << "," << g << "," << b;
                ASSERT_NEAR(int((back >> 8) & 0xff), g, 1) << r << "," << g << "," << b;
                ASSERT_NEAR(int(back >> 16), b, 1) << r << "," << g << "," << b;
            }
        }
    }
}

TEST(TextureGeneratorColour, AdjustHsvGreyAndRecolour) {
    TextureGenerator gen;
    setPixel(gen, 0, 0, 0, {200, 0, 0, 9});
    // Both saturation arguments are 0, so the colour collapses to a grey at its value, 200. The
    // value is left alone by offset 0 and scale 256, which stands for 1.0. The spare byte is
    // cleared.
    gen.adjustHsv(0, 0, 256, 0, 0, 0, 256);
    EXPECT_EQ(getPixel(gen, 0, 0, 0), (Bytes{200, 200, 200, 0}));

    // Hue 155 * 1.40625 = 217.97 degrees, saturation 149/256, value 100 * 123/256 + 63.
    setPixel(gen, 1, 0, 0, {100, 0, 0, 0});
    gen.adjustHsv(1, 155, 256, 0, 149, 63, 123);
    // The value comes to 111.05 and h to 3.633, so f is 0.633. Truncation then gives the bytes 46,
    // 70 and 111. Dividing by 60 turns degrees into sextants.
    const double v = 100.0 * 123 / 256 + 63, s = 149.0 / 256, h = 155 * 1.40625 / 60;
    const double f = h - 3;  // sextant 3: (p, q, v)
    const Bytes expected = {int(v * (1 - s)), int(v * (1 - s * f)), int(v), 0};
    EXPECT_EQ(getPixel(gen, 1, 0, 0), expected);
}

TEST(TextureGeneratorColour, MixYiqRoundTripAndColourise) {
    TextureGenerator gen;
    const Bytes colours[] = {
        {0, 0, 0, 5}, {255, 255, 255, 5}, {200, 30, 90, 5}, {12, 240, 77, 5}, {41, 137, 204, 5}};
    for (int i = 0; i < 5; ++i) setPixel(gen, 0, i, 0, colours[i]);
    // With flags 0 the result comes from the destination alone, so this is a plain round trip
    // through YIQ. Each channel may move by 1 from rounding, and the spare byte 5 is cleared.
    gen.mixYiq(0, 1, 0);
    for (int i = 0; i < 5; ++i) {
        const Bytes got = getPixel(gen, 0, i, 0);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], colours[i][c], 1) << i << ":" << c;
        EXPECT_EQ(got[3], 0);
    }
    // Flags 0x11: the luminance of a grey 100 with the chroma of the source colour.
    setPixel(gen, 2, 0, 0, {100, 100, 100, 0});
    setPixel(gen, 3, 0, 0, {41, 137, 204, 0});
    gen.mixYiq(2, 3, 0x11);
    const Bytes got = getPixel(gen, 2, 0, 0);
    // The brightness is checked with the usual luma weights and must stay at the grey's 100. The
    // chroma is checked only by order: red below green below blue, as in the source 41, 137, 204.
    const double y = 0.299 * got[0] + 0.587 * got[1] + 0.114 * got[2];
    EXPECT_NEAR(y, 100, 1.5);
    EXPECT_LT(got[0], got[1]);
    EXPECT_LT(got[1], got[2]);
}

// Reads red from one fixed column, which is enough because a vertical gradient is constant along a
// row.
uint8_t gradientRow(TextureGenerator& gen, int layer, int row) {
    return getPixel(gen, layer, 300, row)[0];
}

TEST(TextureGeneratorGradient, BlackToWhiteIsTwoHalvesThroughTheIntegerAverage) {
    const texgen::GradientKey keys[] = {{0, 0, 128, {0, 0, 0}}, {512, 0, -1, {255, 255, 255}}};
    TextureGenerator gen;
    gen.verticalGradient(0, keys, 2);
    // Bias 128 of 256 puts the midpoint at row 256, and its colour is the integer average (0 +
    // 255) / 2 = 127. Row 255 is 127 * 255 / 256 = 126.5, cut to 126; row 511 is 127 + 128 * 255 /
    // 256 = 254.5, cut to 254. The last key sits at row 512, just off the canvas, so full white is
    // never reached.
    const std::pair<int, int> rows[] = {{0, 0}, {255, 126}, {256, 127}, {511, 254}};
    for (auto [row, level] : rows) EXPECT_EQ(gradientRow(gen, 0, row), level) << row;
    for (int row = 0; row < 512; ++row) ASSERT_LT(gradientRow(gen, 0, row), 255);
    EXPECT_EQ(getPixel(gen, 0, 0, 256), (Bytes{127, 127, 127, 0}));
}

TEST(TextureGeneratorGradient, RowsOutsideTheKeys) {
    // Rows above the first key take its colour; rows from the last key down are untouched.
    const texgen::GradientKey keys[] = {{100, 0, 128, {10, 20, 30}}, {300, 0, -1, {50, 60, 70}}};
    TextureGenerator gen;
    // A recognisable fill makes untouched rows visible, including their spare byte, which painted
    // rows reset to 0.
    texgen_test::fillLayer(gen, 0, {1, 2, 3, 4});
    gen.verticalGradient(0, keys, 2);
    EXPECT_EQ(getPixel(gen, 0, 0, 0), (Bytes{10, 20, 30, 0}));
    EXPECT_EQ(getPixel(gen, 0, 511, 99), (Bytes{10, 20, 30, 0}));
    EXPECT_EQ(getPixel(gen, 0, 511, 100), (Bytes{10, 20, 30, 0}));
    // Towards the midpoint (30, 40, 50) in 100 steps of trunc(20 * 65536 / 100): the
    // accumulators arrive 40/65536 short, so the integer parts read one less.
    EXPECT_EQ(getPixel(gen, 0, 5, 200), (Bytes{29, 39, 49, 0}));
    // The last key's row is exclusive: row 299 is the final one painted, and the key's own colour
    // 50, 60, 70 is not written at row 300.
    EXPECT_EQ(getPixel(gen, 0, 5, 300), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(getPixel(gen, 0, 5, 511), (Bytes{1, 2, 3, 4}));
}

TEST(TextureGeneratorGradient, FullBiasHasNoSecondHalf) {
    // Bias 256 puts the midpoint on the next key; the second half is empty and the next
    // segment starts from the key's colour.
    const texgen::GradientKey keys[] = {
        {0, 0, 256, {0, 0, 0}}, {100, 0, 128, {200, 200, 200}}, {200, 0, -1, {200, 200, 200}}};
    TextureGenerator gen;
    gen.verticalGradient(0, keys, 3);
    EXPECT_EQ(gradientRow(gen, 0, 50), 50);  // towards the midpoint 100 over 100 rows
    // The first segment only climbs to the average, 100, so the colour jumps to 200 at row 100
    // where the next segment begins.
    EXPECT_EQ(gradientRow(gen, 0, 150), 200);
}

TEST(TextureGeneratorCurve, StraightPointsGiveTheIdentity) {
    const texgen::CurvePoint line[] = {{0, 0}, {85, 85}, {170, 170}, {255, 255}};
    TextureGenerator gen;
    // Row 0 holds every byte value once, so a single call exercises the whole curve. Green runs
    // backwards to show that each channel is looked up by its own value, and the spare 7 must pass
    // through unchanged.
    for (int v = 0; v < 256; ++v) setPixel(gen, 0, v, 0, {v, 255 - v, v, 7});
    gen.applyCurve(0, line, 4);
    for (int v = 0; v < 256; ++v) {
        ASSERT_EQ(getPixel(gen, 0, v, 0), (Bytes{v, 255 - v, v, 7})) << v;
    }
}

TEST(TextureGeneratorCurve, MarbleCurveOvershootsAndClamps) {
    const texgen::CurvePoint curve[] = {{0, 0}, {56, 25}, {170, 240}, {255, 255}};
    TextureGenerator gen;
    for (int v = 0; v < 256; ++v) setPixel(gen, 0, v, 0, {v, v, v, 0});
    gen.applyCurve(0, curve, 4);
    EXPECT_EQ(getPixel(gen, 0, 0, 0)[0], 0);
    // The curve passes exactly through its control points, so 56 maps to 25 and 170 to 240.
    EXPECT_EQ(getPixel(gen, 0, 56, 0)[0], 25);
    EXPECT_EQ(getPixel(gen, 0, 170, 0)[0], 240);
    EXPECT_EQ(getPixel(gen, 0, 186, 0)[0], 254);
    // Between the last two points the smooth curve rises above 255 before returning to it. Those
    // results must clamp; storing them in a byte unclamped would wrap bright tones to dark.
    for (int v = 187; v < 256; ++v) ASSERT_EQ(getPixel(gen, 0, v, 0)[1], 255) << v;
    for (int v = 1; v < 187; ++v) {
        ASSERT_GE(getPixel(gen, 0, v, 0)[2], getPixel(gen, 0, v - 1, 0)[2]) << v;
    }
}

TEST(TextureGeneratorFreeFunctions, ArithmeticHelpers) {
    EXPECT_EQ(texgen::clampByte(-3), 0);
    EXPECT_EQ(texgen::clampByte(300), 255);
    EXPECT_EQ(texgen::clampByte(17), 17);
    // Each channel is clamped and truncated: -4 gives 0, 12.9 gives 0x0C and 300 gives 0xFF. Red
    // goes in the low byte, as in hsvToRgb.
    EXPECT_EQ(texgen::packRgb(-4.0f, 12.9f, 300.0f), 0xFF0C00u);
    // 255 - 95 = 160, where rounding down would have given 159.
    EXPECT_EQ(texgen::lerpInt(255, 64, 1, 2), 160);  // -191 / 2 truncates toward zero
    EXPECT_EQ(texgen::lerpInt(0, 512, 128, 256), 256);
    // state = 0 * 83129521 + 1385314731; 1385314731 / 2^31.
    int32_t state = 0;
    // The state is passed by reference and advanced by the call, so a sequence depends on how many
    // draws came before it.
    EXPECT_FLOAT_EQ(texgen::nextRandom(state), 0.64508742f);
    EXPECT_EQ(state, 1385314731);
    int32_t seed = 1;
    // The signed 32-bit state divided by 2^31 lies between -1 and 1, and adding 1 and halving maps
    // that to 0 to 1. From seed 1 the state becomes 83129521 + 1385314731 = 1468444252, or 0.6838
    // before mapping.
    EXPECT_FLOAT_EQ(texgen::nextRandomUnit(seed), (0.68379766f + 1.0f) * 0.5f);
}

}  // namespace
