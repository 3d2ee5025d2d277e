// Per-pixel operations on known colours: blending, alpha test, depth, the texture-stage
// cascade and bump-environment mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <utility>
#include <vector>

#include "draw_helpers.h"
#include "gfx/color_writer.h"

namespace gfx::test {
namespace {

uint32_t bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

// Source (r 0.4, g 0.6, b 1.0, a 0.2) over destination (r 0.8, g 0.2, b 0.4, a 0.6); each
// expected byte is round(255 * result), worked out by hand.
TEST(Blending, EachOperationAndFactorOnKnownColours) {
    const uint32_t src = 0x336699FF, dst = 0x99CC3366;
    struct Case {
        uint32_t op, srcFactor, dstFactor, expected;
        const char* what;
    };
    const Case cases[] = {
        {kBlendOpAdd, kBlendOne, kBlendOne, 0xCCFFCCFF, "add one one (saturates)"},
        {kBlendOpAdd, kBlendSrcAlpha, kBlendInvSrcAlpha, 0x85B84785, "alpha blend"},
        {kBlendOpRevSubtract, kBlendSrcAlpha, kBlendOne, 0x8FB81433, "darken: d - s*as"},
        {kBlendOpSubtract, kBlendOne, kBlendSrcAlpha, 0x143D8FEB, "s - d*as"},
        {kBlendOpMin, kBlendZero, kBlendZero, 0x33663366, "min ignores factors"},
        {kBlendOpMax, kBlendZero, kBlendZero, 0x99CC99FF, "max ignores factors"},
        {kBlendOpAdd, kBlendZero, kBlendOne, dst, "zero one keeps the destination"},
        {kBlendOpAdd, kBlendDestColor, kBlendZero, 0x1F521F66, "modulate by destination"},
        {kBlendOpAdd, kBlendInvDestAlpha, kBlendDestAlpha, 0x70A35CA3, "destination alpha"},
        {kBlendOpAdd, kBlendSrcColor, kBlendInvSrcColor, 0x85A370FF, "source colour"},
        {kBlendOpAdd, kBlendSrcAlphaSat, kBlendOne, 0xCCE05299, "saturated source alpha"},
        {kBlendOpSubtract, kBlendOne, kBlendOne, 0x00006699, "negative results clamp to 0"},
    };
    for (const Case& c : cases) {
        Device d(4, 4);
        useDiffuseOnly(d);
        d.clear(0, nullptr, kClearTarget, dst, 1, 0);
        d.setRenderState(RenderState::AlphaBlendEnable, 1);
        d.setRenderState(RenderState::BlendOp, c.op);
        d.setRenderState(RenderState::SrcBlend, c.srcFactor);
        d.setRenderState(RenderState::DestBlend, c.dstFactor);
        drawQuad(d, 0, 0, 4, 4, src);
        EXPECT_EQ(d.backBuffer().at(1, 2), c.expected) << c.what;
    }
}

// The column writers (eight and four lanes at a time, then one by one) store the very words the
// one-pixel writer does, for every byte a target channel can hold, every blend the writers
// specialise and one they do not, over runs of adjacent and of scattered columns.
TEST(ColorWrite, ColumnWritersStoreWhatThePixelWriterStores) {
    const struct {
        uint32_t src, dst, op;
    } blends[] = {{kBlendSrcAlpha, kBlendOne, kBlendOpAdd},
                  {kBlendSrcAlpha, kBlendOne, kBlendOpRevSubtract},
                  {kBlendOne, kBlendOne, kBlendOpAdd},
                  {kBlendSrcAlpha, kBlendInvSrcAlpha, kBlendOpAdd},
                  {kBlendZero, kBlendSrcColor, kBlendOpAdd},
                  {kBlendDestColor, kBlendZero, kBlendOpAdd},
                  {kBlendOne, kBlendSrcAlpha, kBlendOpSubtract},
                  {kBlendInvDestColor, kBlendDestAlpha, kBlendOpAdd}};
    constexpr int kRow = 3 * kColumnHeight;
    for (const auto& blend : blends) {
        for (int stride : {1, 3}) {
            PixelConfig c;
            c.blend = true;
            c.srcBlend = blend.src, c.destBlend = blend.dst, c.blendOp = blend.op;
            const ColumnWriter write = chooseWriter(c);
            for (int pass = 0; pass < 256 / kColumnHeight; ++pass) {
                std::vector<uint32_t> row(kRow), expected(kRow);
                ShadedColumns s;
                s.n = kColumnHeight;
                for (int i = 0; i < s.n; ++i) {
                    const uint32_t byte = uint32_t(pass * kColumnHeight + i);
                    s.x[i] = i * stride;
                    s.color.r[i] = float(i) / 63.0f;
                    s.color.g[i] = 1.0f - float(i % 7) / 6.0f;
                    s.color.b[i] = 0.37f;
                    s.color.a[i] = float(i % 5) / 4.0f;
                    row[s.x[i]] = byte << 24 | (255 - byte) << 16 | (byte ^ 0x5A) << 8 | byte;
                }
                expected = row;
                for (int i = 0; i < s.n; ++i) {
                    const Texel t{s.color.r[i], s.color.g[i], s.color.b[i], s.color.a[i]};
                    expected[s.x[i]] = writePixel(c, t, row[s.x[i]]);
                }
                write(c, s, row.data(), nullptr);
                for (int i = 0; i < s.n; ++i) {
                    ASSERT_EQ(row[s.x[i]], expected[s.x[i]])
                        << "blend " << blend.src << "/" << blend.dst << "/" << blend.op
                        << ", pixel " << i << ", stride " << stride;
                }
            }
        }
    }
}

// The word writers of a draw whose colour is its texel (stored, or added under ONE, ONE) store
// what the float writer stores for the texel values the sampler gives, for every value it can
// give (bilinear and mipmap mixes in 128 steps to a byte, point reads in whole bytes) over every
// stored byte: the words hold those values rounded to bytes. Alpha comes from the texel or from
// the vertex colour, into targets with and without alpha, over adjacent and scattered columns.
TEST(ColorWrite, WordWritersStoreWhatTheFloatWriterStores) {
    const float kStep = 1.0f / 255.0f / 128.0f;      // the sampler's fixed point, 128 steps a byte
    std::vector<std::pair<float, uint32_t>> texels;  // value, byte of the word
    for (int x = 0; x <= 255 * 128; ++x)
        texels.push_back({float(x) * kStep, uint32_t(x + 64) >> 7});
    for (int x = 0; x <= 255; ++x) texels.push_back({float(x) * (1.0f / 255.0f), uint32_t(x)});
    const int count = int(texels.size());
    constexpr int kRow = 3 * kColumnHeight;
    for (bool add : {false, true}) {
        for (bool wordAlpha : {false, true}) {
            for (bool targetAlpha : {false, true}) {
                PixelConfig c, floats;
                c.blend = add, c.srcBlend = kBlendOne, c.destBlend = kBlendOne;
                c.texelWords = true, c.wordAlpha = wordAlpha, c.targetHasAlpha = targetAlpha;
                floats = c;
                floats.texelWords = false;
                const ColumnWriter write = chooseWriter(c);
                // Texel value k in channel red, with the stored byte (k + j) % 256 under it; green,
                // blue and alpha read values and bytes shifted along, so every pair meets once.
                for (int j = 0; j < 256; ++j) {
                    for (int start = 0; start < count; start += kColumnHeight) {
                        const int stride = (start / kColumnHeight) % 2 ? 3 : 1;
                        std::vector<uint32_t> row(kRow), expected(kRow);
                        ShadedColumns s;
                        s.n = std::min(kColumnHeight, count - start);
                        for (int i = 0; i < s.n; ++i) {
                            auto value = [&](int shift) {
                                return texels[(start + i + shift) % count];
                            };
                            auto byte = [&](int shift) {
                                return uint32_t(start + i + j + shift) & 0xff;
                            };
                            const auto r = value(0), g = value(1), b = value(2), a = value(3);
                            s.x[i] = i * stride;
                            s.words[i] = a.second << 24 | r.second << 16 | g.second << 8 | b.second;
                            s.color.a[i] = float((i * 37) % 256) / 255.0f;  // a vertex alpha
                            row[s.x[i]] = byte(3) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2);
                            const Texel t{r.first, g.first, b.first,
                                          wordAlpha ? a.first : s.color.a[i]};
                            expected[s.x[i]] = writePixel(floats, t, row[s.x[i]]);
                        }
                        write(c, s, row.data(), nullptr);
                        for (int i = 0; i < s.n; ++i) {
                            ASSERT_EQ(row[s.x[i]], expected[s.x[i]])
                                << (add ? "added" : "stored") << (wordAlpha ? ", texel alpha" : "")
                                << (targetAlpha ? ", target alpha" : "") << ", texel " << start + i
                                << ", byte shift " << j;
                        }
                    }
                }
            }
        }
    }
}

TEST(ColorWrite, MaskKeepsDisabledChannels) {
    Device d(4, 4);
    useDiffuseOnly(d);
    d.clear(0, nullptr, kClearTarget, 0x11223344, 1, 0);
    d.setRenderState(RenderState::ColorWriteEnable, kColorWriteRed | kColorWriteAlpha);
    drawQuad(d, 0, 0, 4, 4, 0xAABBCCDD);
    EXPECT_EQ(d.backBuffer().at(0, 0), 0xAABB3344u);
}

TEST(AlphaTest, ThresholdsCompareTheRoundedAlphaWithTheReference) {
    // Vertex alpha 100 of 255.
    const struct {
        uint32_t func, ref;
        bool drawn;
    } cases[] = {{kCmpGreater, 99, true},       {kCmpGreater, 100, false},
                 {kCmpGreaterEqual, 100, true}, {kCmpGreaterEqual, 101, false},
                 {kCmpLess, 101, true},         {kCmpLess, 100, false},
                 {kCmpLessEqual, 99, false},    {kCmpEqual, 100, true},
                 {kCmpNotEqual, 100, false},    {kCmpNever, 0, false},
                 {kCmpAlways, 255, true},       {kCmpGreater, 0x1FF63, true}};  // low 8 bits: 99
    for (const auto& c : cases) {
        Device d(4, 4);
        useDiffuseOnly(d);
        d.clear(0, nullptr, kClearTarget, 0, 1, 0);
        d.setRenderState(RenderState::AlphaTestEnable, 1);
        d.setRenderState(RenderState::AlphaFunc, c.func);
        d.setRenderState(RenderState::AlphaRef, c.ref);
        drawQuad(d, 0, 0, 4, 4, 0x64FFFFFF);
        EXPECT_EQ(d.backBuffer().at(2, 2) == 0x64FFFFFFu, c.drawn) << c.func << " " << c.ref;
    }
}

TEST(Depth, NearerSurfacesWinAndWritesFollowTheSwitch) {
    Device d(8, 8);
    useDiffuseOnly(d);
    d.clear(0, nullptr, kClearTarget | kClearZBuffer, 0, 1, 0);
    drawQuad(d, 0, 0, 8, 8, 0xFFFF0000, 0, 0, 1, 1, 0.8f);
    drawQuad(d, 0, 0, 8, 8, 0xFF00FF00, 0, 0, 1, 1, 0.2f);
    drawQuad(d, 0, 0, 8, 8, 0xFF0000FF, 0, 0, 1, 1, 0.5f);  // behind green
    EXPECT_EQ(d.backBuffer().at(3, 3), 0xFF00FF00u);
    // Depth 0.2 stored as round(0.2 * (2^24 - 1)).
    EXPECT_EQ(d.state().depthStencil->at(3, 3) >> 8, uint32_t(0.2 * 16777215.0 + 0.5));
    // The same depth again passes LESSEQUAL.
    drawQuad(d, 0, 0, 8, 8, 0xFFFFFF00, 0, 0, 1, 1, 0.2f);
    EXPECT_EQ(d.backBuffer().at(3, 3), 0xFFFFFF00u);
    // Without depth writes a nearer quad draws but leaves the depth for the next one.
    d.setRenderState(RenderState::ZWriteEnable, 0);
    drawQuad(d, 0, 0, 8, 8, 0xFF00FFFF, 0, 0, 1, 1, 0.1f);
    EXPECT_EQ(d.backBuffer().at(3, 3), 0xFF00FFFFu);
    drawQuad(d, 0, 0, 8, 8, 0xFFFFFFFF, 0, 0, 1, 1, 0.15f);
    EXPECT_EQ(d.backBuffer().at(3, 3), 0xFFFFFFFFu);
    // With depth testing off everything draws.
    d.setRenderState(RenderState::ZEnable, 0);
    drawQuad(d, 0, 0, 8, 8, 0xFF123456, 0, 0, 1, 1, 0.9f);
    EXPECT_EQ(d.backBuffer().at(3, 3), 0xFF123456u);
}

// A draw whose blend or write mask keeps every stored colour still tests and writes depth; its
// colour stays byte for byte, except that a target without alpha reads alpha as 1 and the ZERO,
// ONE blend stores that. An alpha test still drops pixels, and with them their depth.
TEST(Depth, DrawsThatKeepTheColourStillWriteDepth) {
    const uint32_t stored = 0x12345678;
    const uint32_t written = uint32_t(0.2 * 16777215.0 + 0.5), cleared = 0xFFFFFF;
    const struct {
        const char* what;
        Format target;
        bool blend;
        uint32_t mask;
        bool alphaTest;
        uint32_t color, depth;
    } cases[] = {
        {"zero, one", Format::A8R8G8B8, true, 0xF, false, stored, written},
        {"empty write mask", Format::A8R8G8B8, false, 0, false, stored, written},
        {"zero, one without alpha", Format::X8R8G8B8, true, 0xF, false, 0xFF345678, written},
        {"zero, one without alpha, alpha masked", Format::X8R8G8B8, true, 0x7, false, stored,
         written},
        {"empty write mask without alpha", Format::X8R8G8B8, false, 0, false, stored, written},
        {"alpha test drops every pixel", Format::A8R8G8B8, true, 0xF, true, stored, cleared},
    };
    for (const auto& c : cases) {
        Device d(8, 8);
        Texture* target = d.createTexture(8, 8, 1, kUsageRenderTarget, c.target, 0);
        ASSERT_NE(target, nullptr);
        Surface* level = target->getSurfaceLevel(0);
        Surface* depth = d.getDepthStencilSurface();
        ASSERT_TRUE(d.setRenderTarget(level, depth));
        useDiffuseOnly(d);
        d.clear(0, nullptr, kClearTarget | kClearZBuffer, stored, 1, 0);
        d.setRenderState(RenderState::AlphaBlendEnable, c.blend);
        d.setRenderState(RenderState::SrcBlend, kBlendZero);
        d.setRenderState(RenderState::DestBlend, kBlendOne);
        d.setRenderState(RenderState::ColorWriteEnable, c.mask);
        d.setRenderState(RenderState::AlphaTestEnable, c.alphaTest);
        d.setRenderState(RenderState::AlphaFunc, kCmpGreater);
        d.setRenderState(RenderState::AlphaRef, 0x80);
        drawQuad(d, 0, 0, 8, 8, 0x40ABCDEF, 0, 0, 1, 1, 0.2f);
        d.finishDrawing();
        for (auto [x, y] : {std::pair{0, 0}, std::pair{3, 5}, std::pair{7, 7}}) {
            EXPECT_EQ(level->at(x, y), c.color) << c.what << " at " << x << ", " << y;
            EXPECT_EQ(depth->at(x, y) >> 8, c.depth) << c.what << " at " << x << ", " << y;
        }
        d.setRenderTarget(&d.backBuffer(), depth);
        depth->release();
        level->release();
        target->release();
    }
}

// Where every stored depth is known to be the farthest, LESSEQUAL lets pixels through without
// reading the buffer. Each way of changing depth must end that knowledge for what it touched,
// and only there: a far quad drawn without depth writes must still hide behind what is nearer.
TEST(Depth, TestsSkippedOverTheFarthestDepthFollowEveryChange) {
    constexpr int kW = 200, kH = 100;
    constexpr uint32_t kOld = 0xFF000000, kProbe = 0xFF00FF00;
    struct Case {
        const char* what;
        std::function<void(Device&)> change;
        // Whether (x, y) ends nearer than the probe's 0.5.
        std::function<bool(int, int)> nearer;
    };
    auto clearDepth = [](Device& d, const Rect* r, float z, uint32_t flags = kClearZBuffer) {
        d.clear(r ? 1 : 0, r, flags, 0, z, 0);
    };
    const Case cases[] = {
        {"nothing", [](Device&) {}, [](int, int) { return false; }},
        {"a quad writing depth over part of a tile",
         [](Device& d) { drawQuad(d, 10, 5, 30, 12, kOld, 0, 0, 1, 1, 0.2f); },
         [](int x, int y) { return x >= 10 && x < 30 && y >= 5 && y < 12; }},
        {"a clear of part of a tile to a nearer depth",
         [&](Device& d) {
             const Rect r{70, 20, 90, 40};
             clearDepth(d, &r, 0.3f);
         },
         [](int x, int y) { return x >= 70 && x < 90 && y >= 20 && y < 40; }},
        {"the farthest depth cleared over a whole tile and over part of one",
         [&](Device& d) {
             clearDepth(d, nullptr, 0.3f);
             const Rect whole{0, 0, 64, 16}, part{100, 50, 110, 60};
             clearDepth(d, &whole, 1.0f);
             clearDepth(d, &part, 1.0f);
         },
         [](int x, int y) {
             return !(x < 64 && y < 16) && !(x >= 100 && x < 110 && y >= 50 && y < 60);
         }},
        {"the farthest depth cleared across rows the threads clear apart",
         [&](Device& d) {
             clearDepth(d, nullptr, 0.3f);
             const Rect tiles{0, 48, 128, 96}, part{130, 60, 140, 70};
             clearDepth(d, &tiles, 1.0f);
             clearDepth(d, &part, 1.0f);
         },
         [](int x, int y) {
             return !(x < 128 && y >= 48 && y < 96) && !(x >= 130 && x < 140 && y >= 60 && y < 70);
         }},
        {"a stencil clear after a nearer depth",
         [&](Device& d) {
             clearDepth(d, nullptr, 0.3f);
             clearDepth(d, nullptr, 1.0f, kClearStencil);
         },
         [](int, int) { return true; }},
        {"a copy from another depth surface",
         [](Device& d) {
             Surface* depth = d.getDepthStencilSurface();
             Surface* other = d.createDepthStencilSurface(kW, kH, Format::D24S8, 0);
             d.setRenderTarget(&d.backBuffer(), other);
             d.clear(0, nullptr, kClearZBuffer, 0, 0.3f, 0);
             d.setRenderTarget(&d.backBuffer(), depth);
             EXPECT_TRUE(d.copyRects(other, nullptr, 0, depth, nullptr));
             other->release();
             depth->release();
         },
         [](int, int) { return true; }},
    };
    for (uint32_t threads : {1u, 2u, 8u}) {
        for (const Case& c : cases) {
            Device d(kW, kH);
            d.setThreadCount(threads);
            useDiffuseOnly(d);
            d.clear(0, nullptr, kClearTarget | kClearZBuffer, kOld, 1, 0);
            c.change(d);
            d.setRenderState(RenderState::ZWriteEnable, 0);
            // Small quads, so that each batch of pixels lies in one tile.
            for (int y = 0; y < kH; y += 8) {
                for (int x = 0; x < kW; x += 32) {
                    drawQuad(d, float(x), float(y), float(std::min(x + 32, kW)),
                             float(std::min(y + 8, kH)), kProbe, 0, 0, 1, 1, 0.5f);
                }
            }
            int wrong = 0;
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW; ++x) {
                    wrong += d.backBuffer().at(x, y) != (c.nearer(x, y) ? kOld : kProbe);
                }
            }
            EXPECT_EQ(wrong, 0) << c.what << ", " << threads << " threads";
        }
    }
}

