// The level of detail's log2 must be the correctly rounded one for every float, so that it is
// the same on every processor; the reference is the double-precision log2 rounded to float.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "gfx/rounded_log2.h"

namespace {

float fromBits(uint32_t bits) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

TEST(RoundedLog2, IsTheCorrectlyRoundedValueAcrossTheFloats) {
    // Every 1021st bit pattern of the positive finite floats, subnormals included, and the
    // neighbours of every power of two, where the exponent split changes.
    int checked = 0;
    auto check = [&](uint32_t bits) {
        const float x = fromBits(bits);
        const float expected = float(std::log2(double(x)));
        ASSERT_EQ(gfx::log2Rounded(x), expected) << std::hexfloat << x;
        ++checked;
    };
    for (uint32_t bits = 1; bits < 0x7f800000u; bits += 1021) check(bits);
    for (uint32_t exponent = 1; exponent < 255; ++exponent) {
        for (uint32_t delta = 0; delta < 3; ++delta) {
            check((exponent << 23) + delta);
            check((exponent << 23) - 1 - delta);
        }
    }
    EXPECT_GT(checked, 2000000);
}

TEST(RoundedLog2, EdgesOfTheDomain) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct {
        float x, expected;
    } cases[] = {
        {0.0f, -kInf},       {-0.0f, -kInf},   {kInf, kInf},     {1.0f, 0.0f},
        {0x1p-149f, -149.0f}, {0x1p-127f, -127.0f}, {0x1p127f, 127.0f}, {0.5f, -1.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(gfx::log2Rounded(c.x), c.expected) << c.x;
    for (float x : {-1.0f, -kInf, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(gfx::log2Rounded(x))) << x;
    }
}

}  // namespace
