// The column sampler (sixteen, eight or four pixels at a time, whichever the processor and
// KESTRANE_SIMD choose), and its words, against the one-pixel sampler: every value must be the
// same to the bit (every word the bytes the writer rounds the values to),
// whatever the read pattern (along a row, spread out, random, far outside, mipmapped, one spot
// for many pixels, texel centres), and, for textures whose texels are known to be grey or to
// have full alpha, against the one-pixel sampler reading the same texels with nothing known.
#include "gfx/sampler.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "gfx/state.h"
#include "gfx/texture.h"

namespace gfx {
namespace {

constexpr int kPixels = 64;

struct Coordinates {
    float u[kPixels], v[kPixels];
    float d[4][kPixels];  // du/dx, dv/dx, du/dy, dv/dy
};

enum class Pattern { AlongRow, Spread, Random, Extremes, VaryingLevels, Stretched, TexelCentres };

Coordinates makeCoordinates(Pattern p, int w, int h, std::mt19937& rng) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Coordinates c;
    const float u0 = unit(rng) * 2 - 0.5f, v0 = unit(rng) * 2 - 0.5f;
    for (int i = 0; i < kPixels; ++i) {
        float du = 1.0f / float(w), dv = 0.0f;
        switch (p) {
            case Pattern::AlongRow:  // one texel per pixel: neighbours share their rows
                c.u[i] = u0 + float(i) / float(w), c.v[i] = v0;
                break;
            case Pattern::Spread:  // minified along a row, slightly sloped
                du = 3.7f / float(w), dv = 0.3f / float(h);
                c.u[i] = u0 + du * float(i), c.v[i] = v0 + dv * float(i);
                break;
            case Pattern::Random:
                c.u[i] = unit(rng) * 5 - 2, c.v[i] = unit(rng) * 5 - 2;
                du = unit(rng) * 4 / float(w), dv = unit(rng) * 4 / float(h);
                break;
            case Pattern::Extremes: {
                const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     1e10f,
                                     -1e10f,
                                     0.0f,
                                     1.0f,
                                     -0.0f,
                                     0.5f / float(w),
                                     1.0f - 0.5f / float(w),
                                     -1.0f / float(w),
                                     2.0f};
                c.u[i] = odd[i % 12], c.v[i] = odd[(i * 5 + 3) % 12];
                break;
            }
            case Pattern::Stretched: {
                // Groups of sixteen at one spot each: the same spot twice, then v moves, then u.
                const int group = i / 16;
                c.u[i] = group < 3 ? u0 : u0 + 0.37f / float(w);
                c.v[i] = group < 2 ? v0 : v0 + 1.61f / float(h);
                du = 0.0f, dv = 2.5f / float(h);
                break;
            }
            case Pattern::TexelCentres:  // one texel per pixel, each read at its centre
                c.u[i] = (std::floor(u0 * float(w)) + float(i) + 0.5f) / float(w);
                c.v[i] = (std::floor(v0 * float(h)) + 0.5f) / float(h);
                break;
            case Pattern::VaryingLevels:  // derivatives from magnified to far past the last level
                c.u[i] = u0 + float(i) / float(w), c.v[i] = v0 + unit(rng) * 0.01f;
                du = std::exp2(unit(rng) * 10 - 3) / float(w), dv = unit(rng) / float(h);
                break;
        }
        c.d[0][i] = du, c.d[1][i] = dv, c.d[2][i] = -dv, c.d[3][i] = du * float(w) / float(h);
    }
    return c;
}

// What the texels have in common: the sampler finds out and takes shortcuts for some.
enum class Fill { Noise, Grey, FullAlpha, GreyFullAlpha };

uint32_t texelOf(Fill f, uint32_t random) {
    const uint32_t grey = random & 0xff;
    switch (f) {
        case Fill::Grey:
            return (random & 0xff000000u) | grey * 0x010101u;
        case Fill::FullAlpha:
            return random | 0xff000000u;
        case Fill::GreyFullAlpha:
            return 0xff000000u | grey * 0x010101u;
        default:
            return random;
    }
}

void fillWith(Texture& t, Fill f, std::mt19937& rng) {
    for (uint32_t l = 0; l < t.levelCount(); ++l) {
        LockedRect locked;
        EXPECT_TRUE(t.lockRect(l, &locked, nullptr, 0));
        const Surface& s = t.level(l);
        auto* p = static_cast<uint32_t*>(locked.bits);
        for (int i = 0; i < s.width() * s.height(); ++i) p[i] = texelOf(f, uint32_t(rng()));
        t.unlockRect(l);
    }
}

