// Draws with the same state are queued and filled together: whatever reads or changes what a
// queued draw uses must see it drawn with what it used when it was made.
#include <gtest/gtest.h>

#include <cstring>

#include "draw_helpers.h"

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

struct RewriteCase {
    Rewrite how;
    uint32_t threads;
};

class TexelsRewrittenBetweenDraws : public testing::TestWithParam<RewriteCase> {};

TEST_P(TexelsRewrittenBetweenDraws, EarlierDrawKeepsTheOldTexels) {
    // Two quads of the same state and texture on either half of the target, its texels
    // rewritten between them: the left one shows the texels it was drawn with.
    Device d(64, 32);
    d.setThreadCount(GetParam().threads);
    Texture* t = makeTexture(d, 4, 4, 1, [](uint32_t, int, int) { return kOld; });
    useTextureOnly(d, t);
    d.clear(0, nullptr, kClearTarget, kClear, 1.0f, 0);
    drawQuad(d, 0, 0, 32, 32, 0xFFFFFFFF);
    rewrite(t, GetParam().how, kNew);
    drawQuad(d, 32, 0, 64, 32, 0xFFFFFFFF);
    const Surface& picture = d.backBuffer();
    EXPECT_EQ(picture.row(16)[10], kOld);
    EXPECT_EQ(picture.row(16)[50], kNew);
    d.setTexture(0, nullptr);
    t->release();
}

INSTANTIATE_TEST_SUITE_P(, TexelsRewrittenBetweenDraws,
                         testing::Values(RewriteCase{Rewrite::Lock, 1},
                                         RewriteCase{Rewrite::Lock, 2},
                                         RewriteCase{Rewrite::SurfaceLevel, 1},
                                         RewriteCase{Rewrite::SurfaceLevel, 2}));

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
