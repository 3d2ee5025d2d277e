// The second scene, local time 0 to 30.47 s: the camera circles the metaballs over the
// colonnade inside a textured tunnel; a floor disc shows through a mask of pulsing additive
// tiles, merged by the raster pixel shader; a line of text scrolls past as a field of flares.
#include <cmath>

#include "data/scroller_bitmap.h"
#include "geometry/startup_meshes.h"
#include "gfx/device.h"
#include "show/scene_timing.h"
#include "show/screen_layers.h"
#include "show/show.h"
#include "show/tiles.h"

using gfx::RenderState;
using gfx::TextureStageState;

// Equals 110 · (1 − t)² in the first second and 110 · (t − 29)² from 29 s, so both curves meet the
// flat stretch without a jump or a sudden change of speed. At t = 0.5 the height is 27.5.
float cameraHeight(float t) {
    if (t < 1.0f) return 110.0f - (1.0f - (1.0f - t) * (1.0f - t)) * 110.0f;
    if (t < 29.0f) return 0.0f;
    const float rise = t - 29.0f;
    return 110.0f * rise * rise;
}

// Works in stages: the back buffer gets the tunnel and the floor's depth, target A the tiles,
// target B the coloured floor; then the back buffer receives both targets merged, with the meshes
// on top. The scene is closed before each change of target and opened again after it. The back
// buffer must not be cleared a second time, since that would lose the tunnel and the floor's
// depth.
void Show::renderScene2(float t) {
    metaballs.update(0.7f * t);

    const float b = cameraHeight(t);
    camera.setTarget(-20.0f * std::cos(t), b + 15.0f, 20.0f * std::sin(t));
    camera.setEye(-50.0f * std::sin(t), 50.0f, -50.0f * std::cos(t));

    clearFrame();
    g_device->beginScene();
    camera.setLens(90.0f, 0.75f);
    camera.apply();
    g_device->setTransform(gfx::TransformState::World, gfx::Matrix::identity());

    // The tunnel is seen from inside, by a camera at its mouth.
    Camera inside;
    inside.setEye(0.0f, 0.0f, 0.0f);
    inside.setTarget(0.0f, 0.0f, 5.0f);
    inside.setUp(0.0f, 1.0f, 0.0f);
    inside.setLens(90.0f, 0.75f);
    inside.apply();
    drawTunnel(t);

    // The tunnel's own camera was applied in between, so this one has to be applied again. It
    // serves the floor here and in target B, and the meshes after that; the tiles between them are
    // placed directly in pixels.
    camera.setLens(90.0f, 0.75f);
    camera.apply();
    drawFloorDisc(true);
    g_device->endScene();

    targetA.beginRendering();
    clearFrame();
    g_device->beginScene();
    drawTiles(t);
    g_device->endScene();
    targetA.endRendering();

    targetB.beginRendering();
    clearFrame();
    g_device->beginScene();
    drawFloorDisc(false);
    // Mode 0 subtracts 100/255 of this texture, about 39%, from the floor just drawn.
    drawScreenLayer(horizonFadeTexture, true, 0, 100, 0.0f, 0.0f, 1.0f, 1.0f, true);
    g_device->endScene();
    targetB.endRendering();

    // Back to the frame, keeping the depth the floor wrote: it hides what lies below the floor.
    g_device->beginScene();
    drawRasterComposite();
    Matrix4 lifted = Matrix4::makeIdentity();
    lifted.translate(0.0f, 22.5f, 0.0f);
    g_device->setTransform(gfx::TransformState::World, lifted.toDevice());
    drawWithMaterial(bumpMaterialA, metaballs);
    // Without this reset the colonnade would be raised by 22.5 together with the metaballs.
    g_device->setTransform(gfx::TransformState::World, gfx::Matrix::identity());
    drawWithMaterial(bumpMaterialB, colonnade);
    drawLetterbox();
    // The limit also bounds the bitmap index: just before 29 s the last column read is int(870 +
    // 19.5) = 889.
    if (t < 29.0f) {
        updateScroller(t);
        scroller.renderer.drawSprites(false);
    }
    g_device->endScene();
}

