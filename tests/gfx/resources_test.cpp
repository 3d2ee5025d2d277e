// Resources and frame calls: texture levels and locking, render targets, viewports, clears,
// surface copies and reference counts.
#include <gtest/gtest.h>

#include <cstring>

#include "draw_helpers.h"

namespace gfx::test {
namespace {

// Drives a software-visible device through its calls and checks the result in surface pixels,
// depth values and reference counts. The tests share no state, since each one builds its own
// Device. release() returns the number of references left, so a result of 0 shows that neither a
// binding nor a level surface still holds the resource. For that reason bindings are undone and
// level surfaces released before the final release of a texture or buffer.
TEST(Textures, FullChainHasEveryLevelDownToOnePixel) {
    Device d(4, 4);
    // A level count of 0 asks for the full chain, whose length follows the longer side: 64 x 16
    // halves 64 six times to reach 1, giving 7 levels, while the shorter side stays at 1 once it
    // gets there.
    const struct {
        uint32_t w, h, levels, expected, lastW, lastH;
    } cases[] = {{512, 512, 0, 10, 1, 1},
                 {64, 16, 0, 7, 1, 1},
                 {1024, 1024, 1, 1, 1024, 1024},
                 {8, 8, 2, 2, 4, 4}};
    for (const auto& c : cases) {
        Texture* t = d.createTexture(c.w, c.h, c.levels, 0, Format::A8R8G8B8, kPoolManaged);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->levelCount(), c.expected);
        EXPECT_EQ(uint32_t(t->level(t->levelCount() - 1).width()), c.lastW);
        EXPECT_EQ(uint32_t(t->level(t->levelCount() - 1).height()), c.lastH);
        LockedRect locked;
        EXPECT_TRUE(t->lockRect(t->levelCount() - 1, &locked, nullptr, 0));
        EXPECT_EQ(locked.pitch, int(c.lastW * 4));
        // Levels count from 0, so levelCount() is the first index past the end and the lock must
        // be refused.
        EXPECT_FALSE(t->lockRect(t->levelCount(), &locked, nullptr, 0));
        EXPECT_EQ(t->release(), 0u);
    }
    EXPECT_EQ(d.createTexture(0, 4, 1, 0, Format::A8R8G8B8, kPoolManaged), nullptr);
}

TEST(RefCounting, LevelSurfacesAndBindingsHoldTheirTexture) {
    Device d(4, 4);
    Texture* t = d.createTexture(8, 8, 0, 0, Format::A8R8G8B8, kPoolManaged);
    Surface* level1 = t->getSurfaceLevel(1);
    ASSERT_NE(level1, nullptr);
    EXPECT_EQ(level1->width(), 4);
    // The count is now 3: one from creation, one through the level surface and one from the
    // binding.
    d.setTexture(0, t);
    EXPECT_EQ(t->release(), 2u);  // the level surface and the binding remain
    d.setTexture(0, nullptr);
    EXPECT_EQ(level1->release(), 0u);  // the last reference frees the texture
}

// Draw into a render-target texture with its own depth surface, restore the back buffer, then
// draw the target onto the screen through a texel-exact quad and read it back.
TEST(RenderTarget, DrawBindAndReadBack) {
    Device d(32, 32);
    Texture* target =
        d.createTexture(1024, 1024, 1, kUsageRenderTarget, Format::A8R8G8B8, kPoolDefault);
    Surface* depth = d.createDepthStencilSurface(1024, 1024, Format::D24S8, 0);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(depth, nullptr);

    // These getters hand out references, which keep the old surfaces alive while another target is
    // bound and are given back once they are restored.
    Surface* savedColor = d.getRenderTarget();
    Surface* savedDepth = d.getDepthStencilSurface();
    Surface* surface = target->getSurfaceLevel(0);
    d.setRenderTarget(surface, depth);
    surface->release();
    EXPECT_EQ(d.viewport().width, 1024u);  // a new target resets the viewport
    d.setViewport({0, 0, 800, 600, 0, 1});
    d.clear(0, nullptr, kClearTarget | kClearZBuffer | kClearStencil, 0xFF000080, 1, 0);
    useDiffuseOnly(d);
    drawQuad(d, 2, 3, 6, 5, 0xFFFF8000);  // covers pixels 2..5 by 3..4
    // Restoring the old pair also drops the device's hold on the texture and its depth surface,
    // which the final releases to 0 depend on.
    d.setRenderTarget(savedColor, savedDepth);
    savedColor->release();
    savedDepth->release();
    EXPECT_EQ(d.viewport().width, 32u);
    EXPECT_EQ(d.state().renderTarget, &d.backBuffer());
    EXPECT_EQ(target->level(0).at(3, 4), 0xFFFF8000u);
    EXPECT_EQ(target->level(0).at(799, 599), 0xFF000080u);
    EXPECT_EQ(target->level(0).at(800, 0), 0u);  // outside the viewport: never cleared

    useTextureOnly(d, target);
    // The half-pixel shift puts pixel x at u = (x + 0.5) / 1024, the centre of texel x: pixel 3
    // lies 3.5 pixels into the quad and reads 3.5 / 1024.
    drawQuad(d, -0.5f, -0.5f, 31.5f, 31.5f, 0xFFFFFFFF, 0, 0, 32.0f / 1024, 32.0f / 1024);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(d.backBuffer().at(x, y),
                      x >= 2 && x < 6 && y >= 3 && y < 5 ? 0xFFFF8000u : 0xFF000080u)
                << x << "," << y;
    d.setTexture(0, nullptr);
    EXPECT_EQ(target->release(), 0u);
    EXPECT_EQ(depth->release(), 0u);
}

TEST(Clear, CoversOnlyTheViewportAndClipsRectanglesToIt) {
    Device d(16, 16);
    d.clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF111111, 1.0f, 0);
    d.setViewport({4, 4, 8, 8, 0, 1});
    d.clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF222222, 0.5f, 0);
    // The right and bottom edges are exclusive, so after clipping to the viewport only pixels 4
    // and 5 remain in each direction, and (6, 6) keeps the second clear's colour.
    Rect r{0, 0, 6, 6};
    // Only the colour flag is given, so the depth argument of 0 is ignored and (5, 5) keeps its
    // 0.5.
    d.clear(1, &r, kClearTarget, 0xFF333333, 0, 0);
    EXPECT_EQ(d.backBuffer().at(3, 3), 0xFF111111u);
    EXPECT_EQ(d.backBuffer().at(4, 4), 0xFF333333u);
    EXPECT_EQ(d.backBuffer().at(6, 6), 0xFF222222u);
    EXPECT_EQ(d.backBuffer().at(12, 12), 0xFF111111u);
    // Depth sits above the low 8 bits as a 24-bit fraction: 0.5 * 16777215 + 0.5 is 8388608.
    EXPECT_EQ(d.state().depthStencil->at(5, 5) >> 8, uint32_t(0.5 * 16777215 + 0.5));
    EXPECT_EQ(d.state().depthStencil->at(0, 0) >> 8, 0xFFFFFFu);
}

