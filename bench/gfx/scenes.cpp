/*
 * Prepares repeatable drawing workloads for the device, with textures and geometry made from fixed
 * seeds and formulas so that runs get the same input. The single-purpose scenes create their
 * resources and set most of their device state in the constructor, and draw() relies on that state
 * still being in place, so such scenes should not share a device at the same time. The composite
 * frame sets its states inside draw() instead, because its passes change them for one another.
 * Resources are unbound, at the end of draw() or in the destructor, before they are released.
 * Scenes keep a reference to the device, which must outlive them.
 */
#include "scenes.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/screen_vertex.h"
#include "gfx/shaders/embedded_shaders.h"

namespace benchscenes {

namespace {

using namespace gfx;

// Fills a texture with generated noise; the caller owns the result and must release it.
Texture* noiseTexture(Device& d, int size, uint32_t levels) {
    Texture* t = d.createTexture(size, size, levels, 0, Format::A8R8G8B8, kPoolManaged);
    uint32_t seed = 12345;
    // The loop goes by the texture's own level count, since callers pass 0 for levels when they
    // want mipmaps. The seed carries on across levels, so the smaller ones are fresh noise and not
    // reductions of the first.
    for (uint32_t l = 0; l < t->levelCount(); ++l) {
        LockedRect locked;
        t->lockRect(l, &locked, nullptr, 0);
        auto* p = static_cast<uint32_t*>(locked.bits);
        // Texels are written as one run of width * height values, which relies on the rows of a
        // level lying end to end without padding.
        for (int i = 0; i < t->level(l).width() * t->level(l).height(); ++i) {
            seed = seed * 214013 + 2531011;
            p[i] = seed;
        }
    }
    return t;
}

// Without mip, the filter is set to none explicitly, so a stage that used mipmaps earlier in the
// frame goes back to sampling the base level.
void bindLinear(Device& d, uint32_t stage, Texture* t, bool mip) {
    d.setTexture(stage, t);
    d.setTextureStageState(stage, TextureStageState::MagFilter, kFilterLinear);
    d.setTextureStageState(stage, TextureStageState::MinFilter, kFilterLinear);
    d.setTextureStageState(stage, TextureStageState::MipFilter, mip ? kFilterLinear : kFilterNone);
}

// Eight floats, 32 bytes: position, normal and texture coordinates. The order has to agree with
// kFvfMeshVertex, and the size with the strides and byte counts of 32 written out below.
struct MeshVertex {
    float x, y, z, nx, ny, nz, u, v;
};

// Splits a grid of n x n cells, whose vertices are stored row by row with n + 1 to a row, into two
// triangles per cell. Indices are 16 bits wide, so n may be at most 255; the 71 used here gives
// 30246 indices.
std::vector<uint16_t> gridIndices(int n) {
    std::vector<uint16_t> indices;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // For n = 71 the first cell has a = 0, b = 1, c = 72 and e = 73, giving triangles 0 72
            // 1 and 1 72 73.
            uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                     e = uint16_t(c + 1);
            for (uint16_t k : {a, c, b, b, c, e}) indices.push_back(k);
        }
    return indices;
}

// Returns a buffer the caller must release. The flare streams pass an fvf of 0, since their layout
// comes from the vertex shader's declaration instead.
VertexBuffer* filledVertexBuffer(Device& d, const void* data, size_t bytes, uint32_t fvf) {
    VertexBuffer* vb = d.createVertexBuffer(uint32_t(bytes), 0, fvf, kPoolManaged);
    std::memcpy(vb->lock(0, 0, 0), data, bytes);
    return vb;
}

IndexBuffer* filledIndexBuffer(Device& d, const std::vector<uint16_t>& indices) {
    IndexBuffer* ib =
        d.createIndexBuffer(uint32_t(indices.size() * 2), 0, Format::Index16, kPoolManaged);
    std::memcpy(ib->lock(0, 0, 0), indices.data(), indices.size() * 2);
    return ib;
}

// Must stay three packed floats: the flare streams use it with a stride of 12 bytes.
struct F3 {
    float x, y, z;
};
// Texture coordinates followed by the corner's offset, 16 bytes to match the stride of stream 2.
struct F4 {
    float u, v, dx, dy;
};

// The three streams and the index list of a flare cloud, four corners per sprite.
struct FlareStreams {
    VertexBuffer* centres = nullptr;
    VertexBuffer* vectors = nullptr;
    VertexBuffer* corners = nullptr;
    IndexBuffer* indices = nullptr;
    uint32_t sprites = 0;

