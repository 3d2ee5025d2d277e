#include "gfx/shaders/embedded_shaders.h"

namespace gfx {

const std::array<uint32_t, 8> g_flareVsDeclaration = {
    0x20000000,  // stream 0
    0x40020000,  //   v0 float3
    0x20000001,  // stream 1
    0x40020001,  //   v1 float3
    0x20000002,  // stream 2
    0x40010002,  //   v2 float2
    0x40010003,  //   v3 float2
    0xFFFFFFFF,  // end
};

const std::array<uint32_t, 32> g_flareVs = {
    0xFFFE0101,                                      // vs.1.1
    0x00000014, 0x800F0000, 0x90E40000, 0xA0E40000,  // m4x4 r0, v0, c0
    0x00000002, 0x800F0000, 0x80E40000, 0x90E40003,  // add r0, r0, v3
    0x00000017, 0x800F0001, 0x90E40001, 0xA0E40000,  // m3x3 r1, v1, c0
    0x00000005, 0x800F0001, 0x80E40001, 0xA0E40010,  // mul r1, r1, c16
    0x00000002, 0x800F0000, 0x80E40000, 0x80E40001,  // add r0, r0, r1
    0x00000001, 0x80080000, 0xA0E40011,              // mov r0.w, c17
    0x00000014, 0xC00F0000, 0x80E40000, 0xA0E40004,  // m4x4 oPos, r0, c4
    0x00000001, 0xE0030000, 0x90E40002,              // mov oT0.xy, v2
    0x0000FFFF,                                      // end
};

const std::array<uint32_t, 12> g_rasterPs = {
    0xFFFF0103,                          // ps.1.3
    0x00000042, 0xB00F0000,              // tex t0
    0x00000042, 0xB00F0001,              // tex t1
    0x00000001, 0x800F0000, 0xB0E40000,  // mov r0, t0
    0x00000001, 0x80080000, 0xB0AA0001,  // mov r0.a, t1.b
    0x0000FFFF,                          // end
};

}  // namespace gfx
