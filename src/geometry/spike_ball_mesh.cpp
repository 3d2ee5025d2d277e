/*
 * Animates a ball of spikes by moving cage vertices while the connectivity stays fixed. SpikeCage
 * builds the sphere and extrudes its faces once; after that animateCage just rewrites the cap
 * vertices. Because the connectivity is constant, the constructor runs the subdivision with full
 * edge building and saves the edge list of both levels. update restores and relinks those lists
 * instead, then twists and writes the surface. All of this works in the shared g_subdivBuilder, so
 * each update loads its cage and edges again.
 */
#include "geometry/spike_ball_mesh.h"

#include <cmath>
#include <cstring>

#include "geometry/extrude.h"

// Two poles and rings - 1 rows of vertices: 8 segments and 4 rings give 26 vertices and 32 faces.
// Extrusion adds a vertex and a side face per face corner, here 112 of each, and the totals of 138
// and 144 must fit the arrays.
SpikeCage::SpikeCage(float a, float b, int segments, int rings) {
    const int s = segments;
    reach = b - a;
    radius = a;
    cageVertexCount = segments * (rings - 1) + 2;
    cageFaceCount = segments * rings;

    vertices[0] = {0, 0, a};
    for (int i = 1; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            // Number 0 is the pole, so with 8 segments row 2, column 3 is vertex 1 + 8 + 3 = 12.
            vertices[1 + (i - 1) * segments + j] = spherePoint(a, i, j, segments, rings);
        }
    }
    vertices[cageVertexCount - 1] = {0, 0, -a};

    uint16_t* face = faces.data();
    auto put = [&face](int c0, int c1, int c2, int c3) {
        face[0] = uint16_t(c0);
        face[1] = uint16_t(c1);
        face[2] = uint16_t(c2);
        face[3] = uint16_t(c3);
        face += kSlots;
    };
    // The modulo wraps the last triangle to the row's first vertex: with 8 segments it is 0, 8, 1.
    for (int i = 0; i < s; ++i) put(0, i + 1, (i + 1) % s + 1, kEndOfFace);
    for (int k = 0; k <= rings - 3; ++k) {
        for (int l = 0; l < s; ++l) {
            put(s * k + l + 1, s * (k + 1) + l + 1, s * (k + 1) + (l + 1) % s + 1,
                s * k + (l + 1) % s + 1);
        }
    }
    // Added to 1 this is the first vertex of the last row: 8 segments and 4 rings give 16, so the
    // row is 17 to 24 and the pole 25.
    const int lastRing = s * (rings - 2);
    for (int k = 0; k < s; ++k) {
        put(k + 1 + lastRing, cageVertexCount - 1, (k + 1) % s + lastRing + 1, kEndOfFace);
    }

    // Copied before extruding, since extrudeFace moves the entries in faces onto the caps.
    baseFaces = faces;
    baseVertexCount = cageVertexCount;
    extrudedFaceCount = cageFaceCount;
    // The bound is the count from before the loop; cageFaceCount grows inside it, and the new
    // sides must not be extruded in turn.
    for (int l = 0; l < extrudedFaceCount; ++l) {
        extrudeFace(reach - radius, 1.0f, l, vertices.data(), faces.data(), kSlots, cageVertexCount,
                    cageFaceCount);
    }
}

CageView SpikeCage::cage() const {
    return {cageVertexCount, cageFaceCount, kSlots, vertices.data(), faces.data()};
}

// The cage is the first base, so it is complete when cage() is handed to SubdivMesh.
SpikeBallMesh::SpikeBallMesh(float a, float b, int segments, int rings)
    : SpikeCage(a, b, segments, rings), SubdivMesh(cage(), 2, false) {
    level1_.edges.reset(new CageEdge[kEdgeCacheSize]);
    level2_.edges.reset(new CageEdge[kEdgeCacheSize]);
    animateCage(0.0f);

    SubdivBuilder& builder = *g_subdivBuilder;
    builder.loadCage(cage());
    builder.buildEdges();
    // Saved before the next step, because the builder's edge list is replaced when the second
    // level is built.
    saveEdges(level1_);
    builder.computePoints();
    builder.buildFaces();
    builder.promote();
    builder.buildEdges();
    saveEdges(level2_);
    builder.computePoints();
    builder.buildFaces();
    builder.promote();
    builder.triangulate(surface, false);
}

void SpikeBallMesh::animateCage(float t) {
    // Resetting the count makes extrudeCap overwrite the old caps instead of appending more.
    cageVertexCount = baseVertexCount;
    // Caps are regenerated in construction order, so they land on the vertex numbers that the
    // extruded faces already use; the sphere vertices never move.
    for (int i = 0; i < extrudedFaceCount; ++i) {
        // The length swings 40 either way around b - 2a and the scale runs from 1 to 3; adding the
        // face number puts neighbouring faces out of step.
        float length = 40.0f * std::sin(t + float(i)) + (reach - radius);
        float scale = std::sin(4.0f * t + float(i)) + 2.0f;
        // baseFaces still names the sphere corners; faces would start from the caps of the last
        // frame.
        extrudeCap(length, scale, i, SpikeCage::vertices.data(), baseFaces.data(), kSlots,
                   cageVertexCount);
    }
}

void SpikeBallMesh::saveEdges(EdgeCache& cache) {
    cache.count = g_subdivBuilder->edgeCount();
    std::memcpy(cache.edges.get(), g_subdivBuilder->edges(),
                sizeof(CageEdge) * size_t(cache.count));
}

// Puts back the list and its count together; update calls relinkEdges next, before points are
// computed.
void SpikeBallMesh::restoreEdges(const EdgeCache& cache) {
    std::memcpy(g_subdivBuilder->edges(), cache.edges.get(),
                sizeof(CageEdge) * size_t(cache.count));
    g_subdivBuilder->setEdgeCount(cache.count);
}

void SpikeBallMesh::update(float t) {
    SubdivBuilder& builder = *g_subdivBuilder;
    animateCage(t);
    builder.loadCage(cage());
    restoreEdges(level1_);
    builder.relinkEdges();
    builder.computePoints();
    builder.buildFaces();
    builder.promote();
    restoreEdges(level2_);
    builder.relinkEdges();
    builder.computePoints();
    builder.buildFaces();
    builder.triangulate(surface, false);

    for (int v = 0; v < surface.vertexCount; ++v) {
        Vec3& p = surface.positions[v];
        Vec3& n = surface.normals[v];
        // Twist about the vertical axis, more the farther from it.
        float w = std::sin(t + p.y * 0.01f) * ((p.x * p.x + p.z * p.z) * 0.0001f) * 0.7f;
        float c = std::cos(w), s = std::sin(w);
        // The right side is worked out before p changes, so both sums use the old x and z. At 100
        // from the axis the twist reaches at most 0.7 radians.
        p = {2.5f * (c * p.x - s * p.z), 2.5f * p.y, 2.5f * (c * p.z + s * p.x)};
        // The normal gets the same turn but not the factor 2.5, so its length is kept.
        n = {c * n.x - s * n.z, n.y, c * n.z + s * n.x};
    }
    writeSurface(false);
}
