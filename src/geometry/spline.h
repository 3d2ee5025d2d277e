#pragma once
// A Vec3 interpolated through keys at increasing times: cubic Hermite segments whose tangents
// are time-weighted Catmull-Rom differences with a fixed tension of 0.7.
#include <vector>

#include "geometry/vec3.h"

struct SplineKey {
    float x, y, z;
    float time;  // seconds; strictly increasing from key to key
};
static_assert(sizeof(SplineKey) == 16);

class Spline {
  public:
    // Uses `keys` in place (the caller keeps them alive) and computes every segment's
    // coefficients. Reallocates only when the key count changes.
    void build(int keyCount, const SplineKey* keys);

    // The position at time t. Before the first key: the first key. The last segment is never
    // entered, so from key keyCount - 2 on the result stays at that key.
    Vec3 evaluate(float t) const;

    int keyCount() const { return keyCount_; }
    const SplineKey* keys() const { return keys_; }

  private:
    // p(u) = ((c3 u + c2) u + c1) u + c0 for u in [0, 1] from key k to key k + 1.
    struct Segment {
        Vec3 c0, c1, c2, c3;
    };

    int cursor_ = 0;
    int keyCount_ = 0;
    const SplineKey* keys_ = nullptr;
    std::vector<Segment> segments_;
};