// A copy of `t` written through its level surfaces, after which nothing is known about them.
void copyThroughSurfaces(const Texture& t, Texture& copy) {
    for (uint32_t l = 0; l < t.levelCount(); ++l) {
        Surface* s = copy.getSurfaceLevel(l);
        std::memcpy(s->data(), t.level(l).data(), size_t(s->width()) * s->height() * 4);
        s->release();
    }
}

TEST(Sampler, ColumnsGiveWhatOnePixelAtATimeGives) {
    struct Case {
        const char* what;
        int w, h;
        uint32_t levels;
        Format format;
        uint32_t address, mipFilter;
        Fill fill = Fill::Noise;
        uint32_t maxMipLevel = 0;  // the largest level read
    };
    const Case cases[] = {
        {"wrapped, one level", 64, 32, 1, Format::A8R8G8B8, kAddressWrap, kFilterNone},
        {"clamped, one level", 64, 32, 1, Format::A8R8G8B8, kAddressClamp, kFilterNone},
        {"wide level, opaque", 256, 16, 1, Format::X8R8G8B8, kAddressWrap, kFilterNone},
        {"trilinear, wrapped", 128, 64, 0, Format::A8R8G8B8, kAddressWrap, kFilterLinear},
        {"trilinear, clamped", 64, 64, 0, Format::A8R8G8B8, kAddressClamp, kFilterLinear},
        {"nearest level, wrapped", 64, 128, 0, Format::A8R8G8B8, kAddressWrap, kFilterPoint},
        {"not a power of two", 48, 20, 1, Format::A8R8G8B8, kAddressWrap, kFilterNone},
        {"8 x 8, wrapped", 8, 8, 1, Format::A8R8G8B8, kAddressWrap, kFilterNone},
        {"8 x 4, clamped", 8, 4, 1, Format::A8R8G8B8, kAddressClamp, kFilterNone},
        {"4 x 2, wrapped", 4, 2, 1, Format::A8R8G8B8, kAddressWrap, kFilterNone},
        {"16 x 4, wrapped", 16, 4, 1, Format::A8R8G8B8, kAddressWrap, kFilterNone},
        {"1 x 1, clamped", 1, 1, 1, Format::A8R8G8B8, kAddressClamp, kFilterNone},
        // Against the full filter of the same texels where nothing is known about them.
        {"grey, trilinear", 128, 64, 0, Format::A8R8G8B8, kAddressWrap, kFilterLinear, Fill::Grey},
        {"grey, full alpha, one level", 64, 32, 1, Format::A8R8G8B8, kAddressClamp, kFilterNone,
         Fill::GreyFullAlpha},
        {"full alpha, trilinear", 64, 64, 0, Format::A8R8G8B8, kAddressClamp, kFilterLinear,
         Fill::FullAlpha},
        {"grey, full alpha, nearest level", 64, 128, 0, Format::A8R8G8B8, kAddressWrap,
         kFilterPoint, Fill::GreyFullAlpha},
        {"trilinear from level 2", 128, 64, 0, Format::A8R8G8B8, kAddressWrap, kFilterLinear,
         Fill::Noise, 2},
    };
    const Pattern patterns[] = {Pattern::AlongRow,    Pattern::Spread,        Pattern::Random,
                                Pattern::Extremes,    Pattern::VaryingLevels, Pattern::Stretched,
                                Pattern::TexelCentres};
    const int counts[] = {1, 5, 8, 13, 16, 17, 40, 64};
    std::mt19937 rng(7);
    for (const Case& k : cases) {
        Texture texture(k.w, k.h, k.levels, 0, k.format);
        fillWith(texture, k.fill, rng);
        Texture plain(k.w, k.h, k.levels, 0, k.format);
        copyThroughSurfaces(texture, plain);
        State state = State::defaults(false);
        auto set = [&](TextureStageState s, uint32_t value) {
            state.stageStates[0][uint32_t(s)] = value;
        };
        set(TextureStageState::MagFilter, kFilterLinear);
        set(TextureStageState::MinFilter, kFilterLinear);
        set(TextureStageState::MipFilter, k.mipFilter);
        set(TextureStageState::AddressU, k.address);
        set(TextureStageState::AddressV, k.address);
        set(TextureStageState::MaxMipLevel, k.maxMipLevel);
        SamplerConfig config, plainConfig;
        ASSERT_TRUE(config.configure(&texture, state, 0));
        ASSERT_TRUE(plainConfig.configure(&plain, state, 0));
        const bool grey = k.fill == Fill::Grey || k.fill == Fill::GreyFullAlpha;
        const bool fullAlpha = k.fill == Fill::FullAlpha || k.fill == Fill::GreyFullAlpha;
        ASSERT_EQ(config.grey, grey) << k.what;
        ASSERT_EQ(config.opaque, fullAlpha || k.format == Format::X8R8G8B8) << k.what;
        ASSERT_FALSE(plainConfig.grey) << k.what;
        for (Pattern p : patterns) {
            for (int round = 0; round < 4; ++round) {
                const Coordinates c = makeCoordinates(p, k.w, k.h, rng);
                for (int n : counts) {
                    for (bool same : {false, true}) {
                        float r[kPixels], g[kPixels], b[kPixels], a[kPixels];
                        uint32_t words[kPixels];
                        const float* d[4] = {c.d[0], c.d[1], c.d[2], c.d[3]};
                        sampleTextures(config, n, c.u, c.v, d, {r, g, b, a}, same);
                        sampleTexelWords(config, n, c.u, c.v, d, words, same);
                        for (int i = 0; i < n; ++i) {
                            const int from = same ? 0 : i;
                            const Texel e = sampleTexture(plainConfig, c.u[i], c.v[i], c.d[0][from],
                                                          c.d[1][from], c.d[2][from], c.d[3][from]);
                            const float got[4] = {r[i], g[i], b[i], a[i]};
                            const float want[4] = {e.r, e.g, e.b, e.a};
                            // The cascade relies on it: selecting a texel needs no clamp.
                            for (float x : got) ASSERT_TRUE(x >= 0.0f && x <= 1.0f) << k.what;
                            ASSERT_EQ(std::memcmp(got, want, sizeof got), 0)
                                << k.what << ", pattern " << int(p) << ", " << n
                                << " pixels, pixel " << i << (same ? ", shared derivatives" : "")
                                << ": got " << got[0] << " " << got[1] << " " << got[2] << " "
                                << got[3] << ", want " << want[0] << " " << want[1] << " "
                                << want[2] << " " << want[3];
                            auto byte = [](float x) { return uint32_t(x * 255.0f + 0.5f); };
                            const uint32_t word =
                                byte(e.a) << 24 | byte(e.r) << 16 | byte(e.g) << 8 | byte(e.b);
                            ASSERT_EQ(words[i], word)
                                << k.what << ", pattern " << int(p) << ", " << n
                                << " pixels, pixel " << i << (same ? ", shared derivatives" : "");
                        }
                    }
                }
            }
        }
    }
}

