// What a frame of the show depends on besides its own time: the camera target, which the first
// scene never sets (the third scene's warm-up frame leaves it), the first scene's eye from 46.83 s
// on (where the last orbiting frame left it), and the device state the previous frame left.
#include "gfx/device.h"
#include "show/show.h"

namespace {

// The last frame before `frame` whose time is below `limit`, or -1.
int64_t lastFrameBelow(double limit, int64_t frame, Show::FrameClock timeOfFrame, double fps) {
    int64_t low = 0, high = frame - 1;  // times grow with the frame number
    if (high < 0 || !(timeOfFrame(low, fps) < limit)) return -1;
    while (low < high) {
        const int64_t middle = low + (high - low + 1) / 2;
        if (timeOfFrame(middle, fps) < limit) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

}  // namespace

void Show::replayBefore(int64_t frame, FrameClock timeOfFrame, double fps) {
    g_device->setDrawingEnabled(false);
    render(130.0f);
    const float t = timeOfFrame(frame, fps);
    if (t >= 46.83 && t < 60.95) {
        const int64_t orbiting = lastFrameBelow(46.83, frame, timeOfFrame, fps);
        if (orbiting >= 0) render(timeOfFrame(orbiting, fps));
    }
    if (frame > 0) render(timeOfFrame(frame - 1, fps));
    g_device->setDrawingEnabled(true);
}
