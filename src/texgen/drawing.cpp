// Lettering and filled outlines: drawn white on black at twice the layer resolution, then
// reduced into one channel of a layer.
#include <cstring>
#include <vector>

#include "platform/font_text.h"
#include "platform/outline_fill.h"
#include "texgen/texture_generator.h"

namespace texgen {
namespace {

constexpr int kDrawSize = 2 * kCanvasSize;

// Each layer pixel is the mean of the two diagonal samples of its 2 x 2 block; the other two
// canvas pixels are not read, which is what gives filled edges the levels 0, 127 and 255.
void reduce(const std::vector<uint8_t>& canvas, uint8_t* layer, int channel) {
    uint8_t* p = layer + channel;
    for (int y = 0; y < kCanvasSize; ++y) {
        const uint8_t* even = canvas.data() + size_t(2 * y) * kDrawSize;
        const uint8_t* odd = even + kDrawSize;
        for (int x = 0; x < kCanvasSize; ++x, p += 4) {
            const int a = even[2 * x], b = odd[2 * x + 1];
            *p = uint8_t((a + b + a + b) >> 2);
        }
    }
}

// Design units put the layer over 256..768; the canvas has two pixels per unit.
platform::OutlinePoint toCanvas(int x, int y) {
    return {float(2 * x - 512), float(2 * y - 512)};
}

std::vector<platform::BezierContour> readShape(const int16_t* shape) {
    std::vector<platform::BezierContour> contours(size_t(shape[0] > 0 ? shape[0] : 0));
    const int16_t* p = shape + 1;
    for (platform::BezierContour& contour : contours) {
        struct Point {
            platform::OutlinePoint anchor, in, out;
        };
        const int n = *p++;
        std::vector<Point> points(static_cast<size_t>(n));
        for (Point& point : points) {
            point.anchor = toCanvas(p[0], p[1]);
            point.in = {point.anchor.x + 2.0f * p[2], point.anchor.y + 2.0f * p[3]};
            point.out = {point.anchor.x + 2.0f * p[4], point.anchor.y + 2.0f * p[5]};
            p += 6;
        }
        if (points.empty()) continue;
        contour.start = points[0].anchor;
        for (int i = 1; i <= n; ++i) {
            const Point& from = points[size_t(i - 1)];
            const Point& to = points[size_t(i % n)];
            contour.segments.push_back({from.out, to.in, to.anchor});
        }
    }
    return contours;
}

}  // namespace

void TextureGenerator::drawText(int layer, int channel, int height, const char* text,
                                const char* faceName, int x, int y, int weight, uint8_t italic) {
    std::vector<uint8_t> canvas(size_t(kDrawSize) * kDrawSize, 0);
    platform::FontRequest request;
    request.face = faceName;
    request.cellHeight = 4 * height;  // a cell 2 * height layer pixels tall
    request.weight = weight;
    request.italic = italic != 0;
    platform::drawText(canvas.data(), kDrawSize, kDrawSize, request, x, y, text);
    reduce(canvas, target(layer), channel);
}

void TextureGenerator::fillOutline(int layer, int channel, const int16_t* shape) {
    std::vector<uint8_t> canvas(size_t(kDrawSize) * kDrawSize, 0);
    platform::fillOutlineEvenOdd(canvas.data(), kDrawSize, kDrawSize, readShape(shape));
    reduce(canvas, target(layer), channel);
}

}  // namespace texgen
