// The show's frames do not depend on how many threads draw them: the same run of frames, from a
// freshly built show each time (frames carry state from one to the next), drawn with 1, 2 and 8
// threads and again with 1, gives the same pixels, every byte of them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "show_fixture.h"

namespace {

// Flares, the mesh scenes, the tiles and the pixel program, the bump pass.
const float kMoments[] = {16.0f, 30.0f, 47.5f, 75.0f, 92.0f, 138.0f};

using Frame = std::vector<uint32_t>;

// The moments drawn in order by a show built afresh, as the fixture builds it.
std::vector<Frame> drawRun(uint32_t threads) {
    g_device->setThreadCount(threads);
    delete g_show;
    crt::srand(BuiltShow::kSeed);
    g_show = new Show();
    for (float t : {10.0f, 70.0f, 130.0f}) g_show->render(t);
    std::vector<Frame> frames;
    for (float t : kMoments) {
        g_show->render(t);
        const gfx::Surface& frame = g_device->backBuffer();
        const uint32_t* p = frame.data();
        frames.emplace_back(p, p + size_t(frame.width()) * frame.height());
    }
    return frames;
}

// Where two frames first differ, for the message.
int firstDifference(const Frame& a, const Frame& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return int(i);
    }
    return -1;
}

TEST(ThreadCount, FramesAreTheSameWhateverTheThreadCount) {
    BuiltShow::get();
    const std::vector<Frame> one = drawRun(1);
    for (uint32_t threads : {2u, 8u, 1u}) {
        const std::vector<Frame> other = drawRun(threads);
        for (size_t k = 0; k < one.size(); ++k) {
            ASSERT_EQ(other[k].size(), one[k].size());
            const int at = firstDifference(one[k], other[k]);
            EXPECT_EQ(at, -1) << "frame at " << kMoments[k] << " with " << threads
                              << " threads differs first at pixel (" << at % 800 << ", " << at / 800
                              << ")";
        }
    }
    g_device->setThreadCount(0);
}

}  // namespace