// Pixels of several rows are shaded together; the depth test drops some of each row before
// shading, and every survivor must still be shaded once, at its own place with its own texel.
// A staircase of near quads (row y covers columns 0..y % 4 at depth 0.2, the rest keeps the
// cleared 1.0) sits under a full-screen texture at depth 0.5 whose texel (x, y) is unique,
// added to the target so that a pixel shaded twice shows.
TEST(Depth, EachFunctionKeepsTheRightPixelsOfEveryRow) {
    constexpr int kSize = 8;
    const uint32_t mask = 0xFF102030;
    auto texel = [](int x, int y) {
        return 0x80000000u | uint32_t(x * 16 + 8) << 16 | uint32_t(y * 16 + 8);
    };
    auto addSaturated = [](uint32_t a, uint32_t b) {
        uint32_t sum = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            sum |= std::min(((a >> shift) & 0xff) + ((b >> shift) & 0xff), 255u) << shift;
        }
        return sum;
    };
    struct Case {
        uint32_t func;
        bool overMask, overClear;  // whether 0.5 passes against 0.2 and against 1.0
    };
    const Case cases[] = {
        {kCmpLess, false, true},         {kCmpGreater, true, false}, {kCmpLessEqual, false, true},
        {kCmpGreaterEqual, true, false}, {kCmpEqual, false, false},  {kCmpNotEqual, true, true},
        {kCmpNever, false, false},       {kCmpAlways, true, true},
    };
    for (const Case& c : cases) {
        Device d(kSize, kSize);
        useDiffuseOnly(d);
        d.clear(0, nullptr, kClearTarget | kClearZBuffer, 0, 1, 0);
        for (int y = 0; y < kSize; ++y) {
            drawQuad(d, 0, float(y), float(y % 4 + 1), float(y + 1), mask, 0, 0, 1, 1, 0.2f);
        }
        Texture* t =
            makeTexture(d, kSize, kSize, 1, [&](uint32_t, int x, int y) { return texel(x, y); });
        useTextureOnly(d, t);
        d.setRenderState(RenderState::ZFunc, c.func);
        d.setRenderState(RenderState::AlphaBlendEnable, 1);
        d.setRenderState(RenderState::SrcBlend, kBlendOne);
        d.setRenderState(RenderState::DestBlend, kBlendOne);
        drawQuad(d, 0, 0, kSize, kSize, 0xFFFFFFFF, 0, 0, 1, 1, 0.5f);
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const bool masked = x <= y % 4;
                const uint32_t before = masked ? mask : 0u;
                const bool passes = masked ? c.overMask : c.overClear;
                EXPECT_EQ(d.backBuffer().at(x, y),
                          passes ? addSaturated(before, texel(x, y)) : before)
                    << "function " << c.func << " at " << x << ", " << y;
            }
        }
        d.setTexture(0, nullptr);
        t->release();
    }
}

