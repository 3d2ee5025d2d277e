// Programs through the device: the flare vertex shader with its three streams and constants,
// the raster pixel shader on two textures, and the refusal of malformed token streams.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../gfx_shaders/token_builders.h"
#include "draw_helpers.h"
#include "gfx/shaders/embedded_shaders.h"

namespace gfx::test {
namespace {

template <class T>
VertexBuffer* makeStream(Device& d, const std::vector<T>& data) {
    VertexBuffer* vb =
        d.createVertexBuffer(uint32_t(data.size() * sizeof(T)), kUsageWriteOnly, 0, kPoolManaged);
    std::memcpy(vb->lock(0, 0, kLockDiscard), data.data(), data.size() * sizeof(T));
    vb->unlock();
    return vb;
}

// One sprite: centre (0, 0, 10) displaced by vector (1, 0, 0) times scale 2, corners +-5 in view
// space, so the square spans x -3..7, y -5..5 at depth 10. With the projection x/z, y/z on a
// 64 x 64 target: sx = 32 + 3.2 x, sy = 32 - 3.2 y, i.e. x 22.4..54.4 and y 16..48.
TEST(FlareShader, SpriteIsPushedOutInViewSpaceAndProjected) {
    Device d(64, 64);
    uint32_t handle = 0;
    ASSERT_TRUE(d.createVertexShader(g_flareVsDeclaration.data(), g_flareVs.data(), &handle, 0));
    Texture* t = makeTexture(d, 64, 64, 1, [](uint32_t, int x, int y) {
        return 0xFF000000u | uint32_t(4 * x) << 16 | uint32_t(4 * y) << 8;
    });
    struct F3 {
        float x, y, z;
    };
    struct F4 {
        float u, v, dx, dy;
    };
    const float s = 5;
    VertexBuffer* centres = makeStream(d, std::vector<F3>(4, F3{0, 0, 10}));
    VertexBuffer* vectors = makeStream(d, std::vector<F3>(4, F3{1, 0, 0}));
    VertexBuffer* corners =
        makeStream(d, std::vector<F4>{{0, 0, -s, -s}, {1, 0, s, -s}, {1, 1, s, s}, {0, 1, -s, s}});
    const uint16_t indices[6] = {0, 3, 1, 1, 3, 2};
    IndexBuffer* ib =
        d.createIndexBuffer(sizeof indices, kUsageWriteOnly, Format::Index16, kPoolManaged);
    std::memcpy(ib->lock(0, 0, 0), indices, sizeof indices);

    d.clear(0, nullptr, kClearTarget | kClearZBuffer, 0, 1, 0);
    d.setTexture(0, t);
    d.setRenderState(RenderState::Lighting, 0);
    d.setTextureStageState(0, TextureStageState::ColorOp, kTopSelectArg1);
    d.setTextureStageState(0, TextureStageState::ColorArg1, kTaTexture);
    d.setRenderState(RenderState::AlphaBlendEnable, 1);
    d.setRenderState(RenderState::SrcBlend, kBlendOne);
    d.setRenderState(RenderState::DestBlend, kBlendOne);
    d.setRenderState(RenderState::ZWriteEnable, 0);
    d.setVertexShader(handle);
    // c0..c3: the transposed view (identity); c4..c7: the transposed projection, whose
    // columns are (1,0,0,0), (0,1,0,0), (0,0,0.01,0), (0,0,1,0).
    const float constants[8][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},     {0, 0, 0, 1},
                                   {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 1, 0}};
    d.setVertexShaderConstant(0, constants, 8);
    const float scale[2][4] = {{2, 2, 2, 0}, {1, 1, 1, 1}};
    d.setVertexShaderConstant(16, scale, 2);
    d.setStreamSource(0, centres, 12);
    d.setStreamSource(1, vectors, 12);
    d.setStreamSource(2, corners, 16);
    d.setIndices(ib, 0);
    d.drawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 0, 2);

    int covered = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            bool inside = x >= 23 && x <= 54 && y >= 16 && y <= 47;
            EXPECT_EQ(d.backBuffer().at(x, y) != 0, inside) << x << "," << y;
            covered += inside;
        }
    }
    EXPECT_EQ(covered, 32 * 32);
    // Pixel (30, 41): u = (30 - 22.4) / 32 = 0.2375 -> texel 15; v = (48 - 41) / 32 -> texel 14.
    uint32_t p = d.backBuffer().at(30, 41);
    EXPECT_EQ((p >> 16) & 0xff, 4u * 15);
    EXPECT_EQ((p >> 8) & 0xff, 4u * 14);

    d.setVertexShader(0);
    d.deleteVertexShader(handle);
    for (uint32_t i = 0; i < 3; ++i) d.setStreamSource(i, nullptr, 0);
    d.setIndices(nullptr, 0);
    d.setTexture(0, nullptr);
    centres->release(), vectors->release(), corners->release(), ib->release(), t->release();
}

