#pragma once
// A texture the scenes draw into and then sample like any other: a 1024 x 1024 colour target
// with an optional depth surface of its own. With the viewport flag the 800 x 600 view fills the
// target's top-left corner, and binding maps texture coordinates 0..1 onto that corner.
#include <cstdint>

#include "gfx/surface.h"
#include "gfx/texture.h"
#include "render/texture.h"

class RenderTarget : public TextureBase {
  public:
    // Ends the process with exit code 4 when the depth surface cannot be made. The target
    // starts as transparent black.
    RenderTarget(int width, int height, bool hasDepth, bool fitViewport);
    ~RenderTarget() override;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Draws into the target until endRendering, which puts back the surfaces in use before.
    // The two calls pair up: the saved surfaces are held in between.
    void beginRendering();
    void endRendering();

    // Linear filtering without mips; with the viewport flag, also the texture transform that
    // maps 0..1 onto the used corner.
    void bind(uint32_t stage) override;

    gfx::Texture* deviceTexture() const { return texture_; }

  private:
    gfx::Surface* savedColor_ = nullptr;
    gfx::Surface* savedDepth_ = nullptr;
    gfx::Texture* texture_ = nullptr;
    gfx::Surface* depth_ = nullptr;
    bool fitViewport_;
    bool hasDepth_;
};

// The texture transform of a bound viewport-fitted target: 0..1 onto the 800 x 600 corner of
// 1024 x 1024, moved by half a texel.
struct Matrix4;
Matrix4 fitViewportTextureMatrix();