// Texture colour (r 0.2, g 0.4, b 0.6, a 0.8) and diffuse (r 0.6, g 0.6, b 0.2, a 0.4).
TEST(TextureStages, OperationsAndArgumentsOnKnownColours) {
    const uint32_t tex = 0xCC336699, diffuse = 0x66999933;
    struct Case {
        uint32_t colorOp, arg1, arg2, alphaOp, alphaArg1, alphaArg2, expected;
        const char* what;
    };
    const Case cases[] = {
        {kTopSelectArg1, kTaTexture, kTaCurrent, kTopSelectArg1, kTaTexture, 0, tex, "texture"},
        {kTopSelectArg2, kTaTexture, kTaDiffuse, kTopSelectArg2, kTaTexture, kTaDiffuse, diffuse,
         "diffuse as arg 2"},
        // 0.2*0.6 = 0.12 -> 31; 0.4*0.6 = 0.24 -> 61; 0.6*0.2 = 0.12 -> 31; alpha 0.32 -> 82.
        {kTopModulate, kTaTexture, kTaCurrent, kTopModulate, kTaTexture, kTaDiffuse, 0x521F3D1F,
         "modulate"},
        // 0.8 -> 204, 1.0, 0.8 -> 204; alpha 1.2 clamps to 255.
        {kTopAdd, kTaTexture, kTaDiffuse, kTopAdd, kTaTexture, kTaDiffuse, 0xFFCCFFCC, "add"},
        // Complement: 1 - texture = (0.8, 0.6, 0.4), alpha of the complemented diffuse 0.6.
        {kTopSelectArg1, kTaTexture | kTaComplement, 0, kTopSelectArg1, kTaDiffuse | kTaComplement,
         0, 0x99CC9966, "complement"},
        // Alpha replicate: texture alpha 0.8 in every channel.
        {kTopSelectArg1, kTaTexture | kTaAlphaReplicate, 0, kTopSelectArg1, kTaTexture, 0,
         0xCCCCCCCC, "alpha replicate"},
        // Texture factor 0x80402010 times texture: 64 * 0.2 = 12.8, 32 * 0.4 = 12.8, 16 * 0.6
        // = 9.6.
        {kTopModulate, kTaTFactor, kTaTexture, kTopSelectArg1, kTaTFactor, 0, 0x800D0D0A,
         "texture factor"},
        // Alpha disabled: alpha passes from CURRENT (the diffuse alpha at stage 0).
        {kTopSelectArg1, kTaTexture, 0, kTopDisable, 0, 0, 0x66336699, "alpha op disabled"},
        // CURRENT at stage 0 is the vertex colour.
        {kTopSelectArg1, kTaCurrent, 0, kTopSelectArg1, kTaTexture, 0, 0xCC999933,
         "current colour at stage 0"},
        // Only the vertex alpha, complemented: 1 - 0.4 = 0.6 -> 153.
        {kTopSelectArg1, kTaTexture, 0, kTopSelectArg1, kTaDiffuse | kTaComplement, 0, 0x99336699,
         "complemented vertex alpha"},
        // The texture's colour as it is, its alpha worked on: 0.8 * 0.4 = 0.32 -> 82; 1 - 0.8
        // = 0.2 -> 51; the vertex alpha.
        {kTopSelectArg1, kTaTexture, 0, kTopModulate, kTaTexture, kTaDiffuse, 0x52336699,
         "texture colour, modulated alpha"},
        {kTopSelectArg1, kTaTexture, 0, kTopSelectArg1, kTaTexture | kTaComplement, 0, 0x33336699,
         "texture colour, complemented alpha"},
        {kTopSelectArg1, kTaTexture, 0, kTopSelectArg1, kTaDiffuse, 0, 0x66336699,
         "texture colour, vertex alpha"},
    };
    for (const Case& c : cases) {
        Device d(4, 4);
        Texture* t = makeTexture(d, 4, 4, 1, [&](uint32_t, int, int) { return tex; });
        useTextureOnly(d, t);
        d.setRenderState(RenderState::TextureFactor, 0x80402010);
        d.setTextureStageState(0, TextureStageState::ColorOp, c.colorOp);
        d.setTextureStageState(0, TextureStageState::ColorArg1, c.arg1);
        d.setTextureStageState(0, TextureStageState::ColorArg2, c.arg2);
        d.setTextureStageState(0, TextureStageState::AlphaOp, c.alphaOp);
        d.setTextureStageState(0, TextureStageState::AlphaArg1, c.alphaArg1);
        d.setTextureStageState(0, TextureStageState::AlphaArg2, c.alphaArg2);
        drawQuad(d, 0, 0, 4, 4, diffuse);
        EXPECT_EQ(d.backBuffer().at(1, 1), c.expected) << c.what;
        t->release();
    }
}

