#pragma once
// The pulsating horned ball: a coarse sphere cage whose every face is pushed out into a prism,
// subdivided twice, twisted about the vertical axis and scaled up. Each frame the prism lengths
// and cap sizes follow sine waves and the subdivision is redone on cached edge lists.
#include <array>
#include <memory>

#include "geometry/subdiv_mesh.h"

struct SpikeCage {
    static constexpr int kMaxVertices = 2000;
    static constexpr int kMaxFaces = 500;
    static constexpr int kSlots = 4;

    // radius a and outer value b; the sphere has `segments` x `rings` faces.
    SpikeCage(float a, float b, int segments, int rings);
    CageView cage() const;

    int baseVertexCount;
    int extrudedFaceCount;
    int cageVertexCount;
    int cageFaceCount;
    // The live cage: sphere vertices first, then the cap vertices.
    std::array<Vec3, kMaxVertices> vertices;
    std::array<uint16_t, kMaxFaces * kSlots> faces;
    // The plain sphere's faces, which every animation step extrudes afresh.
    std::array<uint16_t, kMaxFaces * kSlots> baseFaces;
    float radius;
    float reach;
};

class SpikeBallMesh : protected SpikeCage, public SubdivMesh {
  public:
    SpikeBallMesh(float a, float b, int segments, int rings);

    // Recomputes the whole surface from show time t and rewrites the vertex buffer.
    void update(float t);

    const SpikeCage& spikeCage() const { return *this; }

  private:
    static constexpr int kEdgeCacheSize = 5000;
    struct EdgeCache {
        std::unique_ptr<CageEdge[]> edges;
        int count = 0;
    };

    void animateCage(float t);
    void saveEdges(EdgeCache& cache);
    void restoreEdges(const EdgeCache& cache);

    EdgeCache level1_;
    EdgeCache level2_;
};
