/*
 * Small helpers with which the device tests draw screen-space shapes, make textures and select a
 * plain colour source. The draw functions set the vertex format themselves but leave the other
 * state alone, so useDiffuseOnly or useTextureOnly is called first where the output should be one
 * source unchanged. What these two set stays on the device until something changes it.
 */
#include "draw_helpers.h"

namespace gfx::test {

ScreenVertex screenVertex(float x, float y, uint32_t diffuse, float u, float v, float z,
                          float rhw) {
    // Both texture coordinate sets receive the same u and v.
    return {x, y, z, rhw, diffuse, u, v, u, v};
}

void drawQuad(Device& d, float x0, float y0, float x1, float y1, uint32_t diffuse, float u0,
              float v0, float u1, float v1, float z) {
    // Strip order: the two triangles share the diagonal from (x1, y0) to (x0, y1), so listing the
    // corners around the edge would not fill the rectangle.
    ScreenVertex q[4] = {
        screenVertex(x0, y0, diffuse, u0, v0, z), screenVertex(x1, y0, diffuse, u1, v0, z),
        screenVertex(x0, y1, diffuse, u0, v1, z), screenVertex(x1, y1, diffuse, u1, v1, z)};
    d.setVertexShader(kFvfScreenVertex);
    d.drawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(ScreenVertex));
}

void drawTriangle(Device& d, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    // Corner order is kept, so the caller decides the winding.
    ScreenVertex t[3] = {a, b, c};
    d.setVertexShader(kFvfScreenVertex);
    d.drawPrimitiveUP(PrimitiveType::TriangleList, 1, t, sizeof(ScreenVertex));
}

Texture* makeTexture(Device& d, int width, int height, uint32_t levels,
                     const std::function<uint32_t(uint32_t, int, int)>& texel) {
    Texture* t = d.createTexture(width, height, levels, 0, Format::A8R8G8B8, kPoolManaged);
    // Asks the texture for its level count instead of using the levels argument.
    for (uint32_t l = 0; l < t->levelCount(); ++l) {
        LockedRect locked;
        t->lockRect(l, &locked, nullptr, 0);
        // Each level halves the size but not below 1: 8 by 2 goes to 4 by 1, 2 by 1 and 1 by 1.
        int w = std::max(1, width >> l), h = std::max(1, height >> l);
        for (int y = 0; y < h; ++y) {
            // The pitch is in bytes and may exceed the row's width, so the offset is added before
            // the cast to texels.
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) +
                                                    size_t(y) * locked.pitch);
            for (int x = 0; x < w; ++x) row[x] = texel(l, x, y);
        }
        t->unlockRect(l);
    }
    return t;
}

void useDiffuseOnly(Device& d) {
    // Shapes then appear whichever way they wind.
    d.setRenderState(RenderState::CullMode, kCullNone);
    d.setTextureStageState(0, TextureStageState::ColorOp, kTopSelectArg1);
    d.setTextureStageState(0, TextureStageState::ColorArg1, kTaDiffuse);
    d.setTextureStageState(0, TextureStageState::AlphaOp, kTopSelectArg1);
    d.setTextureStageState(0, TextureStageState::AlphaArg1, kTaDiffuse);
}

void useTextureOnly(Device& d, Texture* texture, uint32_t filter) {
    d.setRenderState(RenderState::CullMode, kCullNone);
    d.setTexture(0, texture);
    d.setTextureStageState(0, TextureStageState::ColorOp, kTopSelectArg1);
    d.setTextureStageState(0, TextureStageState::ColorArg1, kTaTexture);
    d.setTextureStageState(0, TextureStageState::AlphaOp, kTopSelectArg1);
    d.setTextureStageState(0, TextureStageState::AlphaArg1, kTaTexture);
    d.setTextureStageState(0, TextureStageState::MagFilter, filter);
    d.setTextureStageState(0, TextureStageState::MinFilter, filter);
}

}  // namespace gfx::test
