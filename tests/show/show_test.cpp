// The built show: the runtime rand sequence through construction, the state construction and
// the warm-up frames leave, the quit request, the overlays' untouched state and the dissolve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "show/overlays.h"
#include "show_fixture.h"

namespace {

class ShowTest : public ::testing::Test {
  protected:
    void SetUp() override { built_ = &BuiltShow::get(); }
    BuiltShow* built_ = nullptr;
};

TEST_F(ShowTest, RandDrawsFollowTheMemberOrder) {
    // The twist's 16³ lattice, then the show's 32³ lattice, then the metaballs' 256 phases, each
    // in index order from the state construction started with.
    crt::RandomState independent{BuiltShow::kSeed};
    auto latticeValue = [&] { return float(independent.next() * 6.103701895199438e-05 - 1.0); };
    const iso::NoiseLattice& twistLattice = g_show->twist.lattice();
    for (int z = 0; z < 16; ++z) {
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                ASSERT_EQ(twistLattice.value(x, y, z), latticeValue()) << x << "," << y << "," << z;
            }
        }
    }
    for (int z = 0; z < 32; ++z) {
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                ASSERT_EQ(g_show->noise.value(x, y, z), latticeValue()) << x << "," << y << "," << z;
            }
        }
    }
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(g_show->metaballs.phase(i), float(independent.next()) * 3.0518509447574615e-05f + 1.0f)
            << i;
    }
}

TEST_F(ShowTest, ConstructionLeavesBlackTargetsAndACameraOnTheOrigin) {
    EXPECT_EQ(built_->constructedEye.z, 100.0f);
    EXPECT_EQ(built_->constructedEye.x, 0.0f);
    EXPECT_EQ(built_->constructedTarget.y, 0.0f);
    EXPECT_EQ(built_->targetACorner, 0u);
    EXPECT_EQ(built_->targetBCentre, 0u);
}

TEST_F(ShowTest, WarmUpFramesLeaveTheThirdScenesTarget) {
    // The first scene only moves the eye; it relies on this target and up vector.
    const Vec3 target = g_show->camera.target();
    EXPECT_EQ(target.x, 0.0f);
    EXPECT_EQ(target.y, 10.0f);
    EXPECT_EQ(target.z, 0.0f);
    EXPECT_EQ(g_show->camera.up().y, 1.0f);
    EXPECT_FLOAT_EQ(g_show->sceneTime, float(130.0f - 91.42));
}

TEST_F(ShowTest, QuitIsRequestedOnlyPastTheEnd) {
    struct Case {
        float t;
        bool quits;
    };
    // 152.380952f is just below the double end time; the next float is above it.
    const Case cases[] = {{150.0f, false},
                          {152.380952f, false},
                          {std::nextafter(152.380952f, 200.0f), true}};
    for (const Case& c : cases) {
        platform::clearMessages();
        g_show->render(c.t);
        platform::Message message;
        bool quit = false;
        while (platform::peekMessage(message)) quit |= message.type == platform::MessageType::Quit;
        EXPECT_EQ(quit, c.quits) << c.t;
    }
    platform::clearMessages();
}

TEST_F(ShowTest, OverlayOutsideItsLifeTouchesNothing) {
    g_device->clear(0, nullptr, gfx::kClearTarget, 0xFF102030, 1.0f, 0);
    g_device->setRenderState(gfx::RenderState::CullMode, gfx::kCullNone);
    g_device->setRenderState(gfx::RenderState::ZEnable, 1);
    g_device->setRenderState(gfx::RenderState::AlphaBlendEnable, 0);
    g_device->setTexture(0, nullptr);
    const gfx::Matrix view = g_device->getTransform(gfx::TransformState::View);
    for (float tau : {-0.5f, -0.001f, 8.6f, 20.0f}) {
        drawTileOverlay(g_show->titleTexture, tau, 0.7f, 0, 0);
        EXPECT_EQ(g_device->getRenderState(gfx::RenderState::CullMode), gfx::kCullNone) << tau;
        EXPECT_EQ(g_device->state().textures[0], nullptr) << tau;
        EXPECT_EQ(g_device->getTransform(gfx::TransformState::View).m[3][2], view.m[3][2]) << tau;
    }
    const gfx::Surface& frame = g_device->backBuffer();
    for (int y = 0; y < 600; y += 7) {
        for (int x = 0; x < 800; x += 7) ASSERT_EQ(frame.at(x, y), 0xFF102030u) << x << "," << y;
    }

    // While every tile lies flat the title's bars are drawn, additively.
    drawTileOverlay(g_show->titleTexture, 4.0f, 0.7f, 0, 0);
    const gfx::Surface& lit = g_device->backBuffer();
    int brighter = 0;
    for (int y = 0; y < 600; y += 3) {
        for (int x = 0; x < 800; x += 3) brighter += (lit.at(x, y) & 0xFF) > 0x30;
    }
    EXPECT_GT(brighter, 100);
    EXPECT_EQ(g_device->getRenderState(gfx::RenderState::CullMode), gfx::kCullCCW);
}

std::vector<uint32_t> dissolveOverGrey(int threshold) {
    g_device->clear(0, nullptr, gfx::kClearTarget, 0xFF808080, 1.0f, 0);
    g_show->drawDissolve(threshold);
    const gfx::Surface& frame = g_device->backBuffer();
    return {frame.data(), frame.data() + 800 * 600};
}

TEST_F(ShowTest, DissolveThresholdIsHeldTo0Through255) {
    const std::vector<uint32_t> none = dissolveOverGrey(255);
    const std::vector<uint32_t> all = dissolveOverGrey(0);
    EXPECT_NE(none, all);
    EXPECT_EQ(std::count(none.begin(), none.end(), 0xFF808080u), 800 * 600);  // nothing passes
    EXPECT_EQ(dissolveOverGrey(-40), all);
    EXPECT_EQ(dissolveOverGrey(300), none);
    EXPECT_EQ(g_device->getRenderState(gfx::RenderState::AlphaTestEnable), 0u);
}

}  // namespace
