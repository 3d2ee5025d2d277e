/*
 * Checks a periodic lattice of random values and the cubic interpolation that reads between them.
 * Expected lattice values are regenerated here from the seed, and expected lookups are rebuilt
 * from those values with a double-precision cubic, so neither side borrows results from the other.
 * The tests go from the bare cubic, through the order in which random numbers fill the lattice, to
 * lookups at integer, shifted, negative and fractional coordinates. The global generator has to be
 * seeded immediately before a lattice is built, since construction consumes its sequence.
 */
#include "iso/noise_lattice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/crt_random.h"

namespace {

using iso::cubicInterpolate;
using iso::NoiseLattice;

// The runtime rand sequence written out again, so expected lattices do not come from crt::rand.
std::vector<float> expectedValues(unsigned seed, int count) {
    // Unsigned 32-bit arithmetic wraps by definition, which supplies the modulus of the
    // recurrence.
    uint32_t state = seed;
    std::vector<float> values;
    for (int i = 0; i < count; ++i) {
        state = state * 214013u + 2531011u;
        const int r = int((state >> 16) & 0x7fff);
        // Maps 0..32767 onto -1..1. Seed 0 gives state 2531011, r = 38 and the value -0.99768. The
        // rounding to float comes last, because the callers compare lattice values exactly.
        values.push_back(float(double(r) * 2.0 / 32767.0 - 1.0));
    }
    return values;
}

// The cubic in Horner form and double precision, a second way to the same polynomial.
double referenceCubic(double t, double p0, double p1, double p2, double p3) {
    // At t = 0 only p1 remains, and at t = 1 the sum collapses to p2, so neighbouring segments
    // meet at the stored values. For points 0, 1, 1, 0 the coefficients are 0, -1, 1 and 1, which
    // at t = 0.5 gives -0.25 + 0.5 + 1 = 1.25.
    const double a0 = p3 - p2 - p0 + p1;
    const double a1 = p0 - p1 - a0;
    return ((a0 * t + a1) * t + (p2 - p0)) * t + p1;
}

TEST(CubicInterpolate, HandComputedValues) {
    struct Case {
        float t, p0, p1, p2, p3, expected;
    };
    const Case cases[] = {
        {0.5f, 0, 0, 1, 1, 0.5f},    // symmetric ramp
        {0.5f, 0, 1, 1, 0, 1.25f},   // the overshoot of this cubic
        {0.0f, 3, -2, 5, 7, -2.0f},  // passes through p1
        {1.0f, 3, -2, 5, 7, 5.0f},   // and through p2
        // a0 = 2, a1 = -2, a2 = 1, a3 = 0 at t = 0.25: 2/64 - 2/16 + 1/4
        {0.25f, 0, 0, 1, 3, 0.15625f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(cubicInterpolate(c.t, c.p0, c.p1, c.p2, c.p3), c.expected)
            << "t=" << c.t << " p=" << c.p0 << "," << c.p1 << "," << c.p2 << "," << c.p3;
    }
}

TEST(NoiseLattice, TwoByTwoHoldsTheFirstFourRandsAfterSeeding) {
    const unsigned seeds[] = {0u, 1u, 12345u, 0xdeadbeefu};
    for (unsigned seed : seeds) {
        crt::srand(seed);
        const NoiseLattice lattice(2, 2, 1);
        const std::vector<float> expected = expectedValues(seed, 4);
        for (int i = 0; i < 4; ++i) {
            // Filling runs along x first, then y: i = 2 is x = 0, y = 1.
            EXPECT_EQ(lattice.value(i & 1, i >> 1, 0), expected[i])
                << "seed " << seed << " i " << i;
        }
    }
}

// An 8 x 4 x 2 lattice after a known seed; small and unequal sizes catch swapped axes.
class SeededLattice : public ::testing::Test {
  protected:
    static constexpr int kW = 8, kH = 4, kD = 2;
    // The comma expression seeds the generator while the lattice's arguments are evaluated, hence
    // before its constructor body runs. The table is computed without the global generator, so it
    // cannot disturb the sequence.
    SeededLattice()
        : lattice((crt::srand(77), kW), kH, kD), table(expectedValues(77, kW * kH * kD)) {}
    // The masks wrap any integer coordinate, negative ones included, but only because the sizes
    // are powers of two. For (-1, 5, 3) they give (7, 1, 1), which is index 8 * (4 * 1 + 1) + 7 =
    // 47.
    float stored(int x, int y, int z) const {
        x &= kW - 1;
        y &= kH - 1;
        z &= kD - 1;
        return table[kW * (kH * z + y) + x];
    }
    NoiseLattice lattice;
    std::vector<float> table;
};

TEST_F(SeededLattice, IntegerCoordinatesReturnStoredValuesExactly) {
    for (int z = -2; z < 2 * kD; ++z) {
        for (int y = -3; y < kH + 3; ++y) {
            for (int x = -5; x < kW + 5; ++x) {
                // With a zero fraction the cubic must return its second point with no rounding at
                // all, so equality is exact. The ranges run past both ends of each axis to cover
                // wrapping.
                EXPECT_EQ(lattice.noise3(float(x), float(y), float(z)), stored(x, y, z));
                if (z == 0) {
                    EXPECT_EQ(lattice.noise2(float(x), float(y)), stored(x, y, 0));
                }
                if (z == 0 && y == 0) {
                    EXPECT_EQ(lattice.noise1(float(x)), stored(x, 0, 0));
                }
            }
        }
    }
}

TEST_F(SeededLattice, LookupsRepeatWithThePeriodOfTheLattice) {
    // Dyadic fractions, so that adding a period leaves the fraction bit-identical.
    const float points[][3] = {{0.3125f, 0.6875f, 0.125f},
                               {-0.5f, 0.0f, -0.25f},
                               {-3.5625f, -1.1875f, -5.875f},
                               {5.75f, 2.5f, 1.5f},
                               {-7.0625f, 9.3125f, 0.5625f}};
    // Each axis is shifted by its own size, so a period taken from the wrong axis would show up
    // here.
    for (const auto& p : points) {
        const float x = p[0], y = p[1], z = p[2];
        EXPECT_EQ(lattice.noise1(x + kW), lattice.noise1(x)) << x;
        EXPECT_EQ(lattice.noise2(x + kW, y), lattice.noise2(x, y)) << x << "," << y;
        EXPECT_EQ(lattice.noise2(x, y - kH), lattice.noise2(x, y)) << x << "," << y;
        EXPECT_EQ(lattice.noise3(x, y, z + kD), lattice.noise3(x, y, z))
            << x << "," << y << "," << z;
        EXPECT_EQ(lattice.noise3(x - kW, y + kH, z), lattice.noise3(x, y, z));
    }
}

TEST_F(SeededLattice, NegativeHalfWrapsAcrossTheSeam) {
    // Between value (width - 1) and value 0, with (width - 2) and 1 as the outer points.
    const double expected = referenceCubic(0.5, stored(kW - 2, 0, 0), stored(kW - 1, 0, 0),
                                           stored(0, 0, 0), stored(1, 0, 0));
    // The cell is floor(-0.5) = -1, which wraps to 7, with fraction +0.5. Truncating towards zero
    // would pick cell 0 and a negative fraction instead.
    EXPECT_NEAR(lattice.noise2(-0.5f, 0.0f), expected, 1e-6);
    EXPECT_NEAR(lattice.noise1(-0.5f), expected, 1e-6);
}

TEST_F(SeededLattice, FractionalPointsInterpolateXThenYThenZ) {
    const float points[][3] = {{0.3f, 0.7f, 0.1f}, {-2.25f, 1.5f, 0.75f}, {6.9f, -0.4f, -1.3f}};
    for (const auto& p : points) {
        // Floor keeps the fractions in 0..1 for negative input: -2.25 gives cell -3 and fraction
        // 0.75.
        const int ix = int(std::floor(p[0])), iy = int(std::floor(p[1])),
                  iz = int(std::floor(p[2]));
        const double fx = p[0] - ix, fy = p[1] - iy, fz = p[2] - iz;
        double planes[4];
        double plane0Rows[4];
        for (int k = 0; k < 4; ++k) {
            double rows[4];
            for (int j = 0; j < 4; ++j) {
                const int y = iy + j - 1, z = iz + k - 1;
                rows[j] = referenceCubic(fx, stored(ix - 1, y, z), stored(ix, y, z),
                                         stored(ix + 1, y, z), stored(ix + 2, y, z));
                // The two-dimensional lookup reads the z = 0 layer whatever p[2] is, so these rows
                // come out the same for each k.
                plane0Rows[j] = referenceCubic(fx, stored(ix - 1, y, 0), stored(ix, y, 0),
                                               stored(ix + 1, y, 0), stored(ix + 2, y, 0));
            }
            planes[k] = referenceCubic(fy, rows[0], rows[1], rows[2], rows[3]);
        }
        const double n3 = referenceCubic(fz, planes[0], planes[1], planes[2], planes[3]);
        const double n2 =
            referenceCubic(fy, plane0Rows[0], plane0Rows[1], plane0Rows[2], plane0Rows[3]);
        EXPECT_NEAR(lattice.noise3(p[0], p[1], p[2]), n3, 2e-5);
        EXPECT_NEAR(lattice.noise2(p[0], p[1]), n2, 2e-5);
    }
}

}  // namespace
