/*
 * Creates a colour texture that can be drawn into, blanks it, and swaps it in and out as the
 * device's render target. beginRendering saves the device's current surfaces and endRendering puts
 * them back, so the pair must not be nested on one object: a second begin would overwrite the
 * saved pointers. bind then offers the picture as a texture.
 */
#include "render/render_target.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "geometry/matrix4.h"
#include "gfx/buffers.h"
#include "gfx/device.h"

namespace {
constexpr int kDepthFailureExit = 4;
// A depth surface may not be smaller than the colour target used with it, so a target with depth
// may measure at most 1024 each way.
constexpr uint32_t kDepthSize = 1024;
}  // namespace

// A coordinate of 1 scales to 0.78125 across, which is column 800 of 1024; 0.00048828125 is 0.5 /
// 1024.
Matrix4 fitViewportTextureMatrix() {
    Matrix4 m = Matrix4::makeIdentity();
    m.m[0][0] = 0.78125f;    // 800 / 1024
    m.m[1][1] = 0.5859375f;  // 600 / 1024
    m.m[3][0] = 0.00048828125f;
    m.m[3][1] = 0.00048828125f;
    return m;
}

RenderTarget::RenderTarget(int width, int height, bool hasDepth, bool fitViewport)
    : fitViewport_(fitViewport), hasDepth_(hasDepth) {
    if (hasDepth) {
        depth_ = g_device->createDepthStencilSurface(kDepthSize, kDepthSize, gfx::Format::D24S8, 0);
        if (!depth_) {
            std::printf("could not allocate depth texture\n");
            std::fflush(stdout);
            std::exit(kDepthFailureExit);
        }
    }
    texture_ = g_device->createTexture(uint32_t(width), uint32_t(height), 1,
                                       gfx::kUsageRenderTarget, gfx::Format::A8R8G8B8,
                                       gfx::kPoolDefault);

    // A target is never locked: it is cleared by copying a zeroed managed texture over it.
    ManagedTexture blank(width, height, false, gfx::Format::A8R8G8B8);
    gfx::LockedRect locked;
    if (blank.lock(0, locked)) {
        for (int y = 0; y < height; ++y) {
            std::memset(static_cast<uint8_t*>(locked.bits) + size_t(y) * locked.pitch, 0,
                        size_t(width) * 4);
        }
        blank.unlock(0);
    }
    if (texture_ && blank.deviceTexture()) {
        gfx::Surface* source = blank.deviceTexture()->getSurfaceLevel(0);
        gfx::Surface* dest = texture_->getSurfaceLevel(0);
        // A null rectangle list with count 0 copies the whole surface. Both sides share one
        // format, which copyRects requires.
        g_device->copyRects(source, nullptr, 0, dest, nullptr);
        source->release();
        dest->release();
    }
}

RenderTarget::~RenderTarget() {
    if (texture_) texture_->release();
    if (depth_) depth_->release();
}

void RenderTarget::beginRendering() {
    savedColor_ = g_device->getRenderTarget();
    savedDepth_ = g_device->getDepthStencilSurface();
    gfx::Surface* surface = texture_->getSurfaceLevel(0);
    // Without a depth surface of its own the target borrows the one in use, which must then be
    // large enough for it.
    if (!hasDepth_) {
        g_device->setRenderTarget(surface, savedDepth_);
        surface->release();
        return;
    }
    g_device->setRenderTarget(surface, depth_);
    surface->release();
    // Has to follow setRenderTarget, which resets the viewport to the whole target.
    if (fitViewport_) g_device->setViewport({0, 0, 800, 600, 0.0f, 1.0f});
}

void RenderTarget::endRendering() {
    g_device->setRenderTarget(savedColor_, savedDepth_);
    // The getters in beginRendering added a reference to each saved surface, which is given back
    // here once the device has them again.
    if (savedColor_) savedColor_->release();
    if (savedDepth_) savedDepth_->release();
    savedColor_ = nullptr;
    savedDepth_ = nullptr;
}

void RenderTarget::bind(uint32_t stage) {
    g_device->setTexture(stage, texture_);
    g_device->setTextureStageState(stage, gfx::TextureStageState::MagFilter, gfx::kFilterLinear);
    g_device->setTextureStageState(stage, gfx::TextureStageState::MinFilter, gfx::kFilterLinear);
    // Switches off any transform that an earlier user of the stage left active, which would
    // otherwise distort the lookup.
    if (!fitViewport_) {
        g_device->setTextureStageState(stage, gfx::TextureStageState::TextureTransformFlags,
                                       gfx::kTtffDisable);
        return;
    }
    g_device->setTextureStageState(stage, gfx::TextureStageState::TextureTransformFlags,
                                   gfx::kTtffCount2);
    g_device->setTransform(
        gfx::TransformState(uint32_t(gfx::TransformState::Texture0) + stage),
        fitViewportTextureMatrix().toDevice());
}
