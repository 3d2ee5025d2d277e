#pragma once
// Values the shader programs compute with: four-component float registers.
#include <array>
#include <cstdint>

namespace gfx {

using Float4 = std::array<float, 4>;

}  // namespace gfx
