#include "gfx/device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/shaders/pixel_shader.h"
#include "gfx/shaders/vertex_shader.h"
#include "gfx/tiles.h"
#include "gfx/worker_pool.h"

gfx::Device* g_device = nullptr;

namespace gfx {

namespace {

// Vertex format codes never set bit 0, so handles of created programs do.
uint32_t programHandle(size_t index) {
    return uint32_t(index << 1) | 1u;
}
bool isProgramHandle(uint32_t handle) {
    return handle & 1u;
}

template <class T>
void rebind(T*& slot, T* value) {
    if (value) value->addRef();
    if (slot) slot->release();
    slot = value;
}

Viewport fullViewport(const Surface& target) {
    return {0, 0, uint32_t(target.logicalWidth()), uint32_t(target.logicalHeight()), 0.0f, 1.0f};
}

Rect scaled(const Rect& r, int32_t scale) {
    return {r.left * scale, r.top * scale, r.right * scale, r.bottom * scale};
}

// Copies a w x h block of the caller's pixels from `source` at (sx, sy) to `dest` at (dx, dy).
// Where the two are held at different scales a finer pixel repeats its coarser one, and a
// coarser pixel is the mean of the finer ones it covers.
void copyBlock(const Surface& source, int sx, int sy, Surface& dest, int dx, int dy, int w, int h) {
    const int ss = source.scale(), ds = dest.scale();
    if (ss == ds) {
        for (int y = 0; y < h * ss; ++y) {
            std::memcpy(dest.row(dy * ds + y) + dx * ds, source.row(sy * ss + y) + sx * ss,
                        size_t(w * ss) * 4);
        }
        return;
    }
    if (ds > ss) {
        const int f = ds / ss;
        for (int y = 0; y < h * ds; ++y) {
            const uint32_t* from = source.row(sy * ss + y / f) + sx * ss;
            uint32_t* to = dest.row(dy * ds + y) + dx * ds;
            for (int x = 0; x < w * ds; ++x) to[x] = from[x / f];
        }
        return;
    }
    const int f = ss / ds, n = f * f;
    for (int y = 0; y < h * ds; ++y) {
        uint32_t* to = dest.row(dy * ds + y) + dx * ds;
        for (int x = 0; x < w * ds; ++x) {
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < f; ++j) {
                const uint32_t* from = source.row(sy * ss + y * f + j) + sx * ss + x * f;
                for (int i = 0; i < f; ++i) {
                    for (int c = 0; c < 4; ++c) sum[c] += (from[i] >> (8 * c)) & 0xff;
                }
            }
            uint32_t word = 0;
            for (int c = 0; c < 4; ++c)
                word |= ((sum[c] + uint32_t(n / 2)) / uint32_t(n)) << (8 * c);
            to[x] = word;
        }
    }
}

// The length of a token stream up to and including its end token; 0 when none is found.
size_t tokenCount(const uint32_t* tokens, uint32_t endToken, size_t limit) {
    for (size_t i = 0; i < limit; ++i) {
        if (tokens[i] == endToken) return i + 1;
    }
    return 0;
}

}  // namespace

Device::Device(int width, int height, int scale)
    : backBuffer_(new Surface(width, height, Format::A8R8G8B8, nullptr, scale)),
      autoDepthStencil_(new Surface(width, height, Format::D24S8, nullptr, scale)),
      state_(State::defaults(true)),
      clipper_(std::make_unique<Clipper>()),
      bins_(std::make_unique<TriangleBins>()),
      pool_(std::make_unique<WorkerPool>(defaultThreadCount())) {
    state_.renderTarget = backBuffer_;
    state_.depthStencil = autoDepthStencil_;
    state_.resolutionScale = uint32_t(scale);
    backBuffer_->addRef();
    autoDepthStencil_->addRef();
    // Fresh depth surfaces read as cleared to the far plane rather than as zeros that would
    // hide everything.
    autoDepthStencil_->fill({0, 0, autoDepthStencil_->width(), autoDepthStencil_->height()},
                            0xFFFFFF00u);
    state_.viewport = fullViewport(*backBuffer_);
    // Room for the largest indexed draw (16-bit indices) so that frames do not allocate.
    vertices_.resize(65536);
    unbound_.reserve(64);
}

Device::~Device() {
    finishDrawing();
    for (uint32_t s = 0; s < kMaxTextureStages; ++s) setTexture(s, nullptr);
    releaseUnbound();
    for (uint32_t s = 0; s < kStreamCount; ++s) setStreamSource(s, nullptr, 0);
    setIndices(nullptr, 0);
    if (state_.renderTarget) state_.renderTarget->release();
    if (state_.depthStencil) state_.depthStencil->release();
    backBuffer_->release();
    autoDepthStencil_->release();
}

