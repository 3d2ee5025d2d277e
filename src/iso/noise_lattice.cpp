/*
 * Fills a grid with random values and reads it back between grid points by applying the four-point
 * cubic one axis at a time. Each coordinate is split into a cell and a fraction, x is blended
 * first, and those results feed the blend along y and then z. Cell numbers may be negative or
 * beyond the grid, because value() wraps them.
 */
#include "iso/noise_lattice.h"

#include <cmath>

#include "platform/crt_random.h"

namespace iso {

namespace {

// Integer part by floor, so negative coordinates step to the cell on their left.
struct Split {
    int i;
    float f;
};

inline Split split(float c) {
    // For c = -1.25 this gives i = -2 and f = 0.75; truncation would give -1 and a negative
    // fraction.
    const float fl = std::floor(c);
    return {static_cast<int>(fl), c - fl};
}

}  // namespace

NoiseLattice::NoiseLattice(int width, int height, int depth)
    : width_(width), height_(height), depth_(depth), values_(size_t(width) * height * depth) {
    // 2/32767 maps rand's 0..32767 onto [-1, 1]; formed in double, stored as float.
    for (float& v : values_) v = static_cast<float>(crt::rand() * 6.103701895199438e-05 - 1.0);
}

// Reads along y = 0, z = 0 only. At a whole x the fraction is 0, so the stored value comes back
// unchanged.
float NoiseLattice::noise1(float x) const {
    const Split sx = split(x);
    return cubicInterpolate(sx.f, value(sx.i - 1, 0, 0), value(sx.i, 0, 0), value(sx.i + 1, 0, 0),
                            value(sx.i + 2, 0, 0));
}

float NoiseLattice::noise2(float x, float y) const {
    const Split sx = split(x);
    const Split sy = split(y);
    float rows[4];
    for (int j = 0; j < 4; ++j) {
        // For y = 0.5 the rows are -1, 0, 1 and 2, and -1 wraps to the last row.
        const int yy = sy.i + j - 1;
        rows[j] = cubicInterpolate(sx.f, value(sx.i - 1, yy, 0), value(sx.i, yy, 0),
                                   value(sx.i + 1, yy, 0), value(sx.i + 2, yy, 0));
    }
    return cubicInterpolate(sy.f, rows[0], rows[1], rows[2], rows[3]);
}

float NoiseLattice::noise3(float x, float y, float z) const {
    const Split sx = split(x);
    const Split sy = split(y);
    const Split sz = split(z);
    float planes[4];
    // Each of the four z planes is reduced as in noise2, so one sample reads 64 lattice values.
    for (int k = 0; k < 4; ++k) {
        const int zz = sz.i + k - 1;
        float rows[4];
        for (int j = 0; j < 4; ++j) {
            const int yy = sy.i + j - 1;
            rows[j] = cubicInterpolate(sx.f, value(sx.i - 1, yy, zz), value(sx.i, yy, zz),
                                       value(sx.i + 1, yy, zz), value(sx.i + 2, yy, zz));
        }
        planes[k] = cubicInterpolate(sy.f, rows[0], rows[1], rows[2], rows[3]);
    }
    return cubicInterpolate(sz.f, planes[0], planes[1], planes[2], planes[3]);
}

}  // namespace iso
