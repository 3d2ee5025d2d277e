#pragma once
// The two shader token streams the show carries: the flare vertex shader with its stream
// declaration, and the pixel shader that merges two render targets.
#include <array>
#include <cstdint>

namespace gfx {

// Stream 0 v0 float3 (centre), stream 1 v1 float3 (vector), stream 2 v2 float2 (u, v) and
// v3 float2 (corner dx, dy).
extern const std::array<uint32_t, 8> g_flareVsDeclaration;
// vs.1.1: centre and per-sprite vector into view space, corner pushed out there, projected.
extern const std::array<uint32_t, 32> g_flareVs;
// ps.1.3: colour from stage 0, alpha from the blue channel of stage 1.
extern const std::array<uint32_t, 12> g_rasterPs;

}  // namespace gfx
