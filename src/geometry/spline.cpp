#include "geometry/spline.h"

#include <algorithm>

namespace {

constexpr float kTension = 0.7f;

Vec3 position(const SplineKey& k) {
    return {k.x, k.y, k.z};
}

}  // namespace

void Spline::build(int keyCount, const SplineKey* keys) {
    keys_ = keys;
    if (keyCount != keyCount_ || segments_.empty())
        segments_.assign(size_t(std::max(keyCount, 1)), {});
    keyCount_ = keyCount;
    for (int k = 0; k + 1 < keyCount; ++k) {
        const int a = k, b = k + 1, p = std::max(k - 1, 0), n = std::min(k + 2, keyCount - 1);
        const Vec3 d = position(keys[b]) - position(keys[a]);
        const float span = keys[b].time - keys[a].time;
        // Each tangent is the central difference scaled to this segment's share of the time
        // around its key; at the ends the neighbour is the key itself.
        const Vec3 ta = (position(keys[b]) - position(keys[p])) *
                        (kTension * 2.0f * span / (keys[b].time - keys[p].time));
        const Vec3 tb = (position(keys[n]) - position(keys[a])) *
                        (kTension * 2.0f * span / (keys[n].time - keys[a].time));
        Segment& s = segments_[size_t(k)];
        s.c0 = position(keys[a]);
        s.c1 = ta;
        s.c2 = d * 3.0f - ta * 2.0f - tb;
        s.c3 = d * -2.0f + ta + tb;
    }
    cursor_ = 0;
}

Vec3 Spline::evaluate(float t) const {
    // Fewer than two keys make no segment; hold the only key (or the origin) rather than read
    // past the array.
    if (keyCount_ < 2) return keyCount_ == 1 ? position(keys_[0]) : Vec3{0, 0, 0};
    int i = cursor_;
    while (i < keyCount_ - 3 && keys_[i + 1].time <= t) ++i;
    float u = (t - keys_[i].time) / (keys_[i + 1].time - keys_[i].time);
    if (u < 0) u = 0;
    if (u > 1) u = 1;
    const Segment& s = segments_[size_t(i)];
    return ((s.c3 * u + s.c2) * u + s.c1) * u + s.c0;
}
