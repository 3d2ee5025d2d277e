/*
 * Tests the path from lathe tables through swept shapes and subdivided poses to the morph between
 * them. A small hand-made table pins down how the sweep merges points and numbers faces. The
 * built-in tables are then checked for the shared structure that lets poses blend vertex by
 * vertex. The last tests build every pose once per test and compare morph output with the poses
 * themselves.
 */
#include "geometry/lathe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "geometry/morph_mesh.h"
#include "geometry_fixture.h"

namespace {

// A square spinning top: two points on the axis and one on the equator at each seam.
const float kTopPoints[][3] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
// Each template lists point indices of one step; a -1 in the fourth place makes it a triangle.
const int8_t kTopTemplates[][4] = {{0, 3, 2, -1}, {1, 2, 3, -1}};
const LatheTable kTop{4, 2, 4, kTopPoints, kTopTemplates};

// Sums the tetrahedra between the origin and each triangle. For a closed surface the result does
// not depend on where the origin lies, and it is positive when the triangles' cross products point
// outwards.
double signedVolume(const SubdivSurface& s) {
    double v = 0;
    for (int t = 0; t < s.triangleCount; ++t) {
        Vec3 a = s.positions[s.indices[3 * t]], b = s.positions[s.indices[3 * t + 1]],
             c = s.positions[s.indices[3 * t + 2]];
        v += dot(a, cross(b, c)) / 6.0;
    }
    return v;
}

TEST(Lathe, AxisPointsAreAddedOnceAndSeamsMerge) {
    auto shape = std::make_unique<LatheShape>();
    // Four steps of 90° sweep 16 points, of which 6 are distinct. The last step returns to (1, 0,
    // 0) only up to rounding, so merging needs a tolerance.
    buildLatheShape(*shape, kTop, 4, 90);
    // An octahedron: two apexes, four equator points, eight triangles.
    EXPECT_EQ(shape->vertexCount, 6);
    EXPECT_EQ(shape->faceCount, 8);
    EXPECT_EQ(findVertex(*shape, {0, 1, 0}), 0);
    EXPECT_EQ(findVertex(*shape, {0, -1, 0}), 1);
    // An offset of 0.005 still finds the vertex, while 0.02 is already a different point.
    EXPECT_EQ(findVertex(*shape, {-1, 0, 0.005f}), 4);
    EXPECT_EQ(findVertex(*shape, {-1, 0, 0.02f}), -1);
    // Step 1 turns (1, 0, 0) to (0, 0, 1), which step 0 already added as vertex 3.
    const uint16_t second[4] = {0, 4, 3, kEndOfFace};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(shape->faces[2][k], second[k]);
}

TEST(Lathe, TemplateNamingAPointTheSweepDidNotMakeEndsWithCode60) {
    // The second template names point 4, but the table has only points 0 to 3.
    const int8_t bad[][4] = {{0, 3, 2, -1}, {1, 2, 4, -1}};
    const LatheTable table{4, 2, 4, kTopPoints, bad};
    auto shape = std::make_unique<LatheShape>();
    // The build ends the process, so the check runs it in a child process and reads the exit code
    // there.
    EXPECT_EXIT(buildLatheShape(*shape, table, 4, 90), ::testing::ExitedWithCode(60), "");
}

TEST(Lathe, CupPosesShareTemplatesAndMoveOnlyTheirPetalPoints) {
    const LatheTable& first = g_latheTables[0];
    for (int pose = 1; pose < 3; ++pose) {
        const LatheTable& other = g_latheTables[pose];
        ASSERT_EQ(other.pointCount, 30);
        ASSERT_EQ(other.templateCount, 37);
        // Equal templates give the cup's poses the same faces in the same order, so only point
        // positions differ.
        for (int t = 0; t < 37; ++t)
            for (int k = 0; k < 4; ++k) EXPECT_EQ(other.templates[t][k], first.templates[t][k]);
        int moved = 0;
        for (int p = 0; p < 30; ++p) {
            bool same = true;
            for (int k = 0; k < 3; ++k) same = same && other.points[p][k] == first.points[p][k];
            bool petal = (p >= 18 && p <= 21) || (p >= 26 && p <= 29);
            if (!petal) {
                EXPECT_TRUE(same) << pose << " " << p;
            }
            moved += !same;
        }
        // Guards against a pose that is a plain copy of the first.
        EXPECT_GT(moved, 0);
    }
    // The ring's first two poses share their templates; its third lists them otherwise.
    EXPECT_EQ(g_latheTables[3].templateCount, 12);
    bool differs = false;
    for (int t = 0; t < 12; ++t)
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(g_latheTables[4].templates[t][k], g_latheTables[3].templates[t][k]);
            differs =
                differs || g_latheTables[5].templates[t][k] != g_latheTables[3].templates[t][k];
        }
    EXPECT_TRUE(differs);
}

class LatheShapes : public GeometryTest {
  protected:
    // The base set-up must run first, since it provides the device and scratch arrays. The shapes
    // have to be built before their cages are read.
    void SetUp() override {
        GeometryTest::SetUp();
        buildLatheShapes();
        for (int object = 0; object < 2; ++object)
            for (int pose = 0; pose < 3; ++pose)
                poses_.push_back(
                    std::make_unique<SubdivMesh>(g_latheShapes[object][pose].cage(), 2, false));
    }
    const SubdivMesh& pose(int object, int k) const { return *poses_[object * 3 + k]; }

