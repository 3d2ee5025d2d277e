/*
 * Grows a cage in place by appending to the caller's arrays, with vertexCount and faceCount as the
 * append positions, so both arrays need spare room. extrudeFace has extrudeCap append the cap
 * ring, then links it to the old corners by number. That works because the ring keeps the corner
 * order of the face.
 */
#include "geometry/extrude.h"

#include "geometry/subdiv_builder.h"

namespace {

int cornerCount(const uint16_t* slots, int slotCount) {
    int n = 0;
    while (n < slotCount && slots[n] != kEndOfFace) ++n;
    return n;
}

}  // namespace

void extrudeCap(float length, float scale, int face, Vec3* vertices, const uint16_t* faces,
                int slots, int& vertexCount) {
    const uint16_t* corners = faces + size_t(face) * size_t(slots);
    const int n = cornerCount(corners, slots);
    // The first three corners alone set the direction, so they must exist and not lie on one line.
    const Vec3 normal =
        triangleNormal(vertices[corners[0]], vertices[corners[1]], vertices[corners[2]]);
    Vec3* ring = vertices + vertexCount;
    Vec3 sum{};
    for (int i = 0; i < n; ++i) {
        pointAlong(vertices[corners[i]], normal, length, ring[i]);
        sum += ring[i];
    }
    const Vec3 centre{sum.x / float(n), sum.y / float(n), sum.z / float(n)};
    for (int i = 0; i < n; ++i) ring[i] = centre + (ring[i] - centre) * scale;
    vertexCount += n;
}

void extrudeFace(float length, float scale, int face, Vec3* vertices, uint16_t* faces, int slots,
                 int& vertexCount, int& faceCount) {
    uint16_t* corners = faces + size_t(face) * size_t(slots);
    const int n = cornerCount(corners, slots);
    // Taken before extrudeCap advances vertexCount, so it numbers the first cap vertex.
    const int base = vertexCount;
    extrudeCap(length, scale, face, vertices, faces, slots, vertexCount);
    for (int j = 0; j < n; ++j) {
        uint16_t* side = faces + size_t(faceCount + j) * size_t(slots);
        side[0] = corners[j];
        side[1] = corners[(j + 1) % n];
        // The modulo closes the ring: with n = 3 and base = 10, side 2 joins old corners 2 and 0
        // to cap vertices 10 and 12.
        side[2] = uint16_t(base + (j + 1) % n);
        side[3] = uint16_t(base + j);
        for (int k = 4; k < slots; ++k) side[k] = kEndOfFace;
    }
    // Done last because the sides are built from the old corners; a triangle keeps its end mark,
    // as just n slots change.
    for (int j = 0; j < n; ++j) corners[j] = uint16_t(base + j);
    faceCount += n;
}
