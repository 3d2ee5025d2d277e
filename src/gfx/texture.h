#pragma once
// A 2D texture: a chain of A8R8G8B8 levels, each W >> L by H >> L (at least 1), written by the
// caller through lockRect/unlockRect and read by the sampler.
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/resource.h"
#include "gfx/surface.h"

namespace gfx {

inline constexpr uint32_t kUsageRenderTarget = 1;
inline constexpr uint32_t kUsageDepthStencil = 2;

struct LockedRect {
    int pitch = 0;  // bytes from one row to the next
    void* bits = nullptr;
};

class Texture : public Resource {
  public:
    // `levels` 0 makes the full chain down to 1 x 1. With `scale` > 1 the levels are held at
    // that many times the given size each way (a render target of a device drawing sharper).
    Texture(int width, int height, uint32_t levels, uint32_t usage, Format format, int scale = 1);

    uint32_t levelCount() const { return uint32_t(levels_.size()); }
    uint32_t usage() const { return usage_; }
    Format format() const { return levels_[0]->format(); }
    int width() const { return levels_[0]->width(); }
    int height() const { return levels_[0]->height(); }

    // Level `level` as a surface; the caller holds a reference (counted on the texture).
    Surface* getSurfaceLevel(uint32_t level);
    // The whole level is locked; false for a level that does not exist, and for a level held
    // at a scale, whose memory does not have the size the caller expects.
    bool lockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags);
    bool unlockRect(uint32_t level) { return level < levelCount(); }

    const Surface& level(uint32_t level) const { return *levels_[level]; }

    // What every texel of a level has in common, found by looking at them all once after they
    // were last written through lockRect. A level handed out by getSurfaceLevel may change at
    // any time after (a render target), so nothing is ever known about it again.
    static constexpr uint8_t kGrey = 1;       // red and green equal blue in every texel
    static constexpr uint8_t kFullAlpha = 2;  // every alpha is 255
    uint8_t levelTraits(uint32_t level) const;

    // A small level's texels as 2 x 2 blocks for reads that wrap: entries 4 (y W + x) .. + 3
    // hold texels (x, y), (x + 1, y), (x, y + 1) and (x + 1, y + 1), neighbours wrapped, so a
    // bilinear read fetches its four texels at once. Worked out, like the traits, after the level
    // was last written; null for a level wider or taller than kQuadSide, one whose size is not a
    // power of two, a render target's, and one handed out by getSurfaceLevel.
    static constexpr int kQuadSide = 64;
    const uint32_t* wrappedQuads(uint32_t level) const;

    // `hook(context)` runs before the texels are handed out (lockRect, getSurfaceLevel) (null:
    // nothing runs); the device that binds the texture finishes its queued draws there.
    using WriteHook = void (*)(void* context);
    void watchWrites(WriteHook hook, void* context) { hook_ = hook, hookContext_ = context; }

  private:
    static constexpr uint8_t kQuadsKnown = 0x20, kTraitsKnown = 0x40, kTraitsNever = 0x80;

    WriteHook hook_ = nullptr;
    // Per level: kTraitsKnown with the traits, kQuadsKnown once its quads are up to date,
    // kTraitsNever, or 0 when to be looked at again.
    mutable std::vector<uint8_t> traits_;
    mutable std::vector<std::vector<uint32_t>> quads_;
    void* hookContext_ = nullptr;
    std::vector<std::unique_ptr<Surface>> levels_;
    uint32_t usage_;
};

}  // namespace gfx
