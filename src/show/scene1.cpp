// The first scene, 0 to 60.95 s of show time: a camera circling the twist mesh inside a cloud
// of flares that blows out, pulls in and bursts, revealed through opening bands; then the spike
// ball with its spinning rings, dissolved in and out through render target A.
#include <cmath>

#include "geometry/startup_meshes.h"
#include "gfx/device.h"
#include "show/reflection.h"
#include "show/scene_timing.h"
#include "show/screen_layers.h"
#include "show/show.h"

float orbitAngle(float t) {
    if (t < 15.2f) return 0.1f * t;
    if (t < 24.0f) return 0.1f * t + 6.0f * (1.0f - std::cos((t - 15.2f) * 0.11363636f * 3.141592654f));
    return 0.1f * t + 12.0f;
}

float flareVectorScale(float t) {
    if (t < 15.2) return 420.0f;
    if (t < 20.0) return float(211.0 + 209.0 * std::cos((t - 15.2) * 0.6544984695833332));
    if (t < 22.84) return 2.0f;
    if (t < 24.84) {
        const double d = (t - 22.84) * 0.5;
        return float(2.0 + 40.0 * d * d);
    }
    if (t < 32.0) return float(42.0 + 40.0 * (std::pow(t - 24.84 + 1.0, 1.2) - 1.0));
    return 498.693f;
}

namespace {

// The reveal's own clock: its bands start to open at 22.76 s.
float revealTime(float t) {
    return t - 22.76f;
}

}  // namespace

void Show::drawCloudLayers(float t) {
    drawScreenLayer(skyTextureA, true, 1, 90, 0.02f * t, 0.08f * t, 0.3f, 0.3f, true);
    drawScreenLayer(skyTextureA, true, 1, 90, 0.1f * t, 0.12f * t, 0.9f, 0.9f, true);
    drawScreenLayer(skyTextureB, true, 0, 30, -0.14f * t, 0.083f * t, 0.8f, 0.8f, true);
    drawScreenLayer(skyTextureB, true, 0, 30, 0.13f * t, -0.06f * t, 0.85f, 0.85f, true);
}

void Show::drawSpikeBallPass(float t) {
    envMaterial.setTexture(&spikeBallTexture);
    drawWithMaterial(envMaterial, spikeBall);
    envMaterial.setTexture(&reflectionTexture);
    logoQuads.draw(t);
}

void Show::renderScene1(float t) {
    if (t > 45.0) spikeBall.update(t);

    bool backBufferSceneOpen = false;

    // The twist and its flares, until the spike ball has taken over.
    if (t < 46.83) {
        const float a = orbitAngle(t);
        // Only the eye moves: target and up stay as the last frame of another scene left them.
        camera.setEye(280.0f * std::sin(a), 180.0f + 60.0f * std::sin(0.05f * t),
                      -280.0f * std::cos(a));
        twist.update(t);
        flares.setVectorScale(flareVectorScale(t));
        const SubdivSurface& surface = twist.subdivided();
        flares.updateSprites(surface.positions.get(), surface.normals.get(), surface.vertexCount,
                             true, nullptr, false);
        g_device->setRenderState(gfx::RenderState::AlphaBlendEnable, 0);

        const bool intoTarget = t < 25.0 || t >= 45.0;
        // Until the bands open, no frame shows the target, and the next frame draws it afresh:
        // its picture would be thrown away unseen. The lens and matrices are still set, as the
        // passes that follow expect.
        const bool unseen = intoTarget && t < 25.0 && !RevealMask::shows(revealTime(t));
        if (!unseen) {
            if (intoTarget) targetA.beginRendering();
            clearFrame();
            g_device->beginScene();
            drawCloudLayers(t);
        }
        camera.setLens(90.0f, 0.75f);
        camera.apply();
        envMaterial.setTextureMatrix(reflectionMatrix());
        twistMaterial.setTextureMatrix(reflectionMatrix());
        if (!unseen) {
            drawWithMaterial(twistMaterial, twist);
            flares.setViewMatrix(camera.view());
            flares.setProjectionMatrix(camera.projection());
            flares.drawSprites(true);
            if (intoTarget) {
                g_device->endScene();
                targetA.endRendering();
            } else {
                backBufferSceneOpen = true;
            }
        }
    }

    // The spike ball over the sky, for the dissolve that brings the sky back in. The dissolve
    // ends at 49 s; after it nothing shows this picture.
    if (t >= 46.83 && t < 49.0) {
        targetA.beginRendering();
        clearFrame();
        g_device->beginScene();
        g_device->setRenderState(gfx::RenderState::AlphaBlendEnable, 0);
        camera.setLens(90.0f, 0.75f);
        camera.apply();
        drawCloudLayers(t);
        drawSpikeBallPass(t);
        g_device->endScene();
        targetA.endRendering();
    }

    // The back buffer.
    if (t < 25.0) {
        clearFrame();
        g_device->beginScene();
        drawCloudLayers(t);
        camera.setLens(90.0f, 0.75f);
        camera.apply();
        flares.setViewMatrix(camera.view());
        flares.setProjectionMatrix(camera.projection());
        flares.drawSprites(true);
        revealMask.draw(revealTime(t));
        backBufferSceneOpen = true;
    } else if (t > 45.0 && t < 46.83) {
        clearFrame();
        g_device->beginScene();
        g_device->setRenderState(gfx::RenderState::AlphaBlendEnable, 0);
        camera.setLens(90.0f, 0.75f);
        camera.apply();
        drawSpikeBallPass(t);
        drawDissolve(int((t - 45.0f) * 140.0f));
        backBufferSceneOpen = true;
    } else if (t > 46.83) {
        clearFrame();
        g_device->beginScene();
        g_device->setRenderState(gfx::RenderState::AlphaBlendEnable, 0);
        camera.setLens(90.0f, 0.75f);
        camera.apply();
        if (t >= 49.0) drawCloudLayers(t);
        drawSpikeBallPass(t);
        if (t < 49.0) drawDissolve(int(255.0f - (t - 46.83f) * 140.0f));
        backBufferSceneOpen = true;
    }

    if (t < 23.0) drawLetterbox();
    if (t > 58.95) {
        drawScreenLayer(fadeTexture, true, 0, int((t - 58.95f) * 127.5f), 0.0f, 0.0f, 1.0f, 1.0f,
                        false);
    }
    if (backBufferSceneOpen) g_device->endScene();
}
