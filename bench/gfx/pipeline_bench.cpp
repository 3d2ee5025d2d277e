// Throughput of the device on the show's typical work: full-screen textured passes, a textured
// mesh, a flare cloud through the vertex shader, and the two-stage bump pass.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/device.h"
#include "gfx/screen_vertex.h"
#include "gfx/shaders/embedded_shaders.h"

namespace {

using namespace gfx;

constexpr int kWidth = 800, kHeight = 600;

Texture* noiseTexture(Device& d, int size, uint32_t levels) {
    Texture* t = d.createTexture(size, size, levels, 0, Format::A8R8G8B8, kPoolManaged);
    uint32_t seed = 12345;
    for (uint32_t l = 0; l < t->levelCount(); ++l) {
        LockedRect locked;
        t->lockRect(l, &locked, nullptr, 0);
        auto* p = static_cast<uint32_t*>(locked.bits);
        for (int i = 0; i < t->level(l).width() * t->level(l).height(); ++i) {
            seed = seed * 214013 + 2531011;
            p[i] = seed;
        }
    }
    return t;
}

void bindLinear(Device& d, uint32_t stage, Texture* t, bool mip) {
    d.setTexture(stage, t);
    d.setTextureStageState(stage, TextureStageState::MagFilter, kFilterLinear);
    d.setTextureStageState(stage, TextureStageState::MinFilter, kFilterLinear);
    d.setTextureStageState(stage, TextureStageState::MipFilter, mip ? kFilterLinear : kFilterNone);
}

void screenQuad(Device& d, float u1, float v1, uint32_t colour) {
    ScreenVertex q[4] = {{0, 0, 0.5f, 1, colour, 0, 0, 0, 0},
                         {kWidth, 0, 0.5f, 1, colour, u1, 0, u1, 0},
                         {0, kHeight, 0.5f, 1, colour, 0, v1, 0, v1},
                         {kWidth, kHeight, 0.5f, 1, colour, u1, v1, u1, v1}};
    d.setVertexShader(kFvfScreenVertex);
    d.drawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(ScreenVertex));
}

// A sky layer: 512 x 512 texture, bilinear, additive with the vertex alpha.
void BM_AdditiveScreenQuad(benchmark::State& state) {
    Device d(kWidth, kHeight);
    Texture* t = noiseTexture(d, 512, 1);
    bindLinear(d, 0, t, false);
    d.setRenderState(RenderState::ZEnable, 0);
    d.setRenderState(RenderState::AlphaBlendEnable, 1);
    d.setRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
    d.setRenderState(RenderState::DestBlend, kBlendOne);
    d.setTextureStageState(0, TextureStageState::ColorOp, kTopSelectArg1);
    d.setTextureStageState(0, TextureStageState::AlphaOp, kTopSelectArg1);
    d.setTextureStageState(0, TextureStageState::AlphaArg1, kTaDiffuse);
    for (auto _ : state) screenQuad(d, 0.9f, 0.7f, 0x5AFFFFFF);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.counters["quads/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    d.setTexture(0, nullptr);
    t->release();
}
BENCHMARK(BM_AdditiveScreenQuad)->Unit(benchmark::kMillisecond);

struct MeshVertex {
    float x, y, z, nx, ny, nz, u, v;
};

void setCamera(Device& d) {
    Matrix view = Matrix::identity();
    view.m[3][2] = 100;
    Matrix proj{};
    proj.m[0][0] = 0.75f, proj.m[1][1] = 1, proj.m[2][2] = 1000.0f / 999, proj.m[2][3] = 1;
    proj.m[3][2] = -1000.0f / 999;
    d.setTransform(TransformState::View, view);
    d.setTransform(TransformState::Projection, proj);
}

// A 71 x 71 grid (10 000 triangles) bent into a wave, textured with a mipmapped texture.
void BM_TexturedMesh(benchmark::State& state) {
    Device d(kWidth, kHeight);
    const int n = 71;
    std::vector<MeshVertex> vertices;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            float x = (i - n / 2.0f) * 1.6f, y = (j - n / 2.0f) * 1.2f;
            vertices.push_back(
                {x, y, 10 * std::sin(x * 0.1f) * std::cos(y * 0.1f), 0, 0, -1, i / 8.0f, j / 8.0f});
        }
    std::vector<uint16_t> indices;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                     e = uint16_t(c + 1);
            for (uint16_t k : {a, c, b, b, c, e}) indices.push_back(k);
        }
    VertexBuffer* vb =
        d.createVertexBuffer(uint32_t(vertices.size() * 32), 0, kFvfMeshVertex, kPoolManaged);
    std::memcpy(vb->lock(0, 0, 0), vertices.data(), vertices.size() * 32);
    IndexBuffer* ib =
        d.createIndexBuffer(uint32_t(indices.size() * 2), 0, Format::Index16, kPoolManaged);
    std::memcpy(ib->lock(0, 0, 0), indices.data(), indices.size() * 2);
    Texture* t = noiseTexture(d, 512, 0);
    bindLinear(d, 0, t, true);
    setCamera(d);
    d.setRenderState(RenderState::Lighting, 0);
    d.setRenderState(RenderState::CullMode, kCullNone);
    d.setTextureStageState(0, TextureStageState::ColorOp, kTopSelectArg1);
    d.setVertexShader(kFvfMeshVertex);
    d.setStreamSource(0, vb, 32);
    d.setIndices(ib, 0);
    const uint32_t triangles = uint32_t(indices.size() / 3);
    for (auto _ : state) {
        d.clear(0, nullptr, kClearZBuffer, 0, 1, 0);
        d.drawIndexedPrimitive(PrimitiveType::TriangleList, 0, uint32_t(vertices.size()), 0,
                               triangles);
    }
    state.counters["triangles/s"] =
        benchmark::Counter(double(state.iterations()) * triangles, benchmark::Counter::kIsRate);
    d.setStreamSource(0, nullptr, 0);
    d.setIndices(nullptr, 0);
    d.setTexture(0, nullptr);
    vb->release(), ib->release(), t->release();
}
BENCHMARK(BM_TexturedMesh)->Unit(benchmark::kMillisecond);

