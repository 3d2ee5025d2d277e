#include "gfx/surface.h"

#include <algorithm>

namespace gfx {

void Surface::fill(Rect area, uint32_t value, uint32_t keepMask) {
    int x0 = std::max(area.left, 0), x1 = std::min(area.right, width_);
    int y0 = std::max(area.top, 0), y1 = std::min(area.bottom, height_);
    for (int y = y0; y < y1; ++y) {
        uint32_t* p = row(y);
        if (keepMask == 0) {
            std::fill(p + x0, p + x1, value);
        } else {
            for (int x = x0; x < x1; ++x) p[x] = (p[x] & keepMask) | (value & ~keepMask);
        }
    }
}

}  // namespace gfx
