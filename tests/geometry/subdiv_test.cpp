/*
 * Tests the subdivision builder, mostly on a cube whose results can be counted by hand. The order
 * is fixed: loadCage starts afresh, subdivide replaces the current faces and vertices, and
 * triangulate turns the current result into a surface with normals. A step reverses the winding,
 * so several tests follow the direction of faces and the flip flag that undoes it. The last tests
 * cover the mesh's buffers and the size limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "geometry/subdiv_mesh.h"
#include "geometry_fixture.h"

namespace {

constexpr uint16_t X = kEndOfFace;

// A cube of side 2 round the origin; each face's first-three-corner cross product points out.
const Vec3 kCubeVertices[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                               {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
// Neighbouring faces run along their shared edge in opposite directions, for example 4 to 5 on +z
// and 5 to 4 on -y. The closed-surface check after triangulation depends on this.
const uint16_t kCubeFaces[6 * 4] = {
    4, 5, 6, 7,  // +z
    0, 3, 2, 1,  // -z
    1, 2, 6, 5,  // +x
    0, 4, 7, 3,  // -x
    3, 7, 6, 2,  // +y
    0, 1, 5, 4,  // -y
};
const CageView kCube{8, 6, 4, kCubeVertices, kCubeFaces};

Vec3 faceCentre(const Vec3* points, const CageFace& face) {
    Vec3 sum{};
    for (int k = 0; k < face.cornerCount; ++k) sum += points[face.corners[k]];
    return sum * (1.0f / float(face.cornerCount));
}

// +1 when every face of the builder's result faces away from the origin, -1 when every face
// faces towards it, 0 when mixed.
int facing(const SubdivBuilder& b) {
    int out = 0, in = 0;
    for (int j = 0; j < b.newFaceCount(); ++j) {
        const CageFace& f = b.newFaces()[j];
        const Vec3* p = b.newVertices();
        Vec3 n = cross(p[f.corners[1]] - p[f.corners[0]], p[f.corners[2]] - p[f.corners[0]]);
        (dot(n, faceCentre(p, f)) > 0 ? out : in)++;
    }
    return in == 0 ? 1 : out == 0 ? -1 : 0;
}

using SubdivTest = GeometryTest;

TEST_F(SubdivTest, CubeCountsPerStep) {
    struct Row {
        int steps, vertices, faces, triangles;
    } rows[] = {
        {0, 8, 6, 12},
        {1, 24, 26, 6 * 2 + 12 * 2 + 8 * 1},
        {2, 96, 98, 6 * 2 + 12 * 2 + 8 * 1 + 48 * 2 + 24 * 2},
    };
    for (const Row& row : rows) {
        SubdivBuilder& b = *g_subdivBuilder;
        // Reloading is needed for each row, because subdivide continues from the current result.
        b.loadCage(kCube);
        b.subdivide(row.steps);
        EXPECT_EQ(b.newVertexCount(), row.vertices) << row.steps;
        EXPECT_EQ(b.newFaceCount(), row.faces) << row.steps;
        SubdivSurface surface;
        b.triangulate(surface, false);
        EXPECT_EQ(surface.vertexCount, row.vertices);
        EXPECT_EQ(surface.triangleCount, row.triangles);
        EXPECT_TRUE(isClosedAndConsistent(surface.indices.get(), surface.triangleCount));
    }
}

TEST_F(SubdivTest, OneStepCutsEveryCornerToHalfway) {
    SubdivBuilder& b = *g_subdivBuilder;
    b.loadCage(kCube);
    b.subdivide(1);
    // On a face of side 2 the new points sit at +-0.5 in the face's plane.
    std::set<std::tuple<float, float, float>> got, expected;
    // Corner (1, 1, 1) yields one point on each of its three faces; on +z, with centre (0, 0, 1),
    // that is (0.5, 0.5, 1). Halves are exact in float, so the set can compare without a
    // tolerance.
    for (int i = 0; i < b.newVertexCount(); ++i) {
        Vec3 p = b.newVertices()[i];
        got.insert({p.x, p.y, p.z});
    }
    for (float a : {-0.5f, 0.5f})
        for (float c : {-0.5f, 0.5f})
            for (float s : {-1.0f, 1.0f}) {
                expected.insert({s, a, c});
                expected.insert({a, s, c});
                expected.insert({a, c, s});
            }
    EXPECT_EQ(got, expected);
    // A set drops duplicates, so the count is checked separately: 24 vertices for 24 distinct
    // points means that no point is stored twice.
    EXPECT_EQ(b.newVertexCount(), 24);
}

TEST_F(SubdivTest, EachStepReversesTheWinding) {
    SubdivBuilder& b = *g_subdivBuilder;
    for (int steps : {1, 2, 3}) {
        b.loadCage(kCube);
        b.subdivide(steps);
        // An odd number of steps leaves the faces inward, an even number outward.
        EXPECT_EQ(facing(b), steps % 2 ? -1 : 1) << steps;
    }
}

TEST_F(SubdivTest, FlipRestoresOutwardTrianglesAndNormals) {
    SubdivBuilder& b = *g_subdivBuilder;
    b.loadCage(kCube);
    b.subdivide(1);
    for (bool flip : {false, true}) {
        SubdivSurface s;
        // Triangulating twice from one subdivision also shows that the call leaves the builder's
        // result intact.
        b.triangulate(s, flip);
        // After one step the faces wind inward, so the plain surface is expected to point in and
        // the flipped one out.
        const float want = flip ? 1.0f : -1.0f;
        for (int t = 0; t < s.triangleCount; ++t) {
            Vec3 p0 = s.positions[s.indices[3 * t]], p1 = s.positions[s.indices[3 * t + 1]],
                 p2 = s.positions[s.indices[3 * t + 2]];
            // For a convex body round the origin, a corner's own position can stand for the
            // outward direction.
            EXPECT_GT(dot(cross(p1 - p0, p2 - p0), p0) * want, 0) << t;
        }
        for (int v = 0; v < s.vertexCount; ++v) {
            EXPECT_GT(dot(s.normals[v], s.positions[v]) * want, 0) << v;
            Vec3 n = s.normals[v];
            EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f);
        }
    }
}

TEST_F(SubdivTest, ZeroStepsFansTheCageItself) {
    SubdivBuilder& b = *g_subdivBuilder;
    b.loadCage(kCube);
    b.subdivide(0);
    SubdivSurface s;
    b.triangulate(s, false);
    ASSERT_EQ(s.triangleCount, 12);
    // The first face (4, 5, 6, 7) gives (4, 5, 6) and (4, 6, 7).
    std::vector<int> first(s.indices.get(), s.indices.get() + 6);
    EXPECT_EQ(first, (std::vector<int>{4, 5, 6, 4, 6, 7}));
    SubdivSurface flipped;
    b.triangulate(flipped, true);
    std::vector<int> firstFlipped(flipped.indices.get(), flipped.indices.get() + 6);
    // Flipping swaps the last two corners and keeps the fan's first one: (4, 5, 6) becomes (4, 6,
    // 5).
    EXPECT_EQ(firstFlipped, (std::vector<int>{4, 6, 5, 4, 7, 6}));
}

TEST_F(SubdivTest, VertexNormalsSumUnnormalisedFaceNormals) {
    // A square pyramid: a base corner sums the quad's and two triangles' normals, each
    // weighted by its size.
    const Vec3 v[5] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {0, 1, 0}};
    const uint16_t f[5 * 4] = {0, 1, 2, 3, 0, 4, 1, X, 1, 4, 2, X, 2, 4, 3, X, 3, 4, 0, X};
    SubdivBuilder& b = *g_subdivBuilder;
    b.loadCage({5, 5, 4, v, f});
    b.subdivide(0);
    SubdivSurface s;
    b.triangulate(s, false);
    // Unnormalised: base (0,1,2,3) gives cross((2,0,0),(2,0,2)) = (0,-4,0); side (0,4,1)
    // gives cross((1,1,1),(2,0,0)) = (0,2,-2); side (3,4,0) gives cross((1,1,-1),(0,0,-2))
    // = (-2,2,0). Vertex 0 sums them: (-2, 0, -2).
    const float r = 1.0f / std::sqrt(2.0f);
    EXPECT_NEAR(s.normals[0].x, -r, 1e-6f);
    // This is the telling component: -4 + 2 + 2 cancels. Adding unit normals instead would leave
    // about 0.38 here.
    EXPECT_NEAR(s.normals[0].y, 0, 1e-6f);
    EXPECT_NEAR(s.normals[0].z, -r, 1e-6f);
    // The apex sums the four side normals, which cancel sideways: straight up.
    EXPECT_NEAR(s.normals[4].y, 1, 1e-6f);
}

TEST_F(SubdivTest, MeshBuffersHoldTheSurface) {
    SubdivMesh mesh(kCube, 2, false);
    const SubdivSurface& s = mesh.subdivided();
    EXPECT_EQ(mesh.vertexCount(), 96);
    EXPECT_EQ(mesh.triangleCount(), s.triangleCount);
    EXPECT_EQ(mesh.indices.count, 3 * s.triangleCount);
    const auto* vertices = reinterpret_cast<const MeshVertex*>(mesh.vertexBuffer()->data());
    const uint16_t* indices = mesh.indexBuffer()->data();
    // The surface keeps int indices and the buffer 16-bit ones, so this also shows that nothing is
    // lost in narrowing.
    for (int i = 0; i < mesh.indices.count; ++i) ASSERT_EQ(indices[i], s.indices[i]);
    for (int v = 0; v < s.vertexCount; ++v) {
        EXPECT_EQ(vertices[v].position.x, s.positions[v].x);
        EXPECT_EQ(vertices[v].normal.z, s.normals[v].z);
        EXPECT_EQ(vertices[v].u, 0.0f);
    }
}

TEST_F(SubdivTest, CagesBeyondTheWorkingArraysAreRefused) {
    const Vec3 v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint16_t f[40] = {};
    // Three vertices and one face are small numbers; it is the 40 slots per face that must be
    // refused.
    EXPECT_THROW(g_subdivBuilder->loadCage({3, 1, 40, v, f}), std::length_error);
}

}  // namespace