  private:
    std::vector<std::unique_ptr<SubdivMesh>> poses_;
};

TEST_F(LatheShapes, CountsOfShapesAndSubdividedPoses) {
    struct Row {
        // Each level splits a face into one quad per corner. The cup's 130 triangles and 55 quads
        // have 130 * 3 + 55 * 4 = 610 corners, so two levels give 610 * 4 = 2440 quads, or 4880
        // triangles. The ring's 120 quads become 1920 quads, or 3840 triangles.
        int vertices, faces, triangles, subdivided, meshTriangles;
    } rows[2] = {{120, 185, 130, 2440, 4880}, {120, 120, 0, 1920, 3840}};
    for (int object = 0; object < 2; ++object) {
        const Row& row = rows[object];
        for (int k = 0; k < 3; ++k) {
            const LatheShape& shape = g_latheShapes[object][k];
            EXPECT_EQ(shape.vertexCount, row.vertices);
            EXPECT_EQ(shape.faceCount, row.faces);
            int triangles = 0;
            for (int f = 0; f < shape.faceCount; ++f) triangles += shape.faces[f][3] == kEndOfFace;
            EXPECT_EQ(triangles, row.triangles);

            const SubdivSurface& s = pose(object, k).subdivided();
            EXPECT_EQ(s.vertexCount, row.subdivided);
            EXPECT_EQ(s.triangleCount, row.meshTriangles);
            // Closed, consistently wound, a ring (V - E + F = 0), and facing outward.
            EXPECT_TRUE(isClosedAndConsistent(s.indices.get(), s.triangleCount));
            // Each edge of a closed triangle mesh is shared by two triangles, so E = 3F / 2 and V
            // - E + F reduces to V - F / 2: 2440 - 4880 / 2 = 0.
            EXPECT_EQ(s.vertexCount - s.triangleCount / 2, 0);
            EXPECT_GT(signedVolume(s), 0) << object << " " << k;
        }
    }
}

TEST_F(LatheShapes, MorphPassesThroughItsPosesAtTheirTimes) {
    MorphMesh morphA(pose(0, 0), pose(0, 1), pose(0, 2));
    MorphMesh morphB(pose(1, 0), pose(1, 1), pose(1, 2));
    EXPECT_EQ(morphA.vertexCount(), 2440);
    EXPECT_EQ(morphA.indices.count, 14640);
    EXPECT_EQ(morphA.triangleCount(), 4880);
    EXPECT_EQ(morphB.vertexCount(), 1920);
    EXPECT_EQ(morphB.indices.count, 11520);

    struct Row {
        // The morph goes from the third pose to the first and back. Times before 0 and after 50
        // hold the third pose.
        float t;
        int pose;
    } rows[] = {{-10, 2}, {0, 2}, {10, 1}, {22.86f, 0}, {30, 1}, {40, 2}, {50, 2}, {75, 2}};
    for (int object = 0; object < 2; ++object) {
        MorphMesh& morph = object == 0 ? morphA : morphB;
        // Fetched once, before the updates, so the loop relies on update() rewriting the same
        // buffer in place.
        const auto* v = reinterpret_cast<const MeshVertex*>(morph.vertexBuffer()->data());
        for (const Row& row : rows) {
            morph.update(row.t);
            const SubdivSurface& s = pose(object, row.pose).subdivided();
            for (int i = 0; i < morph.vertexCount(); ++i) {
                ASSERT_NEAR(v[i].position.x, s.positions[i].x, 1e-3f) << row.t << " " << i;
                ASSERT_NEAR(v[i].position.y, s.positions[i].y, 1e-3f) << row.t << " " << i;
                ASSERT_NEAR(v[i].position.z, s.positions[i].z, 1e-3f) << row.t << " " << i;
                ASSERT_NEAR(v[i].normal.y, s.normals[i].y, 1e-5f) << row.t << " " << i;
            }
        }
        const SubdivSurface& third = pose(object, 2).subdivided();
        const SubdivSurface& first = pose(object, 0).subdivided();
        const uint16_t* indices = morph.indexBuffer()->data();
        for (int i = 0; i < morph.vertexCount(); ++i) {
            // Texture coordinates come from the third pose's x and z, and the updates above have
            // left them unchanged.
            ASSERT_EQ(v[i].u, 0.01f * third.positions[i].x);
            ASSERT_EQ(v[i].v, 0.01f * third.positions[i].z);
        }
        // The triangle list is the first pose's, whichever pose the vertices currently show.
        for (int i = 0; i < morph.indices.count; ++i) ASSERT_EQ(indices[i], first.indices[i]);
    }
}

TEST_F(LatheShapes, MorphSwingsOutBetweenFortyAndFiftySeconds) {
    MorphMesh morph(pose(0, 0), pose(0, 1), pose(0, 2));
    const auto* v = reinterpret_cast<const MeshVertex*>(morph.vertexBuffer()->data());
    const SubdivSurface& third = pose(0, 2).subdivided();
    // The third pose is reached at both 40 and 50, so simply holding it in between would leave
    // every distance near 0.
    morph.update(45);
    double away = 0;
    for (int i = 0; i < morph.vertexCount(); ++i) {
        Vec3 d = v[i].position - third.positions[i];
        away = std::max(away, double(std::sqrt(dot(d, d))));
    }
    // One vertex more than a unit away is enough to show the swing.
    EXPECT_GT(away, 1.0);
}

}  // namespace
