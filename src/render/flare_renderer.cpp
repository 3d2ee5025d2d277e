/*
 * Draws a batch of textured quads, added onto the picture, with a vertex shader fed from three
 * streams. Stream 0 holds each sprite's centre and stream 1 its vector, both repeated for four
 * corners; stream 2 holds texture coordinates and corner offsets. The constructor fills the
 * indices and corners once for the full capacity, updateSprites rewrites what changes and records
 * the count, and drawSprites draws that many. `g_device` must exist from construction through
 * destruction.
 */
#include "render/flare_renderer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/device.h"
#include "gfx/shaders/embedded_shaders.h"

namespace {

constexpr int kTooManySpritesExit = 8;
constexpr int kShaderFailureExit = 14;
// The index passed to failBuffer is added to this, so the exit codes run from 15 to 18.
constexpr int kFirstBufferFailureExit = 15;  // streams 0, 1, 2, then the indices

// One corner in stream 2: texture coordinates, then the signed half-size offset from the centre.
// Its 16 bytes must equal the stream's stride.
struct CornerVertex {
    float u, v, dx, dy;
};
static_assert(sizeof(CornerVertex) == 16);

constexpr uint32_t kStreamStrides[3] = {12, 12, 16};
constexpr uint32_t kStreamFvfs[3] = {gfx::kFvfXyz, gfx::kFvfNormal, 0x200};

[[noreturn]] void failBuffer(int index) {
    std::printf("createvertexbuffer failed\n");
    std::fflush(stdout);
    std::exit(kFirstBufferFailureExit + index);
}

// Takes the matrix by value, so the renderer's own copy stays as it was.
Matrix4 transposed(Matrix4 m) {
    m.transpose();
    return m;
}

}  // namespace

FlareRenderer::FlareRenderer(Texture* texture) : texture_(texture) {
    if (!g_device->createVertexShader(gfx::g_flareVsDeclaration.data(), gfx::g_flareVs.data(),
                                      &shader_, 0)) {
        std::printf("shaders failed.\n");
        std::fflush(stdout);
        std::exit(kShaderFailureExit);
    }
    for (int s = 0; s < 3; ++s) {
        streams_[s] = g_device->createVertexBuffer(kCapacity * 4 * kStreamStrides[s],
                                                   gfx::kUsageWriteOnly, kStreamFvfs[s],
                                                   gfx::kPoolManaged);
        if (!streams_[s]) failBuffer(s);
    }
    indices_ = g_device->createIndexBuffer(kCapacity * 6 * 2, gfx::kUsageWriteOnly,
                                           gfx::Format::Index16, gfx::kPoolManaged);
    if (!indices_) failBuffer(3);

    // Two triangles per sprite share the corners base + 1 and base + 3: sprite 1 gets 4, 7, 5 and
    // 5, 7, 6. The indices are 16-bit, so 4 * kCapacity must not exceed 65536.
    uint16_t* index = indices_->lock(0, 0, 0);
    for (int i = 0; i < kCapacity; ++i) {
        uint16_t base = uint16_t(4 * i);
        const uint16_t pattern[6] = {base, uint16_t(base + 3), uint16_t(base + 1),
                                     uint16_t(base + 1), uint16_t(base + 3), uint16_t(base + 2)};
        std::memcpy(index + 6 * i, pattern, sizeof pattern);
    }
    indices_->unlock();

    auto* corners = reinterpret_cast<CornerVertex*>(streams_[2]->lock(0, 0, 0));
    // This default size stays in force until updateSprites is called with sizes.
    const float s = halfSize_;
    for (int i = 0; i < kCapacity; ++i) {
        corners[4 * i + 0] = {0, 0, -s, -s};
        corners[4 * i + 1] = {1, 0, +s, -s};
        corners[4 * i + 2] = {1, 1, +s, +s};
        corners[4 * i + 3] = {0, 1, -s, +s};
    }
    streams_[2]->unlock();
}

FlareRenderer::~FlareRenderer() {
    g_device->deleteVertexShader(shader_);
    for (gfx::VertexBuffer* stream : streams_) stream->release();
    indices_->release();
}