    // Expands one centre and one vector per sprite into four vertices. Both lists must have the
    // same length, as the count is taken from the centres alone, and 16-bit indices limit a cloud
    // to 16384 sprites.
    FlareStreams(Device& d, const std::vector<F3>& centre, const std::vector<F3>& vector) {
        sprites = uint32_t(centre.size());
        std::vector<F3> c4, v4;
        std::vector<F4> k4;
        std::vector<uint16_t> idx;
        for (uint32_t i = 0; i < sprites; ++i) {
            // Centre and vector are repeated for the four corners because the vertex shader takes
            // its inputs per vertex; what tells the corners apart is the third stream.
            for (int k = 0; k < 4; ++k) c4.push_back(centre[i]), v4.push_back(vector[i]);
            k4.insert(k4.end(), {{0, 0, -5, -5}, {1, 0, 5, -5}, {1, 1, 5, 5}, {0, 1, -5, 5}});
            // Sprite 1 starts at vertex 4 and gets triangles 4 7 5 and 5 7 6, which share the
            // diagonal from 5 to 7.
            uint16_t b = uint16_t(4 * i);
            idx.insert(idx.end(), {b, uint16_t(b + 3), uint16_t(b + 1), uint16_t(b + 1),
                                   uint16_t(b + 3), uint16_t(b + 2)});
        }
        centres = filledVertexBuffer(d, c4.data(), c4.size() * 12, 0);
        vectors = filledVertexBuffer(d, v4.data(), v4.size() * 12, 0);
        corners = filledVertexBuffer(d, k4.data(), k4.size() * 16, 0);
        indices = filledIndexBuffer(d, idx);
    }
    // Stream numbers and strides must match the flare shader's declaration: centres, vectors, then
    // corners.
    void bind(Device& d) const {
        d.setStreamSource(0, centres, 12), d.setStreamSource(1, vectors, 12);
        d.setStreamSource(2, corners, 16);
        d.setIndices(indices, 0);
    }
    void draw(Device& d) const {
        d.drawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4 * sprites, 0, 2 * sprites);
    }
    // An explicit call rather than a destructor, so that the owner can unbind the streams from the
    // device first. It must be called once, after which the pointers are dead.
    void release() const {
        centres->release(), vectors->release(), corners->release(), indices->release();
    }
};

class AdditiveScreenQuad : public Scene {
  public:
    // Sets up a pass that adds the texture, weighted by the vertex alpha, to what is already in
    // the target. The depth test is off, so repeated passes at the same depth all land.
    explicit AdditiveScreenQuad(Device& d) : d_(d) {
        texture_ = noiseTexture(d, 512, 1);
        bindLinear(d, 0, texture_, false);
        d.setRenderState(RenderState::ZEnable, 0);
        d.setRenderState(RenderState::AlphaBlendEnable, 1);
        d.setRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
        d.setRenderState(RenderState::DestBlend, kBlendOne);
        d.setTextureStageState(0, TextureStageState::ColorOp, kTopSelectArg1);
        d.setTextureStageState(0, TextureStageState::AlphaOp, kTopSelectArg1);
        d.setTextureStageState(0, TextureStageState::AlphaArg1, kTaDiffuse);
    }
    ~AdditiveScreenQuad() override {
        d_.setTexture(0, nullptr);
        texture_->release();
    }
    void draw() override {
        const float u1 = 0.9f, v1 = 0.7f;
        // Alpha 0x5A is 90, so one pass adds 90/255, about 35 %, of the texture. Further passes
        // brighten the picture until the channels saturate.
        const uint32_t colour = 0x5AFFFFFF;
        ScreenVertex q[4] = {{0, 0, 0.5f, 1, colour, 0, 0, 0, 0},
                             {kWidth, 0, 0.5f, 1, colour, u1, 0, u1, 0},
                             {0, kHeight, 0.5f, 1, colour, 0, v1, 0, v1},
                             {kWidth, kHeight, 0.5f, 1, colour, u1, v1, u1, v1}};
        d_.setVertexShader(kFvfScreenVertex);
        d_.drawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(ScreenVertex));
    }
    double itemsPerDraw() const override { return double(kWidth) * kHeight; }

  private:
    Device& d_;
    Texture* texture_;
};