namespace {

// A large cleared area is filled by every thread, in strips of whole depth tiles so that each
// strip marks the tiles it covers as the whole area would.
struct ClearWork {
    Surface* surface;
    Rect area;
    uint32_t value, keepMask;
};
constexpr int kClearStrip = 4 * Surface::kFarTileHeight;

void clearStrip(void* context, uint32_t job) {
    const ClearWork& w = *static_cast<const ClearWork*>(context);
    const int32_t start = (w.area.top / kClearStrip + int32_t(job)) * kClearStrip;
    Rect strip = w.area;
    strip.top = std::max(w.area.top, start);
    strip.bottom = std::min(w.area.bottom, start + kClearStrip);
    w.surface->fill(strip, w.value, w.keepMask);
}

void fillOnThreads(WorkerPool& pool, Surface& surface, Rect area, uint32_t value,
                   uint32_t keepMask = 0) {
    const int top = std::max(area.top, 0), bottom = std::min(area.bottom, surface.height());
    const int strips = bottom > top ? (bottom - 1) / kClearStrip - top / kClearStrip + 1 : 0;
    if (pool.threadCount() == 1 || strips < 2) {
        surface.fill(area, value, keepMask);
        return;
    }
    area.top = top, area.bottom = bottom;
    ClearWork work{&surface, area, value, keepMask};
    pool.run(uint32_t(strips), &clearStrip, &work);
}

}  // namespace

void Device::clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z,
                   uint32_t stencil) {
    if (!drawingEnabled_) return;
    finishDrawing();
    const Viewport& vp = state_.viewport;
    const Rect view{int32_t(vp.x), int32_t(vp.y), int32_t(vp.x + vp.width),
                    int32_t(vp.y + vp.height)};
    // Clearing covers the current viewport; given rectangles are clipped to it.
    auto clearArea = [&](Rect area) {
        area.left = std::max(area.left, view.left);
        area.top = std::max(area.top, view.top);
        area.right = std::min(area.right, view.right);
        area.bottom = std::min(area.bottom, view.bottom);
        area = scaled(area, int32_t(state_.resolutionScale));
        if (flags & kClearTarget) fillOnThreads(*pool_, *state_.renderTarget, area, color);
        if (state_.depthStencil && (flags & (kClearZBuffer | kClearStencil))) {
            uint32_t depth = uint32_t(std::lround(std::clamp(z, 0.0f, 1.0f) * 16777215.0f)) << 8;
            uint32_t value = depth | (stencil & 0xff);
            uint32_t keep = (flags & kClearZBuffer ? 0u : 0xffffff00u) |
                            (flags & kClearStencil ? 0u : 0x000000ffu);
            fillOnThreads(*pool_, *state_.depthStencil, area, value, keep);
        }
    };
    if (count == 0 || rects == nullptr) {
        clearArea(view);
    } else {
        for (uint32_t i = 0; i < count; ++i) clearArea(rects[i]);
    }
}

void Device::present() {
    finishDrawing();
    if (presenter_) presenter_(*backBuffer_, gammaRamp_);
}

void Device::setRenderState(RenderState state, uint32_t value) {
    if (uint32_t(state) < kRenderStateCount) state_.renderStates[uint32_t(state)] = value;
}

void Device::setTextureStageState(uint32_t stage, TextureStageState type, uint32_t value) {
    if (stage < kMaxTextureStages && uint32_t(type) < kTextureStageStateCount) {
        state_.stageStates[stage][uint32_t(type)] = value;
    }
}

namespace {

int transformSlot(TransformState which) {
    uint32_t w = uint32_t(which);
    if (which == TransformState::World) return kSlotWorld;
    if (which == TransformState::View) return kSlotView;
    if (which == TransformState::Projection) return kSlotProjection;
    if (w >= uint32_t(TransformState::Texture0) && w <= uint32_t(TransformState::Texture7)) {
        return int(kSlotTexture0 + w - uint32_t(TransformState::Texture0));
    }
    return -1;
}

}  // namespace

void Device::setTransform(TransformState which, const Matrix& matrix) {
    int slot = transformSlot(which);
    if (slot >= 0) state_.transforms[slot] = matrix;
}

const Matrix& Device::getTransform(TransformState which) const {
    int slot = transformSlot(which);
    return state_.transforms[slot >= 0 ? slot : 0];
}

Texture* Device::createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               Format format, uint32_t /*pool*/) {
    if (width == 0 || height == 0 || width > 4096 || height > 4096) return nullptr;
    if (format != Format::A8R8G8B8 && format != Format::X8R8G8B8) return nullptr;
    // Render targets are drawn into at the device's scale; other textures hold the caller's
    // texels, which normalised coordinates sample alike at any scale.
    const int scale = (usage & kUsageRenderTarget) ? int(state_.resolutionScale) : 1;
    return new Texture(int(width), int(height), levels, usage, format, scale);
}

