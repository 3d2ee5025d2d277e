// The state each material leaves on the device, with and without its textures.
#include <gtest/gtest.h>

#include <bit>

#include "gfx/device.h"
#include "render/materials.h"
#include "render/texture.h"

namespace {

using gfx::TextureStageState;

// Gives each test a new device as g_device, so the state it reads comes from the device's defaults
// and the test's own calls. The materials write through g_device and the helpers read the same
// object through device_.
class MaterialTest : public ::testing::Test {
  protected:
    void SetUp() override { g_device = &device_; }
    void TearDown() override { g_device = nullptr; }

    uint32_t stage(uint32_t s, TextureStageState type) const {
        return device_.getTextureStageState(s, type);
    }
    const gfx::Matrix& textureMatrix(uint32_t s) const {
        // The texture transforms are consecutive enum values, so stage s is Texture0 + s.
        return device_.getTransform(gfx::TransformState(uint32_t(gfx::TransformState::Texture0) + s));
    }
    const gfx::Texture* bound(uint32_t s) const { return device_.state().textures[s]; }

    // Row 3 holds the shift: u = 0.3x + 0.5 and v = -0.3y + 0.5. A vector component of 1 gives u =
    // 0.8 and v = 0.2, and 0 gives the texture's centre. No scale or shift here is an identity
    // value, so a matrix that was not applied shows up.
    static Matrix4 sceneReflection() {
        Matrix4 r = Matrix4::makeIdentity();
        r.m[0][0] = 0.3f;
        r.m[1][1] = -0.3f;
        r.m[3][0] = 0.5f;
        r.m[3][1] = 0.5f;
        return r;
    }

