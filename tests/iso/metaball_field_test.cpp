#include "iso/metaball_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "platform/crt_random.h"

namespace {

using iso::MetaballField;

// The falloff written out again, in double precision.
double falloff(double w) {
    return w <= 1.0 ? 1 - 2.44444 * w + 1.88889 * w * w - 0.44444 * w * w * w : 0.0;
}

// w where the falloff of one ball crosses the threshold 0.2, by bisection.
double thresholdW() {
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (falloff(mid) > 0.2 ? lo : hi) = mid;
    }
    return lo;
}

struct Vertex {
    double x, y, z;
};

Vertex position(const MetaballField& f, int i) {
    return {f.positions[3 * i], f.positions[3 * i + 1], f.positions[3 * i + 2]};
}

// Vertex ids welded by position: the field may make the very first vertex twice.
std::vector<int> weldedIds(const MetaballField& f) {
    std::map<std::tuple<long, long, long>, int> ids;
    std::vector<int> out;
    for (int i = 0; i < f.vertexCount; ++i) {
        const Vertex p = position(f, i);
        const auto key =
            std::make_tuple(std::lround(p.x * 1e5), std::lround(p.y * 1e5), std::lround(p.z * 1e5));
        out.push_back(ids.emplace(key, int(ids.size())).first->second);
    }
    return out;
}

// Every directed side of the welded mesh is matched by exactly one side in the other direction
// and none is repeated: a closed surface with consistent winding.
void expectClosedAndConsistent(const MetaballField& f) {
    const std::vector<int> id = weldedIds(f);
    std::map<std::pair<int, int>, int> sides;
    for (int t = 0; t < f.triangleCount; ++t) {
        for (int i = 0; i < 3; ++i) {
            ++sides[{id[f.triangles[3 * t + i]], id[f.triangles[3 * t + (i + 1) % 3]]}];
        }
    }
    int bad = 0;
    for (const auto& [side, count] : sides) {
        const auto back = sides.find({side.second, side.first});
        if (count != 1 || back == sides.end() || back->second != 1) ++bad;
    }
    EXPECT_EQ(bad, 0) << "of " << sides.size() << " sides";
}

void expectIndicesBelowVertexCount(const MetaballField& f) {
    for (int i = 0; i < 3 * f.triangleCount; ++i) {
        ASSERT_LT(f.triangles[i], f.vertexCount) << "index " << i;
    }
}

void runFrame(MetaballField& f, const std::vector<iso::Metaball>& balls) {
    std::fill(f.values.begin(), f.values.end(), 0.0f);
    f.ballCount = int(balls.size());
    for (size_t i = 0; i < balls.size(); ++i) f.balls[i] = balls[i];
    f.evaluate();
    f.polygonise();
}

TEST(MetaballField, NoBallsAndZeroFieldGiveNothing) {
    MetaballField f(32);
    runFrame(f, {});
    EXPECT_EQ(f.vertexCount, 0);
    EXPECT_EQ(f.triangleCount, 0);
    EXPECT_FALSE(f.truncated);
}

TEST(MetaballField, OneBallGivesAClosedSphereOfTheExpectedRadius) {
    MetaballField f(32);
    runFrame(f, {{0, 0, 0, 1, 56}});
    ASSERT_GT(f.triangleCount, 50);
    expectIndicesBelowVertexCount(f);
    expectClosedAndConsistent(f);

    // (r / R)^2 = w with R^2 = size^2 / strength cells; 16 cells per normalised unit.
    const double radius = std::sqrt(thresholdW() * 32 * 32 / 56.0) / 16;
    EXPECT_NEAR(radius, 0.19, 0.005);
    for (int i = 0; i < f.vertexCount; ++i) {
        const Vertex p = position(f, i);
        const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        // Linear interpolation along a grid edge of a curved falloff: within a tenth of a cell.
        EXPECT_NEAR(r, radius, 0.1 / 16) << "vertex " << i;
        // The normal is the field gradient, pointing into the ball.
        const double inward =
            -(f.normals[3 * i] * p.x + f.normals[3 * i + 1] * p.y + f.normals[3 * i + 2] * p.z);
        EXPECT_GT(inward, 0) << "vertex " << i;
    }
    // Triangles face outwards: (p1 - p0) x (p2 - p0) along the centroid's direction.
    for (int t = 0; t < f.triangleCount; ++t) {
        const Vertex a = position(f, f.triangles[3 * t]), b = position(f, f.triangles[3 * t + 1]),
                     c = position(f, f.triangles[3 * t + 2]);
        const double u[3] = {b.x - a.x, b.y - a.y, b.z - a.z},
                     v[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                             u[0] * v[1] - u[1] * v[0]};
        EXPECT_GT(n[0] * (a.x + b.x + c.x) + n[1] * (a.y + b.y + c.y) + n[2] * (a.z + b.z + c.z), 0)
            << "triangle " << t;
    }
}

TEST(MetaballField, EachSharedEdgeYieldsOneVertex) {
    MetaballField f(32);
    runFrame(f, {{-0.1f, 0.05f, 0, 1, 56}, {0.12f, -0.03f, 0.02f, 1, 40}});
    const std::vector<int> id = weldedIds(f);
    int distinct = 0;
    for (int i : id) distinct = std::max(distinct, i + 1);
    // Only the first vertex of a sweep may be made a second time.
    EXPECT_GE(distinct, f.vertexCount - 1);
    EXPECT_GT(distinct, 100);
}