class TileMask : public Scene {
  public:
    // Adds the texture at full strength: both blend factors are one, so alpha plays no part.
    explicit TileMask(Device& d) : d_(d) {
        texture_ = noiseTexture(d, 64, 1);
        bindLinear(d, 0, texture_, false);
        d.setRenderState(RenderState::ZEnable, 0);
        d.setRenderState(RenderState::AlphaBlendEnable, 1);
        d.setRenderState(RenderState::SrcBlend, kBlendOne);
        d.setRenderState(RenderState::DestBlend, kBlendOne);
        d.setTextureStageState(0, TextureStageState::ColorOp, kTopSelectArg1);
        d.setTextureStageState(0, TextureStageState::ColorArg1, kTaTexture);
    }
    ~TileMask() override {
        d_.setTexture(0, nullptr);
        texture_->release();
    }
    void draw() override {
        d_.setVertexShader(kFvfScreenVertex);
        const uint32_t colour = 0xFFFFFFFF;
        // Each square goes out in a draw call of its own, 20 * 14 = 280 calls of two triangles, so
        // the cost of starting a draw weighs as much as the filling does.
        for (int i = 0; i < 20; ++i) {
            for (int j = 0; j < 14; ++j) {
                // Half sizes 10 to 49, overlapping their neighbours as the tiles do.
                const float g = float(10 + (i * 7 + j * 13) % 40);
                // Centres lie 40 pixels apart, from 20 to 780 across and 20 to 540 down. Squares
                // at the border can stick out of the target and need clipping: for i = 0, j = 1
                // the half size is 23, so x runs from -3 to 43.
                const float x = 20.0f + 40.0f * float(i), y = 20.0f + 40.0f * float(j);
                ScreenVertex q[4] = {{x - g, y - g, 0.5f, 1, colour, 0, 0, 0, 0},
                                     {x + g, y - g, 0.5f, 1, colour, 1, 0, 1, 0},
                                     {x - g, y + g, 0.5f, 1, colour, 0, 1, 0, 1},
                                     {x + g, y + g, 0.5f, 1, colour, 1, 1, 1, 1}};
                d_.drawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(ScreenVertex));
            }
        }
    }
    double itemsPerDraw() const override { return 280; }

  private:
    Device& d_;
    Texture* texture_;
};

// Matrices are for row vectors, so the translation sits in the last row. The projection's m[2][3]
// = 1 copies z into w for the perspective divide, and depth runs from 0 at z = 1 to 1 at z = 1000;
// a point at z = 100 gets about 0.991.
void setCamera(Device& d, float distance) {
    Matrix view = Matrix::identity();
    view.m[3][2] = distance;
    Matrix proj{};
    proj.m[0][0] = 0.75f, proj.m[1][1] = 1, proj.m[2][2] = 1000.0f / 999, proj.m[2][3] = 1;
    proj.m[3][2] = -1000.0f / 999;
    d.setTransform(TransformState::View, view);
    d.setTransform(TransformState::Projection, proj);
}

