/*
 * Draws one textured square four times, each with its own spin and pulsing size, adding the
 * results to the picture. Everything is computed from t and nothing is kept between calls, so
 * equal times give equal quads. The view and projection are taken as the caller left them.
 */
#include "show/spinning_quads.h"

#include <cmath>

#include "geometry/matrix4.h"
#include "geometry/mesh.h"
#include "gfx/device.h"
#include "render/texture.h"

using gfx::RenderState;
using gfx::TextureStageState;

void SpinningQuads::draw(float t) {
    // The spin turns the backs into view, so culling is off. Adding makes the order of the quads
    // irrelevant, provided none writes depth and hides the next.
    g_device->setRenderState(RenderState::CullMode, gfx::kCullNone);
    g_device->setRenderState(RenderState::AlphaBlendEnable, 1);
    g_device->setRenderState(RenderState::ZWriteEnable, 0);
    g_device->setRenderState(RenderState::SrcBlend, gfx::kBlendOne);
    g_device->setRenderState(RenderState::DestBlend, gfx::kBlendOne);
    texture_->bind(0);
    // Colour comes from the texture alone, so the zero normals in the vertices do no harm.
    g_device->setTextureStageState(0, TextureStageState::ColorOp, gfx::kTopSelectArg1);
    g_device->setTextureStageState(0, TextureStageState::ColorArg1, gfx::kTaTexture);
    g_device->setTextureStageState(0, TextureStageState::AlphaOp, gfx::kTopSelectArg1);
    g_device->setTextureStageState(0, TextureStageState::AlphaArg1, gfx::kTaDiffuse);
    g_device->setTextureStageState(1, TextureStageState::ColorOp, gfx::kTopDisable);
    g_device->setVertexShader(kMeshVertexFvf);

    // Texture coordinates from -1 to 1 repeat the ring twice across the quad.
    const MeshVertex quad[4] = {
        {{-200.0f, -200.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, -1.0f, -1.0f},
        {{-200.0f, 200.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, -1.0f, 1.0f},
        {{200.0f, -200.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 1.0f, -1.0f},
        {{200.0f, 200.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 1.0f, 1.0f},
    };
    // All four turn by the same angle t; i only shifts the phases of the axis and size.
    for (int i = 0; i < 4; ++i) {
        const float fi = float(i);
        Matrix4 world;
        // The axis is used as it comes, not normalised.
        world.rotationAxis(std::sin(fi + t), std::sin(1.3f * fi + 0.8f * t + 2.4f),
                           std::sin(0.8f * fi + 0.4f * t + 1.9f), t);
        world.transpose();
        // Ranges from 0.6 to 1.4; at t = 0 quad 0 has 1.0 and quad 1 about 1.34.
        const float s = 1.0f + 0.4f * std::sin(fi + t);
        // Row 3 is left out because scaling w as well would cancel the change of size in the
        // perspective divide.
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 4; ++column) world.m[row][column] *= s;
        }
        g_device->setTransform(gfx::TransformState::World, world.toDevice());
        g_device->drawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, quad, sizeof(MeshVertex));
    }

    // The blend factors, stage operations and last world matrix stay set, so later drawing must
    // choose its own.
    g_device->setRenderState(RenderState::AlphaBlendEnable, 0);
    g_device->setRenderState(RenderState::ZWriteEnable, 1);
    g_device->setRenderState(RenderState::CullMode, gfx::kCullCCW);
    g_device->setTexture(0, nullptr);
}
