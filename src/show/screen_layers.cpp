/*
 * Draws flat pictures over the 800 × 600 screen: textured layers, black bars and a dissolve from
 * render target A. Each of these sets its device states, has makeScreenQuad build four corners in
 * pixels and passes them to drawScreenQuad. The device states are shared with the mesh drawing, so
 * depth testing goes off for the quad and on again afterwards, and blending or alpha testing is
 * switched off at the end. Calls belong between beginScene and endScene, and drawDissolve needs
 * target A to have been filled and closed first.
 */
#include "show/screen_layers.h"

#include <algorithm>

#include "gfx/device.h"
#include "render/render_target.h"
#include "render/texture.h"
#include "show/show.h"

using gfx::RenderState;
using gfx::TextureStageState;

namespace {

struct BlendMode {
    uint32_t srcBlend, destBlend, blendOp;
};
// Indexed by the layer's mode. Mode 0 gives frame − texture · alpha and darkens, mode 1 gives
// frame + texture · alpha and brightens, and mode 2 gives texture − frame · alpha. With alpha 100,
// texture 0.8 and frame 0.5, mode 2 yields about 0.8 − 0.196 = 0.604.
constexpr BlendMode kBlendModes[3] = {
    {gfx::kBlendSrcAlpha, gfx::kBlendOne, gfx::kBlendOpRevSubtract},
    {gfx::kBlendSrcAlpha, gfx::kBlendOne, gfx::kBlendOpAdd},
    {gfx::kBlendOne, gfx::kBlendSrcAlpha, gfx::kBlendOpSubtract},
};

}  // namespace

// Acts on whichever target is current. Depth 1 is the farthest value, so the first mesh drawn
// passes the depth test.
void clearFrame() {
    g_device->clear(0, nullptr, gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, 0,
                    1.0f, 0);
}

ScreenQuad makeScreenQuad(float left, float top, float right, float bottom, uint32_t colour,
                          TextureWindow stage0, TextureWindow stage1) {
    auto corner = [&](float x, float y, float u0, float v0, float u1, float v1) {
        return ScreenVertex{x, y, 0.5f, 1.0f, colour, u0, v0, u1, v1};
    };
    // Top pair, then bottom pair: the zigzag order that lets a strip of two triangles fill the
    // rectangle.
    return {{
        corner(left, top, stage0.left, stage0.top, stage1.left, stage1.top),
        corner(right, top, stage0.right, stage0.top, stage1.right, stage1.top),
        corner(left, bottom, stage0.left, stage0.bottom, stage1.left, stage1.bottom),
        corner(right, bottom, stage0.right, stage0.bottom, stage1.right, stage1.bottom),
    }};
}

void drawScreenQuad(const ScreenQuad& quad) {
    g_device->drawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, quad.corners,
                              sizeof(ScreenVertex));
}

void drawScreenLayer(TextureBase& texture, bool blend, int mode, int alpha, float u, float v,
                     float uSpan, float vSpan, bool band) {
    const BlendMode& blendMode = kBlendModes[std::clamp(mode, 0, 2)];
    g_device->setRenderState(RenderState::AlphaBlendEnable, blend);
    g_device->setRenderState(RenderState::SrcBlend, blendMode.srcBlend);
    g_device->setRenderState(RenderState::DestBlend, blendMode.destBlend);
    g_device->setRenderState(RenderState::BlendOp, blendMode.blendOp);
    // Without depth the layer neither hides nor is hidden: drawn before the meshes it is a
    // background, drawn after them an overlay.
    g_device->setRenderState(RenderState::ZEnable, 0);

    g_device->setTextureStageState(0, TextureStageState::ColorOp, gfx::kTopSelectArg1);
    g_device->setTextureStageState(0, TextureStageState::ColorArg1, gfx::kTaTexture);
    g_device->setTextureStageState(0, TextureStageState::AlphaOp, gfx::kTopSelectArg1);
    g_device->setTextureStageState(0, TextureStageState::AlphaArg1, gfx::kTaDiffuse);
    g_device->setTextureStageState(1, TextureStageState::ColorOp, gfx::kTopDisable);
    g_device->setVertexShader(gfx::kFvfScreenVertex);
    texture.bind(0);
    g_device->setTexture(1, nullptr);

    // The alpha travels in the vertex colour, which stage 0 selects as its alpha. It must lie
    // within 0 to 255: 256 would be shifted out and become 0.
    const uint32_t colour = (uint32_t(alpha) << 24) | 0x00FFFFFFu;
    // Takes the middle three quarters of vSpan. Over the full screen, equal spans then keep a
    // square texture's proportions: 800 pixels for 1 across, 600 for 0.75 down.
    const TextureWindow window = {u, v + vSpan * 0.125f, u + uSpan, v + vSpan * 0.875f};
    const float top = band ? kBandTop : 0.0f;
    const float bottom = band ? kBandBottom : 600.0f;
    drawScreenQuad(makeScreenQuad(0.0f, top, 800.0f, bottom, colour, window));

    g_device->setRenderState(RenderState::ZEnable, 1);
    g_device->setVertexShader(0);
    g_device->setTextureStageState(1, TextureStageState::ColorOp, gfx::kTopDisable);
    g_device->setRenderState(RenderState::AlphaBlendEnable, 0);
    // Other passes set their blend factors but not the operation, so a subtraction left here would
    // spoil them.
    g_device->setRenderState(RenderState::BlendOp, gfx::kBlendOpAdd);
}

