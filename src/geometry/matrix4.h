#pragma once
// The 4 x 4 matrix of the row-vector convention: a point p transforms as p * M, translation in
// the last row. Stored row by row as m[row][column], the layout the device's transforms take.
#include <bit>

#include "geometry/vec3.h"
#include "gfx/matrix.h"

struct Matrix4 {
    float m[4][4];

    // Each of these overwrites all sixteen elements.
    void identity();
    void rotationX(float a);
    void rotationY(float a);
    void rotationZ(float a);
    // Rotation about an axis that is used as given (not normalised). It is the column-vector
    // form: transpose it before handing it to the device.
    void rotationAxis(float x, float y, float z, float a);

    // Adds to the translation row only.
    void translate(float x, float y, float z);
    void transpose();

    // The same sixteen floats in the device's matrix record.
    gfx::Matrix toDevice() const { return std::bit_cast<gfx::Matrix>(*this); }

    static Matrix4 makeIdentity() {
        Matrix4 r;
        r.identity();
        return r;
    }
};

// Row-vector product: a point transformed by (a * b) is transformed by a, then by b.
Matrix4 operator*(const Matrix4& a, const Matrix4& b);
