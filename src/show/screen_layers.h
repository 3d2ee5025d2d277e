#pragma once
// Flat screen-aligned quads laid over or under the 3D content: drifting cloud layers, fades,
// letterbox bars. They draw pre-transformed vertices with the depth test off, inside the
// caller's open scene.
#include <cstdint>

#include "gfx/screen_vertex.h"

class TextureBase;

// The letterbox band the cloud layers and the horizon fade fill.
inline constexpr float kBandTop = 75.0f;
inline constexpr float kBandBottom = 525.0f;

// A texture rectangle: left/right u, top/bottom v.
struct TextureWindow {
    float left, top, right, bottom;
};

// Four pre-transformed corners in strip order: top left, top right, bottom left, bottom right.
// Stage-1 coordinates are given by their own window.
struct ScreenQuad {
    ScreenVertex corners[4];
};
ScreenQuad makeScreenQuad(float left, float top, float right, float bottom, uint32_t colour,
                          TextureWindow stage0, TextureWindow stage1 = {0, 0, 0, 0});
// One strip of two triangles with the current state.
void drawScreenQuad(const ScreenQuad& quad);

// Clears the current target, its depth and stencil: black with alpha 0, far depth.
void clearFrame();

// Blend modes: 0 darkens (frame − texture × alpha), 1 brightens (frame + texture × alpha),
// 2 gives texture − frame × alpha. Only the middle three quarters of the v span are shown.
void drawScreenLayer(TextureBase& texture, bool blend, int mode, int alpha, float u, float v,
                     float uSpan, float vSpan, bool band);
// Black bars above and below the band.
void drawLetterbox();
