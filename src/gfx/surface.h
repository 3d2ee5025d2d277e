#pragma once
// A two-dimensional pixel array: a colour buffer (A8R8G8B8, one 32-bit word per pixel as
// 0xAARRGGBB) or a depth-stencil buffer (D24S8, depth in the high 24 bits, stencil in the low 8).
// A surface that is a level of a texture counts its references on the texture. A surface made
// at a resolution scale holds `scale` times the caller's size each way: width() and height()
// are what it holds, logicalWidth() and logicalHeight() what the caller asked for.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/constants.h"
#include "gfx/resource.h"

namespace gfx {

struct Rect {
    int32_t left, top, right, bottom;  // right and bottom exclusive
};

struct Point {
    int32_t x, y;
};

class Surface : public Resource {
  public:
    Surface(int width, int height, Format format, Resource* owner = nullptr, int scale = 1)
        : width_(width * scale),
          height_(height * scale),
          scale_(scale),
          format_(format),
          pixels_(size_t(width_) * height_),
          owner_(owner) {
        if (format == Format::D24S8) far_.assign(size_t(farTilesPerRow()) * farTileRows(), 0);
    }

    uint32_t addRef() override { return owner_ ? owner_->addRef() : Resource::addRef(); }
    uint32_t release() override { return owner_ ? owner_->release() : Resource::release(); }
    // The texture this surface is a level of, or null.
    Resource* owner() const { return owner_; }

    int width() const { return width_; }
    int height() const { return height_; }
    int scale() const { return scale_; }
    int logicalWidth() const { return width_ / scale_; }
    int logicalHeight() const { return height_ / scale_; }
    Format format() const { return format_; }
    int pitchBytes() const { return width_ * 4; }

    uint32_t* row(int y) { return pixels_.data() + size_t(y) * width_; }
    const uint32_t* row(int y) const { return pixels_.data() + size_t(y) * width_; }
    uint32_t& at(int x, int y) { return pixels_[size_t(y) * width_ + x]; }
    uint32_t at(int x, int y) const { return pixels_[size_t(y) * width_ + x]; }
    uint32_t* data() { return pixels_.data(); }
    const uint32_t* data() const { return pixels_.data(); }

    // Sets every word inside `area` (clipped to the surface) to `value` under `keepMask`:
    // bits set in keepMask are left as they were.
    void fill(Rect area, uint32_t value, uint32_t keepMask = 0);

    // A depth surface knows, per tile of kFarTileWidth x kFarTileHeight words, whether every
    // depth in it is the farthest (2^24 - 1, what clearing to 1 leaves): a LESSEQUAL test there
    // passes whatever is drawn, without reading the buffer. fill() keeps track; anything else
    // that writes depth words marks their tiles first (markNearTiles) or forgets them all.
    static constexpr int kFarTileWidth = 64, kFarTileHeight = 16;
    // One byte per tile, row by row, 1 where the tile is known to be farthest; null for colour.
    uint8_t* farTiles() { return far_.empty() ? nullptr : far_.data(); }
    // Bytes from one row of tiles to the next: a cache line or more, so the threads filling
    // different bands never write to one line.
    int farTilesPerRow() const {
        return ((width_ + kFarTileWidth - 1) / kFarTileWidth + 63) / 64 * 64;
    }
    void forgetFarTiles() { std::fill(far_.begin(), far_.end(), uint8_t(0)); }

  private:
    int farTileRows() const { return (height_ + kFarTileHeight - 1) / kFarTileHeight; }

    int width_;
    int height_;
    int scale_;
    Format format_;
    std::vector<uint32_t> pixels_;
    Resource* owner_;
    std::vector<uint8_t> far_;
};

// The tiles of a surface's farTiles() holding words (x0..x1, y0..y1), inclusive and inside the
// surface: marks them as no longer known to be farthest, or tells whether all of them are.
inline void markNearTiles(uint8_t* tiles, int perRow, int x0, int y0, int x1, int y1) {
    for (int ty = y0 / Surface::kFarTileHeight; ty <= y1 / Surface::kFarTileHeight; ++ty) {
        uint8_t* row = tiles + size_t(ty) * size_t(perRow);
        // Written only when it changes: the line stays shared between threads reading it.
        for (int tx = x0 / Surface::kFarTileWidth; tx <= x1 / Surface::kFarTileWidth; ++tx) {
            if (row[tx]) row[tx] = 0;
        }
    }
}
inline bool farTilesThroughout(const uint8_t* tiles, int perRow, int x0, int y0, int x1, int y1) {
    for (int ty = y0 / Surface::kFarTileHeight; ty <= y1 / Surface::kFarTileHeight; ++ty) {
        const uint8_t* row = tiles + size_t(ty) * size_t(perRow);
        for (int tx = x0 / Surface::kFarTileWidth; tx <= x1 / Surface::kFarTileWidth; ++tx) {
            if (!row[tx]) return false;
        }
    }
    return true;
}

}  // namespace gfx
