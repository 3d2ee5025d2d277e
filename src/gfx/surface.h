#pragma once
// A two-dimensional pixel array: a colour buffer (A8R8G8B8, one 32-bit word per pixel as
// 0xAARRGGBB) or a depth-stencil buffer (D24S8, depth in the high 24 bits, stencil in the low 8).
// A surface that is a level of a texture counts its references on the texture. A surface made
// at a resolution scale holds `scale` times the caller's size each way: width() and height()
// are what it holds, logicalWidth() and logicalHeight() what the caller asked for.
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
          owner_(owner) {}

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

  private:
    int width_;
    int height_;
    int scale_;
    Format format_;
    std::vector<uint32_t> pixels_;
    Resource* owner_;
};

}  // namespace gfx
