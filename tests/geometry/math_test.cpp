/*
 * Checks the vector and matrix helpers against values worked out by hand. The expectations rest on
 * row vectors: translation sits in row 3, and the left factor of a product acts first. Each test
 * sets up its own points or matrices, applies the operation and compares within an absolute error
 * per component.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/matrix4.h"
#include "geometry/vec3.h"

namespace {

// Taking the array by reference keeps its 4 by 4 size in the type, so another matrix's m can be
// passed directly. A failure prints row and column side by side: "element 12" is row 1, column 2.
void expectMatrix(const Matrix4& m, const float (&expected)[4][4], float tolerance = 1e-6f) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(m.m[r][c], expected[r][c], tolerance) << "element " << r << c;
        }
    }
}

void expectVec(Vec3 v, Vec3 expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    EXPECT_NEAR(v.z, expected.z, tolerance);
}

TEST(Vec3, TriangleNormalIsUnitAndFollowsLeftHandedWinding) {
    // cross((0, 5, 0), (3, 0, 0)) = (0, 0, -15).
    expectVec(triangleNormal({0, 0, 0}, {0, 5, 0}, {3, 0, 0}), {0, 0, -1});
    // Edges (0, 0, 3) and (0, 2, 0) give cross (-6, 0, 0), which must be scaled to length 1.
    expectVec(triangleNormal({1, 1, 1}, {1, 1, 4}, {1, 3, 1}), {-1, 0, 0});
}

TEST(Vec3, SpherePointPolesAndEquator) {
    for (int segment = 0; segment < 6; ++segment) {
        // At a pole the ring shrinks to a point, so the segment must not matter.
        expectVec(spherePoint(10, 0, segment, 6, 5), {0, 0, 10});
        expectVec(spherePoint(10, 5, segment, 6, 5), {0, 0, -10});
    }
    // Ring 2 of 4 is the equator; segment 1 of 4 is a quarter turn from +x towards +y.
    expectVec(spherePoint(3, 2, 0, 4, 4), {3, 0, 0});
    expectVec(spherePoint(3, 2, 1, 4, 4), {0, 3, 0});
}

TEST(Vec3, PointAlongAndTransformPoint) {
    Vec3 out;
    pointAlong({1, 2, 3}, {0, 0, 1}, 4, out);
    expectVec(out, {1, 2, 7});

    Matrix4 m;
    m.rotationZ(float(M_PI / 2));
    m.translate(10, 20, 30);
    // Row vector times rotationZ(90°): x axis goes to +y, then translated; no w division.
    expectVec(transformPoint({1, 0, 0}, m), {10, 21, 30});
    // With these two values w would be 1 * 7 + 1 * 5 = 12, so dividing by it would change the
    // result.
    m.m[3][3] = 5;
    m.m[0][3] = 7;
    expectVec(transformPoint({1, 0, 0}, m), {10, 21, 30});
}

TEST(Matrix4, RotationsMatchTheirDefinitions) {
    const float a = 0.3f, c = std::cos(a), s = std::sin(a);
    struct Case {
        void (Matrix4::*set)(float);
        float expected[4][4];
    } cases[] = {
        {&Matrix4::rotationX, {{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}}},
        {&Matrix4::rotationY, {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}}},
        {&Matrix4::rotationZ, {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    };
    for (const Case& k : cases) {
        Matrix4 m;
        // Filling with 99 first shows that a setter writes all sixteen elements, zeros and ones
        // included.
        for (auto& row : m.m)
            for (float& e : row) e = 99;
        (m.*k.set)(a);
        expectMatrix(m, k.expected);
    }
}

TEST(Matrix4, RotationAxisAboutZIsTransposedRotationZ) {
    Matrix4 axis, z;
    axis.rotationAxis(0, 0, 1, 0.7f);
    z.rotationZ(0.7f);
    z.transpose();
    expectMatrix(axis, z.m);
}

TEST(Matrix4, RotationAxisUsesTheAxisUnnormalised) {
    // About (0, 0, 2) by 90°: t = 1, so m22 = t*z*z + c = 4 and m01 = -s*z = -2.
    Matrix4 m;
    m.rotationAxis(0, 0, 2, float(M_PI / 2));
    EXPECT_NEAR(m.m[2][2], 4.0f, 1e-6f);
    EXPECT_NEAR(m.m[0][1], -2.0f, 1e-6f);
    EXPECT_NEAR(m.m[1][0], 2.0f, 1e-6f);
}

TEST(Matrix4, TranslateOnlyChangesTheTranslationRow) {
    Matrix4 m;
    float expected[4][4];
    // Distinct values 1 to 16 expose a write to a wrong element, and such small whole numbers are
    // exact in float, so the tolerance can be 0.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.m[r][c] = expected[r][c] = float(r * 4 + c + 1);
    m.translate(1, 2, 3);
    expected[3][0] += 1;
    expected[3][1] += 2;
    expected[3][2] += 3;
    expectMatrix(m, expected, 0);
}

TEST(Matrix4, TransposeAndProduct) {
    Matrix4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.m[r][c] = float(r * 4 + c);
    Matrix4 t = m;
    t.transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(t.m[r][c], float(c * 4 + r));

    // Rotating by 90° about z then translating moves (1, 0, 0) to (0, 1, 0) + translation.
    Matrix4 rot, move;
    rot.rotationZ(float(M_PI / 2));
    // translate adds to the current row 3, so it needs a known start.
    move.identity();
    move.translate(5, 6, 7);
    expectVec(transformPoint({1, 0, 0}, rot * move), {5, 7, 7});
    // Moving first gives (6, 6, 7), and the quarter turn maps (x, y) to (-y, x).
    expectVec(transformPoint({1, 0, 0}, move * rot), {-6, 6, 7});
}

}  // namespace
