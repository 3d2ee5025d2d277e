/*
 * Checks the camera's matrices against worked values, then its contact with the global graphics
 * device. The static builders lookAt and perspective are tested directly, without a device, while
 * the tests that call apply() use a fixture that installs one. Points are row vectors: translation
 * sits in the fourth row, and depth along the view direction is positive.
 */
#include "geometry/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gfx/device.h"

namespace {

// apply() hands the matrices to the global device.
class CameraTest : public ::testing::Test {
  protected:
    // The global points at a fixture member, so TearDown clears it before that member is
    // destroyed.
    void SetUp() override { g_device = &device; }
    void TearDown() override { g_device = nullptr; }
    gfx::Device device{8, 8};
};

Camera startCamera() {
    Camera c;
    c.setEye(0, 0, 100);
    c.setTarget(0, 0, 0);
    c.setUp(0, 1, 0);
    c.setLens(90, 0.75f);
    return c;
}

TEST_F(CameraTest, StartCameraViewAndProjection) {
    Camera c = startCamera();
    c.apply();
    // The view direction is (0, 0, -1), so x and z are negated. The eye's depth is 100 * -1 + 100
    // = 0, and the target's is 100.
    const float view[4][4] = {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 100, 1}};
    // Half of 90° gives tan = 1, so y keeps scale 1 and x gets 0.75. With depth limits 1 and 1000
    // the z scale is 1000 / 999 = 1.001001.
    const float projection[4][4] = {
        {0.75f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1.001001f, 1}, {0, 0, -1.001001f, 0}};
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(c.view().m[r][k], view[r][k], 1e-6f) << r << k;
            EXPECT_NEAR(c.projection().m[r][k], projection[r][k], 1e-6f) << r << k;
        }
    }
}

TEST(Camera, LookAtMapsEyeToOriginAndTargetOntoTheAxis) {
    // The up vectors need be neither unit length nor perpendicular to the line of sight.
    struct Row {
        Vec3 eye, target, up;
    } rows[] = {
        {{3, 4, 5}, {-2, 1, 7}, {0, 1, 0}},
        {{10, -20, 30}, {0, 0, 0}, {0.2f, 0, 3}},
        {{0, 0, -50}, {0, 0, 0}, {1, 1, 0}},
    };
    for (const Row& row : rows) {
        Matrix4 v = Camera::lookAt(row.eye, row.target, row.up);
        Vec3 eye = transformPoint(row.eye, v);
        Vec3 target = transformPoint(row.target, v);
        Vec3 d = row.target - row.eye;
        EXPECT_NEAR(std::hypot(eye.x, eye.y, eye.z), 0, 1e-3f);
        EXPECT_NEAR(target.x, 0, 1e-3f);
        EXPECT_NEAR(target.y, 0, 1e-3f);
        EXPECT_NEAR(target.z, std::sqrt(dot(d, d)), 1e-3f);
        // The up vector stays in the upper half of the picture.
        Vec3 above = transformPoint(row.eye + row.up, v);
        EXPECT_GT(above.y, 0);
    }
}

TEST(Camera, ProjectionOfOtherLenses) {
    // fov 60: tan(30°) = 1/sqrt(3).
    Matrix4 p = Camera::perspective(60, 0.5f);
    EXPECT_NEAR(p.m[1][1], std::sqrt(3.0f), 1e-5f);
    EXPECT_NEAR(p.m[0][0], 0.5f * std::sqrt(3.0f), 1e-5f);
    // Depth: z = 1 maps to 0 and z = 1000 to 1 after division by w = z.
    EXPECT_NEAR((1 * p.m[2][2] + p.m[3][2]) / 1, 0, 1e-6f);
    EXPECT_NEAR((1000 * p.m[2][2] + p.m[3][2]) / 1000, 1, 1e-6f);
}

TEST_F(CameraTest, MatricesChangeOnlyAtApplyAfterASetter) {
    Camera c = startCamera();
    c.apply();
    // view() and projection() return references, so copies are needed to compare against the state
    // before the next apply().
    Matrix4 view = c.view(), projection = c.projection();
    c.apply();
    EXPECT_EQ(std::memcmp(&view, &c.view(), sizeof view), 0);
    EXPECT_EQ(std::memcmp(&projection, &c.projection(), sizeof projection), 0);
    c.setEye(0, 0, 50);
    // Still 100 here, because the setter alone leaves the matrix as it was.
    EXPECT_EQ(c.view().m[3][2], view.m[3][2]);
    c.apply();
    EXPECT_NEAR(c.view().m[3][2], 50, 1e-5f);
}

TEST_F(CameraTest, ApplySetsViewProjectionAndAnIdentityWorld) {
    gfx::Matrix scaled = gfx::Matrix::identity();
    scaled.m[0][0] = 5;
    device.setTransform(gfx::TransformState::World, scaled);
    Camera c = startCamera();
    // The second pass runs with no setter call in between, so apply() has to write the world
    // matrix even when the camera is unchanged.
    for (int pass = 0; pass < 2; ++pass) {
        c.apply();
        const gfx::Matrix& view = device.getTransform(gfx::TransformState::View);
        const gfx::Matrix& projection = device.getTransform(gfx::TransformState::Projection);
        const gfx::Matrix& world = device.getTransform(gfx::TransformState::World);
        EXPECT_EQ(std::memcmp(view.m, c.view().m, sizeof view.m), 0);
        EXPECT_EQ(std::memcmp(projection.m, c.projection().m, sizeof projection.m), 0);
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) EXPECT_EQ(world.m[r][k], r == k ? 1.0f : 0.0f);
        device.setTransform(gfx::TransformState::World, scaled);
    }
}

}  // namespace