TEST(Viewport, ClipSpaceMapsOntoTheViewportsPixelCentres) {
    Device d(16, 16);
    d.setViewport({4, 2, 8, 8, 0, 1});
    d.setRenderState(RenderState::Lighting, 0);
    useDiffuseOnly(d);
    // A clip-space quad from -1 to 1 covers the viewport's pixels exactly.
    struct V {
        // The field order has to match what kFvfMeshVertex describes, because the draw receives
        // only raw memory and a stride.
        float x, y, z, nx, ny, nz, u, v;
    } q[4] = {{-1, 1, 0.5f, 0, 0, 0, 0, 0},
              {1, 1, 0.5f, 0, 0, 0, 0, 0},
              {-1, -1, 0.5f, 0, 0, 0, 0, 0},
              {1, -1, 0.5f, 0, 0, 0, 0, 0}};
    d.clear(0, nullptr, kClearTarget, 0, 1, 0);
    // Clears stop at the viewport, so it is widened to the whole screen here; the pixels around
    // the quad must be 0 for the check below to mean anything.
    d.setViewport({0, 0, 16, 16, 0, 1});
    d.clear(0, nullptr, kClearTarget, 0, 1, 0);
    d.setViewport({4, 2, 8, 8, 0, 1});
    d.setVertexShader(kFvfMeshVertex);
    d.drawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(V));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(d.backBuffer().at(x, y) != 0, x >= 4 && x < 12 && y >= 2 && y < 10)
                << x << "," << y;
}