// Stage 0 passes the texture on; the vertex colour reaches the picture only through stage 1.
// Colours as above; texture factor (a 0x80, r 0.251, g 0.125, b 0.063).
TEST(TextureStages, ALaterStageReadsTheVertexColour) {
    const uint32_t tex = 0xCC336699, diffuse = 0x66999933;
    struct Case {
        uint32_t colorOp, arg1, arg2, expected;
        const char* what;
    };
    const Case cases[] = {
        // 0.2*0.6 -> 31, 0.4*0.6 -> 61, 0.6*0.2 -> 31; alpha stays the texture's.
        {kTopModulate, kTaCurrent, kTaDiffuse, 0xCC1F3D1F, "diffuse argument"},
        // factor * 0.4 + current * 0.6: 56.2, 74.0, 98.2.
        {kTopBlendDiffuseAlpha, kTaTFactor, kTaCurrent, 0xCC384A62, "blend by diffuse alpha"},
        // Neither argument names it: the texture alone.
        {kTopSelectArg1, kTaCurrent, kTaTFactor, tex, "not read"},
    };
    for (const Case& c : cases) {
        Device d(4, 4);
        Texture* t = makeTexture(d, 4, 4, 1, [&](uint32_t, int, int) { return tex; });
        useTextureOnly(d, t);
        d.setRenderState(RenderState::TextureFactor, 0x80402010);
        d.setTextureStageState(1, TextureStageState::ColorOp, c.colorOp);
        d.setTextureStageState(1, TextureStageState::ColorArg1, c.arg1);
        d.setTextureStageState(1, TextureStageState::ColorArg2, c.arg2);
        d.setTextureStageState(1, TextureStageState::AlphaOp, kTopSelectArg1);
        d.setTextureStageState(1, TextureStageState::AlphaArg1, kTaCurrent);
        drawQuad(d, 0, 0, 4, 4, diffuse);
        EXPECT_EQ(d.backBuffer().at(1, 1), c.expected) << c.what;
        t->release();
    }
}

