// Frames must allocate nothing: every animated update works in buffers made at construction.
// This program counts heap allocations while the updates run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "geometry/lathe.h"
#include "geometry/morph_mesh.h"
#include "geometry/spike_ball_mesh.h"
#include "geometry/twist_mesh.h"
#include "geometry_fixture.h"
#include "platform/crt_random.h"

#include "support/allocation_counter.h"

namespace {

using FrameAllocationTest = GeometryTest;

TEST_F(FrameAllocationTest, AnimatedUpdatesAllocateNothing) {
    crt::srand(1);
    // Fills the shared cages that the twist mesh and the lathe poses below are built from.
    prepareStartupMeshes();
    SpikeBallMesh ball(10, 70, 6, 5);
    TwistMesh twist(baseCageView(), 3, true);
    std::vector<std::unique_ptr<SubdivMesh>> poses;
    for (int object = 0; object < 2; ++object)
        for (int pose = 0; pose < 3; ++pose)
            poses.push_back(
                std::make_unique<SubdivMesh>(g_latheShapes[object][pose].cage(), 2, false));
    MorphMesh morph(*poses[0], *poses[1], *poses[2]);

    // Everything above may allocate, so the count starts only once all meshes exist. The checks
    // come after counting is switched off, because the test framework may allocate too.
    allocation_counter::allocations = 0;
    allocation_counter::counting = true;
    for (float t : {0.0f, 1.5f, 33.0f}) {
        ball.update(t);
        twist.update(t);
        morph.update(t);
    }
    allocation_counter::counting = false;
    EXPECT_EQ(allocation_counter::allocations, 0);

    // The counter itself works.
    allocation_counter::counting = true;
    // One make_unique<int> is exactly one heap allocation, so the count goes from 0 to 1. Without
    // this probe, a counter that was never hooked in would also report 0 and let the test pass.
    auto probe = std::make_unique<int>(1);
    allocation_counter::counting = false;
    EXPECT_EQ(allocation_counter::allocations, 1);
}

}  // namespace
