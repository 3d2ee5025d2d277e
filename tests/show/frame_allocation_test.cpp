// Frames allocate nothing after start-up: this program counts heap allocations while the show
// draws 200 frames spread over each scene (every branch of each scene's timeline is met).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "show_fixture.h"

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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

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
        g_allocations = 0;
        g_counting = true;
        for (int i = 0; i < frames; ++i) {
            g_show->render(span.from + (span.to - span.from) * float(i) / float(frames - 1));
        }
        g_counting = false;
        EXPECT_EQ(g_allocations, 0) << span.name;
    }
    platform::clearMessages();
}

}  // namespace
