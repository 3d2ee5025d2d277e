#pragma once
// The device's 4 x 4 matrix: row vectors multiplied from the left (p' = p * M), translation in
// the last row, stored row by row like the platform's matrix record.
#include <cmath>

namespace gfx {

struct Matrix {
    float m[4][4];

    static constexpr Matrix identity() {
        return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    }
};

inline Matrix operator*(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
        }
    }
    return r;
}

// (x, y, z, w) * M.
inline void transformRow(const float in[4], const Matrix& m, float out[4]) {
    for (int j = 0; j < 4; ++j) {
        out[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + in[3] * m.m[3][j];
    }
}

// The matrix that carries normals along with points: the inverse transpose of the upper 3 x 3,
// laid out for row vectors (n' = n * N). A singular matrix gives zeros.
inline void normalMatrix(const Matrix& a, float n[3][3]) {
    const float(*m)[4] = a.m;
    float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    float inv = det != 0.0f ? 1.0f / det : 0.0f;
    // Inverse transpose = cofactor matrix / det.
    n[0][0] = c00 * inv;
    n[0][1] = c01 * inv;
    n[0][2] = c02 * inv;
    n[1][0] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
    n[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
    n[1][2] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
    n[2][0] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
    n[2][1] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
    n[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
}

}  // namespace gfx
