// Vertex processing seen through single points and quads: unlit colours, reflection-vector
// generation, texture transforms and the mip level a known footprint selects.
#include <gtest/gtest.h>

#include <cmath>

#include "draw_helpers.h"
#include "gfx/shaders/embedded_shaders.h"

namespace gfx::test {
namespace {

struct MeshVertex {
    float x, y, z, nx, ny, nz, u, v;
};

// A 64 x 64 texture whose texel (i, j) has red 4i and green 4j, so a pixel tells which texel
// was sampled.
Texture* indexTexture(Device& d) {
    return makeTexture(d, 64, 64, 1, [](uint32_t, int x, int y) {
        return 0xFF000000u | uint32_t(4 * x) << 16 | uint32_t(4 * y) << 8;
    });
}

struct TexelIndex {
    int i, j;
};

TexelIndex sampledTexel(uint32_t pixel) {
    return {int((pixel >> 16) & 0xff) / 4, int((pixel >> 8) & 0xff) / 4};
}

// Projection mapping camera (x, y, z) to (x, y, z/100, z): screen x/z, y/z.
Matrix simpleProjection() {
    Matrix p{};
    p.m[0][0] = 1, p.m[1][1] = 1, p.m[2][2] = 0.01f, p.m[2][3] = 1;
    return p;
}

// The pixel a camera-space point lands on in a 64 x 64 target.
std::pair<int, int> pixelOf(float x, float y, float z) {
    return {int(std::ceil(32 + 32 * x / z - 0.5f)), int(std::ceil(32 - 32 * y / z - 0.5f))};
}

uint32_t drawMeshPoint(Device& d, const MeshVertex& v, std::pair<int, int> at) {
    d.clear(0, nullptr, kClearTarget | kClearZBuffer, 0, 1, 0);
    d.setVertexShader(kFvfMeshVertex);
    d.drawPrimitiveUP(PrimitiveType::PointList, 1, &v, sizeof v);
    return d.backBuffer().at(at.first, at.second);
}

TEST(VertexColour, UnlitVertexWithoutColourIsWhiteAndLitOneIsBlack) {
    Device d(64, 64);
    d.setTransform(TransformState::Projection, simpleProjection());
    d.setTextureStageState(0, TextureStageState::ColorOp, kTopSelectArg1);
    d.setTextureStageState(0, TextureStageState::ColorArg1, kTaDiffuse);
    d.setTextureStageState(0, TextureStageState::AlphaArg1, kTaDiffuse);
    MeshVertex v{1, 2, 10, 0, 0, 1, 0, 0};
    d.setRenderState(RenderState::Lighting, 0);
    EXPECT_EQ(drawMeshPoint(d, v, pixelOf(1, 2, 10)), 0xFFFFFFFFu);
    // Lit without lights, with a zero material: black, alpha 0.
    d.setRenderState(RenderState::Lighting, 1);
    d.clear(0, nullptr, kClearTarget, 0x12345678, 1, 0);
    d.setVertexShader(kFvfMeshVertex);
    d.drawPrimitiveUP(PrimitiveType::PointList, 1, &v, sizeof v);
    auto [x, y] = pixelOf(1, 2, 10);
    EXPECT_EQ(d.backBuffer().at(x, y), 0x00000000u);
}

// R = 2(N.E)N - E with E the unit vector from the vertex to the eye (or (0, 0, -1) without a
// local viewer), mapped to u = 0.5 + 0.5 Rx, v = 0.5 + 0.5 Ry by a COUNT3 matrix whose
// translation sits in the fourth row.
TEST(TexCoordGeneration, ReflectionVectorForKnownNormalsAndEyePositions) {
    struct Case {
        float wx, wy, wz;  // world position; the view moves it 10 units further away
        float nx, ny, nz;
        bool localViewer;
        float rx, ry;  // expected reflection x, y
    };
    const Case cases[] = {
        // P = (3, 4, 12), |P| = 13, N = (0, 0, -1): R = (3/13, 4/13, -12/13).
        {3, 4, 2, 0, 0, -1, true, 3.0f / 13, 4.0f / 13},
        // Eye along -z: N = (0.6, 0.48, -0.64), N.E = 0.64, R = 1.28 N - E.
        {1, 1, 2, 0.6f, 0.48f, -0.64f, false, 0.768f, 0.6144f},
        // Facing the eye straight on: the eye vector itself comes back.
        {0, 0, 5, 0, 0, -1, true, 0, 0},
    };
    for (const Case& c : cases) {
        Device d(64, 64);
        Texture* t = indexTexture(d);
        useTextureOnly(d, t);
        d.setRenderState(RenderState::Lighting, 0);
        d.setRenderState(RenderState::LocalViewer, c.localViewer);
        Matrix view = Matrix::identity();
        view.m[3][2] = 10;
        d.setTransform(TransformState::View, view);
        d.setTransform(TransformState::Projection, simpleProjection());
        Matrix tm = Matrix::identity();
        tm.m[0][0] = 0.5f, tm.m[1][1] = 0.5f, tm.m[3][0] = 0.5f, tm.m[3][1] = 0.5f;
        d.setTransform(TransformState::Texture0, tm);
        d.setTextureStageState(0, TextureStageState::TexCoordIndex,
                               kTciCameraSpaceReflectionVector);
        d.setTextureStageState(0, TextureStageState::TextureTransformFlags, kTtffCount3);
        MeshVertex v{c.wx, c.wy, c.wz, c.nx, c.ny, c.nz, 0, 0};
        uint32_t pixel = drawMeshPoint(d, v, pixelOf(c.wx, c.wy, c.wz + 10));
        TexelIndex got = sampledTexel(pixel);
        EXPECT_EQ(got.i, int(std::floor((0.5f + 0.5f * c.rx) * 64))) << c.wx;
        EXPECT_EQ(got.j, int(std::floor((0.5f + 0.5f * c.ry) * 64))) << c.wx;
        t->release();
    }
}

// Two-component coordinates enter the texture matrix as (u, v, 1, 0): the third row
// translates them, the fourth does not.
TEST(TexCoordTransform, Count2AndCount3UseTheThirdRowAsTranslation) {
    struct Case {
        uint32_t flags;
        float m41;
        int i, j;
    };
    // (0.3, 0.7) scaled by (0.5, 0.25) and moved by (0.125, 0.0625) in the third row:
    // (0.275, 0.2375) -> texel (17, 15). Without a transform: (19, 44).
    const Case cases[] = {
        {kTtffCount2, 0.3f, 17, 15}, {kTtffCount3, 0.3f, 17, 15}, {kTtffDisable, 0.3f, 19, 44}};
    for (const Case& c : cases) {
        Device d(64, 64);
        Texture* t = indexTexture(d);
        useTextureOnly(d, t);
        d.setRenderState(RenderState::Lighting, 0);
        d.setTransform(TransformState::Projection, simpleProjection());
        Matrix tm = Matrix::identity();
        tm.m[0][0] = 0.5f, tm.m[1][1] = 0.25f, tm.m[2][0] = 0.125f, tm.m[2][1] = 0.0625f;
        tm.m[3][0] = c.m41, tm.m[3][1] = c.m41;
        d.setTransform(TransformState::Texture0, tm);
        d.setTextureStageState(0, TextureStageState::TextureTransformFlags, c.flags);
        MeshVertex v{0, 0, 10, 0, 0, 1, 0.3f, 0.7f};
        TexelIndex got = sampledTexel(drawMeshPoint(d, v, pixelOf(0, 0, 10)));
        EXPECT_EQ(got.i, c.i) << c.flags;
        EXPECT_EQ(got.j, c.j) << c.flags;
        t->release();
    }
}

// COUNT3 | PROJECTED divides by the third output: with _33 = 2 the coordinates (0.3, 0.7)
// become (0.3, 0.7, 2) and read (0.15, 0.35) -> texel (9, 22).
TEST(TexCoordTransform, ProjectedCoordinatesAreDividedByTheLastComponent) {
    Device d(64, 64);
    Texture* t = indexTexture(d);
    useTextureOnly(d, t);
    d.setRenderState(RenderState::Lighting, 0);
    d.setTransform(TransformState::Projection, simpleProjection());
    Matrix tm = Matrix::identity();
    tm.m[2][2] = 2;
    d.setTransform(TransformState::Texture0, tm);
    d.setTextureStageState(0, TextureStageState::TextureTransformFlags,
                           kTtffCount3 | kTtffProjected);
    MeshVertex v{0, 0, 10, 0, 0, 1, 0.3f, 0.7f};
    TexelIndex got = sampledTexel(drawMeshPoint(d, v, pixelOf(0, 0, 10)));
    EXPECT_EQ(got.i, 9);
    EXPECT_EQ(got.j, 22);
    t->release();
}

// Wrapping happens after the texel position is computed, so negative and large coordinates
// repeat the texture: u = -0.3 is texel floor(-19.2) mod 64 = 44.
TEST(Sampling, WrapAddressingRepeatsNegativeAndLargeCoordinates) {
    const struct {
        float u, v;
        int i, j;
    } cases[] = {{-0.3f, 0.2f, 44, 12}, {2.3f, -1.9f, 19, 6}, {0.999f, 1.0f, 63, 0}};
    for (const auto& c : cases) {
        Device d(8, 8);
        Texture* t = indexTexture(d);
        useTextureOnly(d, t);
        ScreenVertex v = screenVertex(3, 3, 0xFFFFFFFF, c.u, c.v);
        d.setVertexShader(kFvfScreenVertex);
        d.drawPrimitiveUP(PrimitiveType::PointList, 1, &v, sizeof v);
        TexelIndex got = sampledTexel(d.backBuffer().at(3, 3));
        EXPECT_EQ(got.i, c.i) << c.u;
        EXPECT_EQ(got.j, c.j) << c.v;
        t->release();
    }
}

TEST(TexCoordTransform, PretransformedCoordinatesAreUsedAsStored) {
    Device d(8, 8);
    Texture* t = indexTexture(d);
    useTextureOnly(d, t);
    Matrix tm = Matrix::identity();
    tm.m[2][0] = 0.5f;
    d.setTransform(TransformState::Texture0, tm);
    d.setTextureStageState(0, TextureStageState::TextureTransformFlags, kTtffCount2);
    ScreenVertex v = screenVertex(3, 3, 0xFFFFFFFF, 0.3f, 0.7f);
    d.setVertexShader(kFvfScreenVertex);
    d.drawPrimitiveUP(PrimitiveType::PointList, 1, &v, sizeof v);
    TexelIndex got = sampledTexel(d.backBuffer().at(3, 3));
    EXPECT_EQ(got.i, 19);
    EXPECT_EQ(got.j, 44);
    t->release();
}

// A quad filling a 64 x 64 target whose coordinates ramp so that pixel (i, j) lies on the
// centre of texel (i, j), read by the cascade or by the two-texture program. The texture matrix
// has _33 = 2, so a projected read of (u, v, 2) halves the coordinates and lands on texel
// (i / 2, j / 2); a COUNT2 read, (u, v, 1, 0) through that matrix, keeps them. Pre-transformed
// coordinates are used as stored, PROJECTED included.
TEST(TexCoordTransform, ProjectedReadsDivideOnlyUntransformedCoordinates) {
    struct Case {
        const char* name;
        bool pretransformed;
        bool program;
        uint32_t flags;
        int divisor;  // texel = pixel / divisor
    };
    const Case cases[] = {
        {"screen quad, COUNT2", true, false, kTtffCount2, 1},
        {"screen quad, COUNT3|PROJECTED", true, false, kTtffCount3 | kTtffProjected, 1},
        {"screen quad, program, COUNT3|PROJECTED", true, true, kTtffCount3 | kTtffProjected, 1},
        {"mesh quad, COUNT2", false, false, kTtffCount2, 1},
        {"mesh quad, COUNT3|PROJECTED", false, false, kTtffCount3 | kTtffProjected, 2},
        {"mesh quad, program, COUNT3|PROJECTED", false, true, kTtffCount3 | kTtffProjected, 2},
    };
    for (const Case& c : cases) {
        Device d(64, 64);
        Texture* t = indexTexture(d);
        Texture* black = makeTexture(d, 4, 4, 1, [](uint32_t, int, int) { return 0xFF000000u; });
        useTextureOnly(d, t);
        uint32_t program = 0;
        if (c.program) {
            ASSERT_TRUE(d.createPixelShader(g_rasterPs.data(), &program));
            d.setTexture(1, black);
            d.setPixelShader(program);
        }
        d.setRenderState(RenderState::Lighting, 0);
        d.setRenderState(RenderState::ZEnable, 0);
        d.setTransform(TransformState::Projection, simpleProjection());
        Matrix tm = Matrix::identity();
        tm.m[2][2] = 2;
        d.setTransform(TransformState::Texture0, tm);
        d.setTextureStageState(0, TextureStageState::TextureTransformFlags, c.flags);
        d.clear(0, nullptr, kClearTarget, 0x00FFFFFF, 1, 0);
        const float h = 0.5f / 64;  // half a texel
        if (c.pretransformed) {
            // Pixel centre i sits at x = i, half a pixel in from the quad's edge.
            drawQuad(d, -0.5f, -0.5f, 63.5f, 63.5f, 0xFFFFFFFF);
        } else {
            // At depth 10 the simple projection maps x -10..10 onto pixels 0..64 and y 10..-10
            // onto rows 0..64: pixel centre i is at x = (i - 32) * 10 / 32, u = i / 64 + h.
            MeshVertex quad[4] = {{-10, 10, 10, 0, 0, -1, h, h},
                                  {10, 10, 10, 0, 0, -1, 1 + h, h},
                                  {-10, -10, 10, 0, 0, -1, h, 1 + h},
                                  {10, -10, 10, 0, 0, -1, 1 + h, 1 + h}};
            d.setVertexShader(kFvfMeshVertex);
            d.drawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(MeshVertex));
        }
        int wrong = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                TexelIndex got = sampledTexel(d.backBuffer().at(x, y));
                if (got.i != x / c.divisor || got.j != y / c.divisor) {
                    if (wrong++ == 0) {
                        ADD_FAILURE() << c.name << ": pixel (" << x << ", " << y << ") read texel ("
                                      << got.i << ", " << got.j << ")";
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0) << c.name;
        if (c.program) {
            d.setPixelShader(0);
            d.deletePixelShader(program);
            d.setTexture(1, nullptr);
        }
        d.setTexture(0, nullptr);
        t->release(), black->release();
    }
}

// A 32 x 32 pixel quad over a 64 x 64 mipmapped texture with coordinates spanning su by sv
// repeats: the footprint is 2 su texels per pixel across and 2 sv down, as on a surface seen
// at a slant, so rho = max(2 su, 2 sv) and lambda = log2(rho). Level k is filled with grey 20k.
TEST(MipLevels, LevelFollowsTheFootprintOfAPixel) {
    struct Case {
        uint32_t mipFilter;
        float su, sv;
        uint32_t expectedGrey;
    };
    const Case cases[] = {
        {kFilterPoint, 0.5f, 0.5f, 0},   // one texel per pixel: magnification, base level
        {kFilterPoint, 1, 4, 60},        // rho 8, lambda 3
        {kFilterPoint, 2, 0.5f, 40},     // rho 4 across
        {kFilterPoint, 1.5f, 0.5f, 40},  // lambda log2(3) = 1.58 rounds to 2
        {kFilterPoint, 0.7f, 0.5f, 0},   // lambda 0.49 rounds to 0
        {kFilterNone, 4, 4, 0},          // mipmapping off: always the base level
        {kFilterPoint, 64, 64, 120},     // beyond the chain: the last level (1 x 1)
        // lambda 1.5: halfway between levels 1 and 2.
        {kFilterLinear, float(std::sqrt(8.0) / 2), 0.5f, 30},
    };
    for (const Case& c : cases) {
        Device d(32, 32);
        Texture* t = makeTexture(d, 64, 64, 0, [](uint32_t l, int, int) {
            uint32_t g = 20 * l;
            return 0xFF000000u | g << 16 | g << 8 | g;
        });
        ASSERT_EQ(t->levelCount(), 7u);
        useTextureOnly(d, t, kFilterPoint);
        d.setTextureStageState(0, TextureStageState::MipFilter, c.mipFilter);
        drawQuad(d, 0, 0, 32, 32, 0xFFFFFFFF, 0, 0, c.su, c.sv);
        EXPECT_EQ(d.backBuffer().at(13, 17) & 0xff, c.expectedGrey) << c.su << " " << c.sv;
        t->release();
    }
}

// A floor seen in perspective (camera-space plane y = -1, z from 2 to 66, u = (x + 4) / 8,
// v = (z - 2) / 64): further up the screen each pixel covers more texels, and coarser levels.
TEST(MipLevels, SlantedFloorUsesCoarserLevelsFurtherAway) {
    Device d(64, 64);
    Texture* t = makeTexture(d, 64, 64, 0, [](uint32_t l, int, int) {
        uint32_t g = 20 * l;
        return 0xFF000000u | g << 16 | g << 8 | g;
    });
    useTextureOnly(d, t);
    d.setRenderState(RenderState::Lighting, 0);
    d.setTextureStageState(0, TextureStageState::MipFilter, kFilterPoint);
    d.setTransform(TransformState::Projection, simpleProjection());
    const float zn = 2, zf = 66;
    MeshVertex quad[4] = {{-4, -1, zn, 0, 1, 0, 0, 0},
                          {4, -1, zn, 0, 1, 0, 1, 0},
                          {-4, -1, zf, 0, 1, 0, 0, 1},
                          {4, -1, zf, 0, 1, 0, 1, 1}};
    d.setVertexShader(kFvfMeshVertex);
    d.drawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(MeshVertex));
    // At screen row y (pixel centre), the floor point has z = 32 / (y - 32) (from
    // sy = 32 - 32 * (-1) / z). v = (z - 2) / 64, so dv/dy = -32 / (y - 32)^2 / 64 and
    // du/dx = 1/8 per unit x with x = (sx - 32) z / 32: du/dx = z / 256. rho uses texels (x 64).
    for (int y : {33, 34, 36, 40}) {
        double z = 32.0 / (y - 32);
        double dvdy = 32.0 / ((y - 32.0) * (y - 32.0)) / 64.0;
        double dudx = z / 256.0;
        double rho = std::max(dudx * 64, dvdy * 64);
        int level = std::clamp(int(std::floor(std::log2(rho) + 0.5)), 0, 6);
        EXPECT_EQ(d.backBuffer().at(32, y) & 0xff, uint32_t(20 * level)) << y;
    }
    t->release();
}

}  // namespace
}  // namespace gfx::test
