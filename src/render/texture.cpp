/*
 * Owns managed-pool textures and fills them from pixel arrays. upload writes the picture to level
 * 0, then derives each smaller level from the one before it in ordinary memory and copies the
 * result into the locked level through copyRows.
 */
#include "render/texture.h"

#include <cstring>
#include <vector>

#include "gfx/buffers.h"
#include "gfx/device.h"

// A level count of 0 asks the device for the whole chain down to 1 x 1.
ManagedTexture::ManagedTexture(int width, int height, bool mipmapped, gfx::Format format)
    : texture_(g_device->createTexture(uint32_t(width), uint32_t(height), mipmapped ? 0 : 1, 0,
                                       format, gfx::kPoolManaged)) {}

ManagedTexture::~ManagedTexture() {
    if (texture_) texture_->release();
}

void ManagedTexture::bind(uint32_t stage) {
    g_device->setTexture(stage, texture_);
    g_device->setTextureStageState(stage, gfx::TextureStageState::MagFilter, gfx::kFilterLinear);
    g_device->setTextureStageState(stage, gfx::TextureStageState::MinFilter, gfx::kFilterLinear);
    g_device->setTextureStageState(stage, gfx::TextureStageState::MipFilter, gfx::kFilterLinear);
}

bool ManagedTexture::lock(uint32_t level, gfx::LockedRect& locked) {
    return texture_ && texture_->lockRect(level, &locked, nullptr, 0);
}

void ManagedTexture::unlock(uint32_t level) {
    if (texture_) texture_->unlockRect(level);
}

Texture::Texture(const uint32_t* pixels, int width, int height, bool mipmapped)
    : ManagedTexture(width, height, mipmapped, gfx::Format::A8R8G8B8),
      width_(width),
      height_(height),
      mipmapped_(mipmapped) {
    if (pixels) upload(pixels);
}

namespace {

// The pitch is the device's row length in bytes and may exceed width * 4, so rows are copied
// singly while the source stays packed.
void copyRows(const gfx::LockedRect& locked, const uint32_t* pixels, int width, int height) {
    auto* dest = static_cast<uint8_t*>(locked.bits);
    for (int y = 0; y < height; ++y) {
        std::memcpy(dest + size_t(y) * locked.pitch, pixels + size_t(y) * width,
                    size_t(width) * 4);
    }
}

}  // namespace

void Texture::upload(const uint32_t* pixels) {
    gfx::LockedRect locked;
    if (lock(0, locked)) {
        copyRows(locked, pixels, width_, height_);
        unlock(0);
    }
    if (!mipmapped_) return;

    std::vector<uint32_t> previous(pixels, pixels + size_t(width_) * height_);
    std::vector<uint32_t> work(size_t(width_) * height_);
    int w = width_, h = height_;
    // Halves both sides per level until one of them is 1 or a level cannot be locked: 4 x 4 gives
    // 2 x 2, then 1 x 1.
    for (uint32_t level = 1; w != 1; ++level) {
        if (h == 1 || !lock(level, locked)) break;
        int previousWidth = w;
        w /= 2;
        int halfHeight = h / 2;
        for (int y = 0; y < halfHeight; ++y) {
            // Source rows are packed at the previous level's width, not at width_.
            const uint32_t* top = previous.data() + size_t(2 * y) * previousWidth;
            const uint32_t* bottom = top + previousWidth;
            for (int x = 0; x < w; ++x) {
                // Each averaging step rounds down: bytes 1, 2 over 3, 4 give 1 and 3, then 2,
                // where the exact mean is 2.5.
                work[size_t(y) * w + x] =
                    averagePixels(averagePixels(top[2 * x], top[2 * x + 1]),
                                  averagePixels(bottom[2 * x], bottom[2 * x + 1]));
            }
        }
        copyRows(locked, work.data(), w, halfHeight);
        unlock(level);
        // The level just made becomes the next source; the buffers keep their full size and just
        // the front part is used.
        previous.swap(work);
        h = halfHeight;
    }
}
