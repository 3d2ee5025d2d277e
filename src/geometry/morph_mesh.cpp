/*
 * Precomputes two splines per vertex, one for position and one for normal, and samples them each
 * time update is called. The constructor gathers the keys from the three poses in the order of
 * kTimeline and writes what stays fixed, the indices and texture coordinates. update then rewrites
 * just positions and normals in the same vertex buffer.
 */
#include "geometry/morph_mesh.h"

#include <stdexcept>

namespace {

struct PoseKey {
    int pose;  // 0 first, 1 second, 2 third
    float time;
};
// Held at the third pose before 0 s and after 40 s; the 40 s tangent still points from the
// second pose to the third, so between 40 and 50 s the shape swings out and back.
constexpr PoseKey kTimeline[MorphMesh::kKeysPerVertex] = {
    {2, -5.0f}, {2, 0.0f}, {1, 10.0f}, {0, 22.86f}, {1, 30.0f}, {2, 40.0f}, {2, 50.0f}, {2, 60.0f},
};

SplineKey key(Vec3 p, float time) {
    return {p.x, p.y, p.z, time};
}

}  // namespace

// The first pose sizes the buffers, splines and key arrays. The sizes come from vertexCount_,
// which is declared before the splines and key arrays and so is initialised before them.
MorphMesh::MorphMesh(const SubdivMesh& first, const SubdivMesh& second, const SubdivMesh& third)
    : IndexedMesh(first.subdivided().vertexCount, 3 * first.subdivided().triangleCount),
      vertexCount_(first.subdivided().vertexCount),
      triangleCount_(first.subdivided().triangleCount),
      positionSplines_(size_t(vertexCount_)),
      normalSplines_(size_t(vertexCount_)),
      positionKeys_(new SplineKey[size_t(vertexCount_) * kKeysPerVertex]),
      normalKeys_(new SplineKey[size_t(vertexCount_) * kKeysPerVertex]) {
    const SubdivSurface* poses[3] = {&first.subdivided(), &second.subdivided(),
                                     &third.subdivided()};
    for (const SubdivSurface* pose : poses) {
        // A pose with more vertices passes, and its surplus is ignored; one with fewer would be
        // read past its end below.
        if (pose->vertexCount < vertexCount_) {
            throw std::invalid_argument("morph poses have fewer vertices than the first");
        }
    }
    for (int i = 0; i < vertexCount_; ++i) {
        // Eight keys per vertex in one block: the keys of vertex 2 start at 16.
        SplineKey* positions = &positionKeys_[size_t(i) * kKeysPerVertex];
        SplineKey* normals = &normalKeys_[size_t(i) * kKeysPerVertex];
        for (int k = 0; k < kKeysPerVertex; ++k) {
            const SubdivSurface& pose = *poses[kTimeline[k].pose];
            positions[k] = key(pose.positions[i], kTimeline[k].time);
            normals[k] = key(pose.normals[i], kTimeline[k].time);
        }
        positionSplines_[i].build(kKeysPerVertex, positions);
        normalSplines_[i].build(kKeysPerVertex, normals);
    }

    const SubdivSurface& shape = first.subdivided();
    uint16_t* out = indices.lock();
    // The first pose's triangles serve all times, so the other poses must number their vertices
    // alike. Vertex numbers must fit in 16 bits.
    for (int i = 0; i < indices.count; ++i) out[i] = uint16_t(shape.indices[i]);
    indices.unlock();

    MeshVertex* v = vertices.lock(true);
    for (int i = 0; i < vertexCount_; ++i) {
        // A flat projection of the third pose along y, so the texture moves with the surface; x =
        // 50 gives u = 0.5.
        v[i].u = 0.01f * third.subdivided().positions[i].x;
        v[i].v = 0.01f * third.subdivided().positions[i].z;
    }
    vertices.unlock();
}

void MorphMesh::update(float t) {
    // Locked without discard because u and v are not written again and must survive.
    MeshVertex* v = vertices.lock(false);
    for (int i = 0; i < vertexCount_; ++i) {
        v[i].position = positionSplines_[i].evaluate(t);
        // Interpolated like a position and not normalised here, so its length may differ from one
        // between keys.
        v[i].normal = normalSplines_[i].evaluate(t);
    }
    vertices.unlock();
}
