/*
 * Trims a quad to x from 0 to 800, moving u linearly along with each shifted corner.
 */
#include "show/tiles.h"

namespace {

// With x from -50 to 50 and u from 0 to 1, the left u becomes 0.5.
void clipLeft(ScreenVertex& left, const ScreenVertex& right) {
    left.u0 = left.u0 - (right.u0 - left.u0) * left.x / (right.x - left.x);
    left.x = 0.0f;
}

void clipRight(const ScreenVertex& left, ScreenVertex& right) {
    right.u0 = right.u0 + (right.u0 - left.u0) * (800.0f - right.x) / (right.x - left.x);
    right.x = 800.0f;
}

}  // namespace

// The top corners decide for the bottom ones too, so the sides must be vertical.
void clipTileQuad(ScreenQuad& quad) {
    ScreenVertex* v = quad.corners;
    if (v[0].x < 0.0f) {
        clipLeft(v[0], v[1]);
        clipLeft(v[2], v[3]);
    }
    if (v[1].x > 800.0f) {
        clipRight(v[0], v[1]);
        clipRight(v[2], v[3]);
    }
}
