/*
 * Programs the device's texture stages and texture transforms for meshes coloured by textures
 * alone. For each material, begin switches lighting off, setPass binds the textures and describes
 * how the stages combine them, and end unbinds them and undoes part of the setup. The reflection
 * materials inherit begin from TexturedMaterial and feed stage 0 through the reflection matrix.
 * Everything goes through the shared g_device, so the state one material leaves is the starting
 * point of the next.
 */
#include "render/materials.h"

#include <bit>

#include "gfx/device.h"

using gfx::TextureStageState;

namespace {

void setStage(uint32_t stage, TextureStageState type, uint32_t value) {
    g_device->setTextureStageState(stage, type, value);
}

// The texture transform states are numbered consecutively, so stage 2 is Texture0 + 2.
void setTextureTransform(uint32_t stage, const Matrix4& matrix) {
    g_device->setTransform(gfx::TransformState(uint32_t(gfx::TransformState::Texture0) + stage),
                           matrix.toDevice());
}

// A null texture is skipped, which leaves the stage with whatever was bound to it before.
void bindIfSet(Texture* texture, uint32_t stage) {
    if (texture) texture->bind(stage);
}

}  // namespace

// Works on a copy, since EnvMapDetailMaterial still needs the unscaled matrix for stage 0. An
// entry of 0.3 becomes 0.003, while 0.5 in the fourth row stays 0.5.
Matrix4 detailTextureMatrix(const Matrix4& reflection) {
    Matrix4 m = reflection;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) m.m[row][column] *= 0.01f;
    }
    return m;
}

void TexturedMaterial::begin(int) { g_device->setRenderState(gfx::RenderState::Lighting, 0); }

// Leaves the coordinate index and transform of stage 0 as they are, so it depends on the
// reflection materials' end methods having put back the mesh's own coordinates.
void TexturedMaterial::setPass(int) {
    g_device->setVertexShader(fvf_);
    bindIfSet(texture_, 0);
    setStage(0, TextureStageState::ColorOp, gfx::kTopSelectArg1);
    setStage(0, TextureStageState::ColorArg1, gfx::kTaTexture);
    setStage(0, TextureStageState::AlphaOp, gfx::kTopSelectArg1);
    setStage(0, TextureStageState::AlphaArg1, gfx::kTaTexture);
    // A disabled colour operation ends the stage chain, so an add left on stage 1 by a two-texture
    // material cannot reach this mesh.
    setStage(1, TextureStageState::ColorOp, gfx::kTopDisable);
}

int TexturedMaterial::end() {
    g_device->setTexture(0, nullptr);
    return 0;
}

void BumpEnvMaterial::begin(int) { g_device->setRenderState(gfx::RenderState::Lighting, 0); }