class TexturedMesh : public Scene {
  public:
    explicit TexturedMesh(Device& d) : d_(d) {
        const int n = 71;
        std::vector<MeshVertex> vertices;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                // The grid is centred on the view axis, 113.6 units wide and 85.2 high, and the
                // sine product makes it wavy by up to 10 units in depth.
                float x = (i - n / 2.0f) * 1.6f, y = (j - n / 2.0f) * 1.2f;
                // Texture coordinates grow by 1/8 per cell and reach 8.875, so the texture has to
                // repeat. The constant normal has no effect on the colour, as lighting is switched
                // off below.
                vertices.push_back({x, y, 10 * std::sin(x * 0.1f) * std::cos(y * 0.1f), 0, 0, -1,
                                    i / 8.0f, j / 8.0f});
            }
        std::vector<uint16_t> indices = gridIndices(n);
        vertexCount_ = uint32_t(vertices.size());
        triangles_ = uint32_t(indices.size() / 3);
        vb_ = filledVertexBuffer(d, vertices.data(), vertices.size() * 32, kFvfMeshVertex);
        ib_ = filledIndexBuffer(d, indices);
        texture_ = noiseTexture(d, 512, 0);
        bindLinear(d, 0, texture_, true);
        setCamera(d, 100);
        d.setRenderState(RenderState::Lighting, 0);
        // With culling off, the winding of the grid's triangles does not matter.
        d.setRenderState(RenderState::CullMode, kCullNone);
        d.setTextureStageState(0, TextureStageState::ColorOp, kTopSelectArg1);
        d.setVertexShader(kFvfMeshVertex);
        d.setStreamSource(0, vb_, 32);
        d.setIndices(ib_, 0);
    }
    ~TexturedMesh() override {
        // The device's bindings are cleared first, so that it is not left pointing at buffers this
        // scene has given up.
        d_.setStreamSource(0, nullptr, 0);
        d_.setIndices(nullptr, 0);
        d_.setTexture(0, nullptr);
        vb_->release(), ib_->release(), texture_->release();
    }
    void draw() override {
        // Depth is reset so that every repetition meets the same empty buffer instead of the
        // depths of the previous one. The colour target is left alone.
        d_.clear(0, nullptr, kClearZBuffer, 0, 1, 0);
        d_.drawIndexedPrimitive(PrimitiveType::TriangleList, 0, vertexCount_, 0, triangles_);
    }
    double itemsPerDraw() const override { return triangles_; }

  private:
    Device& d_;
    VertexBuffer* vb_;
    IndexBuffer* ib_;
    Texture* texture_;
    uint32_t vertexCount_ = 0, triangles_ = 0;
};

// Constants of flare_vs: world-view rows c0..c3, projection c4..c7.
void setFlareConstants(Device& d, float viewZ, float scale) {
    // Here a row is multiplied with the vertex as a dot product, so the matrices are transposed
    // compared with setCamera: the translation is the fourth value of c2, giving z + viewZ, and c7
    // copies z into w.
    const float c[8][4] = {{1, 0, 0, 0},
                           {0, 1, 0, 0},
                           {0, 0, 1, viewZ},
                           {0, 0, 0, 1},
                           {0.75f, 0, 0, 0},
                           {0, 1, 0, 0},
                           {0, 0, 1000.0f / 999, -1000.0f / 999},
                           {0, 0, 1, 0}};
    // Loaded at c16 and c17. The scale in c16 stretches the flare's vector before it is added to
    // the position.
    const float k[2][4] = {{scale, scale, scale, 0}, {1, 1, 1, 1}};
    d.setVertexShaderConstant(0, c, 8);
    d.setVertexShaderConstant(16, k, 2);
}

class Flares : public Scene {
  public:
    // The streams are built in the initialiser list, from 10000 centres and as many upward
    // vectors. That makes 40000 vertices, within the reach of 16-bit indices.
    explicit Flares(Device& d) : d_(d), streams_(d, centres(), std::vector<F3>(10000, {0, 1, 0})) {
        d.createVertexShader(g_flareVsDeclaration.data(), g_flareVs.data(), &shader_, 0);
        texture_ = noiseTexture(d, 512, 0);
        bindLinear(d, 0, texture_, true);
        d.setRenderState(RenderState::Lighting, 0);
        d.setTextureStageState(0, TextureStageState::ColorOp, kTopSelectArg1);
        d.setRenderState(RenderState::AlphaBlendEnable, 1);
        d.setRenderState(RenderState::SrcBlend, kBlendOne);
        d.setRenderState(RenderState::DestBlend, kBlendOne);
        // Sprites leave no depth behind, so they cannot hide one another however they are ordered,
        // and all of them go through blending.
        d.setRenderState(RenderState::ZWriteEnable, 0);
        d.setVertexShader(shader_);
        // No camera distance is needed, because the generated centres already lie 150 to 349 units
        // in front.
        setFlareConstants(d, 0, 3);
        streams_.bind(d);
    }
    ~Flares() override {
        for (uint32_t i = 0; i < 3; ++i) d_.setStreamSource(i, nullptr, 0);
        d_.setIndices(nullptr, 0);
        d_.setTexture(0, nullptr);
        streams_.release();
        texture_->release();
    }
    void draw() override { streams_.draw(d_); }
    double itemsPerDraw() const override { return streams_.sprites; }

