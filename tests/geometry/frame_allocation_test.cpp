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

namespace {
bool g_counting = false;
long g_allocations = 0;
}  // namespace

// The replaced new and delete pair malloc with free; the compiler cannot see that they are
// replaced together.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (g_counting) ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using FrameAllocationTest = GeometryTest;

TEST_F(FrameAllocationTest, AnimatedUpdatesAllocateNothing) {
    crt::srand(1);
    prepareStartupMeshes();
    SpikeBallMesh ball(10, 70, 6, 5);
    TwistMesh twist(baseCageView(), 3, true);
    std::vector<std::unique_ptr<SubdivMesh>> poses;
    for (int object = 0; object < 2; ++object)
        for (int pose = 0; pose < 3; ++pose)
            poses.push_back(
                std::make_unique<SubdivMesh>(g_latheShapes[object][pose].cage(), 2, false));
    MorphMesh morph(*poses[0], *poses[1], *poses[2]);

    g_allocations = 0;
    g_counting = true;
    for (float t : {0.0f, 1.5f, 33.0f}) {
        ball.update(t);
        twist.update(t);
        morph.update(t);
    }
    g_counting = false;
    EXPECT_EQ(g_allocations, 0);

    // The counter itself works.
    g_counting = true;
    auto probe = std::make_unique<int>(1);
    g_counting = false;
    EXPECT_EQ(g_allocations, 1);
}

}  // namespace
