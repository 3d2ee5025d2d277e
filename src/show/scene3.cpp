// The third scene, local time 0 to 53.53 s: the camera flies four spline paths round two
// morphing shapes under a boiling noise sphere, over sky layers; a funnel of flares rises from
// 27.58 s; from 45.723 s the picture is shown tiled through a bump map. It flashes in from
// white and fades to black.
#include <algorithm>
#include <bit>
#include <cmath>

#include "gfx/device.h"
#include "show/reflection.h"
#include "show/scene_timing.h"
#include "show/screen_layers.h"
#include "show/show.h"

using gfx::RenderState;
using gfx::TextureStageState;

// The paths change at t = 15.24, 30.48 and 38.1 s. The first three run at 0.98 of real time: path
// 0 stops near parameter 14.94, and path 1 starts at 15.24. On the last path the parameter is t
// itself, up to rounding.
PathChoice cameraPathAt(float t) {
    // Each path takes over at its own parameter, so the later paths are offset to meet it.
    const double T = double(t) + 91.42;
    if (T < 106.66) return {0, float(0.98 * t)};
    if (T < 121.9) {
        const double d1 = 15.239999999999995;
        return {1, float(0.98 * (t - d1) + d1)};
    }
    if (T < 129.52) {
        const double d2 = 30.480000000000004;
        return {2, float(0.98 * (t - d2) + d2)};
    }
    const double d3 = 38.10000000000001;
    return {3, float((t - d3) + d3)};
}

int fadeOutAlpha(float s) {
    // Written as a negated range so that both end points, and a NaN, give 0.
    if (!(s > 49.53f && s < 53.53f)) return 0;
    const double p = s - 49.53;
    // Equals 256 · (1 − ((4 − p)/4)²⁵), which climbs steeply at first: 0.4 s into the fade it is
    // already 237. It approaches 256 at the end, hence the clamp to what fits a byte of alpha.
    const double a = 64.0 * (4.0 - 4.0 * std::pow((4.0 - p) * 0.25, 25.0));
    return int(std::floor(std::clamp(a, 0.0, 255.0)));
}

void Show::renderScene3(float t) {
    // Must be set before drawCentrePiece, which takes its rotation angles from sceneTime and not
    // from a parameter.
    sceneTime = t;
    morphA.update(t);
    morphB.update(t);
    camera.setTarget(0.0f, 10.0f, 0.0f);
    const PathChoice choice = cameraPathAt(t);
    const Vec3 eye = cameraPaths[choice.path].evaluate(choice.parameter);
    camera.setEye(eye.x, eye.y, eye.z);
    noiseSphere.update(t);

    clearFrame();
    g_device->beginScene();
    camera.setLens(90.0f, 0.75f);
    camera.apply();
    const bool bumped = t > 45.723f;
    // The back buffer is already cleared at this point, so its scene is closed and the same
    // drawing goes into target A instead. The later beginScene for the bumped picture therefore
    // needs no clear of its own.
    if (bumped) {
        g_device->endScene();
        targetA.beginRendering();
        clearFrame();
        g_device->beginScene();
    }

    drawScreenLayer(skyTextureC, true, 1, 90, 0.02f * t, 0.08f * t, 0.3f, 0.3f, true);
    drawScreenLayer(skyTextureC, true, 1, 90, 0.1f * t, 0.12f * t, 0.9f, 0.9f, true);
    drawScreenLayer(skyTextureD, true, 0, 30, -0.14f * t, 0.083f * t, 0.8f, 0.8f, true);
    drawScreenLayer(skyTextureD, true, 0, 30, 0.13f * t, -0.06f * t, 0.85f, 0.85f, true);

    drawCentrePiece(0);

    if (t > 27.58f) {
        updateFunnel(t - 27.58f);
        funnel.renderer.setViewMatrix(camera.view());
        funnel.renderer.setProjectionMatrix(camera.projection());
        funnel.renderer.drawSprites(true);
    }

    if (bumped) {
        g_device->endScene();
        targetA.endRendering();
        g_device->beginScene();
        // The strength starts near zero and grows by 0.005 a second, reaching about 0.039 at 53.53
        // s. The tiling itself appears at once; the bending creeps in.
        drawBumpedTarget((t - 45.72300537109375f) * 0.005f, 255);
    }

    if (t < 1.0f) {
        // A white flash decaying as (1 - t)^5.
        const float rest = 1.0f - t;
        const float rest5 = rest * rest * rest * rest * rest;
        // Mode 1 adds the fade texture, while the fade-out below subtracts the same texture with
        // mode 0. At t = 0.5 the alpha is int(255 · 0.03125) = 7. Both come after the bumped
        // picture, so they cover it undistorted.
        drawScreenLayer(fadeTexture, true, 1, int(255.0f - (1.0f - rest5) * 255.0f), 0.0f, 0.0f,
                        1.0f, 1.0f, false);
    } else if (sceneTime > 49.53f && sceneTime < 53.53f) {
        drawScreenLayer(fadeTexture, true, 0, fadeOutAlpha(sceneTime), 0.0f, 0.0f, 1.0f, 1.0f,
                        false);
    }
    g_device->endScene();
}

