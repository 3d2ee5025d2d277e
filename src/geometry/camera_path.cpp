/*
 * Turns a recorded camera table into timed spline keys; the key array is sized and filled first
 * because the spline points into it.
 */
#include "geometry/camera_path.h"

namespace {
constexpr float kSecondsPerFrame = 0.033333335f;  // the float nearest 1/30
}  // namespace

void buildCameraPath(CameraPath& path, const CameraPathTable& table) {
    path.keys.resize(size_t(table.keyCount));
    for (int i = 0; i < table.keyCount; ++i) {
        const CameraPathEntry& e = table.entries[i];
        // Entry (30, 1, 2, 3) becomes (-1, 13, -2) at about 1 second.
        path.keys[size_t(i)] = {-e.x, e.z + 10.0f, -e.y, e.frame * kSecondsPerFrame};
    }
    path.spline.build(table.keyCount, path.keys.data());
}