void FlareRenderer::updateSprites(const Vec3* centres, const Vec3* vectors, int count,
                                  bool useVectors, const float* sizes, bool useSizes) {
    // Checked before any lock, since the loops below write four vertices per sprite without
    // further bounds checks.
    if (count > capacity_) std::exit(kTooManySpritesExit);

    // 48 bytes are four corners of three floats. Discarding the old contents is fine because every
    // vertex that will be drawn is rewritten.
    auto* positions = reinterpret_cast<Vec3*>(
        streams_[0]->lock(0, uint32_t(count) * 48, gfx::kLockDiscard));
    for (int i = 0; i < count; ++i) {
        for (int corner = 0; corner < 4; ++corner) positions[4 * i + corner] = centres[i];
    }
    streams_[0]->unlock();

    auto* displacements = reinterpret_cast<Vec3*>(
        streams_[1]->lock(0, uint32_t(count) * 48, gfx::kLockDiscard));
    for (int i = 0; i < count; ++i) {
        // Without vectors, zeros are written over those of an earlier batch, and `vectors` is not
        // read.
        Vec3 vector = useVectors ? vectors[i] : Vec3{0, 0, 0};
        for (int corner = 0; corner < 4; ++corner) displacements[4 * i + corner] = vector;
    }
    streams_[1]->unlock();

    if (useSizes) {
        // No discard here: only dx and dy are rewritten, and the texture coordinates from the
        // constructor must survive. When sizes are not used, each quad keeps the offsets last
        // written to its slot.
        auto* corners =
            reinterpret_cast<CornerVertex*>(streams_[2]->lock(0, uint32_t(count) * 64, 0));
        for (int i = 0; i < count; ++i) {
            float s = sizes[i];
            corners[4 * i + 0].dx = -s, corners[4 * i + 0].dy = -s;
            corners[4 * i + 1].dx = +s, corners[4 * i + 1].dy = -s;
            corners[4 * i + 2].dx = +s, corners[4 * i + 2].dy = +s;
            corners[4 * i + 3].dx = -s, corners[4 * i + 3].dy = +s;
        }
        streams_[2]->unlock();
    }
    count_ = count;
}

void FlareRenderer::drawSprites(bool depthTest) {
    using gfx::RenderState;
    using gfx::TextureStageState;
    // The shader receives the view matrix through its constants, so the device's own world and
    // view transforms are set to identity.
    const gfx::Matrix identity = gfx::Matrix::identity();
    g_device->setTransform(gfx::TransformState::World, identity);
    g_device->setTransform(gfx::TransformState::View, identity);
    g_device->setTransform(gfx::TransformState::Texture0, identity);
    g_device->setTransform(gfx::TransformState::Projection, projection_.toDevice());

    g_device->setTextureStageState(0, TextureStageState::TextureTransformFlags, 0);
    g_device->setTextureStageState(1, TextureStageState::TextureTransformFlags, 0);
    g_device->setTextureStageState(0, TextureStageState::TexCoordIndex, 0);

    texture_->bind(0);

    g_device->setRenderState(RenderState::Lighting, 0);
    // The colour comes from the texture alone: stage 0 selects its first argument and stage 1 is
    // disabled.
    g_device->setTextureStageState(0, TextureStageState::ColorOp, gfx::kTopSelectArg1);
    g_device->setTextureStageState(0, TextureStageState::ColorArg1, gfx::kTaTexture);
    g_device->setTextureStageState(1, TextureStageState::ColorOp, gfx::kTopDisable);

    g_device->setRenderState(RenderState::AlphaBlendEnable, 1);
    // One plus one adds the sprite to what is there: 0.25 over 0.5 gives 0.75, and black texels
    // change nothing.
    g_device->setRenderState(RenderState::SrcBlend, gfx::kBlendOne);
    g_device->setRenderState(RenderState::DestBlend, gfx::kBlendOne);
    // Sprites leave no depth behind, so they cannot hide one another; with `depthTest` they can
    // still be hidden by geometry drawn earlier.
    g_device->setRenderState(RenderState::ZWriteEnable, 0);
    g_device->setRenderState(RenderState::ZEnable, depthTest ? 1 : 0);

    g_device->setVertexShader(shader_);

    // The program multiplies column vectors by constant rows: hand it the transposes.
    g_device->setVertexShaderConstant(0, transposed(view_).m, 4);
    // Each matrix takes four constant registers: the view fills 0 to 3 and the projection 4 to 7.
    g_device->setVertexShaderConstant(4, transposed(projection_).m, 4);
    const float scale[4] = {vectorScale_, vectorScale_, vectorScale_, 0.0f};
    g_device->setVertexShaderConstant(16, scale, 1);
    const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    g_device->setVertexShaderConstant(17, one, 1);

    for (uint32_t s = 0; s < 3; ++s) g_device->setStreamSource(s, streams_[s], kStreamStrides[s]);
    g_device->setIndices(indices_, 0);

    // 100 sprites use 400 vertices and 200 triangles; slots beyond `count_` may hold older data
    // and are not drawn.
    g_device->drawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, uint32_t(4 * count_), 0,
                                   uint32_t(2 * count_));

    // Blending, depth writes, streams, indices and shader are reset for later drawing; the depth
    // test, lighting and texture stage settings stay as set above.
    g_device->setRenderState(RenderState::AlphaBlendEnable, 0);
    g_device->setRenderState(RenderState::ZWriteEnable, 1);
    for (uint32_t s = 0; s < 3; ++s) g_device->setStreamSource(s, nullptr, 0);
    g_device->setIndices(nullptr, 0);
    g_device->setVertexShader(0);
}
