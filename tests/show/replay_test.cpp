// Any moment exactly: a fresh show that replays what frames carry, then draws frame n, gives
// the same picture as continuous play at the same frame rate, whichever frame it jumps to and
// from (after 46.83 s, where the first scene's eye stops moving, and after each scene change).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "show_fixture.h"

namespace {

constexpr double kFps = 0.5;  // frames at 2n − 0.952381 s: 47.05, 61.05, 93.05, 145.05, ...

float timeOfFrame(int64_t n, double fps) { return float(double(n) / fps - 0.952381); }

std::vector<uint32_t> picture() {
    const gfx::Surface& frame = g_device->backBuffer();
    return {frame.data(), frame.data() + frame.width() * frame.height()};
}

TEST(Replay, JumpsLandOnTheFramesOfContinuousPlay) {
    const std::vector<int64_t> checked = {24, 5, 31, 47, 12, 73, 25, 46, 0, 30};
    std::map<int64_t, std::vector<uint32_t>> continuous;
    BuiltShow::get();
    for (int64_t n = 0; n <= 73; ++n) {
        g_show->render(timeOfFrame(n, kFps));
        for (int64_t c : checked) {
            if (c == n) continuous[n] = picture();
        }
    }

    // A second show built from the same rand states stands for a new run of the program.
    BuiltShow::rebuild();
    for (int64_t n : checked) {
        g_show->replayBefore(n, &timeOfFrame, kFps);
        g_show->render(timeOfFrame(n, kFps));
        EXPECT_TRUE(picture() == continuous[n]) << "frame " << n << " at " << timeOfFrame(n, kFps);
    }
    platform::clearMessages();
}

TEST(Replay, WithoutReplayTheEyeAfter46Point83WouldDiffer) {
    // The check above can fail: drawing frame 24 (47.05 s) straight after another frame of the
    // first scene's second half leaves the eye where that run's orbit ended.
    BuiltShow::rebuild();
    g_show->render(timeOfFrame(10, kFps));  // orbiting at 19.05 s
    g_show->render(timeOfFrame(24, kFps));
    const std::vector<uint32_t> stale = picture();
    g_show->replayBefore(24, &timeOfFrame, kFps);
    g_show->render(timeOfFrame(24, kFps));
    EXPECT_FALSE(picture() == stale);
    platform::clearMessages();
}

}  // namespace
