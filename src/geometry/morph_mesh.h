#pragma once
// A mesh that moves every vertex along its own spline through three poses of one topology:
// the third pose at 0 s, the second at 10 s, the first at 22.86 s, the second again at 30 s
// and the third from 40 s on. Vertices are paired by number between the poses.
#include <memory>
#include <vector>

#include "geometry/mesh.h"
#include "geometry/spline.h"
#include "geometry/subdiv_mesh.h"

class MorphMesh : public IndexedMesh {
  public:
    // The poses must have as many vertices as the first; their surfaces are read here only.
    MorphMesh(const SubdivMesh& first, const SubdivMesh& second, const SubdivMesh& third);

    int vertexCount() const override { return vertexCount_; }

    // Writes every vertex's position and normal at scene time t; the texture coordinates
    // written at construction stay.
    void update(float t);

    static constexpr int kKeysPerVertex = 8;

  private:
    int vertexCount_;
    int triangleCount_;
    std::vector<Spline> positionSplines_;
    std::vector<Spline> normalSplines_;
    // The eight keys of vertex i are slice i.
    std::unique_ptr<SplineKey[]> positionKeys_;
    std::unique_ptr<SplineKey[]> normalKeys_;
};