Surface* Device::createDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                           uint32_t /*multisample*/) {
    if (width == 0 || height == 0 || width > 4096 || height > 4096) return nullptr;
    if (format != Format::D24S8) return nullptr;
    auto* surface =
        new Surface(int(width), int(height), format, nullptr, int(state_.resolutionScale));
    surface->fill({0, 0, surface->width(), surface->height()}, 0xFFFFFF00u);
    return surface;
}

VertexBuffer* Device::createVertexBuffer(uint32_t length, uint32_t /*usage*/, uint32_t fvf,
                                         uint32_t /*pool*/) {
    if (length == 0) return nullptr;
    return new VertexBuffer(length, fvf);
}

IndexBuffer* Device::createIndexBuffer(uint32_t length, uint32_t /*usage*/, Format format,
                                       uint32_t /*pool*/) {
    if (length == 0 || format != Format::Index16) return nullptr;
    return new IndexBuffer(length);
}

void Device::setTexture(uint32_t stage, Texture* texture) {
    if (stage >= kMaxTextureStages) return;
    if (texture == textures_[stage]) return;
    Texture* old = textures_[stage];
    if (old && bins_->busy(*pool_)) {
        // Draws queued or being filled may still read the old texture: the device keeps a hold
        // on it, and its writer keeps letting them land first, until they have. Rebinding then
        // costs no wait.
        if (unbound_.size() == unbound_.capacity()) finishDrawing();
        old->addRef();
        unbound_.push_back(old);
    } else if (old && std::count(textures_.begin(), textures_.end(), old) == 1) {
        // The hook goes before the release that may delete the texture.
        old->watchWrites(nullptr, nullptr);
    }
    rebind(textures_[stage], texture);
    state_.textures[stage] = texture;
    if (texture) texture->watchWrites(&Device::finishDrawingOf, this);
}

void Device::releaseUnbound() {
    for (Texture* t : unbound_) {
        // The hook goes before the release that may delete the texture.
        if (std::count(textures_.begin(), textures_.end(), t) == 0)
            t->watchWrites(nullptr, nullptr);
        t->release();
    }
    unbound_.clear();
}

void Device::setStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) {
    if (stream >= state_.streams.size()) return;
    StreamBinding& binding = state_.streams[stream];
    rebind(binding.buffer, buffer);
    binding.stride = stride;
}

void Device::setIndices(IndexBuffer* buffer, uint32_t baseVertexIndex) {
    rebind(state_.indices, buffer);
    state_.baseVertexIndex = baseVertexIndex;
}

Surface* Device::getRenderTarget() {
    finishDrawing();
    state_.renderTarget->addRef();
    return state_.renderTarget;
}

Surface* Device::getDepthStencilSurface() {
    finishDrawing();
    if (state_.depthStencil) state_.depthStencil->addRef();
    return state_.depthStencil;
}

bool Device::setRenderTarget(Surface* color, Surface* depthStencil) {
    finishDrawing();
    if (color && color->format() != Format::A8R8G8B8 && color->format() != Format::X8R8G8B8) {
        return false;
    }
    if (depthStencil && depthStencil->format() != Format::D24S8) return false;
    // Only surfaces held at the device's scale can be drawn into at it.
    const int scale = int(state_.resolutionScale);
    if ((color && color->scale() != scale) || (depthStencil && depthStencil->scale() != scale)) {
        return false;
    }
    if (color) rebind(state_.renderTarget, color);
    rebind(state_.depthStencil, depthStencil);
    // Switching targets resets the viewport to the whole new target, so a custom viewport
    // must be set again after each switch.
    state_.viewport = fullViewport(*state_.renderTarget);
    return true;
}

void Device::setViewport(const Viewport& viewport) {
    const Surface& t = *state_.renderTarget;
    // A viewport must lie inside the target; one that does not is refused.
    if (uint64_t(viewport.x) + viewport.width > uint64_t(t.logicalWidth()) ||
        uint64_t(viewport.y) + viewport.height > uint64_t(t.logicalHeight())) {
        return;
    }
    state_.viewport = viewport;
}