void Show::drawTunnel(float t) {
    MeshVertex vertices[66];
    uint16_t indices[66];
    // The 33rd pair lies on the first but has u larger by 1, so the texture runs once round and
    // the closing strip does not run it backwards. The 0.2 · t term turns the picture a full round
    // in 5 s.
    for (int i = 0; i <= 32; ++i) {
        const float a = float(i) * 0.196349540875f;  // π/16: ring 32 closes the circle
        const float c = std::cos(a), s = std::sin(a);
        const float u = float(i) * 0.03125f + 0.2f * t;
        vertices[2 * i] = {{2.0f * c, 2.0f * s, 0.0f}, {-c, -s, 0.0f}, u, -0.1f * t};
        vertices[2 * i + 1] = {{2.0f * c, 2.0f * s, 100.0f}, {-c, -s, 0.0f}, u, 5.0f - 0.1f * t};
    }
    for (int i = 0; i < 66; ++i) indices[i] = uint16_t(i);

    // With depth off the tube leaves no depth behind. At radius 2 around the eye it would
    // otherwise hide the floor and the meshes.
    g_device->setRenderState(RenderState::ZEnable, 0);
    tunnelMaterial.begin(0);
    tunnelMaterial.setPass(0);
    g_device->drawIndexedPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 0, 66, 64, indices,
                                     gfx::Format::Index16, vertices, sizeof(MeshVertex));
    tunnelMaterial.end();
    g_device->setRenderState(RenderState::ZEnable, 1);
    // Mode 2 gives this texture minus 100/255 of the picture below, so bright parts of the tunnel
    // come out as dark marks on the gradient.
    drawScreenLayer(skyGradientTexture, true, 2, 100, 0.0f, 0.0f, 1.0f, 1.0f, true);
}

void Show::drawFloorDisc(bool depthOnly) {
    MeshVertex vertices[64];
    uint16_t indices[66];
    for (int i = 0; i < 32; ++i) {
        const float a = float(i) * 0.196349540875f;
        const float c = std::cos(a), s = std::sin(a);
        const Vec3 inner{22.0f * c, 0.0f, 22.0f * s};
        const Vec3 outer{2200.0f * c, 0.0f, 2200.0f * s};
        vertices[2 * i] = {inner, {0.0f, 1.0f, 0.0f}, inner.x * 0.003f, inner.z * 0.003f};
        vertices[2 * i + 1] = {outer, {0.0f, 1.0f, 0.0f}, outer.x * 0.003f, outer.z * 0.003f};
        indices[2 * i] = uint16_t(2 * i + 1);
        indices[2 * i + 1] = uint16_t(2 * i);
    }
    // The first pair again, to close the ring: 66 indices make 64 triangles. No doubled vertices
    // are needed here, because the texture coordinates come from x and z and so agree at the seam.
    indices[64] = 1;
    indices[65] = 0;

    floorMaterial.begin(0);
    floorMaterial.setPass(0);
    if (depthOnly) {
        // The colour stays as it is; only depth is written.
        g_device->setRenderState(RenderState::AlphaBlendEnable, 1);
        // Zero times the source plus one times the frame. This relies on the blend operation being
        // add, which drawScreenLayer restores after its own use.
        g_device->setRenderState(RenderState::SrcBlend, gfx::kBlendZero);
        g_device->setRenderState(RenderState::DestBlend, gfx::kBlendOne);
    }
    g_device->drawIndexedPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 0, 64, 64, indices,
                                     gfx::Format::Index16, vertices, sizeof(MeshVertex));
    if (depthOnly) g_device->setRenderState(RenderState::AlphaBlendEnable, 0);
    floorMaterial.end();
}

// Falls off by 0.36 · dr² + 1.2 · dj² around r = 17, j = 10. At r = 17, j = 0 that leaves 90 − 120
// = −30 before the random part, so the result can be negative and the caller clamps it. The whole
// part of j must be a valid index into randomFactors.
float tileSize(float r, float j) {
    const float dr = 17.0f - r, dj = 10.0f - j;
    return 90.0f - 0.2f * (1.8f * dr * dr + 6.0f * dj * dj) -
           30.0f * randomFactors[int(std::floor(j))];
}

