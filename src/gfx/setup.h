#pragma once
// Triangle setup: snaps screen positions to 1/256 pixel, decides culling, and turns a triangle
// into integer edge equations (with the top-left fill rule) and attribute planes the rasterizer
// and pixel stage evaluate at pixel centres.
#include <cstdint>

#include "gfx/clipper.h"
#include "gfx/surface.h"
#include "gfx/vertex_stage.h"

namespace gfx {

inline constexpr int kSubpixelBits = 8;

// Kept small, as the first thing read of each triangle: fixed-point positions inside the guard
// band need 23 bits, and products are formed in 64 bits where they are used.
struct Edge {
    int32_t dx, dy;  // j - i in fixed point
    int32_t xi, yi;  // start vertex in fixed point
    int32_t bias;    // 0 for a top or left edge (a centre on it belongs), 1 otherwise
};

// a(x, y) = c + gx * x + gy * y over pixel coordinates.
struct Plane {
    double c = 0, gx = 0, gy = 0;
};

// Everything needed to fill one triangle (or point square), independent of the device.
struct TriangleSetup {
    Edge edges[3];
    bool isRectangle = false;                      // a point: the box alone decides coverage
    int minX = 0, maxX = -1, minY = 0, maxY = -1;  // inclusive pixel box inside the scissor
    Plane depth;                                   // screen z, linear in screen space
    Plane rhw;                                     // 1/w
    Plane attr[kMaxAttributes];                    // attribute * rhw, for the draw's attributes
};

struct SetupConfig {
    uint32_t cullMode = kCullCCW;
    bool flat = false;  // flat shading: colours of the first vertex
    AttributeSet attributes;
    Rect scissor{0, 0, 0, 0};
};

// False when the triangle is culled, degenerate or covers no pixel of the scissor.
// `provoking` gives the colours under flat shading.
bool setupTriangle(const SetupConfig& config, const ClipVertex* v0, const ClipVertex* v1,
                   const ClipVertex* v2, const ClipVertex* provoking, TriangleSetup* out);

// A point: a square of side `size` centred on the vertex, its left and top sides inclusive.
bool setupPoint(const SetupConfig& config, const ClipVertex* v, TriangleSetup* out);

}  // namespace gfx
