/*
 * Builds a drawable mesh from a cage: the shared builder subdivides and triangulates it into a
 * surface, whose sizes set the buffer lengths, and the surface is then copied into those buffers.
 * The shared builder must exist before a mesh is constructed.
 */
#include "geometry/subdiv_mesh.h"

namespace {

// Runs the shared builder over the cage; the surface then knows the mesh's sizes.
SubdivSurfaceHolder subdividedSurface(const CageView& cage, int steps, bool flip) {
    SubdivSurfaceHolder holder;
    g_subdivBuilder->loadCage(cage);
    g_subdivBuilder->subdivide(steps);
    g_subdivBuilder->triangulate(holder.surface, flip);
    return holder;
}

}  // namespace

SubdivMesh::SubdivMesh(const CageView& cage, int steps, bool flip)
    : SubdivSurfaceHolder(subdividedSurface(cage, steps, flip)),
      IndexedMesh(surface.vertexCount, 3 * surface.triangleCount) {
    uint16_t* out = indices.lock();
    // Vertex numbers stay below SubdivSurface::kMaxVertices, 20000, so narrowing to 16 bits loses
    // nothing.
    for (int i = 0; i < indices.count; ++i) out[i] = uint16_t(surface.indices[i]);
    indices.unlock();
    writeSurface(true);
}

void SubdivMesh::writeSurface(bool zeroTextureCoordinates) {
    MeshVertex* out = vertices.lock(true);
    for (int v = 0; v < surface.vertexCount; ++v) {
        out[v].position = surface.positions[v];
        out[v].normal = surface.normals[v];
        if (zeroTextureCoordinates) out[v].u = out[v].v = 0.0f;
    }
    vertices.unlock();
}
