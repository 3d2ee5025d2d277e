#pragma once
// Periodic value noise: a power-of-two grid of random values in [-1, 1], read back with a
// four-point cubic in one, two or three dimensions. Filled from the runtime rand sequence.
#include <vector>

namespace iso {

// The four-point cubic through p1 (t = 0) and p2 (t = 1) with slope p2 - p0 at t = 0; it is
// livelier than Catmull-Rom and overshoots a little, which is the character of the noise.
inline float cubicInterpolate(float t, float p0, float p1, float p2, float p3) {
    const float a0 = (p3 - p2) - (p0 - p1);
    const float a1 = (p0 - p1) - a0;
    const float a2 = p2 - p0;
    const float a3 = p1;
    return a0 * t * t * t + a1 * t * t + a2 * t + a3;
}

class NoiseLattice {
  public:
    // Sizes must be powers of two: lookups wrap coordinates with a bit mask. Draws
    // width * height * depth values from crt::rand in index order.
    NoiseLattice(int width, int height, int depth);

    float noise1(float x) const;
    float noise2(float x, float y) const;
    float noise3(float x, float y, float z) const;

    // The stored value at (x, y, z), each coordinate wrapped into the lattice.
    float value(int x, int y, int z) const {
        return values_[width_ * (height_ * (z & (depth_ - 1)) + (y & (height_ - 1))) +
                       (x & (width_ - 1))];
    }

    int width() const { return width_; }
    int height() const { return height_; }
    int depth() const { return depth_; }

  private:
    int width_;
    int height_;
    int depth_;
    std::vector<float> values_;  // x fastest, then y, then z
};

}  // namespace iso