// Stage 0 supplies the base colour, stage 1 turns the bump map into a coordinate offset, and stage
// 2 reads the environment at the shifted place. The order matters, because a bump stage acts on
// the stage right after it.
void BumpEnvMaterial::setPass(int) {
    g_device->setVertexShader(fvf_);
    bindIfSet(base_, 0);
    bindIfSet(bump_, 1);
    bindIfSet(environment_, 2);

    setStage(0, TextureStageState::ColorOp, gfx::kTopSelectArg1);
    setStage(0, TextureStageState::ColorArg1, gfx::kTaTexture);
    setStage(0, TextureStageState::AlphaOp, gfx::kTopSelectArg1);
    setStage(0, TextureStageState::AlphaArg1, gfx::kTaTexture);

    setStage(1, TextureStageState::ColorOp, gfx::kTopBumpEnvMap);
    // The bump stage adds no colour of its own and hands the base colour on to stage 2.
    setStage(1, TextureStageState::ColorArg1, gfx::kTaCurrent);
    setStage(1, TextureStageState::AlphaOp, gfx::kTopSelectArg1);
    setStage(1, TextureStageState::AlphaArg1, gfx::kTaCurrent);

    setStage(2, TextureStageState::ColorOp, gfx::kTopAdd);
    setStage(2, TextureStageState::ColorArg1, gfx::kTaTexture);
    setStage(2, TextureStageState::ColorArg2, gfx::kTaCurrent);
    setStage(2, TextureStageState::AlphaOp, gfx::kTopSelectArg1);
    setStage(2, TextureStageState::AlphaArg1, gfx::kTaCurrent);

    setTextureTransform(0, Matrix4::makeIdentity());
    Matrix4 bumpScale = Matrix4::makeIdentity();
    // Stretches coordinates 0..1 to 0..3 in u and 0..15 in v for the bump lookup.
    bumpScale.m[0][0] = 3.0f;
    bumpScale.m[1][1] = 15.0f;
    bumpScale.m[2][2] = 0.0f;
    setTextureTransform(1, bumpScale);
    Matrix4 environment = Matrix4::makeIdentity();
    // Reflection components from -1 to 1 land in 0.2..0.8: 1 gives 0.3 + 0.5 = 0.8.
    environment.m[0][0] = 0.3f;
    environment.m[1][1] = 0.3f;
    environment.m[3][0] = 0.5f;
    environment.m[3][1] = 0.5f;
    setTextureTransform(2, environment);

    setStage(0, TextureStageState::TexCoordIndex, 0);
    setStage(0, TextureStageState::TextureTransformFlags, gfx::kTtffCount2);
    setStage(1, TextureStageState::TexCoordIndex, 0);
    setStage(1, TextureStageState::TextureTransformFlags, gfx::kTtffCount2);
    setStage(2, TextureStageState::TexCoordIndex, gfx::kTciCameraSpaceReflectionVector);
    // The generated reflection vector has three components, hence Count3 here against Count2 for
    // the mesh's coordinates.
    setStage(2, TextureStageState::TextureTransformFlags, gfx::kTtffCount3);

    // The bump matrix states take the floats' bit patterns.
    setStage(1, TextureStageState::BumpEnvMat00, std::bit_cast<uint32_t>(scaleU_));
    // Zero cross terms keep the two offsets apart: the bump map's du moves u alone, scaled by
    // scaleU_, and its dv moves v alone, scaled by scaleV_.
    setStage(1, TextureStageState::BumpEnvMat01, std::bit_cast<uint32_t>(0.0f));
    setStage(1, TextureStageState::BumpEnvMat10, std::bit_cast<uint32_t>(0.0f));
    setStage(1, TextureStageState::BumpEnvMat11, std::bit_cast<uint32_t>(scaleV_));
}

// Stage 0 needs no coordinate reset, because setPass left it on the mesh's first set with an
// identity transform.
int BumpEnvMaterial::end() {
    g_device->setTexture(0, nullptr);
    g_device->setTexture(1, nullptr);
    g_device->setTexture(2, nullptr);
    setStage(1, TextureStageState::ColorOp, gfx::kTopDisable);
    setStage(1, TextureStageState::AlphaOp, gfx::kTopDisable);
    setStage(2, TextureStageState::ColorOp, gfx::kTopDisable);
    setStage(2, TextureStageState::AlphaOp, gfx::kTopDisable);
    return 0;
}

void EnvMapMaterial::setPass(int) {
    g_device->setVertexShader(fvf_);
    bindIfSet(texture_, 0);
    // With blending off the pixel replaces what is behind it, so stage 0 needs no alpha operation.
    g_device->setRenderState(gfx::RenderState::AlphaBlendEnable, 0);
    setStage(0, TextureStageState::ColorOp, gfx::kTopSelectArg1);
    setStage(0, TextureStageState::ColorArg1, gfx::kTaTexture);
    setStage(0, TextureStageState::AlphaOp, gfx::kTopDisable);
    setStage(1, TextureStageState::ColorOp, gfx::kTopDisable);
    setTextureTransform(0, reflection_);
    setStage(0, TextureStageState::TexCoordIndex, gfx::kTciCameraSpaceReflectionVector);
    setStage(0, TextureStageState::TextureTransformFlags, gfx::kTtffCount3);
}

int EnvMapMaterial::end() {
    g_device->setTexture(0, nullptr);
    setStage(0, TextureStageState::TexCoordIndex, 0);
    setStage(0, TextureStageState::TextureTransformFlags, gfx::kTtffCount2);
    // Count2 still runs coordinates through the transform, so without the identity the next
    // textured mesh would have its own coordinates scaled by the reflection matrix.
    setTextureTransform(0, Matrix4::makeIdentity());
    return 0;
}

