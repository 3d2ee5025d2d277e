#pragma once
// Clipping of triangles in homogeneous space, against near z = 0, far z = w and a guard band
// far outside the screen (x and y on screen are handled by the rasterizer's scissor).
#include <cstdint>

#include "gfx/vertex_stage.h"

namespace gfx {

// The attributes a draw interpolates, by index into ClipVertex::attr.
struct AttributeSet {
    uint32_t count = 0;
    uint8_t index[kMaxAttributes] = {};
};

inline constexpr uint32_t kMaxClippedVertices = 3 + kClipPlaneCount;

class Clipper {
  public:
    // Clips triangle `in` against the planes in `planes` (ClipBit mask). Returns the number of
    // polygon vertices written to `out` as pointers to `in` or to the clipper's own vertices,
    // each with its screen position; 0 when nothing is left.
    uint32_t clipTriangle(const ClipVertex* const in[3], uint32_t planes,
                          const ScreenMapping& mapping, const AttributeSet& attributes,
                          const ClipVertex** out);

  private:
    ClipVertex scratch_[2 * kClipPlaneCount];
};

}  // namespace gfx
