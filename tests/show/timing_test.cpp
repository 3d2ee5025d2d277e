// The scenes' timing as tables: which scene owns a moment, the overlays' tile life, the
// cameras, the flares and the fades. Expected values are worked out by hand from the show's
// description of each curve.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geometry/startup_meshes.h"
#include "show/scene_timing.h"
#include "show/tiles.h"

namespace {

float below(float t) { return std::nextafter(t, -1e9f); }
float above(float t) { return std::nextafter(t, 1e9f); }

TEST(Timeline, SceneChoiceAndLocalTimeAtTheBoundaries) {
    struct Case {
        float t;
        int scene;
        double local;  // tolerance 2e-5
    };
    // 60.95f lies above the double 60.95 and 91.42f below 91.42, so the float nearest each
    // boundary falls on the side its rounding puts it.
    const Case cases[] = {
        {-0.952381f, 0, -0.952381},
        {below(0.0f), 0, 0.0},
        {0.0f, 1, 0.0},
        {30.0f, 1, 30.0},
        {below(60.95f), 1, 60.95},
        {60.95f, 2, 0.0},
        {75.0f, 2, 14.05},
        {91.42f, 2, 30.47},
        {above(91.42f), 3, 0.0},
        {144.0f, 3, 52.58},
        {below(144.95f), 3, 53.53},
        {above(144.95f), 0, 144.95},
        {152.5f, 0, 152.5},
    };
    for (const Case& c : cases) {
        const SceneChoice choice = chooseScene(c.t);
        EXPECT_EQ(choice.scene, c.scene) << c.t;
        EXPECT_NEAR(choice.localTime, c.local, 2e-5) << c.t;
    }
}

// Overlay time tau at which tile (i, j) reaches u.
double tauFor(double u, int i, int j) { return (u + 0.06 * i + 0.06 * j) / 1.7; }

TEST(Overlays, TileLifeFlipsInLiesFlatForSixUnitsAndFlipsOut) {
    struct Case {
        double tau;
        int i, j;
        bool drawn;
        float angle;  // when drawn; tolerance 1e-4
    };
    const double pi = 3.141592654;
    const Case cases[] = {
        {-0.01, 0, 0, false, 0},
        {0.0, 0, 0, true, float(pi)},             // starts edge-on
        {tauFor(1.0, 0, 0), 0, 0, true, float(pi - 1.0)},
        {tauFor(pi + 0.01, 0, 0), 0, 0, true, 0.0f},  // flat
        {tauFor(pi + 5.99, 0, 0), 0, 0, true, 0.0f},  // still flat near the end of 6 units
        {tauFor(pi + 7.0, 0, 0), 0, 0, true, 1.0f},   // flipping out
        {tauFor(2 * pi + 6.01, 0, 0), 0, 0, false, 0},
        {tauFor(-0.01, 19, 19), 19, 19, false, 0},
        {8.56, 19, 19, true, float(8.56 * 1.7 - 2.28 - pi - 6)},
        {8.58, 19, 19, false, 0},  // the last tile has gone by about 8.57 s
    };
    for (const Case& c : cases) {
        float angle = -1;
        const bool drawn = overlayTileAngle(c.tau * 1.7, c.i, c.j, angle);
        EXPECT_EQ(drawn, c.drawn) << c.tau << " " << c.i << "," << c.j;
        if (drawn && c.drawn) {
            EXPECT_NEAR(angle, c.angle, 1e-4) << c.tau;
        }
    }
}

TEST(Overlays, EveryTileLiesFlatBetween3Point19And5Point37) {
    for (double tau : {3.20, 4.0, 5.36}) {
        for (int i = 0; i < 20; ++i) {
            for (int j = 0; j < 20; ++j) {
                float angle = -1;
                ASSERT_TRUE(overlayTileAngle(tau * 1.7, i, j, angle)) << tau;
                EXPECT_EQ(angle, 0.0f) << tau << " " << i << "," << j;
            }
        }
    }
}

TEST(Scene1, FlareVectorScaleAtItsTurningPoints) {
    struct Case {
        float t;
        float expected;
        float tolerance;
    };
    const Case cases[] = {
        {0.0f, 420.0f, 0},
        {below(15.2f), 420.0f, 0},
        {15.2f, 420.0f, 1e-3f},             // 211 + 209 cos 0
        {17.6f, 211.0f, 1e-2f},             // a quarter of the way: cos(π/2)
        {below(20.0f), 2.0f, 1e-2f},        // 211 + 209 cos π
        {21.0f, 2.0f, 0},
        {23.84f, 12.0f, 1e-3f},             // 2 + 40 (0.5)²
        {below(24.84f), 42.0f, 1e-2f},      // 2 + 40 · 1²
        {24.84f, 42.0f, 1e-3f},             // the jump: 42 + 40 (1^1.2 − 1)
        {28.0f, 42.0f + 40.0f * (std::pow(4.16f, 1.2f) - 1.0f), 1e-2f},
        {below(32.0f), 498.69f, 0.05f},
        {40.0f, 498.693f, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(flareVectorScale(c.t), c.expected, c.tolerance) << c.t;
}

TEST(Scene1, OrbitAngleAddsAHalfTurnBetween15Point2And24) {
    EXPECT_FLOAT_EQ(orbitAngle(10.0f), 1.0f);
    EXPECT_NEAR(orbitAngle(below(24.0f)), 2.4f + 12.0f, 1e-3);  // 6 (1 − cos π) = 12
    EXPECT_FLOAT_EQ(orbitAngle(30.0f), 15.0f);
    EXPECT_NEAR(orbitAngle(19.6f), 1.96f + 6.0f, 1e-3);         // halfway: 6 (1 − cos π/2)
}

TEST(Scene2, CameraHeightDescendsStaysAndRises) {
    struct Case {
        float t, expected;
    };
    const Case cases[] = {{0.0f, 110.0f}, {0.5f, 27.5f}, {below(1.0f), 0.0f}, {1.0f, 0.0f},
                          {20.0f, 0.0f},  {29.0f, 0.0f}, {30.0f, 110.0f},     {30.47f, 237.699f}};
    for (const Case& c : cases) EXPECT_NEAR(cameraHeight(c.t), c.expected, 1e-2) << c.t;
}

TEST(Scene2, TileSizePeaksNearRow17Column10) {
    for (int j = 0; j < kRandomTableSize; ++j) randomFactors[j] = 1.0f;
    EXPECT_FLOAT_EQ(tileSize(17.0f, 10.0f), 60.0f);  // 90 − 0 − 30
    EXPECT_FLOAT_EQ(tileSize(7.0f, 10.0f), 90.0f - 0.2f * 180.0f - 30.0f);
    EXPECT_FLOAT_EQ(tileSize(17.0f, 0.0f), 90.0f - 0.2f * 600.0f - 30.0f);
    randomFactors[3] = 1.25f;
    EXPECT_FLOAT_EQ(tileSize(17.0f, 3.0f), 90.0f - 0.2f * 294.0f - 37.5f);
}

ScreenQuad tile(float left, float right) {
    return makeScreenQuad(left, 10.0f, right, 30.0f, 0xFFFFFFFFu, {0.0f, 0.0f, 1.0f, 1.0f});
}

TEST(Scene2, TileClippingKeepsTheTextureProportional) {
    struct Case {
        float left, right;
        float clippedLeft, clippedRight, uLeft, uRight;
    };
    const Case cases[] = {
        {100, 140, 100, 140, 0.0f, 1.0f},       // inside: untouched
        {-10, 30, 0, 30, 0.25f, 1.0f},          // a quarter beyond the left edge
        {780, 820, 780, 800, 0.0f, 0.5f},       // half beyond the right edge
        {-20, 820, 0, 800, 20.0f / 840, 820.0f / 840},  // both edges
    };
    for (const Case& c : cases) {
        ScreenQuad quad = tile(c.left, c.right);
        clipTileQuad(quad);
        for (int pair : {0, 2}) {
            const ScreenVertex& l = quad.corners[pair];
            const ScreenVertex& r = quad.corners[pair + 1];
            EXPECT_FLOAT_EQ(l.x, c.clippedLeft) << c.left;
            EXPECT_FLOAT_EQ(r.x, c.clippedRight) << c.left;
            EXPECT_NEAR(l.u0, c.uLeft, 1e-6) << c.left;
            EXPECT_NEAR(r.u0, c.uRight, 1e-6) << c.left;
            EXPECT_FLOAT_EQ(l.y, pair == 0 ? 10.0f : 30.0f);  // y is never clipped
        }
    }
}

TEST(Scene3, CameraPathHandOverAtTheBoundaries) {
    struct Case {
        float t;
        int path;
        float parameter;
    };
    const Case cases[] = {
        {0.0f, 0, 0.0f},
        {10.0f, 0, 9.8f},
        {15.2f, 0, 14.896f},
        {15.25f, 1, 15.2498f},  // enters path 1 at its own parameter 15.24
        {30.0f, 1, 29.7048f},
        {30.5f, 2, 30.4996f},
        {38.2f, 3, 38.2f},
        {53.0f, 3, 53.0f},
    };
    for (const Case& c : cases) {
        const PathChoice choice = cameraPathAt(c.t);
        EXPECT_EQ(choice.path, c.path) << c.t;
        EXPECT_NEAR(choice.parameter, c.parameter, 1e-3) << c.t;
    }
}

TEST(Scene3, FadeOutRisesSteeply) {
    struct Case {
        float s;
        int alpha;
    };
    // 64 (4 − 4 ((4 − P) / 4)^25): 0 at P = 0, just under 185 after 0.2 s, 246 after 0.5 s, 255 from
    // about 0.8 s.
    const Case cases[] = {{49.0f, 0},   {49.54f, 15},  {49.73f, 184}, {50.03f, 246},
                          {50.4f, 255}, {53.0f, 255},  {53.6f, 0}};
    for (const Case& c : cases) {
        const double p = c.s - 49.53;
        const int expected =
            c.s > 49.53f && c.s < 53.53f
                ? int(std::min(255.0, 64.0 * (4.0 - 4.0 * std::pow((4.0 - p) / 4.0, 25.0))))
                : 0;
        EXPECT_EQ(expected, c.alpha) << "table row " << c.s;
        EXPECT_EQ(fadeOutAlpha(c.s), c.alpha) << c.s;
    }
}

}  // namespace
