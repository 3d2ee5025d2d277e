/*
 * Animates a subdivided mesh on the CPU. The constructor saves the surface as a rest pose and uses
 * its x and y as texture coordinates; update then derives each frame from that pose and writes it
 * to both the surface and the vertex buffer.
 */
#include "geometry/twist_mesh.h"

#include <algorithm>
#include <cmath>

TwistMesh::TwistMesh(const CageView& cage, int steps, bool flip)
    : SubdivMesh(cage, steps, flip),
      noise_(16, 16, 16),
      restPositions_(new Vec3[size_t(surface.vertexCount)]),
      restNormals_(new Vec3[size_t(surface.vertexCount)]) {
    std::copy_n(surface.normals.get(), surface.vertexCount, restNormals_.get());
    std::copy_n(surface.positions.get(), surface.vertexCount, restPositions_.get());
    MeshVertex* out = vertices.lock(false);
    for (int v = 0; v < surface.vertexCount; ++v) {
        out[v].u = restPositions_[v].x;
        out[v].v = restPositions_[v].y;
    }
    vertices.unlock();
}

void TwistMesh::update(float t) {
    const float sinT = std::sin(0.6f * t), cosT = std::cos(0.6f * t);
    MeshVertex* out = vertices.lock(false);
    for (int v = 0; v < surface.vertexCount; ++v) {
        // Starting from the rest pose makes the result depend on t alone, so errors do not build
        // up over frames.
        const Vec3 p = restPositions_[v];
        const Vec3 n = restNormals_[v];
        // The wobble grows with the square of the distance from the centre.
        const float m = (p.x * p.x + p.y * p.y + p.z * p.z) * 0.00001f;
        // At distance 100 from the centre m is 0.1, so the noise is scaled by 2.
        const Vec3 q{noise_.noise1(p.x * 0.01f + 1.4f * t) * m * 20.0f + p.x,
                     noise_.noise1(p.y * 0.01f + 1.5f * t) * m * 20.0f + p.y,
                     noise_.noise1(p.z * 0.01f + 1.6f * t) * m * 20.0f + p.z};
        // The angle follows the position along a direction that turns in the xz plane; at t = 0, a
        // point with q.x = 200 turns by 1 radian.
        const float w = (q.z * sinT + q.x * cosT) * 0.005f;
        const float c = std::cos(w), s = std::sin(w);
        const Vec3 position{c * q.x - s * q.y, c * q.y + s * q.x, q.z};
        // Normals get the twist's rotation only, not the effect of the noise.
        const Vec3 normal{c * n.x - s * n.y, c * n.y + s * n.x, n.z};
        surface.positions[v] = position;
        surface.normals[v] = normal;
        out[v].position = position;
        out[v].normal = normal;
    }
    vertices.unlock();
}
