/*
 * Builds and combines transforms for row vectors, where row i of the upper 3 x 3 block is the
 * image of axis i. The rotation builders start from identity and fill in just the elements that
 * differ, so calling one discards what the matrix held. Combining therefore goes through the
 * product, apart from translate, which adds to an existing matrix.
 */
#include "geometry/matrix4.h"

#include <bit>
#include <cmath>
#include <utility>

void Matrix4::identity() {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
    }
}

// At a quarter turn row 1 becomes (0, 0, 1), so +y goes to +z.
void Matrix4::rotationX(float a) {
    identity();
    m[1][1] = std::cos(a);
    m[1][2] = std::sin(a);
    m[2][1] = -std::sin(a);
    m[2][2] = std::cos(a);
}

// At a quarter turn row 0 becomes (0, 0, -1), so +x goes to -z.
void Matrix4::rotationY(float a) {
    identity();
    m[0][0] = std::cos(a);
    m[0][2] = -std::sin(a);
    m[2][0] = std::sin(a);
    m[2][2] = std::cos(a);
}

void Matrix4::rotationZ(float a) {
    identity();
    m[0][0] = std::cos(a);
    m[0][1] = std::sin(a);
    m[1][0] = -std::sin(a);
    m[1][1] = std::cos(a);
}

// For the axis (0, 0, 1) this gives m[0][1] = -sin(a), the transpose of rotationZ. An axis that is
// not of unit length also brings in scaling.
void Matrix4::rotationAxis(float x, float y, float z, float a) {
    identity();
    float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    m[0][0] = t * x * x + c;
    m[0][1] = t * x * y - s * z;
    m[0][2] = t * x * z + s * y;
    m[1][0] = t * x * y + s * z;
    m[1][1] = t * y * y + c;
    m[1][2] = t * y * z - s * x;
    m[2][0] = t * x * z - s * y;
    m[2][1] = t * y * z + s * x;
    m[2][2] = t * z * z + c;
}

void Matrix4::translate(float x, float y, float z) {
    m[3][0] += x;
    m[3][1] += y;
    m[3][2] += z;
}

void Matrix4::transpose() {
    for (int r = 0; r < 4; ++r) {
        // Starting right of the diagonal swaps each pair once; a full loop would swap it back.
        for (int c = r + 1; c < 4; ++c) std::swap(m[r][c], m[c][r]);
    }
}

Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
    // Same layout as the device's matrix, so the one product serves both.
    return std::bit_cast<Matrix4>(a.toDevice() * b.toDevice());
}

// The fourth column is ignored and nothing is divided by w, so this suits affine matrices, not
// projections.
Vec3 transformPoint(Vec3 p, const Matrix4& m) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}
