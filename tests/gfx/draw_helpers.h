#pragma once
// Small scenes for the device tests: pre-transformed quads and triangles, textures filled from a
// function, pixel reads.
#include <cstdint>
#include <functional>

#include "gfx/device.h"
#include "gfx/screen_vertex.h"

namespace gfx::test {

ScreenVertex screenVertex(float x, float y, uint32_t diffuse, float u = 0, float v = 0,
                          float z = 0.5f, float rhw = 1.0f);

// A quad from (x0, y0) to (x1, y1) with texture coordinates (u0, v0) to (u1, v1) on both sets,
// drawn as a two-triangle strip.
void drawQuad(Device& d, float x0, float y0, float x1, float y1, uint32_t diffuse, float u0 = 0,
              float v0 = 0, float u1 = 1, float v1 = 1, float z = 0.5f);

void drawTriangle(Device& d, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);

// A texture whose level `level` texel (x, y) is texel(level, x, y).
Texture* makeTexture(Device& d, int width, int height, uint32_t levels,
                     const std::function<uint32_t(uint32_t, int, int)>& texel);

// Stage 0 outputs the vertex colour, with the given render states for blending off.
void useDiffuseOnly(Device& d);
// Stage 0 outputs its texture (colour and alpha).
void useTextureOnly(Device& d, Texture* texture, uint32_t filter = kFilterPoint);

}  // namespace gfx::test
