/*
 * Draws and presents one complete frame by itself, sending each picture pixel as a separate
 * one-point draw in screen coordinates.
 */
#include "app/loading_screen.h"

#include <cstring>

#include "data/loading_pictures.h"
#include "gfx/device.h"
#include "gfx/screen_vertex.h"

void drawLoadingPicture(const uint8_t* picture) {
    using namespace gfx;
    g_device->clear(0, nullptr, kClearTarget | kClearZBuffer | kClearStencil, 0, 1.0f, 0);
    g_device->beginScene();
    g_device->setRenderState(RenderState::Lighting, 0);
    // Stage 0 passes the vertex colour straight through, so no texture affects the points.
    g_device->setTextureStageState(0, TextureStageState::ColorOp, kTopSelectArg1);
    g_device->setTextureStageState(0, TextureStageState::ColorArg1, kTaDiffuse);
    g_device->setVertexShader(kFvfScreenVertex);
    for (int r = 0; r < kLoadingPictureSize; ++r) {
        for (int c = 0; c < kLoadingPictureSize; ++c) {
            uint32_t g = picture[r * kLoadingPictureSize + c];
            // The offsets put the middle of the 32 x 32 picture at (400, 300). The multiplication
            // copies the grey byte into red, green and blue: 0x80 becomes 0x808080.
            ScreenVertex v{float(384 + c), float(284 + r), 0.5f, 1.0f, g * 0x010101u,
                           0, 0, 0, 0};
            g_device->drawPrimitiveUP(PrimitiveType::PointList, 1, &v, sizeof v);
        }
    }
    g_device->endScene();
    g_device->present();
}
