#pragma once
// vs.1.1 programs: a token stream checked and decoded once, then run for each vertex without
// parsing or allocating.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gfx/shaders/shader_code.h"
#include "gfx/shaders/shader_types.h"
#include "gfx/shaders/vertex_declaration.h"

namespace gfx {

inline constexpr uint32_t kVertexShaderConstants = 96;
inline constexpr uint32_t kVertexShaderTemps = 12;
inline constexpr uint32_t kVertexTexCoordOutputs = 8;

// What one vertex leaves the shader with, in register order: oPos, oFog, oPts, oD0, oD1,
// oT0..oT7. Registers the program does not write keep the defaults `run` sets: colours
// (1, 1, 1, 1), texture coordinates and position (0, 0, 0, 1), fog 1, point size 0.
struct VertexOutputs {
    static constexpr uint32_t kPosition = 0, kFog = 1, kPointSize = 2, kColour0 = 3, kTexCoord0 = 5,
                              kCount = 13;
    std::array<Float4, kCount> o;

    const Float4& position() const { return o[kPosition]; }
    float fog() const { return o[kFog][0]; }
    float pointSize() const { return o[kPointSize][0]; }
    const Float4& colour(uint32_t n) const { return o[kColour0 + n]; }
    const Float4& texCoord(uint32_t n) const { return o[kTexCoord0 + n]; }
};

// What kVertexLanes vertices leave the shader with, one per lane, registers as in VertexOutputs.
struct alignas(32) VertexOutputLanes {
    std::array<LaneFloat4, VertexOutputs::kCount> o;
};

class VertexShaderProgram {
  public:
    // Checks the declaration and the token stream (version, opcodes, operand counts, register
    // types and numbers, masks, modifiers, end token). Returns nothing, with the reason in
    // `error` when given, if either is malformed.
    static std::optional<VertexShaderProgram> create(std::span<const uint32_t> declaration,
                                                     std::span<const uint32_t> tokens,
                                                     std::string* error);

    const VertexDeclaration& declaration() const { return declaration_; }

    // Shades one vertex. `constants` holds c0..c95.
    void run(const VertexInputs& inputs, const Float4* constants, VertexOutputs& outputs) const;
    // Shades kVertexLanes vertices at once, every lane exactly as `run` shades it alone.
    void runLanes(const VertexInputLanes& inputs, const Float4* constants,
                  VertexOutputLanes& outputs) const;

    // Bit n set when the program writes oTn.
    uint32_t texCoordMask() const { return texCoordMask_; }
    // Bit n set when the program writes oDn.
    uint32_t colourMask() const { return colourMask_; }
    bool writesFog() const { return writesFog_; }
    bool writesPointSize() const { return writesPointSize_; }

  private:
    VertexDeclaration declaration_;
    std::vector<shader::Instruction> code_;
    std::vector<Float4> defined_;  // constants the program defines with def
    uint32_t tempCount_ = 0;       // r0..r(n-1) are all the temporaries the program touches
    uint32_t texCoordMask_ = 0;
    uint32_t colourMask_ = 0;
    bool writesFog_ = false;
    bool writesPointSize_ = false;

    friend class VertexShaderDecoder;
};

}  // namespace gfx
