/*
 * Builds the starting render, transform and texture stage state, and reads stored states as
 * floats. Render and stage states are kept as 32-bit words whatever they mean, so float-valued
 * ones go in and come out as bit patterns. The defaults fill such words in both tables, and
 * getFloat turns a word back into the float it encodes.
 */
#include "gfx/state.h"

#include <bit>

namespace gfx {

// Reinterprets the bits rather than converting the number: the stored word 0x3F800000 reads as
// 1.0, not as a large value.
float State::getFloat(RenderState s) const {
    return std::bit_cast<float>(get(s));
}

float State::getFloat(uint32_t stage, TextureStageState s) const {
    return std::bit_cast<float>(get(stage, s));
}

State State::defaults(bool hasDepth) {
    // States not set below keep what State's own initialisation gives them.
    State s;
    auto set = [&](RenderState rs, uint32_t v) { s.renderStates[uint32_t(rs)] = v; };
    set(RenderState::ZEnable, hasDepth ? 1 : 0);
    set(RenderState::FillMode, 3);
    set(RenderState::ShadeMode, 2);
    set(RenderState::ZWriteEnable, 1);
    set(RenderState::LastPixel, 1);
    set(RenderState::SrcBlend, 2);
    set(RenderState::DestBlend, 1);
    set(RenderState::CullMode, kCullCCW);
    set(RenderState::ZFunc, kCmpLessEqual);
    set(RenderState::AlphaFunc, kCmpAlways);
    set(RenderState::TextureFactor, 0xFFFFFFFFu);
    set(RenderState::Clipping, 1);
    set(RenderState::Lighting, 1);
    set(RenderState::ColorVertex, 1);
    set(RenderState::LocalViewer, 1);
    set(RenderState::DiffuseMaterialSource, 1);
    set(RenderState::SpecularMaterialSource, 2);
    set(RenderState::PointSize, std::bit_cast<uint32_t>(1.0f));
    set(RenderState::ColorWriteEnable, 0xF);
    set(RenderState::BlendOp, 1);

    s.transforms.fill(Matrix::identity());

    for (uint32_t stage = 0; stage < kMaxTextureStages; ++stage) {
        auto& t = s.stageStates[stage];
        auto put = [&](TextureStageState ts, uint32_t v) { t[uint32_t(ts)] = v; };
        // Only stage 0 starts enabled: it modulates colour and takes alpha from its first
        // argument, the texture.
        put(TextureStageState::ColorOp, stage == 0 ? kTopModulate : kTopDisable);
        put(TextureStageState::ColorArg1, kTaTexture);
        put(TextureStageState::ColorArg2, kTaCurrent);
        put(TextureStageState::AlphaOp, stage == 0 ? kTopSelectArg1 : kTopDisable);
        put(TextureStageState::AlphaArg1, kTaTexture);
        put(TextureStageState::AlphaArg2, kTaCurrent);
        // Each stage starts with the texture coordinate set of its own number, so stage 2 uses set
        // 2.
        put(TextureStageState::TexCoordIndex, stage);
        put(TextureStageState::AddressU, 1);
        put(TextureStageState::AddressV, 1);
        put(TextureStageState::AddressW, 1);
        put(TextureStageState::MagFilter, 1);
        put(TextureStageState::MinFilter, 1);
        put(TextureStageState::MaxAnisotropy, 1);
        put(TextureStageState::ColorArg0, kTaCurrent);
        put(TextureStageState::AlphaArg0, kTaCurrent);
        put(TextureStageState::ResultArg, kTaCurrent);
    }
    return s;
}

}  // namespace gfx
