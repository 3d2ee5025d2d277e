#pragma once
// The four recorded camera paths of the third scene: keys at 30 frames per second, positions in
// the z-up space they were modelled in.
#include <cstdint>

struct CameraPathEntry {
    float frame, x, y, z;
};

struct CameraPathTable {
    int32_t keyCount;
    int32_t reserved;  // 0
    CameraPathEntry entries[13];
};

inline constexpr int kCameraPathCount = 4;
extern const CameraPathTable g_cameraPathTables[kCameraPathCount];