    gfx::Device device_{64, 64};
};

TEST_F(MaterialTest, NullTexturesBindNothingButEveryStageStateIsSet) {
    BumpEnvMaterial material(nullptr, nullptr, nullptr, 0.3f, 0.2f, gfx::kFvfMeshVertex);
    // Lighting is switched on first, so the 0 read below must come from the material.
    g_device->setRenderState(gfx::RenderState::Lighting, 1);
    material.begin(0);
    material.setPass(0);
    EXPECT_EQ(g_device->getRenderState(gfx::RenderState::Lighting), 0u);
    for (uint32_t s = 0; s < 3; ++s) EXPECT_EQ(bound(s), nullptr) << s;
    EXPECT_EQ(stage(0, TextureStageState::ColorOp), gfx::kTopSelectArg1);
    EXPECT_EQ(stage(1, TextureStageState::ColorOp), gfx::kTopBumpEnvMap);
    EXPECT_EQ(stage(2, TextureStageState::ColorOp), gfx::kTopAdd);
    EXPECT_EQ(stage(2, TextureStageState::TexCoordIndex), gfx::kTciCameraSpaceReflectionVector);
    EXPECT_EQ(stage(2, TextureStageState::TextureTransformFlags), gfx::kTtffCount3);
    // Render and stage states are 32-bit integers, so floats travel as their bit pattern: 0.3f is
    // stored as 0x3E99999A. A numeric conversion would give a huge number instead.
    EXPECT_EQ(std::bit_cast<float>(stage(1, TextureStageState::BumpEnvMat00)), 0.3f);
    EXPECT_EQ(std::bit_cast<float>(stage(1, TextureStageState::BumpEnvMat11)), 0.2f);
    EXPECT_EQ(std::bit_cast<float>(stage(1, TextureStageState::BumpEnvMat01)), 0.0f);
    // u × 3, v × 15 for the bump lookup; 0.3 and a half shift for the environment.
    EXPECT_EQ(textureMatrix(1).m[0][0], 3.0f);
    EXPECT_EQ(textureMatrix(1).m[1][1], 15.0f);
    // An identity matrix with scaled u and v would hold 1 here, so the material has to clear this
    // entry itself.
    EXPECT_EQ(textureMatrix(1).m[2][2], 0.0f);
    EXPECT_EQ(textureMatrix(2).m[0][0], 0.3f);
    EXPECT_EQ(textureMatrix(2).m[3][1], 0.5f);

    material.end();
    // The extra stages must be switched off, or a later material that sets up stage 0 alone would
    // still be combined with the bump and environment stages.
    for (uint32_t s : {1u, 2u}) {
        EXPECT_EQ(stage(s, TextureStageState::ColorOp), gfx::kTopDisable);
        EXPECT_EQ(stage(s, TextureStageState::AlphaOp), gfx::kTopDisable);
    }
}

TEST_F(MaterialTest, TexturedMaterialBindsOnlyWhatItHas) {
    // Created without pixels: these tests compare which texture is bound, not what it contains.
    Texture texture(nullptr, 4, 4, false);
    TexturedMaterial withTexture(&texture, gfx::kFvfMeshVertex);
    TexturedMaterial without(nullptr, gfx::kFvfMeshVertex);

    without.setPass(0);
    EXPECT_EQ(bound(0), nullptr);
    // The stage is set up as if a texture were there; a null texture changes the binding and
    // nothing else checked here.
    EXPECT_EQ(stage(0, TextureStageState::AlphaArg1), gfx::kTaTexture);
    EXPECT_EQ(stage(1, TextureStageState::ColorOp), gfx::kTopDisable);

    withTexture.setPass(0);
    EXPECT_EQ(bound(0), texture.deviceTexture());
    withTexture.end();
    // end() unbinds, so the device holds no pointer to the texture once the material is done.
    EXPECT_EQ(bound(0), nullptr);
}

TEST_F(MaterialTest, DetailMaterialShrinksTheReflectionForItsSecondStage) {
    Texture texture(nullptr, 4, 4, false);
    EnvMapDetailMaterial material(&texture, &texture, gfx::kFvfMeshVertex);
    material.setTextureMatrix(sceneReflection());
    material.setPass(0);
    const gfx::Matrix& second = textureMatrix(1);
    // The scale shrinks to a hundredth, 0.3 * 0.01 = 0.003, while the shift stays at 0.5. The
    // second stage thus reads a tiny area around the texture's centre.
    EXPECT_FLOAT_EQ(second.m[0][0], 0.003f);
    EXPECT_FLOAT_EQ(second.m[1][1], -0.003f);
    EXPECT_FLOAT_EQ(second.m[3][0], 0.5f);
    EXPECT_FLOAT_EQ(second.m[3][1], 0.5f);
    EXPECT_EQ(second.m[3][3], 1.0f);
    // Stage 0 keeps the matrix as it was given; the shrinking works on a copy for stage 1.
    EXPECT_EQ(textureMatrix(0).m[1][1], -0.3f);
    EXPECT_EQ(stage(1, TextureStageState::TexCoordIndex), 0u);

    material.end();
    // The detail materials leave their stage-1 add in place; the index goes back to set 1.
    EXPECT_EQ(stage(1, TextureStageState::ColorOp), gfx::kTopAdd);
    EXPECT_EQ(stage(1, TextureStageState::TexCoordIndex), 1u);
    // Back to identity, so the tiny scale doesn't carry over to a later user of stage 1.
    EXPECT_EQ(textureMatrix(1).m[0][0], 1.0f);
}

TEST_F(MaterialTest, LayerMaterialUsesTheMeshCoordinatesUnscaled) {
    Texture texture(nullptr, 4, 4, false);
    EnvMapLayerMaterial material(&texture, nullptr, gfx::kFvfMeshVertex);
    material.setTextureMatrix(sceneReflection());
    material.setPass(0);
    // The matrix given above has 0.3 and 0.5 in these entries. Stage 1 must ignore it and stay at
    // identity, because the reflection belongs to stage 0.
    EXPECT_EQ(textureMatrix(1).m[0][0], 1.0f);
    EXPECT_EQ(textureMatrix(1).m[3][0], 0.0f);
    EXPECT_EQ(bound(1), nullptr);
    EXPECT_EQ(stage(0, TextureStageState::TexCoordIndex), gfx::kTciCameraSpaceReflectionVector);
    material.end();
    // Stage 0 has to return to mesh coordinates: set 0, two components, identity matrix. Otherwise
    // the next material would go on sampling by reflection vector.
    EXPECT_EQ(stage(0, TextureStageState::TexCoordIndex), 0u);
    EXPECT_EQ(stage(0, TextureStageState::TextureTransformFlags), gfx::kTtffCount2);
    EXPECT_EQ(textureMatrix(0).m[1][1], 1.0f);
}

TEST_F(MaterialTest, NoMaterialRestoresBlendingOrLighting) {
    Texture texture(nullptr, 4, 4, false);
    EnvMapMaterial material(&texture, gfx::kFvfMeshVertex);
    material.setTextureMatrix(sceneReflection());
    // Both states start at 1 so that the zeros below show a change. Code that needs blending or
    // lighting after a material must switch it on again.
    g_device->setRenderState(gfx::RenderState::AlphaBlendEnable, 1);
    g_device->setRenderState(gfx::RenderState::Lighting, 1);
    material.begin(0);
    material.setPass(0);
    material.end();
    EXPECT_EQ(g_device->getRenderState(gfx::RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(g_device->getRenderState(gfx::RenderState::Lighting), 0u);
    EXPECT_EQ(stage(0, TextureStageState::AlphaOp), gfx::kTopDisable);
}

}  // namespace
