#include "iso/metaball_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/crt_random.h"

namespace iso {

namespace {

constexpr int kBallCount = 10;
constexpr float kPi = 3.141592654f;
constexpr float kWorldScale = 30.0f;  // the mesh spans -30..30 world units per axis

}  // namespace

// The field never makes more than the GPU buffers hold, so a frame can be copied as it is:
// 40000 vertices and 40000 / 3 whole triangles.
MetaballMesh::MetaballMesh()
    : IndexedMesh(kBufferVertices, kBufferIndices),
      baseField_(size_t(kGridSize) * kGridSize * kGridSize, 0.0f),
      field_(kGridSize, kBufferVertices, kBufferIndices / 3) {
    // A slab two cells thick whose negative upper layers pull approaching balls down into it.
    for (int x = 2; x <= 29; ++x) {
        for (int y = 2; y <= 5; ++y) {
            for (int z = 2; z <= 29; ++z) {
                baseField_[size_t(x) * kGridSize * kGridSize + y * kGridSize + z] =
                    2.0f - float(y) * 0.6666667f;
            }
        }
    }
    for (float& p : phases_) p = float(crt::rand()) * 3.0518509447574615e-05f + 1.0f;
}

void MetaballMesh::update(float t) {
    for (int b = 0; b < kBallCount; ++b) {
        const float* r = &phases_[6 * b];
        Metaball& ball = field_.balls[b];
        ball.x = 0.26f * std::sin((r[0] + 1.0f) * t + 2.0f * kPi * r[1]);
        ball.y = 0.8f * std::sin((r[4] + 1.0f) * t + 2.0f * kPi * r[5]) - 0.16f;
        ball.z = 0.26f * std::sin((r[2] + 1.0f) * t + 2.0f * kPi * r[3]);
        ball.weight = 1.0f;
        ball.strength = 56.0f;
    }
    field_.ballCount = kBallCount;
    field_.reach = 10;
    std::copy(baseField_.begin(), baseField_.end(), field_.values.begin());
    field_.evaluate();
    field_.polygonise();

    MeshVertex* out = vertices.lock(true);
    for (int i = 0; i < field_.vertexCount; ++i) {
        const float* p = &field_.positions[size_t(i) * 3];
        const float* n = &field_.normals[size_t(i) * 3];
        MeshVertex& v = out[i];
        v.position = {kWorldScale * p[0], kWorldScale * p[1], kWorldScale * p[2]};
        v.normal = {n[0], n[1], n[2]};
        // The plate is mapped flat from above; higher up the gradient's slope takes over, with a
        // linear blend between p.y = -0.4 and about -0.233.
        const float b = std::clamp((p[1] * 10.0f + 4.0f) * 0.6f, 0.0f, 1.0f);
        v.u = 2.0f * p[0] + b * (n[0] - 2.0f * p[0]);
        v.v = 2.0f * p[2] + b * (n[1] - 2.0f * p[2]);
    }
    vertices.unlock();

    uint16_t* indexOut = indices.lock();
    std::memcpy(indexOut, field_.triangles.data(),
                sizeof(uint16_t) * 3 * size_t(field_.triangleCount));
    indices.unlock();
}

}  // namespace iso
