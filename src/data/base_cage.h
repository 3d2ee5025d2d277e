#pragma once
// The stored base cage: three nodes of twelve vertices joined into a ring by tubes, closed and
// consistently wound. The arrays have room for the vertices and faces that the start-up
// preparation adds by extrusion.
#include <cstdint>

#include "geometry/vec3.h"

struct BaseCage {
    static constexpr int kMaxVertices = 240;
    static constexpr int kMaxFaces = 256;
    static constexpr int kSlots = 4;

    int32_t vertexCount;
    int32_t faceCount;
    uint16_t slotsPerFace;
    uint16_t reserved;
    Vec3 vertices[kMaxVertices];
    // Four slots per face; 0xFFFF in the fourth slot ends a triangle.
    uint16_t faces[kMaxFaces][kSlots];
};

// The cage as stored: 36 vertices and 56 faces.
extern const BaseCage g_baseCageData;
