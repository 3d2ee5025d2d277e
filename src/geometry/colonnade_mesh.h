#pragma once
// The circular pavilion of the second scene: six open columns on a circle of radius 22 between
// a ring-shaped base slab and a thin ring-shaped roof slab. Built once.
#include "geometry/mesh.h"

class ColonnadeMesh : public IndexedMesh {
  public:
    static constexpr int kBufferVertices = 6000;
    static constexpr int kBufferIndices = 18000;

    ColonnadeMesh();

    // Only what was written is drawn; the buffers are larger.
    int triangleCount() const override { return indicesWritten / 3; }

    int verticesWritten = 0;
    int indicesWritten = 0;

  private:
    void addColumns(MeshVertex* v, uint16_t* idx);
    // A slab swept from the eight-row profile; `roof` picks the roof heights and turns the
    // triangles the other way round.
    void addRing(MeshVertex* v, uint16_t* idx, bool roof);
};
