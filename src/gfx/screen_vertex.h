#pragma once
// The pre-transformed vertex (vertex format 580) of the loading screen and every screen-space
// pass: screen position, depth, reciprocal w, diffuse colour and two texture-coordinate pairs.
#include <cstdint>

struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u0, v0, u1, v1;
};
static_assert(sizeof(ScreenVertex) == 36);
