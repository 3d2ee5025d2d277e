#include "geometry/noise_sphere_mesh.h"

#include <cassert>
#include <cmath>
#include <cstring>

NoiseSphereMesh::NoiseSphereMesh(float radius, int segments, int rings,
                                 const iso::NoiseLattice* lattice, float noiseScale,
                                 float amplitude)
    : IndexedMesh((segments + 1) * (rings + 1), 6 * segments * rings),
      radius_(radius),
      indexList_(size_t(6) * segments * rings),
      vertices_((segments + 1) * (rings + 1)),
      faceNormals_(size_t(2) * segments * rings),
      lattice_(lattice),
      noiseScale_(noiseScale),
      amplitude_(amplitude),
      segments_(segments),
      rings_(rings),
      directions_(size_t(segments + 1) * (rings + 1)) {
    assert((segments + 1) * (rings + 1) <= 65536 && "indices are 16-bit");
    const int a = segments + 1;
    size_t n = 0;
    for (int j = 0; j < rings; ++j) {
        for (int k = 0; k < segments; ++k) {
            const int q = k + j * a;
            const int tris[6] = {q, q + a, q + 1, q + a, q + a + 1, q + 1};
            for (int t : tris) indexList_[n++] = uint16_t(t);
        }
    }
    uint16_t* out = indices.lock();
    std::memcpy(out, indexList_.data(), sizeof(uint16_t) * indexList_.size());
    indices.unlock();

    // The sample directions and texture coordinates do not change from frame to frame.
    const float du = 1.0f / float(segments), dv = 1.0f / float(rings);
    for (int i = 0; i <= rings; ++i) {
        for (int j = 0; j <= segments; ++j) {
            const float theta = float(j) * 6.283185308f / float(segments);
            const float phi = float(i) * 3.141592654f / float(rings);
            const int v = i * a + j;
            directions_[size_t(v)] = {std::cos(theta) * std::sin(phi),
                                      std::sin(theta) * std::sin(phi), std::cos(phi)};
            vertices_.data[v].u = float(j) * du;
            vertices_.data[v].v = float(i) * dv;
        }
    }
}

void NoiseSphereMesh::update(float t) {
    const int count = vertexCount();
    MeshVertex* v = vertices_.data.get();
    for (int i = 0; i < count; ++i) {
        const Direction& d = directions_[size_t(i)];
        const float n =
            lattice_->noise3(t + noiseScale_ * d.e, t + noiseScale_ * d.s, t + noiseScale_ * d.c);
        const float f = n * amplitude_ + radius_;
        // The sphere's axis runs along x: ring 0 is the pole at +x.
        v[i].position = {f * d.c, -f * d.e, -f * d.s};
        v[i].normal = {0, 0, 0};
    }
    accumulateNormals();
    mergeCoincidentNormals();
    for (int i = 0; i < count; ++i) v[i].normal = normalize(v[i].normal);

    MeshVertex* out = vertices.lock(true);
    std::memcpy(out, v, sizeof(MeshVertex) * size_t(count));
    vertices.unlock();
}

// Sums the unit normals of the faces around each vertex. The first triangle of every segment in
// the first band and the second in the last band have two corners on a pole, so they have no
// direction; they are left out (their face normal is zero).
void NoiseSphereMesh::accumulateNormals() {
    MeshVertex* v = vertices_.data.get();
    const int triangles = 2 * segments_ * rings_;
    for (int tri = 0; tri < triangles; ++tri) {
        const int band = tri / (2 * segments_);
        const bool second = tri % 2 == 1;
        if ((band == 0 && !second) || (band == rings_ - 1 && second)) {
            faceNormals_[size_t(tri)] = {0, 0, 0};
            continue;
        }
        const uint16_t* corner = &indexList_[size_t(tri) * 3];
        const Vec3 n =
            triangleNormal(v[corner[0]].position, v[corner[1]].position, v[corner[2]].position);
        faceNormals_[size_t(tri)] = n;
        for (int k = 0; k < 3; ++k) v[corner[k]].normal += n;
    }
}

// Vertices that are one point of the surface get one normal: the copies of each pole, and the
// seam column that repeats column 0. Otherwise the first pole vertex would have no face at all
// and the seam would show as a crease.
void NoiseSphereMesh::mergeCoincidentNormals() {
    MeshVertex* v = vertices_.data.get();
    const int a = segments_ + 1;
    for (int i = 0; i <= rings_; ++i) {
        Vec3& first = v[i * a].normal;
        Vec3& last = v[i * a + segments_].normal;
        first += last;
        last = first;
    }
    for (int ring : {0, rings_}) {
        Vec3 sum = {0, 0, 0};
        for (int j = 0; j < segments_; ++j) sum += v[ring * a + j].normal;
        for (int j = 0; j <= segments_; ++j) v[ring * a + j].normal = sum;
    }
}