void Show::drawTiles(float t) {
    const float f = float(std::fmod(t, 1.0));
    g_device->setRenderState(RenderState::ZEnable, 0);
    g_device->setRenderState(RenderState::AlphaBlendEnable, 1);
    g_device->setRenderState(RenderState::SrcBlend, gfx::kBlendOne);
    g_device->setRenderState(RenderState::DestBlend, gfx::kBlendOne);
    discTexture.bind(0);
    g_device->setTextureStageState(0, TextureStageState::ColorOp, gfx::kTopSelectArg1);
    g_device->setTextureStageState(0, TextureStageState::ColorArg1, gfx::kTaTexture);
    g_device->setTextureStageState(1, TextureStageState::ColorOp, gfx::kTopDisable);
    g_device->setVertexShader(gfx::kFvfScreenVertex);

    for (int i = 0; i < 20; ++i) {
        // Within a second each tile slides 40 pixels right, to where its neighbour began. When f
        // drops back to 0 the neighbour's index takes over at that place, so the pulsing pattern
        // runs on.
        const float r = float(i) + f;
        for (int j = 0; j < 14; ++j) {
            const float c = 40.0f + 5.0f * float(j);
            // Large at the start, gone within about two seconds, growing again at the end.
            float e = t < 29.0f ? (c + 2.0f * float(i)) - 70.0f * t
                                : (c + 2.0f * float(i)) - (30.47f - t) * 70.0f;
            // At t = 29 tile i = 0, j = 0 has 40 − 102.9, clamped to 0; by 30.47 s it has grown to
            // 40, a full grid step to each side, so neighbouring quads overlap.
            if (e < 0.0f) e = 0.0f;
            float s = tileSize(r, float(j));
            if (s < 0.0f) s = 0.0f;
            float g = e + s;
            if (g <= 0.0f) continue;
            if (g > 60.0f) g = 60.0f;
            const float x = std::trunc(r * 40.0f + 20.0f);
            const float y = 20.0f + 40.0f * float(j);
            ScreenQuad quad = makeScreenQuad(x - g, y - g, x + g, y + g, 0xFFFFFFFFu,
                                             {0.0f, 0.0f, 1.0f, 1.0f});
            clipTileQuad(quad);
            drawScreenQuad(quad);
        }
    }

    g_device->setTexture(0, nullptr);
    g_device->setRenderState(RenderState::ZEnable, 1);
    g_device->setRenderState(RenderState::AlphaBlendEnable, 0);
}

void Show::drawRasterComposite() {
    g_device->setRenderState(RenderState::AlphaBlendEnable, 1);
    g_device->setRenderState(RenderState::ZEnable, 0);
    g_device->setRenderState(RenderState::SrcBlend, gfx::kBlendSrcAlpha);
    g_device->setRenderState(RenderState::DestBlend, gfx::kBlendInvSrcAlpha);
    targetB.bind(0);
    targetA.bind(1);
    g_device->setVertexShader(gfx::kFvfScreenVertex);
    g_device->setPixelShader(rasterShader);

    // 800/1024 and 600/1024: the part an 800 × 600 picture fills in a 1024-square texture. Both
    // stages use the same window, so mask and floor line up pixel for pixel.
    const TextureWindow picture = {0.0f, 0.0f, 0.78125f, 0.5859375f};
    drawScreenQuad(makeScreenQuad(0.0f, 0.0f, 800.0f, 600.0f, 0xFFFFFFFFu, picture, picture));

    g_device->setPixelShader(0);
    // Both targets are drawn into again next frame, and a texture must not stay bound while it is
    // being rendered to.
    g_device->setTexture(0, nullptr);
    g_device->setTexture(1, nullptr);
    g_device->setRenderState(RenderState::ZEnable, 1);
    g_device->setTextureStageState(1, TextureStageState::ColorOp, gfx::kTopDisable);
    g_device->setRenderState(RenderState::AlphaBlendEnable, 0);
}

void Show::updateScroller(float t) {
    const float f = t - std::floor(t);
    for (int i = 0; i < 40; ++i) {
        const float e = 0.5f * float(i);
        // The sprites stand still and the text moves through them at 30 columns a second. With e
        // in half steps, two neighbouring sprite columns share a bitmap column: at t = 2, i = 0
        // and 1 both read column 60, and i = 2 reads 61.
        const int k = int(float(30.0f * t + e));  // the bitmap column
        // The factor is π/20, so the sine spans the 20 units of e: sprites are largest near e = 10
        // and shrink towards both ends of the line.
        const float g = std::sin((e - f) * 0.15707963270000003f);
        for (int j = 0; j < 24; ++j) {
            const int sprite = i * 24 + j;
            scroller.centres[sprite] = {e - 7.0f, 12.0f - 0.6f * float(j), 0.0f};
            scroller.sizes[sprite] = float(g_scrollerBitmap[j][k]) * 0.0078125f * g * 0.5f;
        }
    }
    scroller.camera.setEye(4.0f, -5.0f, -10.0f);
    scroller.camera.setTarget(7.0f, 5.0f, 0.0f);
    scroller.camera.setUp(0.0f, 1.0f, 0.0f);
    scroller.camera.setLens(90.0f, 0.75f);
    scroller.camera.apply();
    scroller.renderer.setVectorScale(0.0f);
    scroller.renderer.setViewMatrix(scroller.camera.view());
    scroller.renderer.setProjectionMatrix(scroller.camera.projection());
    scroller.renderer.updateSprites(scroller.centres, nullptr, 960, false, scroller.sizes, true);
}
