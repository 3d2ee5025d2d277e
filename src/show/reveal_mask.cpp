/*
 * Shows the target's picture through horizontal bands whose height follows the opening value;
 * above 1 a single full-screen quad replaces them. Colour comes from the target on stage 0 and
 * opacity from the mask texture on stage 1, blended over what is already drawn. Depth testing is
 * off meanwhile, and part of the state is put back at the end.
 */
#include "show/reveal_mask.h"

#include <cmath>

#include "geometry/startup_meshes.h"
#include "gfx/device.h"
#include "render/render_target.h"
#include "show/screen_layers.h"

using gfx::RenderState;
using gfx::TextureStageState;

void RevealMask::draw(float x) {
    g_device->setRenderState(RenderState::AlphaBlendEnable, 1);
    g_device->setRenderState(RenderState::ZEnable, 0);
    g_device->setRenderState(RenderState::SrcBlend, gfx::kBlendSrcAlpha);
    g_device->setRenderState(RenderState::DestBlend, gfx::kBlendInvSrcAlpha);
    target_->bind(0);
    texture.bind(1);
    g_device->setTextureStageState(0, TextureStageState::ColorOp, gfx::kTopSelectArg1);
    g_device->setTextureStageState(0, TextureStageState::ColorArg1, gfx::kTaTexture);
    g_device->setTextureStageState(0, TextureStageState::AlphaOp, gfx::kTopSelectArg1);
    g_device->setTextureStageState(0, TextureStageState::AlphaArg1, gfx::kTaTexture);
    g_device->setTextureStageState(1, TextureStageState::ColorOp, gfx::kTopSelectArg1);
    g_device->setTextureStageState(1, TextureStageState::ColorArg1, gfx::kTaCurrent);
    // Mask alpha times vertex alpha; the quads below have a vertex alpha of 255, so the mask alone
    // decides the opacity.
    g_device->setTextureStageState(1, TextureStageState::AlphaOp, gfx::kTopModulate);
    g_device->setTextureStageState(1, TextureStageState::AlphaArg1, gfx::kTaTexture);
    g_device->setTextureStageState(1, TextureStageState::AlphaArg2, gfx::kTaDiffuse);
    g_device->setVertexShader(gfx::kFvfScreenVertex);

    // Below 0 no quad is drawn, but the state is still set and reset.
    const float o = opening(x);
    if (o > 1.0f) {
        drawScreenQuad(makeScreenQuad(0.0f, 0.0f, 800.0f, 600.0f, 0xFFFFFFFFu,
                                      {0.0f, 0.0f, 0.78125f, 0.5859375f},
                                      {0.5f, 0.5f, 0.5f, 0.5f}));
    } else if (o >= 0.0f) {
        for (int n = 0; n < kBands; ++n) {
            const float w = randomFactors[n];
            const float c = 300.0f + 150.0f * std::sin(1.2348567f * float(n) + 0.2f * w * x + 0.49391f);
            // Half the band's height, growing with the square of o: 0.5 gives 65, 1 gives 260. The
            // centre c stays within 150..450.
            const float h = 260.0f * o * o;
            float top = c - h, bottom = c + h;
            float vTop = 0.0f, vBottom = 1.0f;
            // Cuts the mask along with the band instead of squeezing it: c = 200 and h = 260 give
            // top = -60 and vTop = 60 / 520, about 0.115. This needs c below 260 and the bottom
            // cut needs c above 340, so no band is cut at both ends.
            if (top < 0.0f) {
                vTop = -top / (bottom - top);
                top = 0.0f;
            }
            // Uses the top as already clamped.
            if (bottom > 600.0f) {
                vBottom = 1.0f + (600.0f - bottom) / (bottom - top);
                bottom = 600.0f;
            }
            // 0.0009765625 is 1 / 1024 and turns screen rows into target coordinates, so each band
            // shows the picture in place and overlapping bands agree.
            drawScreenQuad(makeScreenQuad(0.0f, top, 800.0f, bottom, 0xFFFFFFFFu,
                                          {0.0f, top * 0.0009765625f, 0.78125f,
                                           bottom * 0.0009765625f},
                                          {0.5f, vTop, 0.5f, vBottom}));
        }
    }

    g_device->setTexture(0, nullptr);
    g_device->setTexture(1, nullptr);
    g_device->setRenderState(RenderState::ZEnable, 1);
    g_device->setVertexShader(0);
    // Without this, later drawing with one texture would still run through stage 1.
    g_device->setTextureStageState(1, TextureStageState::ColorOp, gfx::kTopDisable);
}
