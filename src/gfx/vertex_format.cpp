/*
 * Walks the format code's fields in the order they lie in a vertex, a running byte offset placing
 * each one present and ending as the vertex size.
 */
#include "gfx/vertex_format.h"

#include "gfx/constants.h"

namespace gfx {

bool VertexLayout::decode(uint32_t fvf, VertexLayout* layout) {
    // Filled aside, so a rejected code leaves the caller's layout untouched.
    VertexLayout l;
    uint32_t position = fvf & kFvfPositionMask;
    uint32_t offset = 0;
    if (position == kFvfXyz) {
        offset = 12;
    } else if (position == kFvfXyzRhw) {
        offset = 16;
        l.pretransformed = true;
    } else if (position >= 0x006 && position <= 0x00E) {
        // XYZ followed by one to five blend weights.
        offset = 12 + 4 * ((position - 0x004) / 2);
    } else {
        return false;
    }
    if (fvf & kFvfNormal) {
        l.normal = int(offset);
        offset += 12;
    }
    if (fvf & kFvfPointSize) {
        l.pointSize = int(offset);
        offset += 4;
    }
    if (fvf & kFvfDiffuse) {
        l.diffuse = int(offset);
        offset += 4;
    }
    if (fvf & kFvfSpecular) {
        l.specular = int(offset);
        offset += 4;
    }
    l.texCoordSets = (fvf & kFvfTexCountMask) >> kFvfTexCountShift;
    // Must come before the loop, which indexes arrays of kMaxTexCoordSets entries.
    if (l.texCoordSets > kMaxTexCoordSets) return false;
    for (uint32_t i = 0; i < l.texCoordSets; ++i) {
        // Two bits per set above bit 16: 0 = two floats, 1 = three, 2 = four, 3 = one.
        static constexpr uint8_t kSizes[4] = {2, 3, 4, 1};
        // Set 1 uses bits 18 and 19: a 3 there gives one float, so set 2 starts 4 bytes later.
        l.texCoordSize[i] = kSizes[(fvf >> (16 + 2 * i)) & 3];
        l.texCoord[i] = int(offset);
        offset += 4u * l.texCoordSize[i];
    }
    // Bytes readableVertexCount requires for the last vertex; the stream's own stride sets the
    // step.
    l.stride = offset;
    *layout = l;
    return true;
}

}  // namespace gfx