// Later stages that select CURRENT's colour as it is pass it on, and still work out their own
// alpha from CURRENT, the vertex colour or their own texture (alpha 0x40 at stage 1).
TEST(TextureStages, StagesPassingTheColourOnWorkOutTheirAlpha) {
    const uint32_t tex = 0xCC336699, diffuse = 0x66999933;
    struct Stage {
        uint32_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
    };
    const Stage textureAsIs{kTopSelectArg1, kTaTexture, 0, kTopSelectArg1, kTaTexture, 0};
    const Stage modulated{kTopModulate, kTaTexture, kTaDiffuse, kTopSelectArg1, kTaTexture, 0};
    auto passing = [](uint32_t alphaOp, uint32_t alphaArg1, uint32_t alphaArg2) {
        return Stage{kTopSelectArg1, kTaCurrent, 0, alphaOp, alphaArg1, alphaArg2};
    };
    struct Case {
        const char* what;
        std::vector<Stage> stages;
        uint32_t expected;
    };
    const Case cases[] = {
        // 0.8 * 0.4 = 0.32 -> 82.
        {"current alpha times the vertex alpha",
         {textureAsIs, passing(kTopModulate, kTaCurrent, kTaDiffuse)},
         0x52336699},
        {"its own texture's alpha",
         {textureAsIs, passing(kTopSelectArg1, kTaTexture, 0)},
         0x40336699},
        // 0.32 + 0.4 = 0.72 -> 184.
        {"two stages passing it on",
         {textureAsIs, passing(kTopModulate, kTaCurrent, kTaDiffuse),
          passing(kTopAdd, kTaCurrent, kTaDiffuse)},
         0xB8336699},
        // 0.2*0.6 -> 31, 0.4*0.6 -> 61, 0.6*0.2 -> 31; alpha kept from stage 0.
        {"after a modulation, alpha disabled", {modulated, passing(kTopDisable, 0, 0)}, 0xCC1F3D1F},
    };
    for (const Case& c : cases) {
        Device d(4, 4);
        Texture* t = makeTexture(d, 4, 4, 1, [&](uint32_t, int, int) { return tex; });
        Texture* t1 = makeTexture(d, 4, 4, 1, [&](uint32_t, int, int) { return 0x40FFFFFFu; });
        useTextureOnly(d, t);
        for (uint32_t s = 0; s < c.stages.size(); ++s) {
            const Stage& st = c.stages[s];
            if (s > 0) d.setTexture(s, t1);
            d.setTextureStageState(s, TextureStageState::ColorOp, st.colorOp);
            d.setTextureStageState(s, TextureStageState::ColorArg1, st.colorArg1);
            d.setTextureStageState(s, TextureStageState::ColorArg2, st.colorArg2);
            d.setTextureStageState(s, TextureStageState::AlphaOp, st.alphaOp);
            d.setTextureStageState(s, TextureStageState::AlphaArg1, st.alphaArg1);
            d.setTextureStageState(s, TextureStageState::AlphaArg2, st.alphaArg2);
        }
        drawQuad(d, 0, 0, 4, 4, diffuse);
        EXPECT_EQ(d.backBuffer().at(1, 1), c.expected) << c.what;
        for (uint32_t s = 0; s < c.stages.size(); ++s) d.setTexture(s, nullptr);
        t->release();
        t1->release();
    }
}

