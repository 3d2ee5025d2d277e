#include "gfx/shaders/pixel_shader.h"

#include "gfx/shaders/shader_decode.h"

namespace gfx {

std::optional<PixelShaderProgram> PixelShaderProgram::create(std::span<const uint32_t> tokens,
                                                             std::string* error) {
    (void)tokens;
    if (error) *error = "pixel shader: not implemented yet";
    return std::nullopt;
}

bool PixelShaderProgram::run(const PixelInputs&, const PixelShaderEnvironment&,
                             PixelOutput& output) const {
    output = PixelOutput{};
    return false;
}

}  // namespace gfx