// Any mode but 0 draws nothing. The reflection matrix is fetched here, so the camera must already
// be set for the frame. The two morphing shapes turn in opposite directions at 0.03 radians a
// second.
void Show::drawCentrePiece(int mode) {
    if (mode != 0) return;
    envMaterial.setTextureMatrix(reflectionMatrix());
    envLayerMaterial.setTextureMatrix(reflectionMatrix());

    Matrix4 world;
    world.rotationY(0.03f * sceneTime + 0.2f);
    g_device->setTransform(gfx::TransformState::World, world.toDevice());
    drawWithMaterial(envMaterial, morphA);

    world.rotationY(-0.03f * sceneTime);
    g_device->setTransform(gfx::TransformState::World, world.toDevice());
    envLayerMaterial.setTexture(&altReflectionTexture);
    envLayerMaterial.setSecondTexture(&detailNoiseTexture);
    drawWithMaterial(envLayerMaterial, morphB);
    // morphB only borrowed the material: both textures go back to the reflection before the noise
    // sphere is drawn with it.
    envLayerMaterial.setTexture(&reflectionTexture);
    envLayerMaterial.setSecondTexture(&reflectionTexture);

    world = Matrix4::makeIdentity();
    world.translate(0.0f, 24.0f, 0.0f);
    g_device->setTransform(gfx::TransformState::World, world.toDevice());
    drawWithMaterial(envLayerMaterial, noiseSphere);
}

void Show::updateFunnel(float x) {
    const float f = x - std::floor(x);
    float m = std::floor(x) - 7.5f;
    // For the first eight seconds the rings climb from far below, at 64 units a second. At x = 8
    // the base falls from nearly 32 to 0, exactly one ring spacing, so ring n lands where ring n −
    // 1 had got to. After that it falls by 64, two spacings, each second, and the funnel seems to
    // rise without end.
    if (m > 0.0f) m = 0.0f;
    const float base = (m + f) * 64.0f;
    for (int ring = 0; ring < 15; ++ring) {
        const float y = float(-192 + 32 * ring) + base;
        // Below y = -100 the radius is not real; those sprites have size 0, so where they sit
        // does not matter, and the centre is kept finite.
        const float radius = y + 100.0f >= 0.0f ? std::sqrt(y + 100.0f) - 10.0f + 75.0f : 0.0f;
        for (int i = 0; i < 50; ++i) {
            const float a = float(i) * 0.12566370616f;  // 2π/50
            const int sprite = ring * 50 + i;
            funnel.centres[sprite] = {radius * std::sin(a), y, radius * std::cos(a)};
            // The size grows from 0 at y = −80 to 5 at y = 20, where both branches agree. New
            // rings therefore enter at the bottom unseen and swell as they rise.
            float size = y >= 20.0f ? 5.0f : (y + 80.0f) * 0.05f;
            if (size < 0.0f) size = 0.0f;
            funnel.sizes[sprite] = size;
        }
    }
    funnel.renderer.updateSprites(funnel.centres, nullptr, 750, false, funnel.sizes, true);
}

