#include "gfx/surface.h"

#include <algorithm>

namespace gfx {

void Surface::fill(Rect area, uint32_t value, uint32_t keepMask) {
    int x0 = std::max(area.left, 0), x1 = std::min(area.right, width_);
    int y0 = std::max(area.top, 0), y1 = std::min(area.bottom, height_);
    if (x0 >= x1 || y0 >= y1) return;
    constexpr uint32_t kDepthBits = 0xffffff00;
    if (!far_.empty() && (keepMask & kDepthBits) != kDepthBits) {
        // Tiles the area covers whole become farthest when the farthest depth is written; any
        // other depth, or a part of a tile, makes them unknown. A tile already farthest that
        // gets the farthest depth on a part stays so.
        const bool farthest = (keepMask & kDepthBits) == 0 && (value & kDepthBits) == kDepthBits;
        const int perRow = farTilesPerRow();
        for (int ty = y0 / kFarTileHeight; ty <= (y1 - 1) / kFarTileHeight; ++ty) {
            for (int tx = x0 / kFarTileWidth; tx <= (x1 - 1) / kFarTileWidth; ++tx) {
                const bool whole =
                    tx * kFarTileWidth >= x0 && std::min((tx + 1) * kFarTileWidth, width_) <= x1 &&
                    ty * kFarTileHeight >= y0 && std::min((ty + 1) * kFarTileHeight, height_) <= y1;
                uint8_t& tile = far_[size_t(ty) * size_t(perRow) + size_t(tx)];
                if (!farthest) {
                    tile = 0;
                } else if (whole) {
                    tile = 1;
                }
            }
        }
    }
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
