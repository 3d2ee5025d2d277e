#pragma once
// Texture sampling: wrap (or clamp) addressing, point and bilinear filtering, and mip levels
// chosen from the screen-space derivatives of the coordinates.
#include <cstdint>

#include "gfx/constants.h"

namespace gfx {

class Texture;
struct State;

struct Texel {
    float r, g, b, a;
};

inline constexpr uint32_t kMaxMipLevels = 16;

struct SamplerLevel {
    const uint32_t* texels = nullptr;
    int width = 0, height = 0;
    float widthF = 0, heightF = 0;
    uint32_t maskX = 0, maskY = 0;  // width - 1 and height - 1 for power-of-two sizes
    bool powerOfTwo = false;
    // The texels as wrapped 2 x 2 blocks (Texture::wrappedQuads) when the read wraps both ways
    // and the level is small enough to have them; null otherwise.
    const uint32_t* quads = nullptr;
};

// One stage's texture and sampling states, decoded once per draw.
struct SamplerConfig {
    SamplerLevel levels[kMaxMipLevels];
    uint32_t levelCount = 0;
    uint32_t baseLevel = 0;
    uint32_t magFilter = kFilterPoint, minFilter = kFilterPoint, mipFilter = kFilterNone;
    uint32_t addressU = kAddressWrap, addressV = kAddressWrap;
    bool wrapPowerOfTwo = true;  // both directions wrap: power-of-two levels can mask
    float lodBias = 0.0f;
    // A format without alpha, or every alpha 255, reads alpha as 1: filtering 255s gives
    // 255 * (1 / 255), which rounds to 1 exactly.
    bool opaque = false;
    bool grey = false;  // every level's red and green are its blue: one filtered serves all three
    bool needLod = false;  // whether the derivatives matter at all
    // Each direction either clamps or wraps a power-of-two size at every level, so a texel
    // position is a mask or a min/max away and four pixels can be addressed at once.
    bool simpleAddressing = false;

    // False when there is no texture.
    bool configure(const Texture* texture, const State& state, uint32_t stage);
};

// Samples at (u, v); dudx..dvdy are the screen-space derivatives of (u, v) used for the level
// of detail (ignored when config.needLod is false).
Texel sampleTexture(const SamplerConfig& config, float u, float v, float dudx, float dvdx,
                    float dudy, float dvdy);

// Texels in columns: n values per channel.
struct TexelColumns {
    float* r;
    float* g;
    float* b;
    float* a;
    // Where the eight-pixel reads are asked for words instead (sampleTexelWords); the channel
    // columns are then not written.
    uint32_t* words = nullptr;
};

// sampleTexture for n coordinates at once, the same value for each; the filter and mipmap
// choice is made once for the whole run. `d` holds du/dx, dv/dx, du/dy, dv/dy (n each) and is
// not read when config.needLod is false. With `sameDerivatives` every pixel has the derivatives
// of pixel 0 and only d[k][0] is read: the level of detail is then worked out once.
void sampleTextures(const SamplerConfig& config, int n, const float* u, const float* v,
                    const float* const d[4], TexelColumns out, bool sameDerivatives = false);

// sampleTextures with each texel as an A8R8G8B8 word, each channel the byte the colour writer
// stores for it unblended (halves rounded up). Where the eight-pixel reads serve the
// configuration they pack their fixed-point values directly; elsewhere the columns are made
// and rounded.
void sampleTexelWords(const SamplerConfig& config, int n, const float* u, const float* v,
                      const float* const d[4], uint32_t* words, bool sameDerivatives = false);

}  // namespace gfx
