#pragma once
// Filling closed cubic Bezier paths into a single-channel canvas, even-odd and without
// antialiasing, the way a 2D path fill of a raster API does it.
#include <cstdint>
#include <vector>

namespace platform {

struct OutlinePoint {
    float x;
    float y;
};

struct CubicSegment {
    OutlinePoint control1;
    OutlinePoint control2;
    OutlinePoint end;
};

// A closed contour: from `start` through each segment in turn, and back to `start`.
struct BezierContour {
    OutlinePoint start;
    std::vector<CubicSegment> segments;
};

// Sets to 255 every pixel whose centre lies inside the path by the even-odd rule (a contour
// inside another cuts a hole); other pixels are left as they are. Canvas coordinates put pixel
// (X, Y) over the square [X, X + 1) x [Y, Y + 1).
void fillOutlineEvenOdd(uint8_t* canvas, int width, int height,
                        const std::vector<BezierContour>& contours);

}  // namespace platform
