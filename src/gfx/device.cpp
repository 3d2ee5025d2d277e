#include "gfx/device.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

gfx::Device* g_device = nullptr;

namespace gfx {

Device::Device(int width, int height)
    : backBuffer_(std::make_unique<Surface>(width, height, Format::A8R8G8B8)),
      depthStencil_(std::make_unique<Surface>(width, height, Format::D24S8)),
      state_(State::defaults(true)) {
    state_.renderTarget = backBuffer_.get();
    state_.depthStencil = depthStencil_.get();
    state_.viewport = {0, 0, uint32_t(width), uint32_t(height), 0.0f, 1.0f};
}

void Device::clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z,
                   uint32_t stencil) {
    const Viewport& vp = state_.viewport;
    const Rect view{int32_t(vp.x), int32_t(vp.y), int32_t(vp.x + vp.width),
                    int32_t(vp.y + vp.height)};
    // Clearing covers the current viewport; given rectangles are clipped to it.
    auto clearArea = [&](Rect area) {
        area.left = std::max(area.left, view.left);
        area.top = std::max(area.top, view.top);
        area.right = std::min(area.right, view.right);
        area.bottom = std::min(area.bottom, view.bottom);
        if (flags & kClearTarget) state_.renderTarget->fill(area, color);
        if (state_.depthStencil && (flags & (kClearZBuffer | kClearStencil))) {
            uint32_t depth = uint32_t(std::lround(std::clamp(z, 0.0f, 1.0f) * 16777215.0f)) << 8;
            uint32_t value = depth | (stencil & 0xff);
            uint32_t keep = (flags & kClearZBuffer ? 0u : 0xffffff00u) |
                            (flags & kClearStencil ? 0u : 0x000000ffu);
            state_.depthStencil->fill(area, value, keep);
        }
    };
    if (count == 0 || rects == nullptr) {
        clearArea(view);
    } else {
        for (uint32_t i = 0; i < count; ++i) clearArea(rects[i]);
    }
}

void Device::present() {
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

void Device::setStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) {
    if (stream >= state_.streams.size()) return;
    StreamBinding& binding = state_.streams[stream];
    if (buffer) buffer->addRef();
    if (binding.buffer) binding.buffer->release();
    binding = {buffer, stride};
}

void Device::setIndices(IndexBuffer* buffer, uint32_t baseVertexIndex) {
    if (buffer) buffer->addRef();
    if (state_.indices) state_.indices->release();
    state_.indices = buffer;
    state_.baseVertexIndex = baseVertexIndex;
}

void Device::drawIndexedPrimitive(PrimitiveType, uint32_t, uint32_t, uint32_t, uint32_t) {
    // Indexed triangles arrive with the full pipeline.
}

void Device::setGammaRamp(uint32_t /*flags*/, const platform::GammaRamp& ramp) {
    // Without a calibrator CALIBRATE behaves like NO_CALIBRATION: the ramp is taken as given.
    gammaRamp_ = ramp;
}

void Device::drawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                             uint32_t stride) {
    if (type == PrimitiveType::PointList && state_.vertexShader == kFvfScreenVertex) {
        drawScreenPoints(primitiveCount, static_cast<const uint8_t*>(vertices), stride);
    }
}

void Device::drawScreenPoints(uint32_t count, const uint8_t* vertices, uint32_t stride) {
    Surface& target = *state_.renderTarget;
    const bool depthTest = state_.depthStencil && state_.get(RenderState::ZEnable) != 0;
    const bool depthWrite = depthTest && state_.get(RenderState::ZWriteEnable) != 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* v = vertices + size_t(i) * stride;
        float x, y, z;
        uint32_t diffuse;
        std::memcpy(&x, v, 4);
        std::memcpy(&y, v + 4, 4);
        std::memcpy(&z, v + 8, 4);
        std::memcpy(&diffuse, v + 16, 4);
        // A size-1 point covers the pixel whose centre lies in the unit square around the
        // vertex; integer coordinates are pixel centres, and the top-left fill rule picks
        // ceil(x - 0.5).
        int px = int(std::ceil(x - 0.5f));
        int py = int(std::ceil(y - 0.5f));
        if (px < 0 || py < 0 || px >= target.width() || py >= target.height()) continue;
        if (depthTest) {
            uint32_t z24 = uint32_t(std::lround(std::clamp(z, 0.0f, 1.0f) * 16777215.0f));
            uint32_t& stored = state_.depthStencil->at(px, py);
            if (z24 > (stored >> 8)) continue;
            if (depthWrite) stored = (z24 << 8) | (stored & 0xff);
        }
        target.at(px, py) = diffuse;
    }
}

}  // namespace gfx
