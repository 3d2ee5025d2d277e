#pragma once
// The liquid centrepiece of the second scene: ten soft balls bobbing over a flat plate,
// re-polygonised into the mesh's buffers every frame.
#include <vector>

#include "geometry/mesh.h"
#include "iso/metaball_field.h"

namespace iso {

class MetaballMesh : public IndexedMesh {
  public:
    static constexpr int kGridSize = 32;
    static constexpr int kBufferVertices = 40000;
    static constexpr int kBufferIndices = 40000;

    // Draws its 256 phases from the runtime rand, so it belongs after the show's noise lattice.
    MetaballMesh();

    // Rebuilds the field for animation time t and rewrites both buffers.
    void update(float t);

    int vertexCount() const override { return field_.vertexCount; }
    int triangleCount() const override { return field_.triangleCount; }

    const MetaballField& field() const { return field_; }
    float phase(int i) const { return phases_[i]; }

  private:
    float phases_[256];
    std::vector<float> baseField_;  // the plate; same cell order as the field's values
    MetaballField field_;
};

}  // namespace iso
