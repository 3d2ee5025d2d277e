#pragma once
// The software graphics device the show draws with: the calls the show's drawing code makes,
// with the platform's numbers and meanings, drawing into memory surfaces.
#include <cstdint>
#include <functional>
#include <memory>

#include "gfx/buffers.h"
#include "gfx/constants.h"
#include "gfx/state.h"
#include "gfx/surface.h"
#include "platform/gamma_ramp.h"

namespace gfx {

class Device {
public:
    // Receives each presented picture together with the current gamma ramp.
    using Presenter = std::function<void(const Surface& picture, const platform::GammaRamp& ramp)>;

    // A device with an A8R8G8B8 back buffer and a D24S8 depth-stencil of the same size.
    Device(int width, int height);

    void setPresenter(Presenter presenter) { presenter_ = std::move(presenter); }

    // Clears the current viewport (or the given rectangles inside it) of the current target,
    // depth and stencil as `flags` selects.
    void clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z,
               uint32_t stencil);
    void beginScene() {}
    void endScene() {}
    void present();

    void setRenderState(RenderState state, uint32_t value);
    uint32_t getRenderState(RenderState state) const { return state_.get(state); }
    void setTextureStageState(uint32_t stage, TextureStageState type, uint32_t value);
    uint32_t getTextureStageState(uint32_t stage, TextureStageState type) const {
        return state_.get(stage, type);
    }
    // A vertex format code selects fixed-function processing of that format.
    void setVertexShader(uint32_t handle) { state_.vertexShader = handle; }

    void drawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                         uint32_t stride);

    // Buffers come with one reference held by the caller; null when they cannot be created.
    VertexBuffer* createVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool);
    IndexBuffer* createIndexBuffer(uint32_t length, uint32_t usage, Format format, uint32_t pool);
    // The device holds a reference to what is bound; binding null lets it go.
    void setStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride);
    void setIndices(IndexBuffer* buffer, uint32_t baseVertexIndex);
    void drawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                              uint32_t startIndex, uint32_t primitiveCount);

    void setGammaRamp(uint32_t flags, const platform::GammaRamp& ramp);
    const platform::GammaRamp& gammaRamp() const { return gammaRamp_; }

    Surface& backBuffer() { return *backBuffer_; }
    const State& state() const { return state_; }

private:
    void drawScreenPoints(uint32_t count, const uint8_t* vertices, uint32_t stride);

    std::unique_ptr<Surface> backBuffer_;
    std::unique_ptr<Surface> depthStencil_;
    State state_;
    platform::GammaRamp gammaRamp_ = platform::GammaRamp::identity();
    Presenter presenter_;
};

}  // namespace gfx

// The device every drawing routine of the show uses.
extern gfx::Device* g_device;