void Show::drawBumpedTarget(float strength, int grey) {
    // Copies the grey byte into alpha, red, green and blue, so 255 gives 0xFFFFFFFF. The value
    // must stay within 0 to 255, or it would carry into the neighbouring bytes.
    const uint32_t colour = uint32_t(grey) * 0x01010101u;
    g_device->setRenderState(RenderState::AlphaBlendEnable, 0);
    g_device->setRenderState(RenderState::SrcBlend, gfx::kBlendSrcAlpha);
    g_device->setRenderState(RenderState::DestBlend, gfx::kBlendInvSrcAlpha);
    g_device->setRenderState(RenderState::ZEnable, 0);
    streakTexture.bind(0);
    targetA.bind(1);
    // This stage yields no picture: its texels are offsets, multiplied by the 2 × 2 bump matrix
    // and added to the coordinates with which stage 1 reads the target.
    g_device->setTextureStageState(0, TextureStageState::ColorOp, gfx::kTopBumpEnvMap);
    g_device->setTextureStageState(0, TextureStageState::ColorArg1, gfx::kTaTexture);
    g_device->setTextureStageState(0, TextureStageState::AlphaOp, gfx::kTopSelectArg1);
    g_device->setTextureStageState(0, TextureStageState::AlphaArg1, gfx::kTaTexture);
    g_device->setTextureStageState(1, TextureStageState::ColorOp, gfx::kTopModulate);
    g_device->setTextureStageState(1, TextureStageState::ColorArg1, gfx::kTaTexture);
    g_device->setTextureStageState(1, TextureStageState::ColorArg2, gfx::kTaDiffuse);
    g_device->setTextureStageState(1, TextureStageState::AlphaOp, gfx::kTopSelectArg1);
    g_device->setTextureStageState(1, TextureStageState::AlphaArg1, gfx::kTaTexture);
    g_device->setVertexShader(gfx::kFvfScreenVertex);

    // The target's picture repeats three times across and 2.25 times down, bent by the streaks.
    ScreenQuad quad = makeScreenQuad(0.0f, 0.0f, 800.0f, 600.0f, colour,
                                     {0.0f, 0.0f, 0.78125f, 0.5859375f}, {0.0f, 0.0f, 3.0f, 2.25f});
    // The device takes these floats as raw bits in an integer, so a plain conversion would turn
    // 0.019 into 0. Equal diagonal terms and zero elsewhere scale both offsets alike, without
    // rotation.
    const uint32_t bits = std::bit_cast<uint32_t>(strength);
    g_device->setTextureStageState(0, TextureStageState::BumpEnvMat00, bits);
    g_device->setTextureStageState(0, TextureStageState::BumpEnvMat01, std::bit_cast<uint32_t>(0.0f));
    g_device->setTextureStageState(0, TextureStageState::BumpEnvMat10, std::bit_cast<uint32_t>(0.0f));
    g_device->setTextureStageState(0, TextureStageState::BumpEnvMat11, bits);
    drawScreenQuad(quad);

    // Target A is rendered to again in the next frame and must not still be bound then.
    g_device->setTexture(0, nullptr);
    g_device->setTexture(1, nullptr);
    g_device->setRenderState(RenderState::ZEnable, 1);
    g_device->setRenderState(RenderState::AlphaBlendEnable, 0);
    g_device->setTextureStageState(0, TextureStageState::AlphaOp, gfx::kTopDisable);
    g_device->setTextureStageState(1, TextureStageState::AlphaOp, gfx::kTopDisable);
}