// 10 000 sprites of half size 5 scattered in front of the camera, additive, through flare_vs.
void BM_Flares(benchmark::State& state) {
    Device d(kWidth, kHeight);
    const int sprites = 10000;
    uint32_t handle = 0;
    d.createVertexShader(g_flareVsDeclaration.data(), g_flareVs.data(), &handle, 0);
    struct F3 {
        float x, y, z;
    };
    struct F4 {
        float u, v, dx, dy;
    };
    std::vector<F3> centres, vectors;
    std::vector<F4> corners;
    std::vector<uint16_t> indices;
    uint32_t seed = 1;
    auto rnd = [&] { return (seed = seed * 214013 + 2531011) >> 16 & 0x7fff; };
    for (int i = 0; i < sprites; ++i) {
        F3 c{float(rnd() % 400) - 200, float(rnd() % 300) - 150, float(rnd() % 200) + 150};
        for (int k = 0; k < 4; ++k) centres.push_back(c), vectors.push_back({0, 1, 0});
        corners.insert(corners.end(), {{0, 0, -5, -5}, {1, 0, 5, -5}, {1, 1, 5, 5}, {0, 1, -5, 5}});
        uint16_t b = uint16_t(4 * i);
        indices.insert(indices.end(), {b, uint16_t(b + 3), uint16_t(b + 1), uint16_t(b + 1),
                                       uint16_t(b + 3), uint16_t(b + 2)});
    }
    auto stream = [&](const void* data, size_t bytes) {
        VertexBuffer* vb = d.createVertexBuffer(uint32_t(bytes), 0, 0, kPoolManaged);
        std::memcpy(vb->lock(0, 0, 0), data, bytes);
        return vb;
    };
    VertexBuffer* s0 = stream(centres.data(), centres.size() * 12);
    VertexBuffer* s1 = stream(vectors.data(), vectors.size() * 12);
    VertexBuffer* s2 = stream(corners.data(), corners.size() * 16);
    IndexBuffer* ib =
        d.createIndexBuffer(uint32_t(indices.size() * 2), 0, Format::Index16, kPoolManaged);
    std::memcpy(ib->lock(0, 0, 0), indices.data(), indices.size() * 2);
    Texture* t = noiseTexture(d, 512, 0);
    bindLinear(d, 0, t, true);
    d.setRenderState(RenderState::Lighting, 0);
    d.setTextureStageState(0, TextureStageState::ColorOp, kTopSelectArg1);
    d.setRenderState(RenderState::AlphaBlendEnable, 1);
    d.setRenderState(RenderState::SrcBlend, kBlendOne);
    d.setRenderState(RenderState::DestBlend, kBlendOne);
    d.setRenderState(RenderState::ZWriteEnable, 0);
    d.setVertexShader(handle);
    const float c[8][4] = {{1, 0, 0, 0},
                           {0, 1, 0, 0},
                           {0, 0, 1, 0},
                           {0, 0, 0, 1},
                           {0.75f, 0, 0, 0},
                           {0, 1, 0, 0},
                           {0, 0, 1000.0f / 999, -1000.0f / 999},
                           {0, 0, 1, 0}};
    const float k[2][4] = {{3, 3, 3, 0}, {1, 1, 1, 1}};
    d.setVertexShaderConstant(0, c, 8);
    d.setVertexShaderConstant(16, k, 2);
    d.setStreamSource(0, s0, 12), d.setStreamSource(1, s1, 12), d.setStreamSource(2, s2, 16);
    d.setIndices(ib, 0);
    for (auto _ : state) {
        d.drawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4 * sprites, 0, 2 * sprites);
    }
    state.counters["sprites/s"] =
        benchmark::Counter(double(state.iterations()) * sprites, benchmark::Counter::kIsRate);
    for (uint32_t i = 0; i < 3; ++i) d.setStreamSource(i, nullptr, 0);
    d.setIndices(nullptr, 0);
    d.setTexture(0, nullptr);
    s0->release(), s1->release(), s2->release(), ib->release(), t->release();
}
BENCHMARK(BM_Flares)->Unit(benchmark::kMillisecond);

