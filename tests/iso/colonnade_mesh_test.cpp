/*
 * Checks the vertices and indices that ColonnadeMesh writes on construction: their counts, sample
 * values, the closing of the rings and the winding of the triangles. The fixture installs the
 * software device, then builds a fresh mesh for each test, and the tests read its buffers through
 * raw pointers. They depend on the order of the vertices: 228 for the columns, then 264 for the
 * base ring and 264 for the roof ring. A change to that order or to the step counts must be
 * carried into the two constants and the sample indices.
 */
#include "geometry/colonnade_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "device_fixture.h"

namespace {

class ColonnadeTest : public DeviceTest {
  protected:
    // Plain pointer arithmetic without a range check. The buffer is larger than what the mesh
    // fills, so keep `i` below verticesWritten.
    const MeshVertex* vertex(int i) const {
        return reinterpret_cast<const MeshVertex*>(mesh().vertexBuffer()->data()) + i;
    }
    const uint16_t* indices() const { return mesh().indexBuffer()->data(); }
    ColonnadeMesh& mesh() const { return *mesh_; }
    void SetUp() override {
        DeviceTest::SetUp();
        // The mesh creates its buffers on the global device, so the base SetUp has to install that
        // device first.
        mesh_ = std::make_unique<ColonnadeMesh>();
    }
    void TearDown() override {
        // The mesh goes before the base class clears the global device, so its buffers are
        // released while the device is still installed.
        mesh_.reset();
        DeviceTest::TearDown();
    }

