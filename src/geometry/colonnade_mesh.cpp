#include "geometry/colonnade_mesh.h"

#include <cmath>

namespace {

constexpr int kColumns = 6;
constexpr int kColumnSteps = 18;  // around one column; one more edge closes the seam
constexpr float kColumnRadius = 1.4f;
constexpr float kCircleRadius = 22.0f;
constexpr float kColumnBottom = 4.0f;
constexpr float kColumnTop = 39.4f;

constexpr int kRingSteps = 32;  // around a slab; one more step closes the seam
constexpr int kProfileRows = 8;

// Rows come in pairs sharing one normal (lower, outer, upper, inner face), so slab edges are
// sharp. The roof is the base mirrored in height but keeps the base's normals.
struct ProfileRow {
    float baseRadius, baseHeight, roofRadius, roofHeight, nr, ny, textureRadius;
};
constexpr ProfileRow kProfile[kProfileRows] = {
    {20, 0, 20, 39.8f, 0, -1, 190}, {24, 0, 24, 39.8f, 0, -1, 158}, {24, 0, 24, 39.8f, 1, 0, 158},
    {24, 4, 24, 39.4f, 1, 0, 140},  {24, 4, 24, 39.4f, 0, 1, 140},  {20, 4, 20, 39.4f, 0, 1, 117},
    {20, 4, 20, 39.4f, -1, 0, 117}, {20, 0, 20, 39.8f, -1, 0, 99},
};

}  // namespace

ColonnadeMesh::ColonnadeMesh() : IndexedMesh(kBufferVertices, kBufferIndices) {
    MeshVertex* v = vertices.lock(true);
    uint16_t* idx = indices.lock();
    addColumns(v, idx);
    addRing(v, idx, false);
    addRing(v, idx, true);
    indices.unlock();
    vertices.unlock();
}

void ColonnadeMesh::addColumns(MeshVertex* v, uint16_t* idx) {
    for (int i = 0; i < kColumns; ++i) {
        const float a = float(i) * 1.0471975513333334f;  // pi / 3
        const float cx = kCircleRadius * std::cos(a), cz = kCircleRadius * std::sin(a);
        const int g = verticesWritten;
        for (int j = 0; j <= kColumnSteps; ++j) {
            const float b = float(j) * 0.34906585044444444f;  // pi / 9
            const float u = float(j) * 0.013888889f;  // a quarter of the texture around a column
            const float cb = std::cos(b), sb = std::sin(b);
            const Vec3 normal = {cb, 0, sb};
            v[verticesWritten++] = {
                {kColumnRadius * cb + cx, kColumnBottom, cz + kColumnRadius * sb}, normal, u, 0};
            v[verticesWritten++] = {
                {kColumnRadius * cb + cx, kColumnTop, cz + kColumnRadius * sb}, normal, u, 1};
        }
        for (int k = 0; k < kColumnSteps; ++k) {
            const int q = g + 2 * k;
            const int tris[6] = {q + 1, q + 2, q, q + 1, q + 3, q + 2};
            for (int t : tris) idx[indicesWritten++] = uint16_t(t);
        }
    }
}

void ColonnadeMesh::addRing(MeshVertex* v, uint16_t* idx, bool roof) {
    const int s = verticesWritten;
    for (int i = 0; i <= kRingSteps; ++i) {
        const float theta = float(i) * 0.196349540875f;  // pi / 16
        const float c = std::cos(theta), sn = std::sin(theta);
        for (const ProfileRow& r : kProfile) {
            const float radius = roof ? r.roofRadius : r.baseRadius;
            const float height = roof ? r.roofHeight : r.baseHeight;
            // Planar mapping of the x-z plane around texel (320, 256) of a 512 x 512 texture,
            // with the profile's texture radius, so each face lands on its own band.
            v[verticesWritten++] = {{radius * c, height, radius * sn},
                                    {r.nr * c, r.ny, r.nr * sn},
                                    (r.textureRadius * c + 320.0f) / 512.0f,
                                    (r.textureRadius * sn + 256.0f) / 512.0f};
        }
    }
    for (int j = 0; j < kRingSteps; ++j) {
        for (int k = 0; k < kProfileRows / 2; ++k) {
            const int q = s + kProfileRows * j + 2 * k;
            const int base[6] = {q + 1, q + 8, q, q + 1, q + 9, q + 8};
            const int flipped[6] = {q + 8, q + 1, q, q + 9, q + 1, q + 8};
            for (int t : roof ? flipped : base) idx[indicesWritten++] = uint16_t(t);
        }
    }
}