TEST(TextureStages, MissingTextureOrDisabledStageGivesTheVertexColour) {
    Device d(4, 4);
    d.setRenderState(RenderState::CullMode, kCullNone);
    // Default stage 0 (MODULATE texture by current) without a texture.
    drawQuad(d, 0, 0, 4, 4, 0x80402010);
    EXPECT_EQ(d.backBuffer().at(0, 0), 0x80402010u);
    // A second stage adding a texture it does not have is skipped as well.
    d.setTextureStageState(1, TextureStageState::ColorOp, kTopAdd);
    drawQuad(d, 0, 0, 4, 4, 0x80403020);
    EXPECT_EQ(d.backBuffer().at(0, 0), 0x80403020u);
}

// The du/dv map (stage 0) is red 0.2, green 0.4 everywhere. Stage 1 reads a 16 x 16 texture
// whose texels are all different, at coordinates moved by the stage-0 matrix:
// u' = u + m00 du + m10 dv, v' = v + m01 du + m11 dv; the shifts are chosen as whole texels.
TEST(BumpMapping, StageZeroMatrixMovesStageOneCoordinates) {
    const struct {
        float m00, m01, m10, m11;
        int shiftX, shiftY;
    } cases[] = {{0.625f, 0, 0, 0.15625f, 2, 1},   // 0.625*0.2 = 2/16, 0.15625*0.4 = 1/16
                 {0, 1.5625f, 0.46875f, 0, 3, 5},  // 0.46875*0.4 = 3/16, 1.5625*0.2 = 5/16
                 {0, 0, 0, 0, 0, 0}};
    auto envTexel = [](uint32_t, int x, int y) {
        return 0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | 0x55;
    };
    for (const auto& c : cases) {
        Device d(16, 16);
        Texture* bump = makeTexture(d, 4, 4, 1, [](uint32_t, int, int) { return 0xFF336600u; });
        Texture* env = makeTexture(d, 16, 16, 1, envTexel);
        d.setRenderState(RenderState::CullMode, kCullNone);
        d.setTexture(0, bump);
        d.setTexture(1, env);
        d.setTextureStageState(0, TextureStageState::ColorOp, kTopBumpEnvMap);
        d.setTextureStageState(0, TextureStageState::ColorArg1, kTaTexture);
        d.setTextureStageState(0, TextureStageState::BumpEnvMat00, bits(c.m00));
        d.setTextureStageState(0, TextureStageState::BumpEnvMat01, bits(c.m01));
        d.setTextureStageState(0, TextureStageState::BumpEnvMat10, bits(c.m10));
        d.setTextureStageState(0, TextureStageState::BumpEnvMat11, bits(c.m11));
        d.setTextureStageState(1, TextureStageState::ColorOp, kTopSelectArg1);
        d.setTextureStageState(1, TextureStageState::ColorArg1, kTaTexture);
        d.setTextureStageState(1, TextureStageState::AlphaOp, kTopSelectArg1);
        d.setTextureStageState(1, TextureStageState::AlphaArg1, kTaTexture);
        drawQuad(d, -0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(d.backBuffer().at(x, y),
                          envTexel(0, (x + c.shiftX) % 16, (y + c.shiftY) % 16))
                    << x << "," << y << " shift " << c.shiftX << "," << c.shiftY;
        bump->release();
        env->release();
    }
}

// The bump stage gives no colour: the stage after it sees CURRENT from before the bump stage.
TEST(BumpMapping, StageAfterBumpSeesColourFromBeforeIt) {
    Device d(4, 4);
    Texture* base = makeTexture(d, 4, 4, 1, [](uint32_t, int, int) { return 0xFF102030u; });
    Texture* bump = makeTexture(d, 4, 4, 1, [](uint32_t, int, int) { return 0xFF000000u; });
    Texture* env = makeTexture(d, 4, 4, 1, [](uint32_t, int, int) { return 0xFF010203u; });
    d.setRenderState(RenderState::CullMode, kCullNone);
    d.setTexture(0, base), d.setTexture(1, bump), d.setTexture(2, env);
    d.setTextureStageState(0, TextureStageState::ColorOp, kTopSelectArg1);
    d.setTextureStageState(1, TextureStageState::ColorOp, kTopBumpEnvMap);
    d.setTextureStageState(1, TextureStageState::ColorArg1, kTaCurrent);
    d.setTextureStageState(2, TextureStageState::ColorOp, kTopAdd);
    d.setTextureStageState(2, TextureStageState::AlphaOp, kTopSelectArg1);
    d.setTextureStageState(2, TextureStageState::AlphaArg1, kTaCurrent);
    drawQuad(d, 0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(d.backBuffer().at(2, 2), 0xFF112233u);
    base->release(), bump->release(), env->release();
}

}  // namespace
}  // namespace gfx::test
