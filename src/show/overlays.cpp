/*
 * Draws a textured grid in which every tile turns on its own delayed clock. drawTileOverlay asks
 * overlayTileAngle for each tile's angle, opens the scene and the pass at the first visible tile,
 * and hands the visible ones to drawOverlayTile. beginOverlayPass must run before the tiles, since
 * it sets the camera, blending and vertex format they rely on.
 */
#include "show/overlays.h"

#include "geometry/camera.h"
#include "geometry/matrix4.h"
#include "geometry/mesh.h"
#include "gfx/device.h"
#include "render/texture.h"
#include "show/scene_timing.h"

using gfx::RenderState;
using gfx::TextureStageState;

// u is the tile's clock, running 0.06 later for each step in i or j. The angle falls from pi at u
// = 0 to 0 at u = pi, stays 0 up to about u = 9.14 and is back at pi near 12.28, after which the
// tile is gone. For u = 10, l is -6.858 and folds to 0.858. The angle is written only when the
// result is true.
bool overlayTileAngle(double e, int i, int j, float& angle) {
    const double u = e - 0.06 * i - 0.06 * j;
    float l = float(3.141592654 - u);
    // Past the flip-in the angle folds back: flat first, then flipping out.
    if (l < -3.0f) l = -6.0f - l;
    if (l > 3.141592654f) return false;  // drawn from u = 0 on
    if (l < 0.0f) l = 0.0f;
    angle = l;
    return true;
}

void drawTileOverlay(Texture& texture, float tau, float zoom, float shiftX, float shiftY) {
    const double e = tau * 1.7;
    bool drawing = false;
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 20; ++j) {
            float l;
            if (!overlayTileAngle(e, i, j, l)) continue;
            if (!drawing) {
                g_device->beginScene();
                beginOverlayPass(zoom);
                texture.bind(0);
                drawing = true;
            }
            // Centres run from -0.95 to 0.95 in steps of 0.1; the half size of 0.0505 makes flat
            // neighbours overlap by 0.001, which closes the seams.
            drawOverlayTile(-l, 0.0f, (float(i) - 10.0f + 0.5f) * 0.1f,
                            (float(j) - 10.0f + 0.5f) * 0.1f, 0.0505f, shiftX, shiftY, 1.0f);
        }
    }
    if (!drawing) return;
    g_device->setTexture(0, nullptr);
    g_device->setRenderState(RenderState::ZEnable, 1);
    g_device->setRenderState(RenderState::AlphaBlendEnable, 0);
    g_device->endScene();
}

void beginOverlayPass(float zoom) {
    Camera camera;
    // A larger zoom moves the eye back and so makes the overlay smaller.
    camera.setEye(0.0f, 0.0f, -2.0f * zoom);
    camera.setTarget(0.0f, 0.0f, 0.0f);
    camera.setUp(0.0f, 1.0f, 0.0f);
    camera.setLens(90.0f, 0.75f);
    camera.apply();

    g_device->setRenderState(RenderState::CullMode, gfx::kCullCCW);
    g_device->setRenderState(RenderState::ZEnable, 0);
    g_device->setRenderState(RenderState::AlphaBlendEnable, 1);
    // Source and destination are simply added, so black parts of the texture leave the picture
    // unchanged.
    g_device->setRenderState(RenderState::SrcBlend, gfx::kBlendOne);
    g_device->setRenderState(RenderState::DestBlend, gfx::kBlendOne);
    g_device->setTransform(gfx::TransformState::Texture0, gfx::Matrix::identity());
    g_device->setTextureStageState(0, TextureStageState::ColorOp, gfx::kTopSelectArg1);
    g_device->setTextureStageState(0, TextureStageState::ColorArg1, gfx::kTaTexture);
    g_device->setTextureStageState(1, TextureStageState::ColorOp, gfx::kTopDisable);
    g_device->setVertexShader(kMeshVertexFvf);
}

void drawOverlayTile(float angle, float spin, float cx, float cy, float half, float shiftX,
                     float shiftY, float scale) {
    // Turning about z by 45°, about x, and back turns the tile about its diagonal.
    Matrix4 toDiagonal, flip, fromDiagonal, turn;
    toDiagonal.rotationZ(0.785f);
    flip.rotationX(angle);
    fromDiagonal.rotationZ(-0.785f);
    turn.rotationY(spin);

    MeshVertex tile[4];
    const float corners[4][2] = {
        {cx - half, cy - half}, {cx - half, cy + half}, {cx + half, cy - half}, {cx + half, cy + half}};
    for (int k = 0; k < 4; ++k) {
        const float x = corners[k][0], y = corners[k][1];
        // Corners are taken relative to the tile's centre, so the turns and the scale act about
        // that centre, which is added back with the shift below.
        Vec3 p{(x - cx) * scale, (y - cy) * scale, 0.0f};
        p = transformPoint(p, toDiagonal);
        p = transformPoint(p, flip);
        p = transformPoint(p, fromDiagonal);
        p = transformPoint(p, turn);
        tile[k].position = {cx + p.x + shiftX, cy + p.y + shiftY, p.z};
        tile[k].normal = {0.0f, 0.0f, 0.0f};
        // Each tile shows its own part of the texture, from its untransformed position.
        tile[k].u = (x + 1.0f) * 0.5f;
        // v runs down while y runs up: y = 1 gives v = 0.
        tile[k].v = (1.0f - y) * 0.5f;
    }
    g_device->drawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, tile, sizeof(MeshVertex));
}