  private:
    static std::vector<F3> centres() {
        std::vector<F3> out;
        uint32_t seed = 1;
        // Returns bits 16 to 30 of the state, 0 to 32767. The first three draws are 41, 18467 and
        // 6334, so the first centre is (-159, 17, 284). Drawing x, y and z in separate statements
        // keeps that order fixed.
        auto rnd = [&] { return (seed = seed * 214013 + 2531011) >> 16 & 0x7fff; };
        for (int i = 0; i < 10000; ++i) {
            float x = float(rnd() % 400) - 200;
            float y = float(rnd() % 300) - 150;
            float z = float(rnd() % 200) + 150;
            out.push_back({x, y, z});
        }
        return out;
    }
    Device& d_;
    FlareStreams streams_;
    uint32_t shader_ = 0;
    Texture* texture_;
};

class BumpPass : public Scene {
  public:
    // Stage 0 turns its texel into an offset for the coordinates of stage 1, which samples the
    // target there and multiplies it by the vertex colour. Alpha is taken from the target's texel
    // unchanged.
    explicit BumpPass(Device& d) : d_(d) {
        streak_ = noiseTexture(d, 512, 0);
        target_ = noiseTexture(d, 1024, 1);
        bindLinear(d, 0, streak_, true);
        bindLinear(d, 1, target_, false);
        d.setRenderState(RenderState::ZEnable, 0);
        d.setTextureStageState(0, TextureStageState::ColorOp, kTopBumpEnvMap);
        // Stage states are 32-bit integers, so the float is passed as its bit pattern, 0x3CA3D70A.
        // An ordinary conversion would turn 0.02 into 0.
        d.setTextureStageState(0, TextureStageState::BumpEnvMat00, std::bit_cast<uint32_t>(0.02f));
        d.setTextureStageState(0, TextureStageState::BumpEnvMat11, std::bit_cast<uint32_t>(0.02f));
        d.setTextureStageState(1, TextureStageState::ColorOp, kTopModulate);
        d.setTextureStageState(1, TextureStageState::ColorArg2, kTaDiffuse);
        d.setTextureStageState(1, TextureStageState::AlphaOp, kTopSelectArg1);
    }
    ~BumpPass() override {
        d_.setTexture(0, nullptr), d_.setTexture(1, nullptr);
        streak_->release(), target_->release();
    }
    void draw() override {
        // The first coordinate pair spans 400 texels of the 512-texel streak; the second repeats
        // the target 3 times across and 2.25 times down.
        ScreenVertex q[4] = {
            {0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0, 0},
            {kWidth, 0, 0.5f, 1, 0xFFFFFFFF, 0.78125f, 0, 3, 0},
            {0, kHeight, 0.5f, 1, 0xFFFFFFFF, 0, 0.5859375f, 0, 2.25f},
            {kWidth, kHeight, 0.5f, 1, 0xFFFFFFFF, 0.78125f, 0.5859375f, 3, 2.25f}};
        d_.setVertexShader(kFvfScreenVertex);
        d_.drawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(ScreenVertex));
    }
    double itemsPerDraw() const override { return double(kWidth) * kHeight; }

  private:
    Device& d_;
    Texture *streak_, *target_;
};

