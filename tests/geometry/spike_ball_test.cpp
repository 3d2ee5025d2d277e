/*
 * Tests extrusion from single faces up to the animated spike ball. The small cases pin down how a
 * cap is placed and how side quads are numbered; the ball tests then check its counts, its caps at
 * time 0 and its final vertex buffer. For the buffer, expectedFrame repeats the whole calculation
 * from a new cage, so the mesh's update is compared with a result that carries nothing over from
 * earlier frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/extrude.h"
#include "geometry/spike_ball_mesh.h"
#include "geometry_fixture.h"

namespace {

// Fills the fourth slot of a triangle, since faces here take four slots each.
constexpr uint16_t X = kEndOfFace;

float distance(Vec3 a, Vec3 b) {
    Vec3 d = a - b;
    return std::sqrt(dot(d, d));
}

TEST(Extrude, CapOfAUnitSquare) {
    // Counter-clockwise seen from +z: cross((1,0,0),(1,1,0)) = (0,0,1).
    struct Row {
        float scale;
        // Scaling is about the cap's centre (0.5, 0.5), so with scale 2 a coordinate of 0 becomes
        // 0.5 + 2 * (0 - 0.5) = -0.5 and 1 becomes 1.5.
        float low, high;
    } rows[] = {{1, 0, 1}, {2, -0.5f, 1.5f}};
    for (const Row& row : rows) {
        // Only four corners are given; the other four slots are room for the cap, which is
        // appended at count.
        Vec3 v[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        const uint16_t f[4] = {0, 1, 2, 3};
        int count = 4;
        extrudeCap(1, row.scale, 0, v, f, 4, count);
        EXPECT_EQ(count, 8);
        const Vec3 expected[4] = {{row.low, row.low, 1},
                                  {row.high, row.low, 1},
                                  {row.high, row.high, 1},
                                  {row.low, row.high, 1}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(v[4 + i].x, expected[i].x, 1e-6f);
            EXPECT_NEAR(v[4 + i].y, expected[i].y, 1e-6f);
            EXPECT_NEAR(v[4 + i].z, expected[i].z, 1e-6f);
        }
    }
}

TEST(Extrude, FaceBecomesCapWithSideQuads) {
    Vec3 v[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Room for four faces: the cap overwrites face 0 in place, and the three side quads go after
    // it.
    uint16_t f[4 * 4] = {0, 1, 2, X};
    int vertices = 3, faces = 1;
    extrudeFace(2, 1, 0, v, f, 4, vertices, faces);
    EXPECT_EQ(vertices, 6);
    EXPECT_EQ(faces, 4);
    // Each side quad runs along a base edge and back along the cap: edge 0 to 1 gives 0, 1, 4, 3.
    // That keeps the winding consistent with the cap's.
    const std::vector<uint16_t> expected = {3, 4, 5, X, 0, 1, 4, 3, 1, 2, 5, 4, 2, 0, 3, 5};
    EXPECT_EQ(std::vector<uint16_t>(f, f + 16), expected);
    EXPECT_NEAR(v[5].z, 2, 1e-6f);
}

using SpikeBallTest = GeometryTest;

TEST_F(SpikeBallTest, CountsOfCageAndSurface) {
    SpikeBallMesh ball(10, 70, 6, 5);
    const SpikeCage& cage = ball.spikeCage();
    // Two poles and four rings of six make 26 vertices; two fans of 6 triangles and three bands of
    // 6 quads make 30 faces. Extruding adds one vertex and one side quad per corner, 12 * 3 + 18 *
    // 4 = 108 of each, hence 134 and 138.
    EXPECT_EQ(cage.baseVertexCount, 26);
    EXPECT_EQ(cage.extrudedFaceCount, 30);
    EXPECT_EQ(cage.cageVertexCount, 134);
    EXPECT_EQ(cage.cageFaceCount, 138);
    int triangles = 0, quads = 0;
    for (int i = 0; i < 30; ++i) (cage.baseFaces[4 * i + 3] == X ? triangles : quads)++;
    EXPECT_EQ(triangles, 12);
    EXPECT_EQ(quads, 18);

    EXPECT_EQ(ball.vertexCount(), 2160);
    EXPECT_EQ(ball.triangleCount(), 4316);
    EXPECT_EQ(ball.indices.count, 12948);
    const SubdivSurface& s = ball.subdivided();
    EXPECT_TRUE(isClosedAndConsistent(s.indices.get(), s.triangleCount));
    // A closed sphere-like surface: V - E + F = 2 with E = 3F / 2.
    EXPECT_EQ(s.vertexCount - s.triangleCount / 2, 2);

    g_subdivBuilder->loadCage(cage.cage());
    g_subdivBuilder->subdivide(1);
    // A step makes one vertex per face corner: 108 on the caps and 108 * 4 = 432 on the side
    // quads. The second step multiplies this by four, giving the 2160 above.
    EXPECT_EQ(g_subdivBuilder->newVertexCount(), 540);
}

TEST_F(SpikeBallTest, CapsAtTimeZero) {
    SpikeBallMesh ball(10, 70, 6, 5);
    ball.update(0);
    const SpikeCage& cage = ball.spikeCage();
    // Cap i has length 40 sin(i) + 50 and scale sin(i) + 2, about the pushed-out centre.
    int next = cage.baseVertexCount;
    // Caps lie one after another behind the base vertices, in face order, taking 3 or 4 places
    // each. So next has to advance by n, and ends at 26 + 108 = 134.
    for (int i = 0; i < cage.extrudedFaceCount; ++i) {
        const uint16_t* face = &cage.baseFaces[4 * i];
        const int n = face[3] == X ? 3 : 4;
        const Vec3* v = cage.vertices.data();
        Vec3 normal = triangleNormal(v[face[0]], v[face[1]], v[face[2]]);
        Vec3 baseCentre{}, capCentre{};
        for (int k = 0; k < n; ++k) {
            baseCentre += v[face[k]] * (1.0f / n);
            capCentre += v[next + k] * (1.0f / n);
        }
        // Scaling about the centre leaves the centre where it is, so this difference is the push
        // alone, whatever the scale.
        Vec3 push = capCentre - baseCentre;
        const float length = 40 * std::sin(float(i)) + 50;
        EXPECT_NEAR(dot(push, normal), length, 1e-3f) << i;
        // The dot product above misses a sideways shift; comparing the full vectors catches it.
        EXPECT_NEAR(distance(push, normal * length), 0, 1e-3f) << i;
        const float scale = std::sin(float(i)) + 2;
        // One edge is enough to measure the scale. Cap 0 has sin(0) = 0, so its edges are twice as
        // long as those of its base.
        EXPECT_NEAR(distance(v[next], v[next + 1]), scale * distance(v[face[0]], v[face[1]]), 1e-3f)
            << i;
        next += n;
    }
    EXPECT_EQ(next, 134);
}

// The surface the update must produce: the animated cage subdivided from scratch, twisted
// about y and scaled by 2.5.
std::vector<MeshVertex> expectedFrame(float t) {
    SpikeCage cage(10, 70, 6, 5);
    // Starting the count at the base vertices makes the loop overwrite the caps the constructor
    // placed, instead of adding a second set.
    int count = cage.baseVertexCount;
    for (int i = 0; i < cage.extrudedFaceCount; ++i) {
        extrudeCap(40 * std::sin(t + i) + 50, std::sin(4 * t + i) + 2, i, cage.vertices.data(),
                   cage.baseFaces.data(), 4, count);
    }
    SubdivMesh plain(cage.cage(), 2, false);
    const SubdivSurface& s = plain.subdivided();
    std::vector<MeshVertex> out(s.vertexCount);
    for (int i = 0; i < s.vertexCount; ++i) {
        Vec3 p = s.positions[i], n = s.normals[i];
        // The angle grows with the squared distance from the y axis: at distance 100 the factor is
        // 10000 * 0.0001 = 1, so the twist swings between -0.7 and 0.7 radians. The height only
        // shifts the phase.
        float w = std::sin(t + p.y * 0.01f) * ((p.x * p.x + p.z * p.z) * 0.0001f) * 0.7f;
        out[i].position = {2.5f * (std::cos(w) * p.x - std::sin(w) * p.z), 2.5f * p.y,
                           2.5f * (std::cos(w) * p.z + std::sin(w) * p.x)};
        // Normals get the same rotation but not the factor 2.5, which would spoil their unit
        // length.
        out[i].normal = {std::cos(w) * n.x - std::sin(w) * n.z, n.y,
                         std::cos(w) * n.z + std::sin(w) * n.x};
    }
    return out;
}

TEST_F(SpikeBallTest, BeforeTheFirstUpdateTheBufferHoldsThePlainExtrusion) {
    SpikeBallMesh ball(10, 70, 6, 5);
    SpikeCage plainCage(10, 70, 6, 5);
    SubdivMesh plain(plainCage.cage(), 2, false);
    const auto* got = reinterpret_cast<const MeshVertex*>(ball.vertexBuffer()->data());
    const auto* want = reinterpret_cast<const MeshVertex*>(plain.vertexBuffer()->data());
    for (int i = 0; i < plain.vertexCount(); ++i) {
        // Both meshes run the same arithmetic on the same cage, so exact equality is right here.
        // No twist or 2.5 scale may show yet.
        ASSERT_EQ(got[i].position.x, want[i].position.x) << i;
        ASSERT_EQ(got[i].position.z, want[i].position.z) << i;
        ASSERT_EQ(got[i].normal.y, want[i].normal.y) << i;
    }
}

TEST_F(SpikeBallTest, UpdateWithCachedEdgesMatchesAFreshSubdivision) {
    SpikeBallMesh ball(10, 70, 6, 5);
    // Going back to 0 after 1.3 shows whether a frame leaves something behind that changes the
    // next.
    for (float t : {0.0f, 1.3f, 0.0f, 57.25f}) {
        ball.update(t);
        std::vector<MeshVertex> expected = expectedFrame(t);
        ASSERT_EQ(int(expected.size()), ball.vertexCount());
        const auto* got = reinterpret_cast<const MeshVertex*>(ball.vertexBuffer()->data());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_NEAR(got[i].position.x, expected[i].position.x, 1e-3f) << t << " " << i;
            ASSERT_NEAR(got[i].position.y, expected[i].position.y, 1e-3f) << t << " " << i;
            ASSERT_NEAR(got[i].position.z, expected[i].position.z, 1e-3f) << t << " " << i;
            ASSERT_NEAR(got[i].normal.x, expected[i].normal.x, 1e-4f) << t << " " << i;
            ASSERT_NEAR(got[i].normal.z, expected[i].normal.z, 1e-4f) << t << " " << i;
        }
    }
}

}  // namespace
