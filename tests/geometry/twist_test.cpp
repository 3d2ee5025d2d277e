/*
 * Tests the startup preparation of the horned base cage and the twisting mesh built from it. Both
 * draw on the C random sequence, so the tests replay it with their own generator, and the order of
 * draws matters: horn lengths, then jitter for each vertex, then the two tables. The twist tests
 * compare a frame with a formula applied to the rest positions, and check that a frame depends on
 * its time alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/twist_mesh.h"
#include "geometry_fixture.h"
#include "platform/crt_random.h"

namespace {

class StartupTest : public GeometryTest {
  protected:
    void SetUp() override {
        GeometryTest::SetUp();
        // The preparation makes the program's first rand calls, from the default seed.
        crt::srand(1);
        prepareStartupMeshes();
    }
};

TEST_F(StartupTest, PreparedCageCounts) {
    // The 36 stored vertices plus 46 added by the horns.
    EXPECT_EQ(g_baseCage.vertexCount, 82);
    EXPECT_EQ(g_baseCage.faceCount, 102);
    EXPECT_EQ(g_baseCage.slotsPerFace, 4);
}

TEST_F(StartupTest, CentredJitteredVerticesAndTablesFollowTheRandSequence) {
    crt::RandomState r;  // the default seed, stepped independently of the code under test
    for (int i = 0; i < 12; ++i) r.next();  // horn lengths
    double mean[3] = {0, 0, 0};
    // The centre is the mean of the stored vertices alone; horn vertices have no part in it.
    for (int i = 0; i < 36; ++i) {
        mean[0] += g_baseCageData.vertices[i].x / 36.0;
        mean[1] += g_baseCageData.vertices[i].y / 36.0;
        mean[2] += g_baseCageData.vertices[i].z / 36.0;
    }
    for (int i = 0; i < 82; ++i) {
        double jitter[3];
        // Steps of 0.025 from -12.5 up to 999 * 0.025 - 12.5 = 12.475.
        for (double& j : jitter) j = (r.next() % 1000) * 0.025 - 12.5;
        // The skip comes after the three draws on purpose: horn vertices use up jitter too, and
        // leaving it out would put the tables below out of step.
        if (i >= 36) continue;  // horn vertices depend on the extrusion as well
        const Vec3 stored = g_baseCageData.vertices[i];
        const Vec3 got = g_baseCage.vertices[i];
        EXPECT_NEAR(got.x, stored.x - mean[0] + jitter[0], 1e-3) << i;
        EXPECT_NEAR(got.y, stored.y - mean[1] + jitter[1], 1e-3) << i;
        EXPECT_NEAR(got.z, stored.z - mean[2] + jitter[2], 1e-3) << i;
    }
    for (int i = 0; i < kRandomTableSize; ++i) {
        // Draws alternate between the tables, factor first, so these two checks cannot change
        // places. Factors span 0.75 to 1.25, fractions 0 to 1.
        EXPECT_NEAR(randomFactors[i], 0.75 + 0.5 * r.next() / 32767.0, 1e-6) << i;
        EXPECT_NEAR(randomFractions[i], r.next() / 32767.0, 1e-6) << i;
    }
}

TEST_F(StartupTest, FirstHornGrowsFromFaceNine) {
    // Face 9 (6, 0, 4, 5) is pushed out by (first rand mod 120) + 60 along its normal into
    // the cap 36 ... 39, scaled by 3.1 about its centre; then every vertex is jittered.
    crt::RandomState r;
    // Lies between 60 and 179.
    const double length = r.next() % 120 + 60;
    // Passes over the other eleven lengths and then the 108 jitter draws of the stored vertices,
    // so the next draw belongs to vertex 36, the cap's first.
    for (int i = 1; i < 12; ++i) r.next();
    for (int i = 0; i < 36 * 3; ++i) r.next();
    double mean[3] = {0, 0, 0};
    for (int i = 0; i < 36; ++i) {
        mean[0] += g_baseCageData.vertices[i].x / 36.0;
        mean[1] += g_baseCageData.vertices[i].y / 36.0;
        mean[2] += g_baseCageData.vertices[i].z / 36.0;
    }
    const int corners[4] = {6, 0, 4, 5};
    double c[4][3];
    for (int k = 0; k < 4; ++k) {
        const Vec3 v = g_baseCageData.vertices[corners[k]];
        // The horn grows from centred corners without their jitter, which is added only once the
        // extrusion is done.
        c[k][0] = v.x - mean[0];
        c[k][1] = v.y - mean[1];
        c[k][2] = v.z - mean[2];
    }
    double a[3], b[3], n[3];
    // Two edges from the first corner give the normal by their cross product, worked in double to
    // keep the reference more exact than the float result.
    for (int i = 0; i < 3; ++i) a[i] = c[1][i] - c[0][i], b[i] = c[2][i] - c[0][i];
    n[0] = a[1] * b[2] - a[2] * b[1];
    n[1] = a[2] * b[0] - a[0] * b[2];
    n[2] = a[0] * b[1] - a[1] * b[0];
    const double norm = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    double centre[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i) centre[i] += (c[k][i] + length * n[i] / norm) / 4;
    for (int k = 0; k < 4; ++k) {
        const Vec3 got = g_baseCage.vertices[36 + k];
        const float g[3] = {got.x, got.y, got.z};
        for (int i = 0; i < 3; ++i) {
            const double pushed = c[k][i] + length * n[i] / norm;
            const double jitter = (r.next() % 1000) * 0.025 - 12.5;
            // Jitter is added after the scaling, so it is not enlarged by 3.1. Draws run x, y, z
            // within a vertex, as the loops do.
            EXPECT_NEAR(g[i], centre[i] + 3.1 * (pushed - centre[i]) + jitter, 2e-3) << k << i;
        }
        // The cap takes over slot 9 of the face list.
        EXPECT_EQ(g_baseCage.faces[9][k], 36 + k);
    }
}

TEST_F(StartupTest, TwistMeshCountsAndRestState) {
    const CageView cage = baseCageView();
    SubdivBuilder& b = *g_subdivBuilder;
    b.loadCage(cage);
    for (int expected : {368, 1472, 5888}) {
        // Steps accumulate because the cage is not reloaded. The first gives one vertex per face
        // corner of the cage, and each later one multiplies the count by four.
        b.subdivide(1);
        EXPECT_EQ(b.newVertexCount(), expected);
    }

    TwistMesh twist(cage, 3, true);
    const SubdivSurface& s = twist.subdivided();
    EXPECT_EQ(twist.vertexCount(), 5888);
    EXPECT_EQ(twist.triangleCount(), 11776);
    EXPECT_EQ(twist.indices.count, 35328);
    EXPECT_TRUE(isClosedAndConsistent(s.indices.get(), s.triangleCount));
    // A ring of three nodes is a torus: V - E + F = 0.
    EXPECT_EQ(s.vertexCount - s.triangleCount / 2, 0);
    // Three steps wind inward; the flip turns the normals back out, away from the node
    // centres, so on average they point away from the body's centre.
    double outward = 0;
    // Vertices on the inside of the ring may well have normals towards the centre, so only the sum
    // is tested, not each vertex.
    for (int v = 0; v < s.vertexCount; ++v) outward += dot(s.normals[v], s.positions[v]);
    EXPECT_GT(outward, 0);

    const auto* vertices = reinterpret_cast<const MeshVertex*>(twist.vertexBuffer()->data());
    for (int v = 0; v < s.vertexCount; ++v) {
        // The texture coordinates are the raw rest x and y, unscaled.
        EXPECT_EQ(vertices[v].u, twist.restPositions()[v].x);
        EXPECT_EQ(vertices[v].v, twist.restPositions()[v].y);
    }
}

TEST_F(StartupTest, TwistUpdateAtTimeZero) {
    crt::srand(777);
    TwistMesh twist(baseCageView(), 3, true);
    // Seeding again with the same number lets the reference lattice draw the values the mesh got
    // for its own.
    crt::srand(777);
    iso::NoiseLattice noise(16, 16, 16);

    twist.update(0.0f);
    const auto* got = reinterpret_cast<const MeshVertex*>(twist.vertexBuffer()->data());
    for (int v = 0; v < twist.vertexCount(); ++v) {
        const Vec3 p = twist.restPositions()[v], n = twist.restNormals()[v];
        // The noise grows with the squared distance from the origin: at distance 100, m is 0.1 and
        // a coordinate moves by twice its noise value.
        const float m = (p.x * p.x + p.y * p.y + p.z * p.z) * 1e-5f;
        const Vec3 q{noise.noise1(p.x * 0.01f) * m * 20 + p.x,
                     noise.noise1(p.y * 0.01f) * m * 20 + p.y,
                     noise.noise1(p.z * 0.01f) * m * 20 + p.z};
        // At t = 0 the twist angle is q.x * 0.005.
        const float w = q.x * 0.005f;
        ASSERT_NEAR(got[v].position.x, std::cos(w) * q.x - std::sin(w) * q.y, 1e-3f) << v;
        ASSERT_NEAR(got[v].position.y, std::cos(w) * q.y + std::sin(w) * q.x, 1e-3f) << v;
        ASSERT_NEAR(got[v].position.z, q.z, 1e-3f) << v;
        // The normal is turned by the same angle but takes no account of the noise displacement.
        ASSERT_NEAR(got[v].normal.x, std::cos(w) * n.x - std::sin(w) * n.y, 1e-5f) << v;
        ASSERT_NEAR(got[v].normal.z, n.z, 1e-6f) << v;
        // Texture coordinates stay as written at construction.
        ASSERT_EQ(got[v].u, p.x);
    }
}

TEST_F(StartupTest, TwistUpdateDependsOnlyOnTime) {
    TwistMesh twist(baseCageView(), 3, true);
    const auto* got = reinterpret_cast<const MeshVertex*>(twist.vertexBuffer()->data());
    twist.update(3.5f);
    // A copy is needed because got points into the live buffer, which the next updates overwrite.
    std::vector<MeshVertex> first(got, got + twist.vertexCount());
    twist.update(17.0f);
    twist.update(3.5f);
    for (int v = 0; v < twist.vertexCount(); ++v) {
        // Exact equality holds only if a frame starts from the rest positions; building on the
        // frame for 17 would leave differences.
        ASSERT_EQ(got[v].position.x, first[v].position.x);
        ASSERT_EQ(got[v].normal.y, first[v].normal.y);
    }
}

}  // namespace
