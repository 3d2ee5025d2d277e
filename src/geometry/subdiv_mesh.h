#pragma once
// A mesh made by subdividing a cage: the triangulated surface stays with the mesh (animated
// meshes re-triangulate into it), and the GPU buffers are sized from it.
#include "geometry/mesh.h"
#include "geometry/subdiv_builder.h"

// Holds the surface in a base that is constructed before the mesh's buffers, whose sizes it
// gives.
struct SubdivSurfaceHolder {
    SubdivSurface surface;
};

class SubdivMesh : protected SubdivSurfaceHolder, public IndexedMesh {
  public:
    // Subdivides `cage` `steps` times and fills both buffers (positions and normals; texture
    // coordinates are written as zero).
    SubdivMesh(const CageView& cage, int steps, bool flip);

    int vertexCount() const override { return surface.vertexCount; }
    const SubdivSurface& subdivided() const { return surface; }

  protected:
    // Writes the surface's positions and normals into the vertex buffer under one lock.
    void writeSurface(bool zeroTextureCoordinates);
};
