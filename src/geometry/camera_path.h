#pragma once
// A camera path of the third scene: a spline that owns its keys, built from a recorded table.
#include <vector>

#include "data/camera_path_tables.h"
#include "geometry/spline.h"

class CameraPath {
  public:
    CameraPath() = default;
    CameraPath(const CameraPath&) = delete;  // the spline points into keys
    CameraPath& operator=(const CameraPath&) = delete;

    Vec3 evaluate(float t) const { return spline.evaluate(t); }

    std::vector<SplineKey> keys;
    Spline spline;
};

// Converts each entry (frame, x, y, z) of the z-up table into the key (-x, z + 10, -y) at time
// frame / 30 and builds the path's spline from them.
void buildCameraPath(CameraPath& path, const CameraPathTable& table);
