#pragma once
// The boiling blob of the third scene: a latitude-longitude sphere whose radius at each vertex
// is a base radius plus noise sampled on a small sphere that drifts through a noise lattice.
#include <cstdint>
#include <vector>

#include "geometry/mesh.h"
#include "iso/noise_lattice.h"

class NoiseSphereMesh : public IndexedMesh {
  public:
    // Writes the index buffer once; the vertex buffer waits for the first update.
    NoiseSphereMesh(float radius, int segments, int rings, const iso::NoiseLattice* lattice,
                    float noiseScale, float amplitude);

    // Recomputes every vertex and its smooth normal for time t and rewrites the vertex buffer.
    void update(float t);

    int vertexCount() const override { return (segments_ + 1) * (rings_ + 1); }

    // The CPU copy of the vertices as of the last update; vertex (ring i, segment j) is
    // i * (segments + 1) + j.
    const MeshVertex* cpuVertices() const { return vertices_.data.get(); }
    const std::vector<uint16_t>& indexList() const { return indexList_; }

  private:
    // Where vertex (i, j) samples the unit sphere, and its texture coordinates.
    struct Direction {
        float e, s, c;
    };

    void accumulateNormals();
    void mergeCoincidentNormals();

    float radius_;
    std::vector<uint16_t> indexList_;
    VertexArray vertices_;
    std::vector<Vec3> faceNormals_;
    const iso::NoiseLattice* lattice_;
    float noiseScale_;
    float amplitude_;
    int segments_;
    int rings_;
    std::vector<Direction> directions_;
};
