#pragma once
// Everything a draw depends on, as plain data: the pipeline stages read what they need of it
// once per draw and never reach back into the device.
#include <array>
#include <cstdint>

#include "gfx/constants.h"
#include "gfx/matrix.h"
#include "gfx/surface.h"

namespace gfx {

struct Viewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
};

class VertexBuffer;
class IndexBuffer;
class Texture;
class VertexShaderProgram;
class PixelShaderProgram;

inline constexpr uint32_t kStreamCount = 16;
inline constexpr uint32_t kVertexConstantCount = 96;
inline constexpr uint32_t kPixelConstantCount = 8;

struct StreamBinding {
    VertexBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

// The transforms in one table: world, view, projection, then the eight texture matrices.
enum TransformSlot : uint32_t {
    kSlotWorld = 0,
    kSlotView = 1,
    kSlotProjection = 2,
    kSlotTexture0 = 3
};
inline constexpr uint32_t kTransformSlots = 3 + kMaxTextureStages;

struct State {
    std::array<uint32_t, kRenderStateCount> renderStates{};
    std::array<std::array<uint32_t, kTextureStageStateCount>, kMaxTextureStages> stageStates{};
    std::array<Matrix, kTransformSlots> transforms{};
    std::array<const Texture*, kMaxTextureStages> textures{};
    // A vertex format code for fixed-function drawing, or a created program's handle.
    uint32_t vertexShader = 0;
    const VertexShaderProgram* vertexProgram = nullptr;  // set with a program handle
    const PixelShaderProgram* pixelProgram = nullptr;    // null: the texture-stage cascade
    std::array<std::array<float, 4>, kVertexConstantCount> vertexConstants{};
    std::array<std::array<float, 4>, kPixelConstantCount> pixelConstants{};
    Viewport viewport;
    std::array<StreamBinding, kStreamCount> streams{};
    IndexBuffer* indices = nullptr;
    uint32_t baseVertexIndex = 0;
    Surface* renderTarget = nullptr;
    Surface* depthStencil = nullptr;
    // How many times finer than the caller's coordinates the device draws, each way. The
    // viewport and every screen position, size and rectangle the caller gives are in its own
    // coordinates; the stages work on the finer pixels.
    uint32_t resolutionScale = 1;

    uint32_t get(RenderState s) const { return renderStates[uint32_t(s)]; }
    float getFloat(RenderState s) const;
    uint32_t get(uint32_t stage, TextureStageState s) const {
        return stageStates[stage][uint32_t(s)];
    }
    float getFloat(uint32_t stage, TextureStageState s) const;

    // The state of a freshly created device; `hasDepth` tells whether an automatic
    // depth-stencil surface came with it (depth testing is then on).
    static State defaults(bool hasDepth);
};

}  // namespace gfx
