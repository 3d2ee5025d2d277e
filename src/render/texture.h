#pragma once
// The images the show draws with: textures filled from 32-bit pixel buffers (optionally with a
// box-filtered mip chain built here) behind one `bind` operation that puts a texture on a stage
// with the sampling state it needs.
#include <cstdint>

#include "gfx/constants.h"
#include "gfx/texture.h"

class TextureBase {
  public:
    virtual ~TextureBase() = default;
    virtual void bind(uint32_t stage) = 0;
};

// A texture in the managed pool, owned: released with the object.
class ManagedTexture : public TextureBase {
  public:
    // A full mip chain when mipmapped, otherwise one level.
    ManagedTexture(int width, int height, bool mipmapped, gfx::Format format);
    ~ManagedTexture() override;
    ManagedTexture(const ManagedTexture&) = delete;
    ManagedTexture& operator=(const ManagedTexture&) = delete;

    // Linear magnification, minification and mip filtering.
    void bind(uint32_t stage) override;

    // The whole level; false when the level cannot be locked.
    bool lock(uint32_t level, gfx::LockedRect& locked);
    void unlock(uint32_t level);

    gfx::Texture* deviceTexture() const { return texture_; }

  protected:
    gfx::Texture* texture_;
};

// An A8R8G8B8 picture whose pixels change only through upload.
class Texture : public ManagedTexture {
  public:
    // Uploads `pixels` when given; the show passes null and uploads later.
    Texture(const uint32_t* pixels, int width, int height, bool mipmapped);

    // Copies width x height pixels (0xAARRGGBB, rows tightly packed) into level 0 and, when the
    // texture is mipmapped, averages each level down from the one above.
    void upload(const uint32_t* pixels);

    int width() const { return width_; }
    int height() const { return height_; }
    bool mipmapped() const { return mipmapped_; }

  private:
    int width_;
    int height_;
    bool mipmapped_;
};

// The byte-wise average of two pixels, each byte (a + b) >> 1.
inline uint32_t averagePixels(uint32_t a, uint32_t b) {
    // a & b holds the bits both share; the differing bits, halved, add the rest. Masking the low
    // bit of each byte before the shift keeps one byte's remainder out of the next.
    return (a & b) + (((a ^ b) & 0xFEFEFEFEu) >> 1);
}
