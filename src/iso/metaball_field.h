#pragma once
// Soft spheres summed into a scalar field on a cubic grid, and the triangle mesh of the field's
// isosurface made by marching cubes. The grid spans [-1, 1) on each axis: index i sits at
// -1 + i / (size / 2).
#include <cstdint>
#include <vector>

namespace iso {

struct Metaball {
    float x, y, z;  // centre: normalised space from the caller, grid units once evaluated
    float weight;   // always 1, never read
    float strength;
};

class MetaballField {
  public:
    static constexpr int kMaxBalls = 32;
    static constexpr int kDefaultMaxVertices = 50000;
    static constexpr int kDefaultMaxTriangles = 100000;

    // Allocates every array for a grid of size^3 cells. The capacities bound one
    // polygonisation; maxVertices must fit 16-bit indices (at most 65536).
    explicit MetaballField(int size, int maxVertices = kDefaultMaxVertices,
                           int maxTriangles = kDefaultMaxTriangles);

    // Adds the balls' contributions to `values`, each cell at most once per frame.
    void evaluate();
    // Marches the interior cubes and fills positions, normals, triangles and the counts.
    void polygonise();

    // Inputs, written by the caller before evaluate: the base field, the balls, the box reach.
    std::vector<float> values;  // cell (x, y, z) at x * size^2 + y * size + z
    Metaball balls[kMaxBalls] = {};
    int ballCount = 0;
    int reach = 7;
    float threshold = 0.2f;

    // Outputs of the last polygonise.
    std::vector<float> positions;  // 3 per vertex, normalised space
    std::vector<float> normals;    // 3 per vertex, field gradient (points into the blobs)
    std::vector<uint16_t> triangles;
    int vertexCount = 0;
    int triangleCount = 0;
    // Set when the last polygonise ran out of room and left cubes out.
    bool truncated = false;

    int size() const { return size_; }
    int maxVertices() const { return maxVertices_; }
    int maxTriangles() const { return maxTriangles_; }

  private:
    struct Gradient {
        float x, y, z;
    };

    float contributionAt(int x, int y, int z) const;
    void computeGradients();
    void marchCube(int x, int y, int z, int* current, int* next);

    int size_;
    int half_;
    int sliceStride_;
    int planeSlots_;
    int maxVertices_;
    int maxTriangles_;
    std::vector<Gradient> gradients_;
    std::vector<uint8_t> visited_;
    std::vector<int> edgeCache_;  // two planes of planeSlots_ slots; 0 means no vertex yet
    int cubeVertices_[12] = {};
    Metaball gridBalls_[kMaxBalls] = {};
};

}  // namespace iso