// raster_ps: colour from stage 0, alpha from the blue of stage 1, then alpha blending over
// the frame: 0xFF204060 over 0xFF000000 with alpha 0x33 (0.2) gives 0.2 * (0x20, 0x40, 0x60).
TEST(RasterShader, MergesTwoTexturesAndBlends) {
    Device d(8, 8);
    uint32_t handle = 0;
    ASSERT_TRUE(d.createPixelShader(g_rasterPs.data(), &handle));
    Texture* a = makeTexture(d, 4, 4, 1, [](uint32_t, int, int) { return 0x11204060u; });
    Texture* b = makeTexture(d, 4, 4, 1, [](uint32_t, int, int) { return 0x00000033u; });
    d.setRenderState(RenderState::CullMode, kCullNone);
    d.setTexture(0, a);
    d.setTexture(1, b);
    d.setPixelShader(handle);
    d.clear(0, nullptr, kClearTarget, 0xFF000000, 1, 0);
    drawQuad(d, 0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_EQ(d.backBuffer().at(4, 4), 0x33204060u);
    d.setRenderState(RenderState::AlphaBlendEnable, 1);
    d.setRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
    d.setRenderState(RenderState::DestBlend, kBlendInvSrcAlpha);
    d.clear(0, nullptr, kClearTarget, 0xFF000000, 1, 0);
    drawQuad(d, 0, 0, 8, 8, 0xFFFFFFFF);
    // 0.2 * 32 = 6.4, 0.2 * 64 = 12.8, 0.2 * 96 = 19.2; alpha 0.2 * 0.2 + 0.8 = 0.84 -> 214.
    EXPECT_EQ(d.backBuffer().at(4, 4), 0xD6060D13u);
    d.setPixelShader(0);
    d.setTexture(0, nullptr), d.setTexture(1, nullptr);
    a->release(), b->release();
}

// Where the program's alpha is a texel that is 0, a blend by that alpha keeps the stored colour,
// and runs of such pixels are passed over unread: the picture must be the one the same program
// gives with a saturated copy of that alpha (which is never passed over), over a texture whose
// blue is 0 in its left half, through whole and part runs, for both blends that keep such a
// pixel. A program that rewrites t1 before taking its alpha must still draw everywhere.
TEST(RasterShader, PixelsOfAlphaZeroKeepTheirColour) {
    const uint32_t background = 0x80102030;
    auto program = [](std::vector<uint32_t> before, uint32_t alphaModifier) {
        return join({{kPs13, 0x42, dst(T, 0), 0x42, dst(T, 1)},
                     before,
                     {0x01, dst(R, 0), src(T, 0), 0x01, dst(R, 0, 0x8, alphaModifier),
                      src(T, 1, kZ), kEnd}});
    };
    const std::vector<uint32_t> raster = program({}, 0), saturated = program({}, 1);
    const std::vector<uint32_t> rewritten = program({0x02, dst(T, 1), src(T, 1), src(C, 0)}, 0);
    auto draw = [&](const std::vector<uint32_t>& tokens, uint32_t destBlend) {
        auto d = std::make_unique<Device>(160, 4);
        uint32_t handle = 0;
        EXPECT_TRUE(d->createPixelShader(tokens.data(), &handle));
        Texture* a = makeTexture(*d, 160, 4, 1,
                                 [](uint32_t, int x, int) { return 0x11F04060u + uint32_t(x); });
        // Blue 0 up to x = 69: the first run of 64 is all clear, the second clear in part; the
        // third is almost clear (2 / 255), which still shows.
        Texture* b = makeTexture(*d, 160, 4, 1, [](uint32_t, int x, int) {
            return x < 70 ? 0xFFFFFF00u : x < 128 ? 0x00000033u + uint32_t(x) : 0x00000002u;
        });
        d->setRenderState(RenderState::CullMode, kCullNone);
        d->setTexture(0, a);
        d->setTexture(1, b);
        d->setPixelShader(handle);
        const float c0[4] = {0, 0, 0.5f, 0};
        d->setPixelShaderConstant(0, c0, 1);
        d->setRenderState(RenderState::ZEnable, 0);
        d->setRenderState(RenderState::AlphaBlendEnable, 1);
        d->setRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
        d->setRenderState(RenderState::DestBlend, destBlend);
        d->clear(0, nullptr, kClearTarget, background, 1, 0);
        drawQuad(*d, 0, 0, 160, 4, 0xFFFFFFFF);
        d->finishDrawing();
        d->setPixelShader(0);
        d->setTexture(0, nullptr), d->setTexture(1, nullptr);
        a->release(), b->release();
        return d;
    };
    for (uint32_t destBlend : {kBlendInvSrcAlpha, kBlendOne}) {
        auto fast = draw(raster, destBlend), full = draw(saturated, destBlend);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 160; ++x) {
                ASSERT_EQ(fast->backBuffer().at(x, y), full->backBuffer().at(x, y))
                    << "blend " << destBlend << " at " << x << ", " << y;
            }
        }
        EXPECT_EQ(fast->backBuffer().at(10, 1), background);
        EXPECT_NE(fast->backBuffer().at(100, 1), background);
        EXPECT_NE(fast->backBuffer().at(150, 1), background);
        EXPECT_NE(draw(rewritten, destBlend)->backBuffer().at(10, 1), background);
    }
}

TEST(ShaderCreation, MalformedTokenStreamsAreRefused) {
    Device d(4, 4);
    uint32_t handle = 0;
    std::vector<uint32_t> noEnd(g_flareVs.begin(), g_flareVs.end() - 1);
    noEnd.push_back(0x12345678);  // unknown opcode where the end token was
    noEnd.push_back(0x0000FFFF);
    EXPECT_FALSE(d.createVertexShader(g_flareVsDeclaration.data(), noEnd.data(), &handle, 0));
    std::vector<uint32_t> pixelAsVertex(g_rasterPs.begin(), g_rasterPs.end());
    EXPECT_FALSE(
        d.createVertexShader(g_flareVsDeclaration.data(), pixelAsVertex.data(), &handle, 0));
    std::vector<uint32_t> vertexAsPixel(g_flareVs.begin(), g_flareVs.end());
    EXPECT_FALSE(d.createPixelShader(vertexAsPixel.data(), &handle));
    const uint32_t badDeclaration[] = {0x20000000, 0x40090000, 0xFFFFFFFF};  // v0 of unknown type 9
    EXPECT_FALSE(d.createVertexShader(badDeclaration, g_flareVs.data(), &handle, 0));
}

}  // namespace
}  // namespace gfx::test
