// The column interpreter against the pixel-by-pixel one: programs covering the arithmetic, the
// source and result modifiers, co-issue and the texture instructions, run over a group of
// pixels with awkward inputs (out of range, not a number), must give every pixel the colour and
// the discard decision the pixel interpreter gives it, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gfx/shaders/pixel_shader.h"
#include "token_builders.h"

namespace gfx {
namespace {

using namespace test;

// Each code opens one instruction in a case's body, followed by its destination token and then its
// sources. Texture instructions here carry a destination alone.
constexpr uint32_t kMov = 1, kAdd = 2, kSub = 3, kMad = 4, kMul = 5, kDp3 = 8, kDp4 = 9, kLrp = 18,
                   kTexCoord = 64, kTexKill = 65, kTex = 66, kCnd = 80, kCmp = 88;
// Combined with the code by OR, as in kMov | kCoIssue, to pair an instruction with the one just
// before it.
constexpr uint32_t kCoIssue = 0x40000000;
constexpr uint32_t kNegate = 1, kBias = 2, kBiasNegate = 3, kSign = 4, kSignNegate = 5,
                   kComplement = 6;
// kSaturate and kTimes2 share the value 1 without clashing because they go into different
// arguments of dst, the fourth and the fifth. The fifth is a signed four-bit shift, so 0xF is -1
// and halves the result.
constexpr uint32_t kSaturate = 1, kTimes2 = 1, kTimes4 = 2, kHalf = 0xF;
constexpr int kPixels = 13;  // not a multiple of any vector width

// Depends on nothing but its arguments, so both interpreters can be fed identical values. Channel
// 1 of pixel 5 is not a number for every salt, so operations there meet it in all their operands.
float input(int pixel, int channel, int salt) {
    // Spread over -0.6 .. 1.6, with a not-a-number and exact edges among them.
    if (pixel == 5 && channel == 1) return std::numeric_limits<float>::quiet_NaN();
    if (pixel == 7) return channel == 0 ? 0.0f : 1.0f;
    // The remainder runs from 0 to 16, which maps to -0.6 through 1.6. Pixel 0, channel 0, salt 2
    // gives 10, hence -0.6 + 2.2 * 0.625 = 0.775.
    return -0.6f + 2.2f * float((pixel * 7 + channel * 3 + salt * 5) % 17) / 16.0f;
}

struct Case {
    const char* name;
    uint32_t version;
    // Holds neither the version token nor the end token; the test adds both.
    std::vector<uint32_t> body;
    // Bit s stands for stage s, so 0x4 is stage 2 alone. Both paths take their textures from this
    // mask.
    uint32_t texturedStages;  // stages whose tex reads a texture
};

const Case kCases[] = {
    {"raster composite",
     kPs13,
     {kTex, dst(T, 0), kTex, dst(T, 1), kMov, dst(R, 0), src(T, 0), kMov, dst(R, 0, 0x8),
      src(T, 1, kZ)},
     0x3},
    {"modulate with bias, complement and saturate",
     kPs11,
     {kTex, dst(T, 0), kTexCoord, dst(T, 1), kMul, dst(R, 0, 0xF, 0, kTimes2), src(T, 0), src(V, 0),
      kAdd, dst(R, 0, 0x7, kSaturate), src(R, 0), src(T, 1, 0xE4, kBias), kMov, dst(R, 0, 0x8),
      src(V, 1, kW, kComplement)},
     0x1},
    {"co-issued pair reading what its partner writes",
     kPs11,
     {kMad, dst(R, 1), src(V, 0), src(C, 0), src(V, 1, 0xE4, kSign), kMov, dst(R, 0), src(V, 1),
      kMul, dst(R, 0, 0x7, 0, kTimes4), src(R, 1), src(C, 1, 0xE4, kNegate), kMov | kCoIssue,
      dst(R, 0, 0x8, 0, kHalf), src(R, 0, kZ, kSignNegate)},
     0},
    {"dot products and lerp",
     kPs12,
     {kTex, dst(T, 0), kDp3, dst(R, 1, 0xF, kSaturate), src(T, 0, 0xE4, kSign),
      src(V, 0, 0xE4, kSign), kDp4, dst(R, 0), src(V, 0), src(V, 1, 0xE4, kBiasNegate), kLrp,
      dst(R, 0, 0x7), src(R, 1), src(V, 0), src(R, 0)},
     0x1},
    {"texkill and cnd on r0.a",
     kPs11,
     {kTexKill, dst(T, 0), kTex, dst(T, 1), kMov, dst(R, 0), src(V, 1), kCnd, dst(R, 0),
      src(R, 0, kW), src(T, 1), src(V, 0)},
     0x2},
    {"cmp and subtract with a halved result",
     kPs12,
     {kTex, dst(T, 2), kCmp, dst(R, 0), src(V, 0, 0xE4, kBias), src(T, 2), src(C, 2, 0xE4, kNegate),
      kSub, dst(R, 0, 0x8, 0, kHalf), src(R, 0, kW), src(C, 0, kW)},
     0x4},
    {"temporaries read before they are written in full",
     kPs11,
     {kAdd, dst(R, 1, 0x8), src(V, 0), src(V, 1), kMul, dst(R, 0, 0x7), src(R, 1, kW), src(V, 1),
      kAdd, dst(R, 0, 0x7), src(R, 0), src(R, 1)},
     0},
    {"tex of a stage without a texture",
     kPs13,
     {kTex, dst(T, 0), kTex, dst(T, 3), kAdd, dst(R, 0), src(T, 0), src(T, 3)},
     0x8},
};

// Texels the pixel interpreter's sampler hands back: the same columns the group path reads.
struct Texels {
    // Indexed by stage, channel, then pixel.
    float c[4][4][kPixels];
    uint32_t textured;
    // Must be set before each run of the pixel interpreter, since the sampler is not told which
    // pixel is being shaded.
    int pixel;

