#include "iso/metaball_field.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "data/marching_cubes_tables.h"

namespace iso {

namespace {

// Corner i of the cube at (x, y, z) sits at (x, y, z) + kCorner[i].
constexpr int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
                               {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};

// Each cube edge: its corners a -> b, and where the edge-cache keeps its vertex: the plane
// (0 at x, 1 at x + 1) and the slot (y + dy, z + dz, s) of that plane. Slot s is 0 for the edge
// leaving a grid point along +x, 1 along +z, 2 along +y.
struct EdgeInfo {
    int a, b;
    int plane, dy, dz, s;
};
constexpr EdgeInfo kEdge[12] = {
    {0, 1, 0, 0, 0, 0}, {1, 2, 1, 0, 0, 1}, {2, 3, 0, 0, 1, 0}, {3, 0, 0, 0, 0, 1},
    {4, 5, 0, 1, 0, 0}, {5, 6, 1, 1, 0, 1}, {6, 7, 0, 1, 1, 0}, {7, 4, 0, 1, 0, 1},
    {0, 4, 0, 0, 0, 2}, {1, 5, 1, 0, 0, 2}, {2, 6, 1, 0, 1, 2}, {3, 7, 0, 0, 1, 2},
};

// Most vertices and triangles one cube can add.
constexpr int kCubeVertices = 12;
constexpr int kCubeTriangles = 5;

}  // namespace

MetaballField::MetaballField(int size, int maxVertices, int maxTriangles)
    : values(size_t(size) * size * size, 0.0f),
      positions(size_t(maxVertices) * 3),
      normals(size_t(maxVertices) * 3),
      triangles(size_t(maxTriangles) * 3),
      size_(size),
      half_(size / 2),
      sliceStride_(size * size),
      planeSlots_(3 * size * size),
      maxVertices_(maxVertices),
      maxTriangles_(maxTriangles),
      gradients_(size_t(size) * size * size, Gradient{0, 0, 0}),
      visited_(size_t(size) * size * size, 0),
      edgeCache_(size_t(2) * planeSlots_, 0) {
    assert(maxVertices <= 65536 && "vertex indices are 16-bit");
    for (Metaball& b : balls) b.weight = 1.0f;
}

float MetaballField::contributionAt(int x, int y, int z) const {
    float sum = 0.0f;
    for (int q = 0; q < ballCount; ++q) {
        const Metaball& g = gridBalls_[q];
        const float dx = float(x) - g.x, dy = float(y) - g.y, dz = float(z) - g.z;
        const float w = g.strength * (dx * dx + dy * dy + dz * dz);
        // The soft-object falloff in w = (r / R)^2: 1 at the centre, about 0 at r = R.
        if (w <= 1.0f) sum += 1.0f - 2.44444f * w + 1.88889f * w * w - 0.44444f * w * w * w;
    }
    return sum;
}

void MetaballField::evaluate() {
    // More balls than the field holds are left out rather than read past the array.
    ballCount = std::clamp(ballCount, 0, kMaxBalls);
    const int r = std::clamp(reach, 0, size_);
    const float toGrid = 1.0f / float(size_ * size_);
    for (int b = 0; b < ballCount; ++b) {
        gridBalls_[b] = balls[b];
        gridBalls_[b].x = (balls[b].x + 1.0f) * float(half_);
        gridBalls_[b].y = (balls[b].y + 1.0f) * float(half_);
        gridBalls_[b].z = (balls[b].z + 1.0f) * float(half_);
        gridBalls_[b].strength = balls[b].strength * toGrid;
    }
    // Every frame starts with no cell visited. Clearing only the cubes' cells during the sweep
    // would leave the flags of the grid's face cells set for good, so a face cell would take
    // ball contributions in the first frame that reaches it and never again, and the same
    // inputs would give a different field depending on earlier frames.
    std::fill(visited_.begin(), visited_.end(), 0);
    // A centre this far out (or not a number) has an empty box; it would not convert safely.
    const float lo = -float(r + 1), hi = float(size_ + r);
    for (int b = 0; b < ballCount; ++b) {
        const Metaball& g = gridBalls_[b];
        if (!(g.x > lo && g.x < hi && g.y > lo && g.y < hi && g.z > lo && g.z < hi)) continue;
        const int cx = int(g.x), cy = int(g.y), cz = int(g.z);
        const int x0 = std::max(cx - r, 0), x1 = std::min(cx + r, size_ - 1);
        const int y0 = std::max(cy - r, 0), y1 = std::min(cy + r, size_ - 1);
        const int z0 = std::max(cz - r, 0), z1 = std::min(cz + r, size_ - 1);
        for (int x = x0; x <= x1; ++x) {
            for (int y = y0; y <= y1; ++y) {
                const int row = x * sliceStride_ + y * size_;
                for (int z = z0; z <= z1; ++z) {
                    // Boxes overlap; every cell takes the sum of all balls once.
                    if (visited_[row + z]) continue;
                    values[row + z] += contributionAt(x, y, z);
                    visited_[row + z] = 1;
                }
            }
        }
    }
}

void MetaballField::computeGradients() {
    const int s = size_, ss = sliceStride_;
    for (int x = 1; x < s - 1; ++x) {
        for (int y = 1; y < s - 1; ++y) {
            for (int z = 1; z < s - 1; ++z) {
                const int c = x * ss + y * s + z;
                gradients_[c] = {values[c + ss] - values[c - ss], values[c + s] - values[c - s],
                                 values[c + 1] - values[c - 1]};
            }
        }
    }
}

void MetaballField::polygonise() {
    vertexCount = 0;
    triangleCount = 0;
    truncated = false;
    computeGradients();
    std::fill(edgeCache_.begin(), edgeCache_.end(), 0);
    int* current = edgeCache_.data();
    int* next = current + planeSlots_;
    for (int x = 1; x < size_ - 1; ++x) {
        for (int y = 1; y < size_ - 1; ++y) {
            for (int z = 1; z < size_ - 1; ++z) marchCube(x, y, z, current, next);
        }
        std::memset(current, 0, sizeof(int) * size_t(planeSlots_));
        std::swap(current, next);
    }
}

void MetaballField::marchCube(int x, int y, int z, int* current, int* next) {
    const int base = x * sliceStride_ + y * size_ + z;
    int cell[8];
    float v[8];
    int cubeIndex = 0;
    for (int i = 0; i < 8; ++i) {
        cell[i] = base + kCorner[i][0] * sliceStride_ + kCorner[i][1] * size_ + kCorner[i][2];
        v[i] = values[cell[i]];
        if (threshold < v[i]) cubeIndex |= 1 << i;
    }
    const int edges = g_marchingCubesEdges[cubeIndex];
    // The two four-corner checkerboard cubes (edge mask 0xFF) are triangulated like the rest;
    // leaving them out would open holes in the surface.
    if (edges == 0) return;
    if (vertexCount + kCubeVertices > maxVertices_ ||
        triangleCount + kCubeTriangles > maxTriangles_) {
        // Out of room: the cube is left out. Later cubes are left out too, since the counts
        // only grow; the surface stops short instead of overrunning the arrays.
        truncated = true;
        return;
    }
    const float step = 1.0f / float(half_);
    const float px = -1.0f + float(x) * step, py = -1.0f + float(y) * step,
                pz = -1.0f + float(z) * step;
    for (int k = 0; k < 12; ++k) {
        if (!(edges & (1 << k))) continue;
        const EdgeInfo& e = kEdge[k];
        int* plane = e.plane ? next : current;
        int& slot = plane[3 * ((y + e.dy) * size_ + z + e.dz) + e.s];
        if (slot == 0) {
            const float t = (threshold - v[e.a]) / (v[e.b] - v[e.a]);
            const float ts = t * step;
            float* p = &positions[size_t(vertexCount) * 3];
            p[0] =
                px + float(kCorner[e.a][0]) * step + float(kCorner[e.b][0] - kCorner[e.a][0]) * ts;
            p[1] =
                py + float(kCorner[e.a][1]) * step + float(kCorner[e.b][1] - kCorner[e.a][1]) * ts;
            p[2] =
                pz + float(kCorner[e.a][2]) * step + float(kCorner[e.b][2] - kCorner[e.a][2]) * ts;
            const Gradient& ga = gradients_[cell[e.a]];
            const Gradient& gb = gradients_[cell[e.b]];
            float* n = &normals[size_t(vertexCount) * 3];
            n[0] = ga.x + t * (gb.x - ga.x);
            n[1] = ga.y + t * (gb.y - ga.y);
            n[2] = ga.z + t * (gb.z - ga.z);
            slot = vertexCount++;
        }
        cubeVertices_[k] = slot;
    }
    const int8_t* row = g_marchingCubesTriangles[cubeIndex];
    for (int i = 0; row[i] >= 0; i += 3) {
        uint16_t* tri = &triangles[size_t(triangleCount) * 3];
        tri[0] = uint16_t(cubeVertices_[row[i]]);
        tri[1] = uint16_t(cubeVertices_[row[i + 1]]);
        tri[2] = uint16_t(cubeVertices_[row[i + 2]]);
        ++triangleCount;
    }
}

}  // namespace iso
