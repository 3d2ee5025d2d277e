// Which scene owns a moment of show time, and the overlays drawn over every frame.
#include "gfx/device.h"
#include "platform/messages.h"
#include "show/overlays.h"
#include "show/scene_timing.h"
#include "show/screen_layers.h"
#include "show/show.h"

SceneChoice chooseScene(float t) {
    // The boundaries are double constants; t is widened to compare with them.
    if (t < 0.0) return {0, t};
    if (t < 60.95) return {1, t};
    if (t < 91.42) return {2, float(t - 60.95)};
    if (t < 144.95) return {3, float(t - 91.42)};
    return {0, t};
}

void Show::render(float t) {
    const SceneChoice choice = chooseScene(t);
    switch (choice.scene) {
        case 1: renderScene1(choice.localTime); break;
        case 2: renderScene2(choice.localTime); break;
        case 3: renderScene3(choice.localTime); break;
        default: clearFrame(); break;
    }

    if (t > kEndTime) platform::postQuitMessage();

    drawTileOverlay(groupNameTexture, float(t - 0.4), 1.0f, 0.0f, 0.0f);
    drawTileOverlay(titleTexture, float(t - 6.0), 0.7f, 0.0f, 0.0f);
    drawTileOverlay(creditsTexture, float(t - 137.143), 0.7f, 0.0f, 0.0f);
}
