#pragma once
// The horned body of the first scene: the prepared start-up cage subdivided three times, its
// vertices pushed by one-dimensional noise (more the farther from the centre) and twisted
// about the z axis every frame.
#include <memory>

#include "geometry/subdiv_mesh.h"
#include "iso/noise_lattice.h"

class TwistMesh : public SubdivMesh {
  public:
    // Draws its lattice's values from the runtime rand after subdividing.
    TwistMesh(const CageView& cage, int steps, bool flip);

    // Moves every vertex from its rest position for show time t; the texture coordinates
    // written at construction stay.
    void update(float t);

    const iso::NoiseLattice& lattice() const { return noise_; }
    const Vec3* restPositions() const { return restPositions_.get(); }
    const Vec3* restNormals() const { return restNormals_.get(); }

  private:
    iso::NoiseLattice noise_;
    std::unique_ptr<Vec3[]> restPositions_;
    std::unique_ptr<Vec3[]> restNormals_;
};