class RevealBands : public Scene {
  public:
    // Colour comes from the picture in stage 0 and is passed on by stage 1, which supplies the
    // mask's alpha times the vertex alpha. The vertices are opaque, so the mask alone decides how
    // much of the picture covers what is beneath.
    explicit RevealBands(Device& d) : d_(d) {
        picture_ = noiseTexture(d, 1024, 1);
        mask_ = noiseTexture(d, 512, 0);
        bindLinear(d, 0, picture_, false);
        bindLinear(d, 1, mask_, true);
        d.setRenderState(RenderState::ZEnable, 0);
        d.setRenderState(RenderState::AlphaBlendEnable, 1);
        d.setRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
        d.setRenderState(RenderState::DestBlend, kBlendInvSrcAlpha);
        d.setTextureStageState(0, TextureStageState::ColorOp, kTopSelectArg1);
        d.setTextureStageState(0, TextureStageState::AlphaOp, kTopSelectArg1);
        d.setTextureStageState(1, TextureStageState::ColorOp, kTopSelectArg1);
        d.setTextureStageState(1, TextureStageState::ColorArg1, kTaCurrent);
        d.setTextureStageState(1, TextureStageState::AlphaOp, kTopModulate);
        d.setTextureStageState(1, TextureStageState::AlphaArg2, kTaDiffuse);
    }
    ~RevealBands() override {
        d_.setTexture(0, nullptr), d_.setTexture(1, nullptr);
        picture_->release(), mask_->release();
    }
    void draw() override {
        d_.setVertexShader(kFvfScreenVertex);
        for (int band = 0; band < kBands; ++band) {
            // Bands are 360 rows high but start only 24 rows apart, so the last covers 216 to 576
            // and rows 216 to 359 are blended ten times.
            const float top = float(band) * 24.0f, bottom = top + kBandHeight;
            // Dividing by the picture's size of 1024 keeps one texel to a pixel, so overlapping
            // bands show the same part of the picture at the same place. The mask's v instead runs
            // from 0 to 1 within each band, along its column at u = 0.5.
            const float v0 = top / 1024.0f, v1 = bottom / 1024.0f;
            ScreenVertex q[4] = {{0, top, 0.5f, 1, 0xFFFFFFFF, 0, v0, 0.5f, 0},
                                 {kWidth, top, 0.5f, 1, 0xFFFFFFFF, 0.78125f, v0, 0.5f, 0},
                                 {0, bottom, 0.5f, 1, 0xFFFFFFFF, 0, v1, 0.5f, 1},
                                 {kWidth, bottom, 0.5f, 1, 0xFFFFFFFF, 0.78125f, v1, 0.5f, 1}};
            d_.drawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(ScreenVertex));
        }
    }
    // Counts shaded pixels, overlaps included: 3600 rows, more than the target has.
    double itemsPerDraw() const override { return double(kWidth) * kBandHeight * kBands; }

  private:
    static constexpr int kBands = 10;
    static constexpr float kBandHeight = 360.0f;
    Device& d_;
    Texture *picture_, *mask_;
};

class SceneLikeFrame : public Scene {
  public:
    // The flares are built in the initialiser list, before the constructor body runs. That works
    // because the functions supplying their data are static and do not touch the members.
    explicit SceneLikeFrame(Device& d) : d_(d), flares_(d, flareCentres(), flareVectors()) {
        sky_ = noiseTexture(d, 512, 1);
        env_ = noiseTexture(d, 512, 0);
        vb_ = filledVertexBuffer(d, mesh().data(), mesh().size() * 32, kFvfMeshVertex);
        // The cell count must equal the n in mesh(), or the indices would join vertices of the
        // wrong rows.
        std::vector<uint16_t> indices = gridIndices(71);
        meshTriangles_ = uint32_t(indices.size() / 3);
        ib_ = filledIndexBuffer(d, indices);
        d.createVertexShader(g_flareVsDeclaration.data(), g_flareVs.data(), &flareShader_, 0);
    }
    ~SceneLikeFrame() override {
        d_.setVertexShader(0);
        vb_->release(), ib_->release(), flares_.release();
        sky_->release(), env_->release();
    }
    double itemsPerDraw() const override { return 1; }

