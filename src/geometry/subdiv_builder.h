#pragma once
// Corner-cutting subdivision of closed polygon cages: every corner of every face becomes a new
// point (the average of the corner, its face's centroid and the midpoints of the face's two
// edges there), and new faces are made per old face, per old edge and per old vertex. One
// builder with fixed-capacity working arrays serves every mesh; one subdivision runs at a time.
#include <cstdint>
#include <memory>

#include "geometry/vec3.h"

inline constexpr int kMaxFaceCorners = 32;
inline constexpr uint16_t kEndOfFace = 0xFFFF;

// A cage as its owner stores it: `slotsPerFace` indices per face, a face ending at its first
// kEndOfFace or after all its slots. Closed and consistently wound.
struct CageView {
    int vertexCount;
    int faceCount;
    int slotsPerFace;
    const Vec3* vertices;
    const uint16_t* faces;
};

struct CageFace {
    int32_t corners[kMaxFaceCorners];
    // edges[k] runs from corner k to corner (k + 1) mod cornerCount.
    int32_t edges[kMaxFaceCorners];
    uint8_t visited[kMaxFaceCorners];
    int32_t cornerCount;
    Vec3 centroid;
    // The new point of corner m is firstNewPoint + m.
    int32_t firstNewPoint;
};
static_assert(sizeof(CageFace) == 308);

// faceA is the lower-numbered face holding the edge, starting at its corner cornerA; in faceB
// the edge runs the other way and starts at cornerB.
struct CageEdge {
    Vec3 midpoint;
    int32_t faceA, faceB, cornerA, cornerB;
};
static_assert(sizeof(CageEdge) == 28);

// The triangulated result, owned by the mesh that built it.
struct SubdivSurface {
    static constexpr int kMaxVertices = 20000;
    static constexpr int kMaxIndices = 60000;

    std::unique_ptr<Vec3[]> positions;
    std::unique_ptr<Vec3[]> normals;
    // Three per triangle.
    std::unique_ptr<int32_t[]> indices;
    int vertexCount = 0;
    int triangleCount = 0;
};

class SubdivBuilder {
  public:
    static constexpr int kCapacity = 10000;

    SubdivBuilder();

    void loadCage(const CageView& cage);
    // Pairs every face corner with the corner that runs the same edge the other way; animated
    // meshes run it once and cache the edge list.
    void buildEdges();
    // Hooks a cached edge list (copied into edges()) back into the current faces.
    void relinkEdges();
    void computePoints();
    void buildFaces();
    void promote();
    void subdivide(int steps);
    // Fan-triangulates the new faces into `surface` with area-weighted vertex normals;
    // `flip` reverses triangles and normals (one step reverses the winding of the surface).
    void triangulate(SubdivSurface& surface, bool flip);

    CageEdge* edges() { return edges_.get(); }
    int edgeCount() const { return edgeCount_; }
    void setEdgeCount(int count) { edgeCount_ = count; }

    int vertexCount() const { return vertexCount_; }
    int faceCount() const { return faceCount_; }
    int newVertexCount() const { return newVertexCount_; }
    int newFaceCount() const { return newFaceCount_; }
    const Vec3* newVertices() const { return newVertices_.get(); }
    const CageFace* newFaces() const { return newFaces_.get(); }

  private:
    void appendNewFace();
    // The partner of the edge a -> b of face j: among the later faces, the last corner (in
    // face, then corner order) where an edge runs b -> a; false when there is none.
    bool findPartnerEdge(int j, int a, int b, int& face, int& corner);
    bool indexCornersByEdge();

    std::unique_ptr<Vec3[]> vertices_;
    int vertexCount_ = 0;
    std::unique_ptr<CageFace[]> faces_;
    int faceCount_ = 0;
    std::unique_ptr<CageEdge[]> edges_;
    int edgeCount_ = 0;
    std::unique_ptr<Vec3[]> newVertices_;
    int newVertexCount_ = 0;
    std::unique_ptr<CageFace[]> newFaces_;
    int newFaceCount_ = 0;
    // Open-addressed table from a directed edge (start << 16 | end) to the last corner that
    // runs it (face << 5 | corner); filled by buildEdges when the cage fits it.
    std::unique_ptr<uint64_t[]> cornerByEdge_;
    bool cornersIndexed_ = false;
};

// The program's one builder; made by allocateBuilderScratch.
extern SubdivBuilder* g_subdivBuilder;
