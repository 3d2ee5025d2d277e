// Draws with the same state are queued and filled together: whatever reads or changes what a
// queued draw uses must see it drawn with what it used when it was made.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "draw_helpers.h"
#include "gfx/tiles.h"

namespace gfx::test {
namespace {

constexpr uint32_t kClear = 0xFF000000, kOld = 0xFFFF0000, kNew = 0xFF0000FF;

// Rewrites every texel of a 4 x 4 texture's level 0 to `texel`, the way the case names.
enum class Rewrite { Lock, SurfaceLevel };

void rewrite(Texture* t, Rewrite how, uint32_t texel) {
    if (how == Rewrite::Lock) {
        LockedRect locked;
        ASSERT_TRUE(t->lockRect(0, &locked, nullptr, 0));
        for (int y = 0; y < 4; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) +
                                                    y * locked.pitch);
            for (int x = 0; x < 4; ++x) row[x] = texel;
        }
        t->unlockRect(0);
    } else {
        Surface* s = t->getSurfaceLevel(0);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) s->row(y)[x] = texel;
        }
        t->release();
    }
}

// How the draws of the left half reach the threads before what follows reads or changes what
// they use: still gathered, handed over by a change of configuration (a draw wholly off the
// target follows with a different alpha reference: it keeps no triangle), or handed over
// because they fill a batch exactly. In the last two nothing is left gathered, so only a wait
// for the batches handed over makes the left half land.
enum class HandOver { None, StateChange, FullBatch };

constexpr int kWidth = 256, kHeight = 128;

void drawLeftHalf(Device& d, HandOver how, uint32_t diffuse) {
    if (how == HandOver::FullBatch) {
        constexpr int kColumns = 32, kRows = int(TriangleBins::kCapacity) / 2 / kColumns;
        constexpr float w = kWidth / 2.0f / kColumns, h = float(kHeight) / kRows;
        for (int j = 0; j < kRows; ++j) {
            for (int i = 0; i < kColumns; ++i) {
                drawQuad(d, w * i, h * j, w * (i + 1), h * (j + 1), diffuse);
            }
        }
    } else {
        drawQuad(d, 0, 0, kWidth / 2, kHeight, diffuse);
    }
    if (how == HandOver::StateChange) {
        d.setRenderState(RenderState::AlphaRef, d.getRenderState(RenderState::AlphaRef) ^ 1);
        drawQuad(d, -40, 0, -8, 8, diffuse);
    }
}

struct RewriteCase {
    Rewrite how;
    HandOver handOver;
    bool unbound;  // the texture is unbound before it is rewritten, and bound again after
    uint32_t threads;
};

class TexelsRewrittenBetweenDraws : public testing::TestWithParam<RewriteCase> {};

TEST_P(TexelsRewrittenBetweenDraws, EarlierDrawKeepsTheOldTexels) {
    // Two draws of the same texture on either half of the target, its texels rewritten between
    // them: the left one shows the texels it was drawn with, even while it is being filled.
    Device d(kWidth, kHeight);
    d.setThreadCount(GetParam().threads);
    Texture* t = makeTexture(d, 4, 4, 1, [](uint32_t, int, int) { return kOld; });
    useTextureOnly(d, t);
    d.clear(0, nullptr, kClearTarget, kClear, 1.0f, 0);
    drawLeftHalf(d, GetParam().handOver, 0xFFFFFFFF);
    if (GetParam().unbound) d.setTexture(0, nullptr);
    rewrite(t, GetParam().how, kNew);
    if (GetParam().unbound) d.setTexture(0, t);
    drawQuad(d, kWidth / 2, 0, kWidth, kHeight, 0xFFFFFFFF);
    const Surface& picture = d.backBuffer();
    EXPECT_EQ(picture.row(64)[60], kOld);
    EXPECT_EQ(picture.row(100)[127], kOld);
    EXPECT_EQ(picture.row(64)[200], kNew);
    d.setTexture(0, nullptr);
    t->release();
}

