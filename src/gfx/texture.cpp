#include "gfx/texture.h"

#include <algorithm>

namespace gfx {

Texture::Texture(int width, int height, uint32_t levels, uint32_t usage, Format format, int scale)
    : usage_(usage) {
    int w = std::max(width, 1), h = std::max(height, 1);
    for (uint32_t l = 0;; ++l) {
        levels_.push_back(std::make_unique<Surface>(w, h, format, this, scale));
        if (levels != 0 && l + 1 >= levels) break;
        if (w == 1 && h == 1) break;
        w = std::max(1, w >> 1);
        h = std::max(1, h >> 1);
    }
    traits_.assign(levels_.size(), 0);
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
            colour |= (((p[i] >> 16) & 0xff) ^ b) | (((p[i] >> 8) & 0xff) ^ b);
            alpha &= p[i] >> 24;
        }
        t = kTraitsKnown | (colour == 0 ? kGrey : 0) | (alpha == 0xff ? kFullAlpha : 0);
    }
    return t & (kGrey | kFullAlpha);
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
        bits = s.row(rect->top) + rect->left;
    }
    locked->bits = bits;
    return true;
}

}  // namespace gfx