    void draw() override {
        Device& d = d_;
        // The colour target is cleared too, since the first layers add to what is there and would
        // otherwise build up from frame to frame.
        d.clear(0, nullptr, kClearTarget | kClearZBuffer | kClearStencil, 0, 1, 0);
        bindLinear(d, 0, sky_, false);
        // Two layers add 90/255 of the sky and two subtract 30/255, which leaves about 120/255 of
        // it. Nothing saturates on the way, as the sum peaks at 180/255.
        screenLayer(kBlendOpAdd, 75, 525, 90);
        screenLayer(kBlendOpAdd, 75, 525, 90);
        screenLayer(kBlendOpRevSubtract, 75, 525, 30);
        screenLayer(kBlendOpRevSubtract, 75, 525, 30);
        // Environment-mapped mesh.
        setCamera(d, 200);
        d.setRenderState(RenderState::Lighting, 0);
        // Only the texture and filters change here: the colour operation and argument set by
        // screenLayer still hold, so the mesh shows the environment texture as it is.
        bindLinear(d, 0, env_, true);
        d.setTextureStageState(0, TextureStageState::AlphaOp, kTopDisable);
        // Maps a reflection vector to texture space: u = 0.3 x + 0.5 and v = 0.5 - 0.3 y. Unit
        // vectors therefore stay within 0.2 to 0.8, and one along the view axis hits the centre.
        Matrix reflection = Matrix::identity();
        reflection.m[0][0] = 0.3f, reflection.m[1][1] = -0.3f, reflection.m[3][0] = 0.5f,
        reflection.m[3][1] = 0.5f;
        d.setTransform(TransformState::Texture0, reflection);
        // Coordinates are generated from the reflection vector, so the u and v stored in the mesh
        // are not used in this pass.
        d.setTextureStageState(0, TextureStageState::TexCoordIndex,
                               kTciCameraSpaceReflectionVector);
        d.setTextureStageState(0, TextureStageState::TextureTransformFlags, kTtffCount3);
        d.setVertexShader(kFvfMeshVertex);
        d.setStreamSource(0, vb_, 32);
        d.setIndices(ib_, 0);
        d.drawIndexedPrimitive(PrimitiveType::TriangleList, 0, uint32_t(mesh().size()), 0,
                               meshTriangles_);
        // Both settings go back to 0 so that later passes, and the next frame's sky layers, read
        // the coordinates from their vertices again.
        d.setTextureStageState(0, TextureStageState::TexCoordIndex, 0);
        d.setTextureStageState(0, TextureStageState::TextureTransformFlags, 0);
        // Flares.
        d.setRenderState(RenderState::AlphaBlendEnable, 1);
        d.setRenderState(RenderState::SrcBlend, kBlendOne);
        d.setRenderState(RenderState::DestBlend, kBlendOne);
        // The depth test stays on, so the mesh hides the flares behind it, but flares do not hide
        // each other.
        d.setRenderState(RenderState::ZWriteEnable, 0);
        d.setVertexShader(flareShader_);
        // The distance must match the camera set for the mesh, or the flares would part from its
        // surface. Their vectors are the mesh normals, so a scale of 2 lifts them 2 units
        // outwards.
        setFlareConstants(d, 200, 2);
        flares_.bind(d);
        flares_.draw(d);
        d.setRenderState(RenderState::AlphaBlendEnable, 0);
        d.setRenderState(RenderState::ZWriteEnable, 1);
        for (uint32_t i = 0; i < 3; ++i) d.setStreamSource(i, nullptr, 0);
        d.setIndices(nullptr, 0);
        // Letterbox.
        d.setTexture(0, nullptr);
        // With no texture bound, the colour is taken from the vertices, which are black. The next
        // frame's first screenLayer call selects the texture again.
        d.setTextureStageState(0, TextureStageState::ColorArg1, kTaDiffuse);
        d.setRenderState(RenderState::ZEnable, 0);
        // Two strips of four vertices, the second starting at bars + 4. They cover the rows above
        // 75 and below 525, leaving the 450 rows that the sky layers fill.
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

  private:
    // A bumpy sphere-ish grid in front of the camera.
    static const std::vector<MeshVertex>& mesh() {
        // Built on first use and then shared by the vertex buffer and both flare lists, so they
        // are sure to agree.
        static const std::vector<MeshVertex> vertices = [] {
            const int n = 71;
            std::vector<MeshVertex> out;
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i <= n; ++i) {
                    // The angle a makes a full turn along a row and b half a turn from pole to
                    // pole. First and last column fall on the same points, but stay separate
                    // vertices because their texture coordinates differ.
                    float a = i * 6.2831853f / n, b = j * 3.1415926f / n;
                    // The radius varies between 56 and 64. The normals below are those of the
                    // smooth sphere and ignore the bumps.
                    float r = 60 + 4 * std::sin(7 * a) * std::sin(5 * b);
                    float nx = std::sin(b) * std::cos(a), ny = std::cos(b),
                          nz = std::sin(b) * std::sin(a);
                    out.push_back({r * nx, r * ny, r * nz, nx, ny, nz, i / 8.0f, j / 8.0f});
                }
            return out;
        }();
        return vertices;
    }
    static std::vector<F3> flareCentres() {
        std::vector<F3> out;
        // The mesh has 5184 vertices, so the index wraps and the first 704 of them carry a second
        // flare. The count and the wrapping must be the same in flareVectors, so that a centre is
        // paired with its own normal.
        for (size_t i = 0; i < 5888; ++i) {
            const MeshVertex& m = mesh()[i % mesh().size()];
            out.push_back({m.x, m.y, m.z});
        }
        return out;
    }
    static std::vector<F3> flareVectors() {
        std::vector<F3> out;
        for (size_t i = 0; i < 5888; ++i) {
            const MeshVertex& m = mesh()[i % mesh().size()];
            out.push_back({m.nx, m.ny, m.nz});
        }
        return out;
    }
    // Draws a full-width strip of the sky between two rows, with the blend operation choosing
    // whether it is added to the target or subtracted from it.
    void screenLayer(uint32_t op, float top, float bottom, uint32_t alpha) {
        Device& d = d_;
        d.setRenderState(RenderState::AlphaBlendEnable, 1);
        d.setRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
        d.setRenderState(RenderState::DestBlend, kBlendOne);
        d.setRenderState(RenderState::BlendOp, op);
        d.setRenderState(RenderState::ZEnable, 0);
        d.setTextureStageState(0, TextureStageState::ColorOp, kTopSelectArg1);
        d.setTextureStageState(0, TextureStageState::ColorArg1, kTaTexture);
        d.setTextureStageState(0, TextureStageState::AlphaOp, kTopSelectArg1);
        d.setTextureStageState(0, TextureStageState::AlphaArg1, kTaDiffuse);
        // The shift binds tighter than the OR, so an alpha of 90 gives 0x5AFFFFFF: white with the
        // layer's strength in the top byte.
        uint32_t c = alpha << 24 | 0xFFFFFF;
        ScreenVertex q[4] = {{0, top, 0.5f, 1, c, 0.1f, 0.1f, 0, 0},
                             {kWidth, top, 0.5f, 1, c, 0.9f, 0.1f, 0, 0},
                             {0, bottom, 0.5f, 1, c, 0.1f, 0.7f, 0, 0},
                             {kWidth, bottom, 0.5f, 1, c, 0.9f, 0.7f, 0, 0}};
        d.setVertexShader(kFvfScreenVertex);
        d.drawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(ScreenVertex));
        // Puts back what the following passes assume: depth test on, blending off and addition as
        // the blend operation. The flares set blend factors but not the operation, so a leftover
        // subtraction would darken the picture.
        d.setRenderState(RenderState::ZEnable, 1);
        d.setRenderState(RenderState::AlphaBlendEnable, 0);
        d.setRenderState(RenderState::BlendOp, kBlendOpAdd);
    }

    Device& d_;
    FlareStreams flares_;
    Texture *sky_, *env_;
    VertexBuffer* vb_;
    IndexBuffer* ib_;
    uint32_t meshTriangles_ = 0;
    uint32_t flareShader_ = 0;
};

}  // namespace

// The returned scene refers to d and releases its resources through it, so it must be destroyed
// before the device.
std::unique_ptr<Scene> additiveScreenQuad(Device& d) {
    return std::make_unique<AdditiveScreenQuad>(d);
}
std::unique_ptr<Scene> texturedMesh(Device& d) {
    return std::make_unique<TexturedMesh>(d);
}
std::unique_ptr<Scene> flares(Device& d) {
    return std::make_unique<Flares>(d);
}
std::unique_ptr<Scene> bumpPass(Device& d) {
    return std::make_unique<BumpPass>(d);
}
std::unique_ptr<Scene> revealBands(Device& d) {
    return std::make_unique<RevealBands>(d);
}
std::unique_ptr<Scene> tileMask(Device& d) {
    return std::make_unique<TileMask>(d);
}
std::unique_ptr<Scene> sceneLikeFrame(Device& d) {
    return std::make_unique<SceneLikeFrame>(d);
}

}  // namespace benchscenes