void EnvMapDetailMaterial::setPass(int) {
    g_device->setVertexShader(fvf_);
    bindIfSet(texture_, 0);
    bindIfSet(second_, 1);
    g_device->setRenderState(gfx::RenderState::AlphaBlendEnable, 0);
    setStage(0, TextureStageState::ColorOp, gfx::kTopSelectArg1);
    setStage(0, TextureStageState::ColorArg1, gfx::kTaTexture);
    setStage(0, TextureStageState::AlphaOp, gfx::kTopDisable);
    setStage(1, TextureStageState::ColorOp, gfx::kTopAdd);
    setStage(1, TextureStageState::ColorArg1, gfx::kTaTexture);
    setStage(1, TextureStageState::ColorArg2, gfx::kTaCurrent);
    setTextureTransform(0, reflection_);
    setTextureTransform(1, detailTextureMatrix(reflection_));
    setStage(0, TextureStageState::TexCoordIndex, gfx::kTciCameraSpaceReflectionVector);
    // By default stage 1 reads coordinate set 1, so it has to be pointed at the mesh's first set.
    setStage(1, TextureStageState::TexCoordIndex, 0);
    setStage(0, TextureStageState::TextureTransformFlags, gfx::kTtffCount3);
    setStage(1, TextureStageState::TextureTransformFlags, gfx::kTtffCount2);
}

// Undoes the coordinate setup of both stages, but stage 1 keeps its add operation, so the next
// setup has to disable or replace it.
int EnvMapDetailMaterial::end() {
    g_device->setTexture(0, nullptr);
    g_device->setTexture(1, nullptr);
    setStage(0, TextureStageState::TexCoordIndex, 0);
    setStage(1, TextureStageState::TexCoordIndex, 1);
    setStage(0, TextureStageState::TextureTransformFlags, gfx::kTtffCount2);
    setStage(1, TextureStageState::TextureTransformFlags, gfx::kTtffCount2);
    setTextureTransform(0, Matrix4::makeIdentity());
    setTextureTransform(1, Matrix4::makeIdentity());
    return 0;
}

void EnvMapLayerMaterial::setPass(int) {
    g_device->setVertexShader(fvf_);
    bindIfSet(texture_, 0);
    bindIfSet(second_, 1);
    g_device->setRenderState(gfx::RenderState::AlphaBlendEnable, 0);
    setStage(0, TextureStageState::ColorOp, gfx::kTopSelectArg1);
    setStage(0, TextureStageState::ColorArg1, gfx::kTaTexture);
    setStage(0, TextureStageState::AlphaOp, gfx::kTopDisable);
    setStage(1, TextureStageState::ColorOp, gfx::kTopAdd);
    setStage(1, TextureStageState::ColorArg1, gfx::kTaTexture);
    setStage(1, TextureStageState::ColorArg2, gfx::kTaCurrent);
    setTextureTransform(0, reflection_);
    // The second texture is read at unscaled coordinates, so a transform left on stage 1 has to be
    // cleared here.
    setTextureTransform(1, Matrix4::makeIdentity());
    setStage(0, TextureStageState::TexCoordIndex, gfx::kTciCameraSpaceReflectionVector);
    setStage(0, TextureStageState::TextureTransformFlags, gfx::kTtffCount3);
    setStage(1, TextureStageState::TexCoordIndex, 0);
    setStage(1, TextureStageState::TextureTransformFlags, gfx::kTtffCount2);
}

// Stage 1 already has an identity transform from setPass, so the transform is put back on stage 0
// alone.
int EnvMapLayerMaterial::end() {
    g_device->setTexture(0, nullptr);
    g_device->setTexture(1, nullptr);
    setStage(0, TextureStageState::TexCoordIndex, 0);
    setStage(0, TextureStageState::TextureTransformFlags, gfx::kTtffCount2);
    setTextureTransform(0, Matrix4::makeIdentity());
    return 0;
}
