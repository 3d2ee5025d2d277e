#pragma once
// Writing shader token streams by hand for tests: the parameter layouts spelled out once.
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace gfx::test {

// Register types.
inline constexpr uint32_t R = 0, V = 1, C = 2, A = 3, T = 3, RASTER = 4, OD = 5, OT = 6;

inline constexpr uint32_t kVs11 = 0xFFFE0101, kPs10 = 0xFFFF0100, kPs11 = 0xFFFF0101,
                          kPs12 = 0xFFFF0102, kPs13 = 0xFFFF0103, kEnd = 0x0000FFFF;

// A destination: bits 31, type 28-30, result shift 24-27, modifier 20-23, mask 16-19, number.
constexpr uint32_t dst(uint32_t type, uint32_t index, uint32_t mask = 0xF, uint32_t modifier = 0,
                       uint32_t shift = 0) {
    return 0x80000000u | (type << 28) | ((shift & 0xF) << 24) | (modifier << 20) | (mask << 16) |
           index;
}
// A source: bits 31, type 28-30, modifier 24-27, swizzle 16-23, relative 13, number.
constexpr uint32_t src(uint32_t type, uint32_t index, uint32_t swizzle = 0xE4,
                       uint32_t modifier = 0, bool relative = false) {
    return 0x80000000u | (type << 28) | (modifier << 24) | (swizzle << 16) |
           (relative ? 0x2000u : 0u) | index;
}

inline constexpr uint32_t kX = 0x00, kY = 0x55, kZ = 0xAA, kW = 0xFF;  // replicate swizzles

inline std::vector<uint32_t> join(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace gfx::test