bool Device::copyRects(Surface* source, const Rect* rects, uint32_t count, Surface* dest,
                       const Point* points) {
    finishDrawing();
    if (!source || !dest || source == dest || source->format() != dest->format()) return false;
    // Rectangles and points are in the caller's pixels of each surface.
    Rect whole{0, 0, source->logicalWidth(), source->logicalHeight()};
    if (!rects || count == 0) {
        rects = &whole;
        count = 1;
        points = nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const Rect& r = rects[i];
        Point at = points ? points[i] : Point{r.left, r.top};
        int w = r.right - r.left, h = r.bottom - r.top;
        if (r.left < 0 || r.top < 0 || w <= 0 || h <= 0 || r.right > source->logicalWidth() ||
            r.bottom > source->logicalHeight() || at.x < 0 || at.y < 0 ||
            at.x + w > dest->logicalWidth() || at.y + h > dest->logicalHeight()) {
            return false;
        }
        // Copied depth is not followed tile by tile.
        dest->forgetFarTiles();
        copyBlock(*source, r.left, r.top, *dest, at.x, at.y, w, h);
    }
    return true;
}

void Device::setVertexShader(uint32_t handle) {
    state_.vertexShader = handle;
    state_.vertexProgram = nullptr;
    if (isProgramHandle(handle)) {
        size_t index = handle >> 1;
        if (index < vertexPrograms_.size()) state_.vertexProgram = vertexPrograms_[index].get();
        // An unknown or deleted program draws nothing.
        if (!state_.vertexProgram) state_.vertexShader = 0;
    }
}

bool Device::createVertexShader(const uint32_t* declaration, const uint32_t* tokens,
                                uint32_t* handle, uint32_t /*usage*/) {
    if (!declaration || !tokens || !handle) return false;
    constexpr size_t kLimit = 1 << 16;
    size_t declLength = tokenCount(declaration, 0xFFFFFFFFu, kLimit);
    size_t codeLength = tokenCount(tokens, 0x0000FFFFu, kLimit);
    if (declLength == 0 || codeLength == 0) return false;
    auto program =
        VertexShaderProgram::create({declaration, declLength}, {tokens, codeLength}, nullptr);
    if (!program) return false;
    vertexPrograms_.push_back(std::make_shared<const VertexShaderProgram>(std::move(*program)));
    *handle = programHandle(vertexPrograms_.size() - 1);
    return true;
}

void Device::deleteVertexShader(uint32_t handle) {
    if (!isProgramHandle(handle) || (handle >> 1) >= vertexPrograms_.size()) return;
    if (state_.vertexProgram == vertexPrograms_[handle >> 1].get()) setVertexShader(0);
    vertexPrograms_[handle >> 1].reset();
}

void Device::setVertexShaderConstant(uint32_t reg, const void* data, uint32_t count) {
    if (!data || reg >= kVertexConstantCount) return;
    count = std::min(count, kVertexConstantCount - reg);
    std::memcpy(state_.vertexConstants[reg].data(), data, size_t(count) * 16);
}

bool Device::createPixelShader(const uint32_t* tokens, uint32_t* handle) {
    if (!tokens || !handle) return false;
    size_t length = tokenCount(tokens, 0x0000FFFFu, 1 << 16);
    if (length == 0) return false;
    auto program = PixelShaderProgram::create({tokens, length}, nullptr);
    if (!program) return false;
    pixelPrograms_.push_back(std::make_shared<const PixelShaderProgram>(std::move(*program)));
    *handle = uint32_t(pixelPrograms_.size());
    return true;
}

void Device::setPixelShader(uint32_t handle) {
    state_.pixelProgram = nullptr;
    if (handle != 0 && handle <= pixelPrograms_.size()) {
        state_.pixelProgram = pixelPrograms_[handle - 1].get();
    }
}

void Device::deletePixelShader(uint32_t handle) {
    finishDrawing();
    if (handle == 0 || handle > pixelPrograms_.size()) return;
    if (state_.pixelProgram == pixelPrograms_[handle - 1].get()) state_.pixelProgram = nullptr;
    pixelPrograms_[handle - 1].reset();
}

void Device::setPixelShaderConstant(uint32_t reg, const void* data, uint32_t count) {
    if (!data || reg >= kPixelConstantCount) return;
    count = std::min(count, kPixelConstantCount - reg);
    std::memcpy(state_.pixelConstants[reg].data(), data, size_t(count) * 16);
}

void Device::setGammaRamp(uint32_t /*flags*/, const platform::GammaRamp& ramp) {
    // Without a calibrator CALIBRATE behaves like NO_CALIBRATION: the ramp is taken as given.
    gammaRamp_ = ramp;
}

}  // namespace gfx

namespace gfx {

void Device::setThreadCount(uint32_t count) {
    finishDrawing();
    if (count == 0) count = defaultThreadCount();
    if (count == pool_->threadCount()) return;
    pool_.reset();
    pool_ = std::make_unique<WorkerPool>(count);
}

uint32_t Device::threadCount() const {
    return pool_->threadCount();
}

}  // namespace gfx