std::vector<RewriteCase> rewriteCases() {
    std::vector<RewriteCase> cases;
    for (Rewrite how : {Rewrite::Lock, Rewrite::SurfaceLevel}) {
        for (HandOver handOver : {HandOver::None, HandOver::StateChange, HandOver::FullBatch}) {
            for (bool unbound : {false, true}) {
                for (uint32_t threads : {1u, 2u, 8u}) {
                    cases.push_back({how, handOver, unbound, threads});
                }
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, TexelsRewrittenBetweenDraws, testing::ValuesIn(rewriteCases()));

TEST(QueuedDraws, TextureLetGoWhileDrawnIsReadToTheEnd) {
    // The caller unbinds and releases its texture right after drawing with it: the draw still
    // shows its texels (the device holds the texture until the draw has landed).
    for (HandOver handOver : {HandOver::None, HandOver::StateChange, HandOver::FullBatch}) {
        for (uint32_t threads : {1u, 2u, 8u}) {
            Device d(kWidth, kHeight);
            d.setThreadCount(threads);
            Texture* t = makeTexture(d, 4, 4, 1, [](uint32_t, int, int) { return kOld; });
            useTextureOnly(d, t);
            d.clear(0, nullptr, kClearTarget, kClear, 1.0f, 0);
            drawLeftHalf(d, handOver, 0xFFFFFFFF);
            d.setTexture(0, nullptr);
            t->release();
            // Another texture of the same size is likely to take the freed memory.
            Texture* u = makeTexture(d, 4, 4, 1, [](uint32_t, int, int) { return kNew; });
            const Surface& picture = d.backBuffer();
            EXPECT_EQ(picture.row(64)[60], kOld) << threads << " threads";
            EXPECT_EQ(picture.row(100)[127], kOld) << threads << " threads";
            EXPECT_EQ(picture.row(64)[200], kClear) << threads << " threads";
            u->release();
        }
    }
}

// What reads or changes the target while both halves, drawn with different configurations,
// may still be being filled.
enum class Access { ReadThroughSurface, Present, CopyOut, SwitchTarget, Clear, NewThreadCount };

struct AccessCase {
    Access access;
    HandOver handOver;
    uint32_t threads;
};

class TargetUsedWhileDrawn : public testing::TestWithParam<AccessCase> {};

TEST_P(TargetUsedWhileDrawn, SeesEveryDrawBeforeIt) {
    constexpr uint32_t kLeft = 0xFF20C040, kRight = 0xFF8020E0;
    const AccessCase& c = GetParam();
    Device d(kWidth, kHeight);
    d.setThreadCount(c.threads);
    Surface* back = d.getRenderTarget();
    Texture* other = d.createTexture(kWidth, kHeight, 1, kUsageRenderTarget,
                                     Format::A8R8G8B8, 0);
    ASSERT_NE(other, nullptr);
    Surface* otherLevel = other->getSurfaceLevel(0);
    useDiffuseOnly(d);
    d.clear(0, nullptr, kClearTarget, kClear, 1.0f, 0);
    // The right half goes first, with another configuration, so it is handed over too.
    d.setRenderState(RenderState::AlphaRef, 7);
    drawQuad(d, kWidth / 2, 0, kWidth, kHeight, kRight);
    d.setRenderState(RenderState::AlphaRef, 8);
    drawLeftHalf(d, c.handOver, kLeft);

    // The pixels (60, 64), (127, 100) and (200, 64) as the access sees them.
    uint32_t seen[3] = {0, 0, 0};
    auto look = [&seen](const Surface& s) {
        seen[0] = s.row(64)[60], seen[1] = s.row(100)[127], seen[2] = s.row(64)[200];
    };
    uint32_t expected[3] = {kLeft, kLeft, kRight};
    switch (c.access) {
        case Access::ReadThroughSurface: {
            Surface* target = d.getRenderTarget();
            look(*target);
            target->release();
            break;
        }
        case Access::Present:
            d.setPresenter([&](const Surface& picture, const platform::GammaRamp&) { look(picture); });
            d.present();
            break;
        case Access::CopyOut:
            ASSERT_TRUE(d.copyRects(back, nullptr, 0, otherLevel, nullptr));
            look(*otherLevel);
            break;
        case Access::SwitchTarget:
            // The surface handed out before the draws is read after the switch away from it.
            ASSERT_TRUE(d.setRenderTarget(otherLevel, nullptr));
            look(*back);
            break;
        case Access::Clear:
            // The clear lands after the draws before it, so nothing of them shows.
            d.clear(0, nullptr, kClearTarget, kNew, 1.0f, 0);
            look(d.backBuffer());
            expected[0] = expected[1] = expected[2] = kNew;
            break;
        case Access::NewThreadCount:
            // The threads that fill the draws are replaced; more draws follow on the new ones.
            d.setThreadCount(c.threads == 2 ? 8 : 2);
            drawQuad(d, 0, 0, 1, 1, kRight);
            look(d.backBuffer());
            break;
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(seen[k], expected[k]) << "pixel " << k;
    ASSERT_TRUE(d.setRenderTarget(back, nullptr));
    otherLevel->release();
    other->release();
    back->release();
}

std::vector<AccessCase> accessCases() {
    std::vector<AccessCase> cases;
    for (Access access : {Access::ReadThroughSurface, Access::Present, Access::CopyOut,
                          Access::SwitchTarget, Access::Clear, Access::NewThreadCount}) {
        for (HandOver handOver : {HandOver::StateChange, HandOver::FullBatch}) {
            for (uint32_t threads : {2u, 8u}) cases.push_back({access, handOver, threads});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, TargetUsedWhileDrawn, testing::ValuesIn(accessCases()));

TEST(QueuedDraws, TargetReadThroughItsSurfaceShowsEveryDraw) {
    // The target is read through the surface the device hands out, not through backBuffer().
    for (uint32_t threads : {1u, 2u}) {
        Device d(64, 32);
        d.setThreadCount(threads);
        useDiffuseOnly(d);
        d.clear(0, nullptr, kClearTarget, kClear, 1.0f, 0);
        drawQuad(d, 0, 0, 64, 32, kNew);
        Surface* target = d.getRenderTarget();
        EXPECT_EQ(target->row(5)[7], kNew) << threads << " threads";
        target->release();
    }
}

TEST(QueuedDraws, TextureDrawnIntoIsReadAfterTheSwitchBack) {
    // A render-target texture is filled, then drawn from onto the back buffer: the second draw
    // reads what the first wrote.
    for (uint32_t threads : {1u, 2u}) {
        Device d(32, 32);
        d.setThreadCount(threads);
        Texture* rt = d.createTexture(32, 32, 1, kUsageRenderTarget, Format::A8R8G8B8, 0);
        ASSERT_NE(rt, nullptr);
        Surface* back = d.getRenderTarget();
        Surface* level = rt->getSurfaceLevel(0);
        ASSERT_TRUE(d.setRenderTarget(level, nullptr));
        useDiffuseOnly(d);
        d.clear(0, nullptr, kClearTarget, kClear, 1.0f, 0);
        drawQuad(d, 0, 0, 32, 32, kNew);
        ASSERT_TRUE(d.setRenderTarget(back, nullptr));
        useTextureOnly(d, rt);
        d.clear(0, nullptr, kClearTarget, kClear, 1.0f, 0);
        drawQuad(d, 0, 0, 32, 32, 0xFFFFFFFF);
        EXPECT_EQ(d.backBuffer().row(20)[20], kNew) << threads << " threads";
        d.setTexture(0, nullptr);
        level->release();
        back->release();
        rt->release();
    }
}

}  // namespace
}  // namespace gfx::test
