/*
 * Builds a texture's chain of levels, hands out their memory and works out on demand what the
 * texels of a level have in common. One byte per level in traits_ rules both caches: lockRect
 * clears it, so levelTraits and wrappedQuads look at the texels again when next called, while
 * getSurfaceLevel sets kTraitsNever, which no later lock removes. Both readers are const yet fill
 * these caches.
 */
#include "gfx/texture.h"

#include <algorithm>

namespace gfx {

Texture::Texture(int width, int height, uint32_t levels, uint32_t usage, Format format, int scale)
    : usage_(usage) {
    int w = std::max(width, 1), h = std::max(height, 1);
    // Halving works on the unscaled size, and Surface applies the scale to each level. With
    // `levels` 0, 8 x 2 gives 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
    for (uint32_t l = 0;; ++l) {
        levels_.push_back(std::make_unique<Surface>(w, h, format, this, scale));
        if (levels != 0 && l + 1 >= levels) break;
        if (w == 1 && h == 1) break;
        w = std::max(1, w >> 1);
        h = std::max(1, h >> 1);
    }
    traits_.assign(levels_.size(), 0);
    // Room for the blocks of every level small enough to have them is taken now: they are
    // worked out during frames, which allocate nothing. A render target's levels never get any.
    quads_.resize(levels_.size());
    for (size_t l = 0; l < levels_.size(); ++l) {
        const int w = levels_[l]->width(), h = levels_[l]->height();
        const bool fits =
            w <= kQuadSide && h <= kQuadSide && (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
        // Four words per texel. A vector left empty here is what makes wrappedQuads return null.
        if (fits && !(usage & kUsageRenderTarget)) quads_[l].resize(size_t(w) * size_t(h) * 4);
    }
}

uint8_t Texture::levelTraits(uint32_t level) const {
    uint8_t& t = traits_[level];
    if (t & kTraitsNever) return 0;
    if (!(t & kTraitsKnown)) {
        const Surface& s = *levels_[level];
        const uint32_t* p = s.data();
        const size_t count = size_t(s.width()) * size_t(s.height());
        uint32_t colour = 0, alpha = 0xff;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t b = p[i] & 0xff;
            // Gathers every bit in which red or green differs from blue: one texel 0xff404041
            // leaves 1, so the level is not grey.
            colour |= (((p[i] >> 16) & 0xff) ^ b) | (((p[i] >> 8) & 0xff) ^ b);
            alpha &= p[i] >> 24;
        }
        // kQuadsKnown is kept, since the blocks may have been built since the last lock.
        t = (t & kQuadsKnown) | kTraitsKnown | (colour == 0 ? kGrey : 0) |
            (alpha == 0xff ? kFullAlpha : 0);
    }
    return t & (kGrey | kFullAlpha);
}

const uint32_t* Texture::wrappedQuads(uint32_t level) const {
    uint8_t& t = traits_[level];
    std::vector<uint32_t>& q = quads_[level];
    if ((t & kTraitsNever) || q.empty()) return nullptr;
    const Surface& s = *levels_[level];
    const int w = s.width(), h = s.height();
    if (!(t & kQuadsKnown)) {
        for (int y = 0; y < h; ++y) {
            const uint32_t* row = s.row(y);
            // The mask wraps only because sizes are powers of two: with h = 4, row 3 takes (3 + 1)
            // & 3 = row 0.
            const uint32_t* below = s.row((y + 1) & (h - 1));
            for (int x = 0; x < w; ++x) {
                const int right = (x + 1) & (w - 1);
                uint32_t* at = &q[(size_t(y) * size_t(w) + size_t(x)) * 4];
                at[0] = row[x], at[1] = row[right], at[2] = below[x], at[3] = below[right];
            }
        }
        t |= kQuadsKnown;
    }
    return q.data();
}

Surface* Texture::getSurfaceLevel(uint32_t level) {
    if (level >= levelCount()) return nullptr;
    if (hook_) hook_(hookContext_);
    traits_[level] = kTraitsNever;
    addRef();
    return levels_[level].get();
}

bool Texture::lockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t) {
    if (level >= levelCount() || locked == nullptr) return false;
    if (hook_) hook_(hookContext_);
    Surface& s = *levels_[level];
    if (s.scale() != 1) return false;
    if (!(traits_[level] & kTraitsNever)) traits_[level] = 0;
    locked->pitch = s.pitchBytes();
    uint32_t* bits = s.data();
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > s.width() ||
            rect->bottom > s.height() || rect->left >= rect->right || rect->top >= rect->bottom) {
            return false;
        }
        // The pitch stays that of the whole level, so stepping by it moves down one row within the
        // rectangle.
        bits = s.row(rect->top) + rect->left;
    }
    locked->bits = bits;
    return true;
}

}  // namespace gfx
