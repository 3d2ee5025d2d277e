// Frames allocate nothing after start-up: this program counts heap allocations while the show
// draws 200 frames spread over each scene (every branch of each scene's timeline is met).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "show_fixture.h"

#include "support/allocation_counter.h"

namespace {

TEST(FrameAllocation, EveryScenesFramesAllocateNothing) {
    BuiltShow::get();
    struct Span {
        const char* name;
        float from, to;
    };
    const Span spans[] = {{"black before", -0.95f, -0.01f},
                          {"scene 1", 0.0f, 60.9f},
                          {"scene 2", 60.95f, 91.4f},
                          {"scene 3", 91.43f, 144.9f},
                          {"credits over black", 144.96f, 152.5f}};
    constexpr int kFrames = 200;
    for (const Span& span : spans) {
        const int frames = span.to - span.from > 5 ? kFrames : 20;
        allocation_counter::allocations = 0;
        allocation_counter::counting = true;
        for (int i = 0; i < frames; ++i) {
            g_show->render(span.from + (span.to - span.from) * float(i) / float(frames - 1));
        }
        allocation_counter::counting = false;
        EXPECT_EQ(allocation_counter::allocations, 0) << span.name;
    }
    platform::clearMessages();
}

}  // namespace
