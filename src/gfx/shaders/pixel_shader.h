#pragma once
// ps.1.0-1.3 programs: a token stream checked and decoded once, then run for each pixel without
// parsing or allocating. Texture reads go through a callback, so filtering, addressing and mip
// selection stay with the pipeline.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gfx/shaders/shader_code.h"
#include "gfx/shaders/shader_types.h"

namespace gfx {

inline constexpr uint32_t kPixelShaderConstants = 8;
inline constexpr uint32_t kPixelShaderTextures = 4;
inline constexpr uint32_t kPixelShaderTemps = 2;

// One pixel's interpolated inputs: colours v0 (diffuse) and v1 (specular), and texture
// coordinate set n for texture register tn as (u, v, w, q), already divided through when the
// stage asks for a projected read.
struct PixelInputs {
    std::array<Float4, 2> colour{};
    std::array<Float4, kPixelShaderTextures> texCoord{};
};

// Samples the texture of `stage` at (u, v, w) with that stage's filter and address states.
struct TextureSampler {
    Float4 (*sample)(const void* context, uint32_t stage, float u, float v, float w) = nullptr;
    const void* context = nullptr;

    Float4 operator()(uint32_t stage, float u, float v, float w) const {
        return sample(context, stage, u, v, w);
    }
};

// A stage's bump-environment matrix and luminance scale and offset.
struct BumpEnvironment {
    float m00 = 0.0f, m01 = 0.0f, m10 = 0.0f, m11 = 0.0f;
    float luminanceScale = 0.0f, luminanceOffset = 0.0f;
};

// What stays fixed during one draw.
struct PixelShaderEnvironment {
    std::array<Float4, kPixelShaderConstants> constants{};  // c0..c7, clamped to -1..1 on use
    std::array<BumpEnvironment, kPixelShaderTextures> bump{};
    TextureSampler sampler;
};

// Inputs of up to kPixelColumns pixels as columns: colour vn component c is colour[n][c][i] for
// pixel i, coordinate set n likewise, and texel[n] the texels tex tn reads (null: no texture).
inline constexpr int kPixelColumns = 256;

struct PixelColumnInputs {
    int n = 0;
    const float* colour[2][4] = {};
    const float* texCoord[kPixelShaderTextures][4] = {};
    const float* texel[kPixelShaderTextures][4] = {};
};

struct PixelColumnOutput {
    float colour[4][kPixelColumns];  // final r0 per component, saturated to 0..1
    bool kept[kPixelColumns];        // false where texkill discards the pixel
};

struct PixelOutput {
    Float4 colour{};     // final r0, saturated to 0..1
    float depth = 0.0f;  // only when the program writes depth (texm3x2depth)
};

class PixelShaderProgram {
  public:
    // Checks the token stream (version 1.0-1.3, opcodes of that version, operand counts,
    // register types and numbers, modifiers, texture instructions before arithmetic, end
    // token). Returns nothing, with the reason in `error` when given, if it is malformed.
    static std::optional<PixelShaderProgram> create(std::span<const uint32_t> tokens,
                                                    std::string* error);

    // Shades one pixel; false when texkill discards it.
    bool run(const PixelInputs& inputs, const PixelShaderEnvironment& environment,
             PixelOutput& output) const;

    // run() for pixels 0..in.n-1 at once, each instruction over all of them, with the same
    // values per pixel; only for columnar() programs.
    void runColumns(const PixelColumnInputs& in, const PixelShaderEnvironment& environment,
                    PixelColumnOutput& out) const;

    uint32_t minorVersion() const { return minorVersion_; }
    // Bit n set when the program samples texture stage n.
    uint32_t sampledStageMask() const { return sampledStageMask_; }
    // Bit n set when the program reads texture coordinate set n.
    uint32_t texCoordMask() const { return texCoordMask_; }
    // Bit n set when the program uses coordinate set n as values (texcoord, texkill), not only
    // to sample at.
    uint32_t coordValueMask() const { return coordValueMask_; }
    // Bit n set when the program reads colour input vn.
    uint32_t colourInputMask() const { return colourInputMask_; }
    bool writesDepth() const { return writesDepth_; }
    // True when some read's coordinates are computed by the program (texbem, texm3x2tex, ...);
    // otherwise every read is a tex at its interpolated coordinates and can be made ahead.
    bool dependentReads() const { return dependentReads_; }
    // True when the texture instructions are only tex, texcoord and texkill, which runColumns
    // handles.
    bool columnar() const { return columnar_; }
    // The stage whose texel, as tex reads it, is the output alpha: the last write of r0's
    // alpha is a plain mov of one component (*component) of a t register that only tex
    // fills. -1 when the alpha is anything else.
    int alphaTexture(uint32_t* component) const {
        *component = alphaComponent_;
        return alphaTexture_;
    }

  private:
    std::vector<shader::Instruction> code_;
    std::vector<Float4> defined_;  // constants the program defines with def, clamped
    uint32_t minorVersion_ = 0;
    uint32_t sampledStageMask_ = 0;
    uint32_t texCoordMask_ = 0;
    uint32_t coordValueMask_ = 0;
    // Bit n set when a tex or texcoord writes all of tn; texture instructions come before any
    // arithmetic, so nothing reads tn before that.
    uint32_t filledTextureMask_ = 0;
    uint32_t colourInputMask_ = 0;
    // Bit n set when some value of rn may be read before the program writes it (the output r0
    // counts as read at the end): those registers start at zero, the others need no start.
    uint32_t readBeforeWrittenTemps_ = (1u << kPixelShaderTemps) - 1;
    int alphaTexture_ = -1;
    uint32_t alphaComponent_ = 0;
    bool writesDepth_ = false;
    bool dependentReads_ = false;
    bool columnar_ = true;

    friend class PixelShaderDecoder;
};

}  // namespace gfx
