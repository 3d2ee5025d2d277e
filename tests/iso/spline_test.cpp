/*
 * Checks a keyed spline against a separately written Hermite form, then checks the camera paths
 * built on top of it. Evaluation holds the first key before the path begins and the second-to-last
 * key once its time has passed; the last key only shapes the tangent before it. Small hand-worked
 * keys, unevenly timed keys and a rebuild cover the spline itself. The camera test covers the
 * conversion from table rows to keys in seconds and the resulting positions.
 */
#include "geometry/spline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "data/camera_path_tables.h"
#include "geometry/camera_path.h"

namespace {

// A tolerance of 0 is allowed and demands exact equality, which the hold before the first key
// relies on.
void expectNear(Vec3 actual, double x, double y, double z, double tolerance, const char* what) {
    EXPECT_NEAR(actual.x, x, tolerance) << what;
    EXPECT_NEAR(actual.y, y, tolerance) << what;
    EXPECT_NEAR(actual.z, z, tolerance) << what;
}

// The Hermite segment from key a to key a + 1 in the basis-function form, in double precision,
// with the tangents as the spline defines them (tension 0.7, time-weighted).
std::array<double, 3> hermite(const std::vector<SplineKey>& k, int a, double t) {
    // Neighbours are clamped at the ends, so for a = 0 the previous key is key a itself and the
    // tangent uses the single span to b.
    const int n = int(k.size()), b = a + 1, p = std::max(a - 1, 0), q = std::min(a + 2, n - 1);
    const double d = k[b].time - k[a].time;
    // Each tangent is the chord across its key's neighbours, scaled by this segment's share of the
    // chord's time. In the uneven keys below, segment 1 lasts 1.75 s and the chord at its start
    // 2.5 s, so sa = 1.4 * 1.75 / 2.5 = 0.98. With even spacing the factor is 0.7.
    const double sa = 0.7 * 2 * d / (k[b].time - k[p].time);
    const double sb = 0.7 * 2 * d / (k[q].time - k[a].time);
    const double u = (t - k[a].time) / d;
    const double h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u;
    const double h01 = -2 * u * u * u + 3 * u * u, h11 = u * u * u - u * u;
    const float SplineKey::*axes[3] = {&SplineKey::x, &SplineKey::y, &SplineKey::z};
    std::array<double, 3> out;
    for (int i = 0; i < 3; ++i) {
        const auto m = axes[i];
        out[i] = h00 * k[a].*m + h10 * sa * (k[b].*m - k[p].*m) + h01 * k[b].*m +
                 h11 * sb * (k[q].*m - k[a].*m);
    }
    return out;
}

TEST(Spline, ThreeEvenKeysOnALine) {
    const std::vector<SplineKey> keys = {{0, 0, 0, 0}, {1, 0, 0, 1}, {2, 0, 0, 2}};
    Spline s;
    s.build(3, keys.data());
    struct Case {
        float t, x;
    };
    // Both tangents of segment 0 are 1.4 (1, 0, 0); it is never left, so t = 1.5 holds key 1.
    const Case cases[] = {{-1, 0}, {0, 0}, {0.5f, 0.5f}, {1, 1}, {1.5f, 1}, {7, 1}};
    for (const Case& c : cases) expectNear(s.evaluate(c.t), c.x, 0, 0, 1e-6, "three keys");
    // At u = 0.25: 0.25 * 1.4 + (3 - 2.8 - 1.4) / 16 + (-2 + 2.8) / 64 = 0.2875
    expectNear(s.evaluate(0.25f), 0.2875, 0, 0, 1e-6, "quarter");
}

// Spans range from 0.5 to 2.5 seconds, so a tangent that ignored key times would miss the expected
// curve. The keys are declared before the spline and are therefore ready when the constructor body
// builds from them.
class UnevenSpline : public ::testing::Test {
  protected:
    UnevenSpline() { spline.build(int(keys.size()), keys.data()); }
    std::vector<SplineKey> keys = {{1, 2, 3, 0.5f},  {4, -1, 0, 1.25f}, {2, 5, -3, 3},
                                   {-6, 2, 1, 3.5f}, {0, 0, 8, 6},      {3, 3, 3, 6.5f},
                                   {3, 3, 3, 7.5f}};
    Spline spline;
};

TEST_F(UnevenSpline, PassesThroughKeysAndHoldsAtBothEnds) {
    const int n = int(keys.size());
    expectNear(spline.evaluate(-10), keys[0].x, keys[0].y, keys[0].z, 0, "before the first key");
    // Stops at the second-to-last key, the last one the curve reaches.
    for (int k = 0; k <= n - 2; ++k) {
        const SplineKey& key = keys[size_t(k)];
        expectNear(spline.evaluate(key.time), key.x, key.y, key.z, 1e-5, "at a key");
    }
    const SplineKey& held = keys[size_t(n - 2)];
    for (float t : {6.75f, 7.5f, 100.0f})
        expectNear(spline.evaluate(t), held.x, held.y, held.z, 1e-5, "past");
}

TEST_F(UnevenSpline, BetweenKeysFollowsTheHermiteSegment) {
    // The bound leaves out the final segment, which evaluation never enters: seven keys give
    // segments 0 to 4.
    for (int a = 0; a + 2 < int(keys.size()); ++a) {
        for (double f : {0.2, 0.5, 0.9}) {
            const double t =
                keys[size_t(a)].time + f * (keys[size_t(a) + 1].time - keys[size_t(a)].time);
            const auto e = hermite(keys, a, t);
            expectNear(spline.evaluate(float(t)), e[0], e[1], e[2], 1e-4, "between keys");
        }
    }
}

TEST_F(UnevenSpline, RebuildWithOtherKeysReplacesTheCoefficients) {
    const std::vector<SplineKey> fewer = {{0, 0, 0, 0}, {0, 2, 0, 1}, {0, 4, 0, 2}};
    // Going from seven keys to three and back shows that neither a shorter nor a longer list
    // leaves old segments behind. Halfway between y = 0 and y = 2 the equal tangents cancel,
    // giving 1.
    spline.build(3, fewer.data());
    expectNear(spline.evaluate(0.5f), 0, 1, 0, 1e-6, "after rebuild");
    spline.build(int(keys.size()), keys.data());
    expectNear(spline.evaluate(3), 2, 5, -3, 1e-5, "rebuilt again");
}

TEST(CameraPath, TablesConvertToYUpKeysAtThirtyFramesPerSecond) {
    const int counts[kCameraPathCount] = {9, 13, 9, 9};
    // (first key time, last key time) in seconds: frame / 30.
    const double spans[kCameraPathCount][2] = {
        {0, 470 / 30.0}, {258 / 30.0, 928 / 30.0}, {0, 1180 / 30.0}, {1136 / 30.0, 1700 / 30.0}};
    for (int p = 0; p < kCameraPathCount; ++p) {
        CameraPath path;
        buildCameraPath(path, g_cameraPathTables[p]);
        ASSERT_EQ(path.spline.keyCount(), counts[p]) << "path " << p;
        EXPECT_NEAR(path.keys.front().time, spans[p][0], 1e-4) << "path " << p;
        EXPECT_NEAR(path.keys.back().time, spans[p][1], 1e-4) << "path " << p;
    }
    // A row (frame, x, y, z) becomes (-x, z + 10, -y) at frame / 30 seconds, so the checks below
    // catch a lost sign, swapped axes or a missing height offset.
    CameraPath path0;
    buildCameraPath(path0, g_cameraPathTables[0]);
    // Table key (0, 27.0742, -22.7212, 14.2967) becomes (-27.0742, 24.2967, 22.7212) at 0 s.
    expectNear(path0.evaluate(0), -27.0742, 24.2967, 22.7212, 1e-4, "path 0 start");
    // Key 3 (245, 2.1281, 84.8003, 71.0979) at 245 / 30 s.
    expectNear(path0.evaluate(245 / 30.0f), -2.1281, 81.0979, -84.8003, 1e-3, "path 0 key 3");
    // Past the end the path rests on (52.0585, -116.767, 45.3889).
    expectNear(path0.evaluate(40), -52.0585, 55.3889, 116.767, 1e-3, "path 0 end");
}

}  // namespace
