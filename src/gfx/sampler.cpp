#include "gfx/sampler.h"

#include <algorithm>
#include <cmath>

#include "gfx/state.h"
#include "gfx/texture.h"

namespace gfx {

namespace {

constexpr float kByte = 1.0f / 255.0f;

int toIndex(float x) {
    // Coordinates far outside the texture (or not numbers) are brought back to something an
    // int holds; wrapping makes the exact value irrelevant.
    if (!(x > -1e9f && x < 1e9f)) return 0;
    return int(std::floor(x));
}

int address(int i, int size, uint32_t mask, bool pow2, uint32_t mode) {
    if (mode == kAddressClamp || mode == kAddressBorder) return std::clamp(i, 0, size - 1);
    if (mode == kAddressMirror) {
        int period = 2 * size;
        int m = i % period;
        if (m < 0) m += period;
        return m < size ? m : period - 1 - m;
    }
    // Wrapping happens after the texel position is computed: i mod size, never negative.
    if (pow2) return int(uint32_t(i) & mask);
    int m = i % size;
    return m < 0 ? m + size : m;
}

Texel fetch(const SamplerConfig& c, const SamplerLevel& l, int i, int j) {
    i = address(i, l.width, l.maskX, l.powerOfTwo, c.addressU);
    j = address(j, l.height, l.maskY, l.powerOfTwo, c.addressV);
    uint32_t t = l.texels[size_t(j) * l.width + i];
    return {float((t >> 16) & 0xff) * kByte, float((t >> 8) & 0xff) * kByte,
            float(t & 0xff) * kByte, c.opaque ? 1.0f : float(t >> 24) * kByte};
}

Texel samplePoint(const SamplerConfig& c, const SamplerLevel& l, float u, float v) {
    return fetch(c, l, toIndex(u * l.widthF), toIndex(v * l.heightF));
}

Texel sampleLinear(const SamplerConfig& c, const SamplerLevel& l, float u, float v) {
    // Texel (i, j) has its centre at ((i + 0.5) / W, (j + 0.5) / H).
    float x = u * l.widthF - 0.5f, y = v * l.heightF - 0.5f;
    int i0 = toIndex(x), j0 = toIndex(y);
    float a = x - std::floor(x), b = y - std::floor(y);
    if (!(a >= 0.0f && a < 1.0f)) a = 0.0f;
    if (!(b >= 0.0f && b < 1.0f)) b = 0.0f;
    Texel t00 = fetch(c, l, i0, j0), t10 = fetch(c, l, i0 + 1, j0);
    Texel t01 = fetch(c, l, i0, j0 + 1), t11 = fetch(c, l, i0 + 1, j0 + 1);
    auto lerp2 = [&](float p00, float p10, float p01, float p11) {
        float top = p00 + (p10 - p00) * a;
        float bottom = p01 + (p11 - p01) * a;
        return top + (bottom - top) * b;
    };
    return {lerp2(t00.r, t10.r, t01.r, t11.r), lerp2(t00.g, t10.g, t01.g, t11.g),
            lerp2(t00.b, t10.b, t01.b, t11.b), lerp2(t00.a, t10.a, t01.a, t11.a)};
}

Texel sampleLevel(const SamplerConfig& c, uint32_t level, uint32_t filter, float u, float v) {
    const SamplerLevel& l = c.levels[level];
    return filter == kFilterPoint || filter == kFilterNone ? samplePoint(c, l, u, v)
                                                           : sampleLinear(c, l, u, v);
}

}  // namespace

bool SamplerConfig::configure(const Texture* texture, const State& state, uint32_t stage) {
    if (!texture) return false;
    levelCount = std::min(texture->levelCount(), kMaxMipLevels);
    for (uint32_t i = 0; i < levelCount; ++i) {
        const Surface& s = texture->level(i);
        SamplerLevel& l = levels[i];
        l.texels = s.data();
        l.width = s.width();
        l.height = s.height();
        l.widthF = float(l.width);
        l.heightF = float(l.height);
        l.powerOfTwo = (l.width & (l.width - 1)) == 0 && (l.height & (l.height - 1)) == 0;
        l.maskX = uint32_t(l.width - 1);
        l.maskY = uint32_t(l.height - 1);
    }
    opaque = texture->format() == Format::X8R8G8B8;
    magFilter = state.get(stage, TextureStageState::MagFilter);
    minFilter = state.get(stage, TextureStageState::MinFilter);
    mipFilter = state.get(stage, TextureStageState::MipFilter);
    // Anisotropic filtering is taken as linear.
    if (magFilter == kFilterAnisotropic) magFilter = kFilterLinear;
    if (minFilter == kFilterAnisotropic) minFilter = kFilterLinear;
    addressU = state.get(stage, TextureStageState::AddressU);
    addressV = state.get(stage, TextureStageState::AddressV);
    lodBias = state.getFloat(stage, TextureStageState::MipMapLodBias);
    baseLevel = std::min(state.get(stage, TextureStageState::MaxMipLevel), levelCount - 1);
    // A single-level texture (or mipmapping off) always samples the base level; the level of
    // detail then only picks the magnification or minification filter.
    if (levelCount == 1) mipFilter = kFilterNone;
    needLod = mipFilter != kFilterNone || magFilter != minFilter;
    return true;
}

Texel sampleTexture(const SamplerConfig& c, float u, float v, float dudx, float dvdx, float dudy,
                    float dvdy) {
    if (!c.needLod) return sampleLevel(c, c.baseLevel, c.magFilter, u, v);
    const SamplerLevel& base = c.levels[0];
    float sx = dudx * base.widthF, tx = dvdx * base.heightF;
    float sy = dudy * base.widthF, ty = dvdy * base.heightF;
    float rho2 = std::max(sx * sx + tx * tx, sy * sy + ty * ty);
    // lambda = log2(rho) + bias; log2 of the square halved saves the square root.
    float lambda = 0.5f * std::log2(rho2) + c.lodBias;
    if (!(lambda > 0.0f)) return sampleLevel(c, c.baseLevel, c.magFilter, u, v);
    uint32_t last = c.levelCount - 1;
    if (c.mipFilter == kFilterNone) return sampleLevel(c, c.baseLevel, c.minFilter, u, v);
    if (c.mipFilter == kFilterPoint) {
        float d = std::floor(lambda + 0.5f);
        uint32_t level = d >= float(last) ? last : std::max(uint32_t(d), c.baseLevel);
        return sampleLevel(c, level, c.minFilter, u, v);
    }
    float d0f = std::floor(lambda);
    float f = lambda - d0f;
    uint32_t d0 = d0f >= float(last) ? last : uint32_t(d0f);
    if (d0 < c.baseLevel) d0 = c.baseLevel, f = 0.0f;
    if (d0 >= last) return sampleLevel(c, last, c.minFilter, u, v);
    Texel a = sampleLevel(c, d0, c.minFilter, u, v);
    if (f == 0.0f) return a;
    Texel b = sampleLevel(c, d0 + 1, c.minFilter, u, v);
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f,
            a.a + (b.a - a.a) * f};
}

}  // namespace gfx