// Bilinear weights are rounded to 1/256 of a texel: every filtered value stays within one step
// (1/255) of the exact mix of its four texels, and texels read at their centres come back as
// they are. Hard-edged texels (0 and 255 side by side) make the largest errors.
TEST(Sampler, FilteringStaysWithinOneStepOfTheExactMix) {
    const int w = 16, h = 8;
    std::mt19937 rng(11);
    for (Fill f : {Fill::Noise, Fill::Grey}) {
        Texture texture(w, h, 1, 0, Format::A8R8G8B8);
        fillWith(texture, f, rng);
        {
            LockedRect locked;
            ASSERT_TRUE(texture.lockRect(0, &locked, nullptr, 0));
            auto* p = static_cast<uint32_t*>(locked.bits);
            for (int i = 0; i < w; ++i) p[i] = (i & 1) ? 0xffffffffu : 0u;  // row 0: hard edges
            texture.unlockRect(0);
        }
        State state = State::defaults(false);
        state.stageStates[0][uint32_t(TextureStageState::MagFilter)] = kFilterLinear;
        state.stageStates[0][uint32_t(TextureStageState::MinFilter)] = kFilterLinear;
        SamplerConfig config;
        ASSERT_TRUE(config.configure(&texture, state, 0));
        const uint32_t* texels = texture.level(0).data();
        auto byteAt = [&](int i, int j, int shift) {
            i = ((i % w) + w) % w, j = ((j % h) + h) % h;
            return double((texels[j * w + i] >> shift) & 0xff);
        };
        std::uniform_real_distribution<float> unit(-1.0f, 2.0f);
        double worst = 0;
        for (int k = 0; k < 4000; ++k) {
            float u = unit(rng), v = k % 4 == 0 ? 0.5f / h : unit(rng);
            if (k % 8 == 1) u = (float(k % w) + 0.5f) / w, v = (float(k % h) + 0.5f) / h;
            const Texel t = sampleTexture(config, u, v, 0, 0, 0, 0);
            const double x = double(u * float(w) - 0.5f), y = double(v * float(h) - 0.5f);
            const int i = int(std::floor(x)), j = int(std::floor(y));
            const double a = x - i, b = y - j;
            const int shifts[4] = {16, 8, 0, 24};
            const float got[4] = {t.r, t.g, t.b, t.a};
            for (int c = 0; c < 4; ++c) {
                const int s = shifts[c];
                const double top = byteAt(i, j, s) * (1 - a) + byteAt(i + 1, j, s) * a;
                const double bottom = byteAt(i, j + 1, s) * (1 - a) + byteAt(i + 1, j + 1, s) * a;
                const double mix = top * (1 - b) + bottom * b, exact = mix / 255.0;
                const double error = std::fabs(double(got[c]) - exact);
                worst = std::max(worst, error);
                ASSERT_LE(error, 1.0 / 255.0) << "u " << u << " v " << v << " channel " << c;
                // A texel read at its centre is its byte times 1/255, as a point read gives it.
                if (k % 8 == 1) {
                    ASSERT_EQ(got[c], float(std::round(mix)) * (1.0f / 255.0f));
                }
            }
        }
        EXPECT_GT(worst, 0.0);  // the weights are rounded: some value must differ a little
    }
}

