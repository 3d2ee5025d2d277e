#pragma once
// The software graphics device the show draws with: the calls the show's drawing code makes,
// with the platform's numbers and meanings, drawing into memory surfaces. The device keeps the
// state; drawing runs the stages (vertex, clip, setup, rasterize, pixel) on a decoded copy.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gfx/buffers.h"
#include "gfx/clipper.h"
#include "gfx/constants.h"
#include "gfx/matrix.h"
#include "gfx/state.h"
#include "gfx/surface.h"
#include "gfx/texture.h"
#include "gfx/vertex_stage.h"
#include "platform/gamma_ramp.h"

namespace gfx {

struct PixelConfig;
struct SetupConfig;
class TriangleBins;
class WorkerPool;

class Device {
  public:
    // Receives each presented picture together with the current gamma ramp.
    using Presenter = std::function<void(const Surface& picture, const platform::GammaRamp& ramp)>;

    // A device with an A8R8G8B8 back buffer and a D24S8 depth-stencil of the same size. With
    // `scale` > 1 it draws that many times finer each way while the caller keeps its own
    // coordinates: the back buffer, render targets and depth surfaces are held `scale` times
    // larger each way, and viewports, clear and copy rectangles, screen positions and point
    // sizes are scaled on their way in. Viewports read back and surface logical sizes stay the
    // caller's; width() and height() of a surface and the presented picture are what is held.
    // Textures other than render targets keep their size, and render targets cannot be locked.
    Device(int width, int height, int scale = 1);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    void setPresenter(Presenter presenter) { presenter_ = std::move(presenter); }

    // How many threads rasterise (the caller's included); 0 means one per processor. The
    // pictures are the same whatever the count. Starts from KESTRANE_THREADS when it is set.
    void setThreadCount(uint32_t count);
    uint32_t threadCount() const;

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
    void setTransform(TransformState which, const Matrix& matrix);
    const Matrix& getTransform(TransformState which) const;

    // Resources come with one reference held by the caller; null when they cannot be created.
    // `levels` 0 makes a full mip chain.
    Texture* createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                           Format format, uint32_t pool);
    Surface* createDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                       uint32_t multisample);
    VertexBuffer* createVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool);
    IndexBuffer* createIndexBuffer(uint32_t length, uint32_t usage, Format format, uint32_t pool);

    // The device holds a reference to what is bound; binding null lets it go.
    void setTexture(uint32_t stage, Texture* texture);
    void setStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride);
    void setIndices(IndexBuffer* buffer, uint32_t baseVertexIndex);

    // The current surfaces, each with a reference for the caller.
    Surface* getRenderTarget();
    Surface* getDepthStencilSurface();
    // A null colour keeps the current target; the depth surface is replaced (null: none). The
    // viewport becomes the whole new target.
    bool setRenderTarget(Surface* color, Surface* depthStencil);
    void setViewport(const Viewport& viewport);
    const Viewport& viewport() const { return state_.viewport; }
    // Copies rectangles of `source` to `dest` (null rectangles: the whole surface; null points:
    // the same place). A plain copy of pixels between two different surfaces.
    bool copyRects(Surface* source, const Rect* rects, uint32_t count, Surface* dest,
                   const Point* points);

    // A vertex format code selects fixed-function processing of that format; a handle from
    // createVertexShader selects that program.
    void setVertexShader(uint32_t handle);
    bool createVertexShader(const uint32_t* declaration, const uint32_t* tokens, uint32_t* handle,
                            uint32_t usage);
    void deleteVertexShader(uint32_t handle);
    void setVertexShaderConstant(uint32_t reg, const void* data, uint32_t count);
    bool createPixelShader(const uint32_t* tokens, uint32_t* handle);
    void setPixelShader(uint32_t handle);
    void deletePixelShader(uint32_t handle);
    void setPixelShaderConstant(uint32_t reg, const void* data, uint32_t count);

    void drawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount);
    void drawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                         uint32_t stride);
    void drawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                              uint32_t startIndex, uint32_t primitiveCount);
    void drawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                uint32_t primitiveCount, const void* indices, Format indexFormat,
                                const void* vertices, uint32_t stride);

    // With drawing off, clears and draws change no pixel while every state call still takes
    // effect: a frame can be run for the state it leaves behind alone.
    void setDrawingEnabled(bool enabled) { drawingEnabled_ = enabled; }
    bool drawingEnabled() const { return drawingEnabled_; }

    void setGammaRamp(uint32_t flags, const platform::GammaRamp& ramp);
    const platform::GammaRamp& gammaRamp() const { return gammaRamp_; }

    // Draws land in memory by the time anything reads or changes what they use: a clear,
    // present, copy, target switch, a lock of a texture they read, or this call.
    void finishDrawing();

    Surface& backBuffer() {
        finishDrawing();
        return *backBuffer_;
    }
    const State& state() const { return state_; }

  private:
    struct DrawCall {
        PrimitiveType type;
        uint32_t primitiveCount;
        const uint8_t* userVertices;  // replaces stream 0 when set
        uint32_t userStride;
        const uint16_t* indices;  // null for non-indexed draws
        uint32_t indexLimit;      // number of readable indices
        uint32_t firstVertex;     // vertex index that index 0 (or the first vertex) refers to
        uint32_t minIndex, numVertices;
    };
    void draw(const DrawCall& call);
    void drawTriangles(const DrawCall& call, const VertexConfig& vc, const SetupConfig& sc,
                       uint32_t count);
    void drawPoints(const DrawCall& call, const SetupConfig& sc, uint32_t count);
    void drawTriangle(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c,
                      const VertexConfig& vc, const SetupConfig& sc);
    static void finishDrawingOf(void* device) { static_cast<Device*>(device)->finishDrawing(); }
    // Lets go of the textures unbound since draws last landed.
    void releaseUnbound();

    Surface* backBuffer_ = nullptr;
    Surface* autoDepthStencil_ = nullptr;
    State state_;
    std::array<Texture*, kMaxTextureStages> textures_{};
    std::vector<Texture*> unbound_;  // unbound while draws that read them were queued; held
    platform::GammaRamp gammaRamp_ = platform::GammaRamp::identity();
    Presenter presenter_;
    bool drawingEnabled_ = true;
    std::vector<std::shared_ptr<const VertexShaderProgram>> vertexPrograms_;  // null: deleted
    std::vector<std::shared_ptr<const PixelShaderProgram>> pixelPrograms_;
    std::vector<ClipVertex> vertices_;  // processed vertices of the current draw
    std::unique_ptr<Clipper> clipper_;
    std::unique_ptr<TriangleBins> bins_;
    std::unique_ptr<WorkerPool> pool_;
};

}  // namespace gfx

// The device every drawing routine of the show uses.
extern gfx::Device* g_device;
