#pragma once
// Lathe shapes: a modelled wedge swept round the y axis in equal steps, coincident points
// merged, into a cage that a SubdivMesh takes with four slots per face.
#include <cstdint>

#include "data/lathe_tables.h"
#include "geometry/subdiv_builder.h"
#include "geometry/vec3.h"

struct LatheShape {
    static constexpr int kMaxVertices = 500;
    static constexpr int kMaxFaces = 500;
    static constexpr int kSlots = 4;

    uint16_t vertexCount;
    uint16_t faceCount;
    Vec3 vertices[kMaxVertices];
    // 0xFFFF ends a triangle.
    uint16_t faces[kMaxFaces][kSlots];

    CageView cage() const { return {vertexCount, faceCount, kSlots, vertices, &faces[0][0]}; }
};
static_assert(sizeof(LatheShape) == 10004);

inline constexpr int kLatheShapesPerObject = 3;
// The two objects' blocks of three shapes each, made by allocateBuilderScratch and filled by
// prepareStartupMeshes.
extern LatheShape* g_latheShapes[2];

// The first vertex within 0.01 of `point` on every axis, or -1.
int findVertex(const LatheShape& shape, Vec3 point);

// Sweeps `table` `steps` times by `stepDegrees`. A template naming a point that the sweep did
// not produce ends the process with exit code 60.
void buildLatheShape(LatheShape& shape, const LatheTable& table, int steps, float stepDegrees);

// The six shapes of the two objects, from the compiled tables.
void buildLatheShapes();
