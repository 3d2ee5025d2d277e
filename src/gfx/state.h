#pragma once
// Everything a draw depends on, as plain data: the pipeline stages read a copy of it and never
// reach back into the device.
#include <array>
#include <cstdint>

#include "gfx/constants.h"
#include "gfx/surface.h"

namespace gfx {

struct Viewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
};

class VertexBuffer;
class IndexBuffer;

struct StreamBinding {
    VertexBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

struct State {
    std::array<uint32_t, kRenderStateCount> renderStates{};
    std::array<std::array<uint32_t, kTextureStageStateCount>, kMaxTextureStages> stageStates{};
    uint32_t vertexShader = 0;  // a vertex format code for fixed-function drawing
    Viewport viewport;
    std::array<StreamBinding, 4> streams{};
    IndexBuffer* indices = nullptr;
    uint32_t baseVertexIndex = 0;
    Surface* renderTarget = nullptr;
    Surface* depthStencil = nullptr;

    uint32_t get(RenderState s) const { return renderStates[uint32_t(s)]; }
    uint32_t get(uint32_t stage, TextureStageState s) const { return stageStates[stage][uint32_t(s)]; }

    // The state of a freshly created device; `hasDepth` tells whether an automatic
    // depth-stencil surface came with it (depth testing is then on).
    static State defaults(bool hasDepth);
};

}  // namespace gfx
