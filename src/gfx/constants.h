/*
 * Names the numbers that draw state is expressed in, from vertex layout through texture stages to
 * blending and write masks. Scoped enums need a cast before they can index a table, while the
 * unscoped ones convert to uint32_t by themselves, which lets the colour writers compare them with
 * config fields and take them as template arguments. Some groups are exclusive choices and others
 * are bits to be OR-ed, so code may depend on the numbers as well as the names.
 */
#pragma once
// The device's enumerations. Values equal the platform's, so that numbers quoted by the show's
// drawing code (vertex formats, blend operations, shader tokens) mean the same here.
#include <cstdint>

namespace gfx {

// A8R8G8B8 holds alpha in the top byte of the word, which X8R8G8B8 leaves without meaning. D24S8
// has depth in the upper 24 bits and stencil in the low 8.
enum class Format : uint32_t { A8R8G8B8 = 21, X8R8G8B8 = 22, D24S8 = 75, Index16 = 101 };

enum class PrimitiveType : uint32_t {
    PointList = 1,
    LineList = 2,
    LineStrip = 3,
    TriangleList = 4,
    TriangleStrip = 5,
    TriangleFan = 6,
};

enum ClearFlag : uint32_t { kClearTarget = 1, kClearZBuffer = 2, kClearStencil = 4 };

// Vertex format bits.
inline constexpr uint32_t kFvfXyz = 0x002;
inline constexpr uint32_t kFvfXyzRhw = 0x004;
// The position kind is a field, so mask with this before comparing.
inline constexpr uint32_t kFvfPositionMask = 0x00E;
inline constexpr uint32_t kFvfNormal = 0x010;
inline constexpr uint32_t kFvfPointSize = 0x020;
inline constexpr uint32_t kFvfDiffuse = 0x040;
inline constexpr uint32_t kFvfSpecular = 0x080;
inline constexpr uint32_t kFvfTexCountMask = 0xF00;
// For example, (580 & 0xF00) >> 8 gives 2 texture coordinate sets.
inline constexpr uint32_t kFvfTexCountShift = 8;
// The two formats the show draws with.
inline constexpr uint32_t kFvfMeshVertex = kFvfXyz | kFvfNormal | 0x100;        // 274
inline constexpr uint32_t kFvfScreenVertex = kFvfXyzRhw | kFvfDiffuse | 0x200;  // 580

enum class RenderState : uint32_t {
    ZEnable = 7,
    FillMode = 8,
    ShadeMode = 9,
    ZWriteEnable = 14,
    AlphaTestEnable = 15,
    LastPixel = 16,
    SrcBlend = 19,
    DestBlend = 20,
    CullMode = 22,
    ZFunc = 23,
    AlphaRef = 24,
    AlphaFunc = 25,
    DitherEnable = 26,
    AlphaBlendEnable = 27,
    FogEnable = 28,
    SpecularEnable = 29,
    StencilEnable = 52,
    TextureFactor = 60,
    Wrap0 = 128,
    Clipping = 136,
    Lighting = 137,
    Ambient = 139,
    ColorVertex = 141,
    LocalViewer = 142,
    NormalizeNormals = 143,
    DiffuseMaterialSource = 145,
    SpecularMaterialSource = 146,
    AmbientMaterialSource = 147,
    EmissiveMaterialSource = 148,
    PointSize = 154,
    ColorWriteEnable = 168,
    BlendOp = 171,
};
// Exceeds the largest state above, 171, so a state's value can index a table of this size.
inline constexpr uint32_t kRenderStateCount = 256;

enum class TextureStageState : uint32_t {
    ColorOp = 1,
    ColorArg1 = 2,
    ColorArg2 = 3,
    AlphaOp = 4,
    AlphaArg1 = 5,
    AlphaArg2 = 6,
    BumpEnvMat00 = 7,
    BumpEnvMat01 = 8,
    BumpEnvMat10 = 9,
    BumpEnvMat11 = 10,
    TexCoordIndex = 11,
    AddressU = 13,
    AddressV = 14,
    BorderColor = 15,
    MagFilter = 16,
    MinFilter = 17,
    MipFilter = 18,
    MipMapLodBias = 19,
    MaxMipLevel = 20,
    MaxAnisotropy = 21,
    BumpEnvLScale = 22,
    BumpEnvLOffset = 23,
    TextureTransformFlags = 24,
    AddressW = 25,
    ColorArg0 = 26,
    AlphaArg0 = 27,
    ResultArg = 28,
};
inline constexpr uint32_t kTextureStageStateCount = 32;
inline constexpr uint32_t kMaxTextureStages = 8;

// Texture-stage operations.
enum TextureOp : uint32_t {
    kTopDisable = 1,
    kTopSelectArg1 = 2,
    kTopSelectArg2 = 3,
    kTopModulate = 4,
    kTopModulate2x = 5,
    kTopModulate4x = 6,
    kTopAdd = 7,
    kTopAddSigned = 8,
    kTopAddSigned2x = 9,
    kTopSubtract = 10,
    kTopAddSmooth = 11,
    kTopBlendDiffuseAlpha = 12,
    kTopBlendTextureAlpha = 13,
    kTopBlendFactorAlpha = 14,
    kTopBlendCurrentAlpha = 16,
    kTopBumpEnvMap = 22,
    kTopBumpEnvMapLuminance = 23,
};

// Texture-stage arguments.
enum TextureArg : uint32_t {
    kTaDiffuse = 0,
    kTaCurrent = 1,
    kTaTexture = 2,
    kTaTFactor = 3,
    kTaSpecular = 4,
    kTaTemp = 5,
    // The low four bits select the source and the two flags above them modify it: 0x12 is one
    // minus the texture, 0x22 the texture's alpha in every channel.
    kTaSelectMask = 0x0F,
    kTaComplement = 0x10,
    kTaAlphaReplicate = 0x20,
};

// Each value minus one is a set of bits, less 1, equal 2 and greater 4: LessEqual gives 4 - 1 = 3,
// less or equal.
enum CompareFunc : uint32_t {
    kCmpNever = 1,
    kCmpLess = 2,
    kCmpEqual = 3,
    kCmpLessEqual = 4,
    kCmpGreater = 5,
    kCmpNotEqual = 6,
    kCmpGreaterEqual = 7,
    kCmpAlways = 8,
};

enum CullMode : uint32_t { kCullNone = 1, kCullCW = 2, kCullCCW = 3 };

enum ShadeMode : uint32_t { kShadeFlat = 1, kShadeGouraud = 2 };

// No factor is 0, because the writer templates take 0 as "read it from the config". kLaneFactor
// tests the range 1 to 10, so those values must stay contiguous; the three after them are blended
// pixel by pixel.
enum BlendFactor : uint32_t {
    kBlendZero = 1,
    kBlendOne = 2,
    kBlendSrcColor = 3,
    kBlendInvSrcColor = 4,
    kBlendSrcAlpha = 5,
    kBlendInvSrcAlpha = 6,
    kBlendDestAlpha = 7,
    kBlendInvDestAlpha = 8,
    kBlendDestColor = 9,
    kBlendInvDestColor = 10,
    kBlendSrcAlphaSat = 11,
    kBlendBothSrcAlpha = 12,
    kBlendBothInvSrcAlpha = 13,
};

// Subtract is source minus destination, and a negative result is stored as 0: 0.25 - 0.5 becomes
// byte 0.
enum BlendOp : uint32_t {
    kBlendOpAdd = 1,
    kBlendOpSubtract = 2,
    kBlendOpRevSubtract = 3,
    kBlendOpMin = 4,
    kBlendOpMax = 5,
};

enum TextureFilter : uint32_t {
    kFilterNone = 0,
    kFilterPoint = 1,
    kFilterLinear = 2,
    kFilterAnisotropic = 3,
};

// A coordinate of 1.25 samples at 0.25 under wrap, 0.75 under mirror and 1 under clamp.
enum TextureAddress : uint32_t {
    kAddressWrap = 1,
    kAddressMirror = 2,
    kAddressClamp = 3,
    kAddressBorder = 4,
    kAddressMirrorOnce = 5,
};

// Texture-coordinate generation, OR-ed into TEXCOORDINDEX above the set index.
inline constexpr uint32_t kTciPassThru = 0x00000;
inline constexpr uint32_t kTciCameraSpaceNormal = 0x10000;
inline constexpr uint32_t kTciCameraSpacePosition = 0x20000;
inline constexpr uint32_t kTciCameraSpaceReflectionVector = 0x30000;

// Texture transform flags: the number of output components, optionally projected.
inline constexpr uint32_t kTtffDisable = 0;
inline constexpr uint32_t kTtffCount1 = 1;
inline constexpr uint32_t kTtffCount2 = 2;
inline constexpr uint32_t kTtffCount3 = 3;
inline constexpr uint32_t kTtffCount4 = 4;
inline constexpr uint32_t kTtffProjected = 256;

// Material colour sources of the lighting states.
enum MaterialSource : uint32_t {
    kMaterialSourceMaterial = 0,
    kMaterialSourceColor1 = 1,
    kMaterialSourceColor2 = 2
};

enum class TransformState : uint32_t {
    View = 2,
    Projection = 3,
    Texture0 = 16,
    Texture1 = 17,
    Texture2 = 18,
    Texture3 = 19,
    Texture4 = 20,
    Texture5 = 21,
    Texture6 = 22,
    Texture7 = 23,
    World = 256,
};

// Together these make 0xF, which lets the writers skip merging with stored bits. Mask bits don't
// follow byte order: red is bit 0 here but bits 16 to 23 of a pixel.
inline constexpr uint32_t kColorWriteRed = 1, kColorWriteGreen = 2, kColorWriteBlue = 4,
                          kColorWriteAlpha = 8;

}  // namespace gfx
