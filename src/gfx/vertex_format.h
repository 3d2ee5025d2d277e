#pragma once
// Decoding of a flexible vertex format code into byte offsets: position (3 or 4 floats and
// blend weights), normal, point size, diffuse, specular, then the texture-coordinate sets.
#include <array>
#include <cstdint>

namespace gfx {

inline constexpr uint32_t kMaxTexCoordSets = 8;

struct VertexLayout {
    uint32_t stride = 0;
    bool pretransformed = false;  // x, y in pixels, z the depth value, then rhw
    int normal = -1;              // byte offsets, -1 when absent
    int pointSize = -1;
    int diffuse = -1;
    int specular = -1;
    uint32_t texCoordSets = 0;
    std::array<int, kMaxTexCoordSets> texCoord{};          // byte offset of each set
    std::array<uint8_t, kMaxTexCoordSets> texCoordSize{};  // floats per set (1..4)

    // False for a code without a position.
    static bool decode(uint32_t fvf, VertexLayout* layout);
};

}  // namespace gfx
