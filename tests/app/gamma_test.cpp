/*
 * Checks how a gamma value becomes a 256-entry ramp, and how key messages change that value and
 * the device's ramp. The ramp tests call the builder directly and compare entries with known
 * numbers. The key tests pass messages straight to the window procedure, then look at the shared
 * gamma, the global device's ramp and the message queue. Those globals outlive a test, so the
 * fixture sets them up and puts them back.
 */
#include "app/gamma.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/window_proc.h"
#include "gfx/device.h"
#include "platform/messages.h"

namespace {

TEST(GammaRamp, IdentityAtOne) {
    platform::GammaRamp ramp = buildGammaRamp(1.0f);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(ramp.red[i], i * 256) << i;
        EXPECT_EQ(ramp.green[i], i * 256) << i;
        EXPECT_EQ(ramp.blue[i], i * 256) << i;
    }
}

struct RampCase {
    float gamma;
    int index;
    uint16_t value;  // trunc((index / 256) ^ (1 / gamma) * 65536), worked out by hand
};

void PrintTo(const RampCase& c, std::ostream* os) { *os << "gamma" << c.gamma << "_entry" << c.index; }

class GammaRampValues : public testing::TestWithParam<RampCase> {};

TEST_P(GammaRampValues, Entry) {
    const auto& c = GetParam();
    EXPECT_EQ(buildGammaRamp(c.gamma).red[c.index], c.value);
}

// Below zero the exponent is negative, so the formula overshoots: for gamma -1, entry 128 gives
// (1/2)^-1 * 65536 = 131072, which must come out as 65535.
INSTANTIATE_TEST_SUITE_P(
    Values, GammaRampValues,
    testing::Values(RampCase{2.0f, 64, 32768},    // sqrt(1/4) = 1/2
                    RampCase{2.0f, 0, 0},
                    RampCase{0.5f, 128, 16384},   // (1/2)^2 = 1/4
                    RampCase{0.5f, 255, 65025},   // (255/256)^2 * 65536 = 65025
                    RampCase{4.0f, 16, 32768},    // (1/16)^(1/4) = 1/2
                    RampCase{1.0f, 255, 65280},
                    // At or below zero the ramp is held in range instead of overflowing.
                    RampCase{0.0f, 128, 0},
                    RampCase{-1.0f, 0, 65535},
                    RampCase{-1.0f, 128, 65535}));

class GammaKeys : public testing::Test {
protected:
    void SetUp() override {
        device_ = std::make_unique<gfx::Device>(8, 8);
        // A borrowed pointer: device_ keeps ownership, and TearDown clears the global before the
        // fixture's members are destroyed.
        g_device = device_.get();
        platform::clearMessages();
    }
    void TearDown() override {
        g_device = nullptr;
        // SetUp leaves the gamma alone, so without this reset the next test would start from the
        // last one's value.
        g_gamma = 1.0f;
        platform::clearMessages();
    }
    static void press(uint32_t key) { windowProc({platform::MessageType::KeyDown, key}); }
    std::unique_ptr<gfx::Device> device_;
};

TEST_F(GammaKeys, PlusFromCommandLineGammaSetsRampForNextStep) {
    g_gamma = 1.4f;
    EXPECT_TRUE(g_device->gammaRamp().isIdentity());  // the command-line gamma is not applied
    press(platform::kKeyNumpadPlus);
    // Exact equality pins the rounding: the sum is taken in double and narrowed to float once per
    // step.
    EXPECT_EQ(g_gamma, float(double(1.4f) + 0.1));
    EXPECT_NEAR(g_gamma, 1.5f, 1e-6f);
    EXPECT_EQ(g_device->gammaRamp(), buildGammaRamp(g_gamma));
    // (128/256)^(1/1.5) * 65536 = 41285.4
    EXPECT_NEAR(g_device->gammaRamp().red[128], 41285, 1);
}

TEST_F(GammaKeys, StepsAccumulateFloatRounding) {
    for (int i = 0; i < 3; ++i) press(platform::kKeyNumpadPlus);
    float expected = 1.0f;
    for (int i = 0; i < 3; ++i) expected = float(double(expected) + 0.1);
    EXPECT_EQ(g_gamma, expected);
    EXPECT_NEAR(g_gamma, 1.3f, 1e-6f);
    // Fifteen steps down from about 1.3 end near -0.2.
    for (int i = 0; i < 15; ++i) press(platform::kKeyNumpadMinus);
    EXPECT_LT(g_gamma, 0.0f);  // not clamped
    EXPECT_EQ(g_device->gammaRamp(), buildGammaRamp(g_gamma));
}

TEST_F(GammaKeys, EscapeAndDestroyQuitOtherKeysDoNothing) {
    platform::Message m;
    press('A');
    press(0);
    EXPECT_FALSE(platform::peekMessage(m));
    EXPECT_TRUE(g_device->gammaRamp().isIdentity());
    press(platform::kKeyEscape);
    ASSERT_TRUE(platform::peekMessage(m));
    EXPECT_EQ(m.type, platform::MessageType::Quit);
    windowProc({platform::MessageType::Destroy});
    ASSERT_TRUE(platform::peekMessage(m));
    EXPECT_EQ(m.type, platform::MessageType::Quit);
}

}  // namespace