  private:
    std::unique_ptr<ColonnadeMesh> mesh_;
};

// Texture coordinates get a tighter tolerance than positions and normals, which reach about 40 and
// come from sines and cosines.
void expectVertex(const MeshVertex& v, Vec3 p, Vec3 n, float u, float tv, const char* what) {
    const float tol = 1e-4f;
    EXPECT_NEAR(v.position.x, p.x, tol) << what;
    EXPECT_NEAR(v.position.y, p.y, tol) << what;
    EXPECT_NEAR(v.position.z, p.z, tol) << what;
    EXPECT_NEAR(v.normal.x, n.x, tol) << what;
    EXPECT_NEAR(v.normal.y, n.y, tol) << what;
    EXPECT_NEAR(v.normal.z, n.z, tol) << what;
    EXPECT_NEAR(v.u, u, 1e-6) << what;
    EXPECT_NEAR(v.v, tv, 1e-6) << what;
}

// Six columns, each with 19 pairs of a bottom and a top vertex. The 19th pair sits on the first
// one but has its own u, 18/72 = 0.25 instead of 0, so the texture does not run backwards across
// the seam.
constexpr int kColumnVertices = 6 * 19 * 2;  // 228
// 33 steps of 8 profile rows; vertex `row` of step `s` lies at 8 * s + row from the start of its
// ring.
constexpr int kRingVertices = 33 * 8;        // 264

TEST_F(ColonnadeTest, CountsWhatItWroteInsideLargerBuffers) {
    // 228 + 2 * 264 = 756 vertices, and 3 * 728 = 2184 indices.
    EXPECT_EQ(mesh().verticesWritten, 756);
    EXPECT_EQ(mesh().indicesWritten, 2184);
    EXPECT_EQ(mesh().triangleCount(), 728);
    EXPECT_EQ(mesh().vertexCount(), 2184);  // the base class's 3 x triangles
    EXPECT_EQ(mesh().vertices.count, 6000);
    EXPECT_EQ(mesh().indices.count, 18000);
    // The buffer has room for 6000 vertices, so an index of 756 or more would stay in bounds yet
    // draw a vertex that was never written.
    for (int i = 0; i < mesh().indicesWritten; ++i) ASSERT_LT(indices()[i], 756) << "index " << i;
}

TEST_F(ColonnadeTest, SampleVertices) {
    // 60 degrees separates neighbouring columns, whose centres lie on a circle of radius 22; 20
    // degrees separates the sides of one column of radius 1.4. Hence x = 22 + 1.4 = 23.4 for the
    // first vertex.
    const double c60 = std::cos(M_PI / 3), s60 = std::sin(M_PI / 3);
    const double c20 = std::cos(M_PI / 9), s20 = std::sin(M_PI / 9);
    struct Case {
        int index;
        Vec3 p, n;
        float u, v;
        const char* what;
    };
    // Ring samples use start + 8 * step + row. Step 8 of 32 is a quarter turn, which moves the
    // inner radius 20 from the x axis to the z axis.
    const Case cases[] = {
        {0, {23.4f, 4, 0}, {1, 0, 0}, 0, 0, "column 0, first bottom"},
        {1, {23.4f, 39.4f, 0}, {1, 0, 0}, 0, 1, "column 0, first top"},
        {2,
         {float(22 + 1.4 * c20), 4, float(1.4 * s20)},
         {float(c20), 0, float(s20)},
         1 / 72.0f,
         0,
         "column 0, second bottom"},
        {36, {23.4f, 4, 0}, {1, 0, 0}, 0.25f, 0, "column 0 closes its seam"},
        {38,
         {float(22 * c60 + 1.4), 4, float(22 * s60)},
         {1, 0, 0},
         0,
         0,
         "column 1, first bottom"},
        {kColumnVertices, {20, 0, 0}, {0, -1, 0}, 0.99609375f, 0.5f, "base step 0 row 0"},
        {kColumnVertices + 3, {24, 4, 0}, {1, 0, 0}, 460 / 512.0f, 0.5f, "base step 0 row 3"},
        {kColumnVertices + 8 * 8 + 5,
         {0, 4, 20},
         {0, 1, 0},
         320 / 512.0f,
         373 / 512.0f,
         "base step 8 row 5"},
        {kColumnVertices + kRingVertices,
         {20, 39.8f, 0},
         {0, -1, 0},
         0.99609375f,
         0.5f,
         "roof step 0 row 0"},
        {kColumnVertices + kRingVertices + 4,
         {24, 39.4f, 0},
         {0, 1, 0},
         460 / 512.0f,
         0.5f,
         "roof step 0 row 4"},
    };
    for (const Case& c : cases) expectVertex(*vertex(c.index), c.p, c.n, c.u, c.v, c.what);
}

// Unlike the columns, the rings repeat the texture coordinates too, so step 32 must equal step 0
// in every field.
TEST_F(ColonnadeTest, LastRingStepRepeatsTheFirst) {
    for (int ring : {kColumnVertices, kColumnVertices + kRingVertices}) {
        for (int r = 0; r < 8; ++r) {
            const MeshVertex& a = *vertex(ring + r);
            const MeshVertex& b = *vertex(ring + 32 * 8 + r);
            expectVertex(b, a.position, a.normal, a.u, a.v, "step 32");
        }
    }
}

// Front faces wind so that (p1 - p0) x (p2 - p0) points out of the solid. The columns and the
// base carry matching normals; the roof keeps the base's normals, so its upper and lower
// faces point against their stored vertical normal.
TEST_F(ColonnadeTest, TrianglesFaceOutOfTheSolid) {
    const int roofStart = kColumnVertices + kRingVertices;
    for (int t = 0; t < mesh().triangleCount(); ++t) {
        const MeshVertex& a = *vertex(indices()[3 * t]);
        const MeshVertex& b = *vertex(indices()[3 * t + 1]);
        const MeshVertex& c = *vertex(indices()[3 * t + 2]);
        const Vec3 n = cross(b.position - a.position, c.position - a.position);
        Vec3 expected = a.normal;
        // Roof vertices come last, so the first index alone tells which solid a triangle belongs
        // to. Flipping y changes only the vertical normals; those of the side faces have y = 0 and
        // stay as they are.
        if (indices()[3 * t] >= roofStart) expected.y = -expected.y;
        // Only the sign is tested, since column normals are smooth and lean away from the flat
        // face. The strict comparison also rejects a triangle without area, whose cross product is
        // zero.
        EXPECT_GT(dot(n, expected), 0) << "triangle " << t;
    }
}

}  // namespace