// A small level is read through a copy of its texels laid out for filtering: texels written
// again, through a lock or through the level's surface held like a render target's, must be
// what the next draw reads.
TEST(Sampler, TexelsWrittenAgainAreReadAsTheyNowAre) {
    for (bool throughSurface : {false, true}) {
        std::mt19937 rng(11);
        Texture texture(16, 8, 1, 0, Format::A8R8G8B8);
        fillWith(texture, Fill::Noise, rng);
        Surface* surface = throughSurface ? texture.getSurfaceLevel(0) : nullptr;
        State state = State::defaults(false);
        state.stageStates[0][uint32_t(TextureStageState::MagFilter)] = kFilterLinear;
        state.stageStates[0][uint32_t(TextureStageState::MinFilter)] = kFilterLinear;
        const Coordinates c = makeCoordinates(Pattern::Random, 16, 8, rng);
        const float* d[4] = {c.d[0], c.d[1], c.d[2], c.d[3]};
        float r[kPixels], g[kPixels], b[kPixels], a[kPixels];
        SamplerConfig config;
        ASSERT_TRUE(config.configure(&texture, state, 0));
        sampleTextures(config, kPixels, c.u, c.v, d, {r, g, b, a});

        Texture written(16, 8, 1, 0, Format::A8R8G8B8);
        fillWith(written, Fill::Noise, rng);
        if (surface) {
            std::memcpy(surface->data(), written.level(0).data(), 16 * 8 * 4);
            surface->release();
        } else {
            for (uint32_t l = 0; l < texture.levelCount(); ++l) {
                LockedRect locked;
                ASSERT_TRUE(texture.lockRect(l, &locked, nullptr, 0));
                const Surface& s = written.level(l);
                std::memcpy(locked.bits, s.data(), size_t(s.width()) * s.height() * 4);
                texture.unlockRect(l);
            }
        }
        SamplerConfig again, expected;
        ASSERT_TRUE(again.configure(&texture, state, 0));
        ASSERT_TRUE(expected.configure(&written, state, 0));
        sampleTextures(again, kPixels, c.u, c.v, d, {r, g, b, a});
        for (int i = 0; i < kPixels; ++i) {
            const Texel e =
                sampleTexture(expected, c.u[i], c.v[i], c.d[0][i], c.d[1][i], c.d[2][i], c.d[3][i]);
            const float got[4] = {r[i], g[i], b[i], a[i]}, want[4] = {e.r, e.g, e.b, e.a};
            ASSERT_EQ(std::memcmp(got, want, sizeof got), 0)
                << (throughSurface ? "through the surface" : "through a lock") << ", pixel " << i;
        }
    }
}

}  // namespace
}  // namespace gfx