TEST(CopyRects, WholeSurfaceLandsAtTheOrigin) {
    Device d(4, 4);
    // x * 8 + y differs for every texel of an 8 x 8 level, so swapped axes would show: (5, 6)
    // holds 46 and (6, 5) holds 53.
    Texture* a =
        makeTexture(d, 8, 8, 1, [](uint32_t, int x, int y) { return uint32_t(x * 8 + y); });
    Texture* b = d.createTexture(8, 8, 1, kUsageRenderTarget, Format::A8R8G8B8, kPoolDefault);
    Surface* sa = a->getSurfaceLevel(0);
    Surface* sb = b->getSurfaceLevel(0);
    EXPECT_TRUE(d.copyRects(sa, nullptr, 0, sb, nullptr));
    EXPECT_EQ(b->level(0).at(5, 6), uint32_t(5 * 8 + 6));
    EXPECT_FALSE(d.copyRects(sa, nullptr, 0, sa, nullptr));  // the surfaces must differ
    sa->release(), sb->release();
    EXPECT_EQ(a->release(), 0u);
    EXPECT_EQ(b->release(), 0u);
}

TEST(IndexedDraws, IndexBufferAndUserIndicesDrawTheSameTriangles) {
    ScreenVertex v[4] = {screenVertex(0, 0, 0xFF0000FF), screenVertex(8, 0, 0xFF0000FF),
                         screenVertex(0, 8, 0xFF0000FF), screenVertex(8, 8, 0xFF0000FF)};
    // The triangles share the edge between vertices 1 and 2, and the order 2, 1, 3 gives the
    // second the same winding as the first, so culling treats both alike.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    // Separate devices keep one path's pixels from hiding a failure in the other.
    Device a(8, 8), b(8, 8);
    for (Device* d : {&a, &b}) useDiffuseOnly(*d), d->setVertexShader(kFvfScreenVertex);
    a.drawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 4, 2, indices, Format::Index16, v,
                             sizeof(ScreenVertex));
    VertexBuffer* vb =
        b.createVertexBuffer(sizeof v, kUsageWriteOnly, kFvfScreenVertex, kPoolManaged);
    IndexBuffer* ib =
        b.createIndexBuffer(sizeof indices, kUsageWriteOnly, Format::Index16, kPoolManaged);
    std::memcpy(vb->lock(0, 0, 0), v, sizeof v);
    std::memcpy(ib->lock(0, 0, 0), indices, sizeof indices);
    // The stride is given here with the binding, whereas the user-pointer draw takes it as an
    // argument.
    b.setStreamSource(0, vb, sizeof(ScreenVertex));
    b.setIndices(ib, 0);
    b.drawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 0, 2);
    b.setStreamSource(0, nullptr, 0);
    b.setIndices(nullptr, 0);
    EXPECT_EQ(vb->release(), 0u);
    EXPECT_EQ(ib->release(), 0u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(a.backBuffer().at(x, y), 0xFF0000FFu);
            EXPECT_EQ(b.backBuffer().at(x, y), 0xFF0000FFu);
        }
}

}  // namespace
}  // namespace gfx::test