TEST(MetaballField, OverlappingBoxesAddEveryBallOnceToACell) {
    MetaballField f(32);
    // Two balls one cell apart; their search boxes overlap almost completely.
    const iso::Metaball balls[] = {{0, 0, 0, 1, 56}, {0.0625f, 0, 0, 1, 30}};
    std::fill(f.values.begin(), f.values.end(), 0.5f);  // a base field that must be kept
    f.ballCount = 2;
    f.balls[0] = balls[0];
    f.balls[1] = balls[1];
    f.evaluate();
    const int cells[][3] = {{16, 16, 16}, {17, 16, 16}, {18, 17, 15},
                            {14, 19, 16}, {20, 16, 18}, {2, 2, 2}};
    for (const auto& c : cells) {
        double expected = 0.5;
        for (const auto& b : balls) {
            const double gx = (b.x + 1) * 16, gy = (b.y + 1) * 16, gz = (b.z + 1) * 16;
            const double d2 =
                (c[0] - gx) * (c[0] - gx) + (c[1] - gy) * (c[1] - gy) + (c[2] - gz) * (c[2] - gz);
            expected += falloff(b.strength / 1024.0 * d2);
        }
        EXPECT_NEAR(f.values[c[0] * 1024 + c[1] * 32 + c[2]], expected, 1e-5)
            << c[0] << "," << c[1] << "," << c[2];
    }
}

TEST(MetaballField, RepeatedFramesAreIdentical) {
    MetaballField f(32);
    const std::vector<iso::Metaball> balls = {{0.1f, -0.2f, 0.05f, 1, 56},
                                              {-0.15f, 0.1f, 0, 1, 56}};
    runFrame(f, balls);
    const auto positions = f.positions;
    const auto normals = f.normals;
    const auto triangles = f.triangles;
    const int vertices = f.vertexCount, tris = f.triangleCount;
    runFrame(f, balls);  // the visited flags of the first frame must not hold back the second
    EXPECT_EQ(f.vertexCount, vertices);
    ASSERT_EQ(f.triangleCount, tris);
    EXPECT_TRUE(
        std::equal(positions.begin(), positions.begin() + 3 * vertices, f.positions.begin()));
    EXPECT_TRUE(std::equal(normals.begin(), normals.begin() + 3 * vertices, f.normals.begin()));
    EXPECT_TRUE(std::equal(triangles.begin(), triangles.begin() + 3 * tris, f.triangles.begin()));
}

// A random field: every cube configuration shows up, including the two checkerboard cubes
// (edge mask 0xFF), which are triangulated, so the surface must still close.
TEST(MetaballField, RandomFieldGivesAClosedSurfaceThroughEveryConfiguration) {
    const int n = 16;
    MetaballField f(n);
    crt::RandomState state;
    state.state = 2024;
    std::vector<bool> seen(256, false);
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y) {
            for (int z = 0; z < n; ++z) {
                // Cells on the outer two layers stay outside, so the swept region is enclosed.
                const bool border = std::min({x, y, z}) < 2 || std::max({x, y, z}) > n - 2;
                f.values[x * n * n + y * n + z] =
                    border ? 0.0f : float(state.next()) / 32767.0f * 0.4f;
            }
        }
    }
    for (int x = 1; x < n - 1; ++x) {
        for (int y = 1; y < n - 1; ++y) {
            for (int z = 1; z < n - 1; ++z) {
                const int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
                                          {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
                int index = 0;
                for (int i = 0; i < 8; ++i) {
                    const float v = f.values[(x + corner[i][0]) * n * n + (y + corner[i][1]) * n +
                                             z + corner[i][2]];
                    if (v > 0.2f) index |= 1 << i;
                }
                seen[index] = true;
            }
        }
    }
    ASSERT_TRUE(seen[85] && seen[170]) << "the random field missed a checkerboard cube";
    f.polygonise();
    EXPECT_FALSE(f.truncated);
    expectIndicesBelowVertexCount(f);
    expectClosedAndConsistent(f);
}

TEST(MetaballField, OutOfRoomLeavesCubesOutAndTheNextFrameIsWhole) {
    MetaballField small(32, 60, 80);
    runFrame(small, {{0, 0, 0, 1, 56}});
    EXPECT_TRUE(small.truncated);
    EXPECT_LE(small.vertexCount, 60);
    EXPECT_LE(small.triangleCount, 80);
    expectIndicesBelowVertexCount(small);

    // The next frame is not held back by the one that ran out of room.
    std::fill(small.values.begin(), small.values.end(), 0.0f);
    small.evaluate();
    EXPECT_FLOAT_EQ(small.values[16 * 1024 + 16 * 32 + 16], 1.0f);
}

// The marching sweep never visits the grid's face cells; they must still take the balls'
// contributions in every frame, not only in the first one that reaches them.
TEST(MetaballField, FaceCellsTakeTheBallsEveryFrame) {
    MetaballField f(32);
    const iso::Metaball ball = {0, -0.95f, 0, 1, 56};  // 0.8 cells above the y = 0 face
    const double w = 56.0 / 1024 * (0.8 * 0.8);
    for (int frame = 0; frame < 3; ++frame) {
        runFrame(f, {ball});
        EXPECT_NEAR(f.values[16 * 1024 + 0 * 32 + 16], falloff(w), 1e-5) << "frame " << frame;
    }
}

TEST(MetaballField, BallsFarOutsideTheGridAddNothing) {
    MetaballField f(32);
    runFrame(f, {{40, 0, 0, 1, 56}, {0, -1e30f, 0, 1, 56}, {std::nanf(""), 0, 0, 1, 56}});
    EXPECT_EQ(f.vertexCount, 0);
    EXPECT_EQ(f.triangleCount, 0);
}

}  // namespace