void drawLetterbox() {
    g_device->setRenderState(RenderState::AlphaBlendEnable, 0);
    g_device->setRenderState(RenderState::ZEnable, 0);
    g_device->setTextureStageState(0, TextureStageState::ColorOp, gfx::kTopSelectArg1);
    g_device->setTextureStageState(0, TextureStageState::ColorArg1, gfx::kTaDiffuse);
    g_device->setTextureStageState(1, TextureStageState::ColorOp, gfx::kTopDisable);
    g_device->setVertexShader(gfx::kFvfScreenVertex);
    g_device->setTexture(0, nullptr);
    g_device->setTexture(1, nullptr);

    // Colour 0 is black, and with blending off its zero alpha has no effect. The bars end where
    // layers drawn with band set begin.
    drawScreenQuad(makeScreenQuad(0.0f, 0.0f, 800.0f, kBandTop, 0, {0, 0, 0, 0}));
    drawScreenQuad(makeScreenQuad(0.0f, kBandBottom, 800.0f, 600.0f, 0, {0, 0, 0, 0}));

    g_device->setRenderState(RenderState::ZEnable, 1);
    g_device->setVertexShader(0);
    g_device->setTextureStageState(1, TextureStageState::ColorOp, gfx::kTopDisable);
}

// Shows target A where the mask's alpha exceeds the threshold, so a rising threshold eats the
// picture away: 0 hides just the mask's zero texels, 255 hides everything. The clamp matters
// because callers run past both ends; a negative value would become a huge reference once
// unsigned.
void Show::drawDissolve(int threshold) {
    threshold = std::clamp(threshold, 0, 255);
    g_device->setRenderState(RenderState::AlphaBlendEnable, 0);
    g_device->setRenderState(RenderState::AlphaTestEnable, 1);
    g_device->setRenderState(RenderState::ZEnable, 0);
    // Set although blending stays off.
    g_device->setRenderState(RenderState::SrcBlend, gfx::kBlendSrcAlpha);
    g_device->setRenderState(RenderState::DestBlend, gfx::kBlendInvSrcAlpha);
    g_device->setRenderState(RenderState::AlphaRef, uint32_t(threshold));
    g_device->setRenderState(RenderState::AlphaFunc, gfx::kCmpGreater);

    targetA.bind(0);
    dissolveMask.bind(1);

    g_device->setTextureStageState(0, TextureStageState::ColorOp, gfx::kTopSelectArg1);
    g_device->setTextureStageState(0, TextureStageState::ColorArg1, gfx::kTaTexture);
    g_device->setTextureStageState(0, TextureStageState::AlphaOp, gfx::kTopSelectArg1);
    g_device->setTextureStageState(0, TextureStageState::AlphaArg1, gfx::kTaTexture);
    // Stage 1 passes on the target's colour but replaces its alpha with the mask's, which the
    // alpha test then compares.
    g_device->setTextureStageState(1, TextureStageState::ColorOp, gfx::kTopSelectArg1);
    g_device->setTextureStageState(1, TextureStageState::ColorArg1, gfx::kTaCurrent);
    g_device->setTextureStageState(1, TextureStageState::AlphaOp, gfx::kTopSelectArg1);
    g_device->setTextureStageState(1, TextureStageState::AlphaArg1, gfx::kTaTexture);
    g_device->setVertexShader(gfx::kFvfScreenVertex);

    drawScreenQuad(makeScreenQuad(0.0f, 0.0f, 800.0f, 600.0f, 0xFFFFFFFFu,
                                  {0.0f, 0.0f, 0.78125f, 0.5859375f},
                                  {0.0f, 0.125f, 1.0f, 0.875f}));

    g_device->setTexture(0, nullptr);
    g_device->setTexture(1, nullptr);
    g_device->setRenderState(RenderState::ZEnable, 1);
    g_device->setTextureStageState(1, TextureStageState::ColorOp, gfx::kTopDisable);
    // Left on, the test would go on discarding pixels of whatever is drawn next.
    g_device->setRenderState(RenderState::AlphaTestEnable, 0);
}