// The bumped render-target pass: stage 0 bump map (512, mipmapped), stage 1 the 1024 x 1024
// target repeated three times, modulated by the vertex colour.
void BM_BumpPass(benchmark::State& state) {
    Device d(kWidth, kHeight);
    Texture* streak = noiseTexture(d, 512, 0);
    Texture* target = noiseTexture(d, 1024, 1);
    bindLinear(d, 0, streak, true);
    bindLinear(d, 1, target, false);
    d.setRenderState(RenderState::ZEnable, 0);
    d.setTextureStageState(0, TextureStageState::ColorOp, kTopBumpEnvMap);
    d.setTextureStageState(0, TextureStageState::BumpEnvMat00, std::bit_cast<uint32_t>(0.02f));
    d.setTextureStageState(0, TextureStageState::BumpEnvMat11, std::bit_cast<uint32_t>(0.02f));
    d.setTextureStageState(1, TextureStageState::ColorOp, kTopModulate);
    d.setTextureStageState(1, TextureStageState::ColorArg2, kTaDiffuse);
    d.setTextureStageState(1, TextureStageState::AlphaOp, kTopSelectArg1);
    ScreenVertex q[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0, 0},
                         {kWidth, 0, 0.5f, 1, 0xFFFFFFFF, 0.78125f, 0, 3, 0},
                         {0, kHeight, 0.5f, 1, 0xFFFFFFFF, 0, 0.5859375f, 0, 2.25f},
                         {kWidth, kHeight, 0.5f, 1, 0xFFFFFFFF, 0.78125f, 0.5859375f, 3, 2.25f}};
    d.setVertexShader(kFvfScreenVertex);
    for (auto _ : state)
        d.drawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(ScreenVertex));
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.counters["passes/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    d.setTexture(0, nullptr), d.setTexture(1, nullptr);
    streak->release(), target->release();
}
BENCHMARK(BM_BumpPass)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A frame shaped like the first scene's: clear, four banded sky layers (two added, two
// subtracted), a 10 000-triangle mesh with a reflection-vector environment map, 5 888 flares
// and the letterbox bars.
void BM_SceneLikeFrame(benchmark::State& state) {
    Device d(kWidth, kHeight);
    Texture* sky = noiseTexture(d, 512, 1);
    Texture* env = noiseTexture(d, 512, 0);
    // Mesh: a bumpy sphere-ish grid in front of the camera.
    const int n = 71;
    std::vector<MeshVertex> vertices;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            float a = i * 6.2831853f / n, b = j * 3.1415926f / n;
            float r = 60 + 4 * std::sin(7 * a) * std::sin(5 * b);
            float nx = std::sin(b) * std::cos(a), ny = std::cos(b), nz = std::sin(b) * std::sin(a);
            vertices.push_back({r * nx, r * ny, r * nz, nx, ny, nz, i / 8.0f, j / 8.0f});
        }
    std::vector<uint16_t> indices;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                     e = uint16_t(c + 1);
            for (uint16_t k : {a, c, b, b, c, e}) indices.push_back(k);
        }
    VertexBuffer* vb =
        d.createVertexBuffer(uint32_t(vertices.size() * 32), 0, kFvfMeshVertex, kPoolManaged);
    std::memcpy(vb->lock(0, 0, 0), vertices.data(), vertices.size() * 32);
    IndexBuffer* ib =
        d.createIndexBuffer(uint32_t(indices.size() * 2), 0, Format::Index16, kPoolManaged);
    std::memcpy(ib->lock(0, 0, 0), indices.data(), indices.size() * 2);
    Matrix reflection = Matrix::identity();
    reflection.m[0][0] = 0.3f, reflection.m[1][1] = -0.3f, reflection.m[3][0] = 0.5f,
    reflection.m[3][1] = 0.5f;

    uint32_t flareShader = 0;
    d.createVertexShader(g_flareVsDeclaration.data(), g_flareVs.data(), &flareShader, 0);
    const int sprites = 5888;
    struct F3 {
        float x, y, z;
    };
    struct F4 {
        float u, v, dx, dy;
    };
    std::vector<F3> centres, vectors;
    std::vector<F4> corners;
    std::vector<uint16_t> flareIndices;
    for (int i = 0; i < sprites; ++i) {
        const MeshVertex& m = vertices[size_t(i) % vertices.size()];
        for (int k = 0; k < 4; ++k)
            centres.push_back({m.x, m.y, m.z}), vectors.push_back({m.nx, m.ny, m.nz});
        corners.insert(corners.end(), {{0, 0, -5, -5}, {1, 0, 5, -5}, {1, 1, 5, 5}, {0, 1, -5, 5}});
        uint16_t b = uint16_t(4 * i);
        flareIndices.insert(flareIndices.end(),
                            {b, uint16_t(b + 3), uint16_t(b + 1), uint16_t(b + 1), uint16_t(b + 3),
                             uint16_t(b + 2)});
    }
    auto stream = [&](const void* data, size_t bytes) {
        VertexBuffer* s = d.createVertexBuffer(uint32_t(bytes), 0, 0, kPoolManaged);
        std::memcpy(s->lock(0, 0, 0), data, bytes);
        return s;
    };
    VertexBuffer* s0 = stream(centres.data(), centres.size() * 12);
    VertexBuffer* s1 = stream(vectors.data(), vectors.size() * 12);
    VertexBuffer* s2 = stream(corners.data(), corners.size() * 16);
    IndexBuffer* fib =
        d.createIndexBuffer(uint32_t(flareIndices.size() * 2), 0, Format::Index16, kPoolManaged);
    std::memcpy(fib->lock(0, 0, 0), flareIndices.data(), flareIndices.size() * 2);
    Matrix view = Matrix::identity();
    view.m[3][2] = 200;
    Matrix proj{};
    proj.m[0][0] = 0.75f, proj.m[1][1] = 1, proj.m[2][2] = 1000.0f / 999, proj.m[2][3] = 1;
    proj.m[3][2] = -1000.0f / 999;
    const float flareConstants[8][4] = {{1, 0, 0, 0},
                                        {0, 1, 0, 0},
                                        {0, 0, 1, 200},
                                        {0, 0, 0, 1},
                                        {0.75f, 0, 0, 0},
                                        {0, 1, 0, 0},
                                        {0, 0, 1000.0f / 999, -1000.0f / 999},
                                        {0, 0, 1, 0}};
    const float flareScale[2][4] = {{2, 2, 2, 0}, {1, 1, 1, 1}};

    auto screenLayer = [&](uint32_t op, float top, float bottom, uint32_t alpha) {
        d.setRenderState(RenderState::AlphaBlendEnable, 1);
        d.setRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
        d.setRenderState(RenderState::DestBlend, kBlendOne);
        d.setRenderState(RenderState::BlendOp, op);
        d.setRenderState(RenderState::ZEnable, 0);
        d.setTextureStageState(0, TextureStageState::ColorOp, kTopSelectArg1);
        d.setTextureStageState(0, TextureStageState::ColorArg1, kTaTexture);
        d.setTextureStageState(0, TextureStageState::AlphaOp, kTopSelectArg1);
        d.setTextureStageState(0, TextureStageState::AlphaArg1, kTaDiffuse);
        uint32_t c = alpha << 24 | 0xFFFFFF;
        ScreenVertex q[4] = {{0, top, 0.5f, 1, c, 0.1f, 0.1f, 0, 0},
                             {kWidth, top, 0.5f, 1, c, 0.9f, 0.1f, 0, 0},
                             {0, bottom, 0.5f, 1, c, 0.1f, 0.7f, 0, 0},
                             {kWidth, bottom, 0.5f, 1, c, 0.9f, 0.7f, 0, 0}};
        d.setVertexShader(kFvfScreenVertex);
        d.drawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(ScreenVertex));
        d.setRenderState(RenderState::ZEnable, 1);
        d.setRenderState(RenderState::AlphaBlendEnable, 0);
        d.setRenderState(RenderState::BlendOp, kBlendOpAdd);
    };

    for (auto _ : state) {
        d.clear(0, nullptr, kClearTarget | kClearZBuffer | kClearStencil, 0, 1, 0);
        bindLinear(d, 0, sky, false);
        screenLayer(kBlendOpAdd, 75, 525, 90);
        screenLayer(kBlendOpAdd, 75, 525, 90);
        screenLayer(kBlendOpRevSubtract, 75, 525, 30);
        screenLayer(kBlendOpRevSubtract, 75, 525, 30);
        // Environment-mapped mesh.
        d.setTransform(TransformState::View, view);
        d.setTransform(TransformState::Projection, proj);
        d.setRenderState(RenderState::Lighting, 0);
        bindLinear(d, 0, env, true);
        d.setTextureStageState(0, TextureStageState::AlphaOp, kTopDisable);
        d.setTransform(TransformState::Texture0, reflection);
        d.setTextureStageState(0, TextureStageState::TexCoordIndex,
                               kTciCameraSpaceReflectionVector);
        d.setTextureStageState(0, TextureStageState::TextureTransformFlags, kTtffCount3);
        d.setVertexShader(kFvfMeshVertex);
        d.setStreamSource(0, vb, 32);
        d.setIndices(ib, 0);
        d.drawIndexedPrimitive(PrimitiveType::TriangleList, 0, uint32_t(vertices.size()), 0,
                               uint32_t(indices.size() / 3));
        d.setTextureStageState(0, TextureStageState::TexCoordIndex, 0);
        d.setTextureStageState(0, TextureStageState::TextureTransformFlags, 0);
        // Flares.
        d.setRenderState(RenderState::AlphaBlendEnable, 1);
        d.setRenderState(RenderState::SrcBlend, kBlendOne);
        d.setRenderState(RenderState::DestBlend, kBlendOne);
        d.setRenderState(RenderState::ZWriteEnable, 0);
        d.setVertexShader(flareShader);
        d.setVertexShaderConstant(0, flareConstants, 8);
        d.setVertexShaderConstant(16, flareScale, 2);
        d.setStreamSource(0, s0, 12), d.setStreamSource(1, s1, 12), d.setStreamSource(2, s2, 16);
        d.setIndices(fib, 0);
        d.drawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4 * sprites, 0, 2 * sprites);
        d.setRenderState(RenderState::AlphaBlendEnable, 0);
        d.setRenderState(RenderState::ZWriteEnable, 1);
        for (uint32_t i = 0; i < 3; ++i) d.setStreamSource(i, nullptr, 0);
        d.setIndices(nullptr, 0);
        // Letterbox.
        d.setTexture(0, nullptr);
        d.setTextureStageState(0, TextureStageState::ColorArg1, kTaDiffuse);
        d.setRenderState(RenderState::ZEnable, 0);
        ScreenVertex bars[8] = {
            {0, 0, 0.5f, 1, 0, 0, 0, 0, 0},       {kWidth, 0, 0.5f, 1, 0, 0, 0, 0, 0},
            {0, 75, 0.5f, 1, 0, 0, 0, 0, 0},      {kWidth, 75, 0.5f, 1, 0, 0, 0, 0, 0},
            {0, 525, 0.5f, 1, 0, 0, 0, 0, 0},     {kWidth, 525, 0.5f, 1, 0, 0, 0, 0, 0},
            {0, kHeight, 0.5f, 1, 0, 0, 0, 0, 0}, {kWidth, kHeight, 0.5f, 1, 0, 0, 0, 0, 0}};
        d.setVertexShader(kFvfScreenVertex);
        d.drawPrimitiveUP(PrimitiveType::TriangleStrip, 2, bars, sizeof(ScreenVertex));
        d.drawPrimitiveUP(PrimitiveType::TriangleStrip, 2, bars + 4, sizeof(ScreenVertex));
        d.setRenderState(RenderState::ZEnable, 1);
    }
    state.counters["frames/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    d.setVertexShader(0);
    vb->release(), ib->release(), s0->release(), s1->release(), s2->release(), fib->release();
    sky->release(), env->release();
}
BENCHMARK(BM_SceneLikeFrame)->Unit(benchmark::kMillisecond);

}  // namespace
