#pragma once
// The reflection matrix of the environment-mapped meshes: camera-space reflection x and y
// scaled by 0.3 (y flipped) and moved to the texture's centre.
#include "geometry/matrix4.h"

inline Matrix4 reflectionMatrix() {
    Matrix4 r = Matrix4::makeIdentity();
    r.m[0][0] = 0.3f;
    r.m[1][1] = -0.3f;
    r.m[3][0] = 0.5f;
    r.m[3][1] = 0.5f;
    return r;
}