    // The coordinates are ignored, so filtering and addressing play no part in the comparison.
    static Float4 sample(const void* self, uint32_t stage, float, float, float) {
        const Texels& t = *static_cast<const Texels*>(self);
        // A stage without a texture reads as opaque black. The column path gets no texel pointers
        // for such a stage and has to arrive at the same colour.
        if (!(t.textured & (1u << stage))) return {0, 0, 0, 1};
        const int i = t.pixel;
        return {t.c[stage][0][i], t.c[stage][1][i], t.c[stage][2][i], t.c[stage][3][i]};
    }
};

// Comparing with == would reject two identical not-a-number results and accept 0 against -0.
bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(ProgramColumns, EveryPixelAsThePixelInterpreterShadesIt) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::vector<uint32_t> tokens = join({{c.version}, c.body, {kEnd}});
        auto program = PixelShaderProgram::create(tokens, &error);
        ASSERT_TRUE(program) << error;
        ASSERT_TRUE(program->columnar());

        float colour[2][4][kPixels], coord[4][4][kPixels];
        Texels texels;
        texels.textured = c.texturedStages;
        for (int i = 0; i < kPixels; ++i) {
            for (int k = 0; k < 4; ++k) {
                // Salts 0 and 1 feed the colours, 2 to 5 the coordinates and 6 to 9 the texels, so
                // mixing up two registers or stages changes the values at ordinary pixels.
                colour[0][k][i] = input(i, k, 0), colour[1][k][i] = input(i, k, 1);
                for (int s = 0; s < 4; ++s) {
                    coord[s][k][i] = input(i, k, 2 + s);
                    texels.c[s][k][i] = input(i, k, 6 + s);
                }
            }
        }
        PixelShaderEnvironment env;
        env.constants[0] = {0.25f, -0.5f, 0.75f, 0.5f};
        env.constants[1] = {1.5f, 0.3f, -2.0f, 0.1f};
        env.constants[2] = {-0.2f, 0.9f, 0.4f, -1.0f};
        env.sampler = {&Texels::sample, &texels};

        // The inputs point into the local arrays above, which must stay alive and unchanged until
        // runColumns returns.
        PixelColumnInputs in;
        in.n = kPixels;
        for (int k = 0; k < 4; ++k) {
            in.colour[0][k] = colour[0][k], in.colour[1][k] = colour[1][k];
            for (int s = 0; s < 4; ++s) {
                in.texCoord[s][k] = coord[s][k];
                if (c.texturedStages & (1u << s)) in.texel[s][k] = texels.c[s][k];
            }
        }
        PixelColumnOutput columns;
        program->runColumns(in, env, columns);

        // Gather each pixel's values back out of the same columns and shade it alone as the
        // reference.
        for (int i = 0; i < kPixels; ++i) {
            PixelInputs pixel;
            for (int k = 0; k < 4; ++k) {
                pixel.colour[0][k] = colour[0][k][i], pixel.colour[1][k] = colour[1][k][i];
                for (int s = 0; s < 4; ++s) pixel.texCoord[s][k] = coord[s][k][i];
            }
            texels.pixel = i;
            PixelOutput out;
            const bool kept = program->run(pixel, env, out);
            EXPECT_EQ(columns.kept[i], kept) << "pixel " << i;
            // A discarded pixel has no meaningful colour, so only the decision is compared. In the
            // texkill case pixel 1 has a first coordinate of -0.6 and is dropped.
            if (!kept) continue;
            for (int k = 0; k < 4; ++k) {
                EXPECT_TRUE(sameBits(columns.colour[k][i], out.colour[k]))
                    << "pixel " << i << " component " << k << ": " << columns.colour[k][i]
                    << " against " << out.colour[k];
            }
        }
    }
}

}  // namespace
}  // namespace gfx
