// ps.1.x texture-addressing instructions: where each one samples, and what it leaves in its
// register, with a recording sampler standing in for the pipeline's texture units.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/shaders/pixel_shader.h"
#include "token_builders.h"

namespace gfx {
namespace {

using namespace test;

// Returns a fixed texel for a stage whatever position is asked for, and notes that position, so a
// test can check where an instruction sampled apart from what reached its register. The fixture
// owns one and hands its address to the shader environment as the sampler context; tests clear
// `at` before a run and read it afterwards. Stage numbers index both arrays unchecked, so they
// must stay below 4.
struct RecordingSampler {
    std::array<Float4, 4> texel{};
    std::array<Float4, 4> at{};  // (u, v, w, number of calls)

    // Static so that it fits a plain function pointer, with the recorder arriving through the
    // untyped context. Casting const away is valid because the fixture's recorder is not itself a
    // const object. A repeated call overwrites the position but raises the count, so a stage
    // sampled twice shows 2 in the last component.
    static Float4 sample(const void* self, uint32_t stage, float u, float v, float w) {
        auto* s = const_cast<RecordingSampler*>(static_cast<const RecordingSampler*>(self));
        s->at[stage] = {u, v, w, s->at[stage][3] + 1.0f};
        return s->texel[stage];
    }
};

// The tolerance is absolute: it absorbs rounding in results such as 0.5 + 0.1 * 0.5 + 0.3 * 0.25,
// while the largest value expected here is 4, where floats are about 5e-7 apart.
void expectNear(const Float4& actual, const Float4& expected) {
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "component " << i;
}

// The body holds neither the version token nor the end token, since run() adds both. A case that
// leaves texCoord as {} gets all-zero coordinate sets.
struct TextureCase {
    const char* name;
    uint32_t version;
    std::vector<uint32_t> body;
    std::array<Float4, 4> texCoord;
    uint32_t stage;     // the stage whose sample position is checked
    Float4 expectedAt;  // (u, v, w, calls) of that stage
    Float4 expectedR0;
};

class PixelTexture : public ::testing::Test {
  protected:
    // The texels differ between stages, so the colour in r0 also tells which stage was read. The
    // environment keeps a pointer to the sampler member, so both must live together, as they do
    // inside one fixture object.
    PixelTexture() {
        env.sampler.sample = &RecordingSampler::sample;
        env.sampler.context = &sampler;
        sampler.texel[0] = {0.5f, 0.25f, 1.0f, 0.75f};
        sampler.texel[1] = {0.1f, 0.2f, 0.3f, 0.4f};
        sampler.texel[2] = {0.6f, 0.7f, 0.8f, 0.9f};
        sampler.texel[3] = {0.3f, 0.3f, 0.3f, 0.3f};
        // The first four values are the bump matrix, the last two the luminance scale and offset
        // that texbeml applies.
        env.bump[1] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.25f};
    }

    // False means either that creation failed or that the pixel was discarded. A failed creation
    // also records a test failure, so the texkill test, which expects false, cannot pass on a
    // shader that was refused. The depth flag is copied out because the program is destroyed on
    // return.
    bool run(uint32_t version, const std::vector<uint32_t>& body) {
        const std::vector<uint32_t> tokens = join({{version}, body, {kEnd}});
        std::string error;
        auto program = PixelShaderProgram::create(tokens, &error);
        EXPECT_TRUE(program) << error;
        if (!program) return false;
        writesDepth = program->writesDepth();
        return program->run(in, env, out);
    }

    PixelInputs in;
    PixelShaderEnvironment env;
    RecordingSampler sampler;
    PixelOutput out;
    bool writesDepth = false;
};

TEST_F(PixelTexture, AddressingInstructions) {
    // Puts `tex t0` in front, so t0 holds stage 0's texel (0.5, 0.25, 1, 0.75) when the
    // instruction under test reads it.
    const auto withTex0 = [](std::vector<uint32_t> rest) {
        return join({{0x42, dst(T, 0)}, rest});
    };
    const uint32_t r0 = dst(R, 0);
    // In the bodies, the opcode under test is followed by 1 (mov), which copies its t register to
    // r0. texreg2ar takes (alpha, red) of t0 as (u, v), giving (0.75, 0.5); texreg2gb takes
    // (green, blue), giving (0.25, 1). For texm3x3tex the rows (0, 0, 1), (1, 0, 0) and (0, 2, 0)
    // against (0.5, 0.25, 1) give (1, 0.5, 0.5). That vector is the normal of the two spec cases:
    // N.E = 0.5 and N.N = 1.5, so N is scaled by 2/3 before E is subtracted.
    const TextureCase cases[] = {
        {"tex samples its own stage at its own set",
         kPs11,
         {0x42, dst(T, 2), 1, r0, src(T, 2)},
         {{{}, {}, {0.25f, 0.5f, 0.75f, 1}, {}}},
         2,
         {0.25f, 0.5f, 0.75f, 1},
         {0.6f, 0.7f, 0.8f, 0.9f}},
        // du = 0.5, dv = 0.25 from stage 0; stage 1's matrix (0.1, 0.2; 0.3, 0.4):
        // u' = 0.5 + 0.1 * 0.5 + 0.3 * 0.25, v' = 0.5 + 0.2 * 0.5 + 0.4 * 0.25.
        {"texbem",
         kPs11,
         withTex0({0x43, dst(T, 1), src(T, 0), 1, r0, src(T, 1)}),
         {{{}, {0.5f, 0.5f, 0, 1}, {}, {}}},
         1,
         {0.625f, 0.7f, 0, 1},
         {0.1f, 0.2f, 0.3f, 0.4f}},
        // Luminance 1.0 (blue of stage 0) * 0.5 + 0.25 scales the sample by 0.75.
        {"texbeml",
         kPs11,
         withTex0({0x44, dst(T, 1), src(T, 0), 1, r0, src(T, 1)}),
         {{{}, {0.5f, 0.5f, 0, 1}, {}, {}}},
         1,
         {0.625f, 0.7f, 0, 1},
         {0.075f, 0.15f, 0.225f, 0.3f}},
        {"texreg2ar",
         kPs11,
         withTex0({0x45, dst(T, 1), src(T, 0), 1, r0, src(T, 1)}),
         {},
         1,
         {0.75f, 0.5f, 0, 1},
         {0.1f, 0.2f, 0.3f, 0.4f}},
        {"texreg2gb",
         kPs11,
         withTex0({0x46, dst(T, 1), src(T, 0), 1, r0, src(T, 1)}),
         {},
         1,
         {0.25f, 1.0f, 0, 1},
         {0.1f, 0.2f, 0.3f, 0.4f}},
        {"texreg2rgb",
         kPs12,
         withTex0({0x52, dst(T, 1), src(T, 0), 1, r0, src(T, 1)}),
         {},
         1,
         {0.5f, 0.25f, 1.0f, 1},
         {0.1f, 0.2f, 0.3f, 0.4f}},
        // Rows (1, 2, 3) and (0, 1, 0.5) against (0.5, 0.25, 1).
        {"texm3x2tex",
         kPs11,
         withTex0({0x47, dst(T, 1), src(T, 0), 0x48, dst(T, 2), src(T, 0), 1, r0, src(T, 2)}),
         {{{}, {1, 2, 3, 0}, {0, 1, 0.5f, 0}, {}}},
         2,
         {4, 0.75f, 0, 1},
         {0.6f, 0.7f, 0.8f, 0.9f}},
        {"texm3x3tex",
         kPs11,
         withTex0({0x49, dst(T, 1), src(T, 0), 0x49, dst(T, 2), src(T, 0), 0x4A, dst(T, 3),
                   src(T, 0), 1, r0, src(T, 3)}),
         {{{}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 2, 0, 0}}},
         3,
         {1, 0.5f, 0.5f, 1},
         {0.3f, 0.3f, 0.3f, 0.3f}},
        // Normal (1, 0.5, 0.5) from the rows, eye (0, 0, 1) in c0: R = 2 (N.E)/(N.N) N - E.
        {"texm3x3spec",
         kPs11,
         withTex0({0x49, dst(T, 1), src(T, 0), 0x49, dst(T, 2), src(T, 0), 0x4C, dst(T, 3),
                   src(T, 0), src(C, 0), 1, r0, src(T, 3)}),
         {{{}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 2, 0, 0}}},
         3,
         {2.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f - 1.0f, 1},
         {0.3f, 0.3f, 0.3f, 0.3f}},
        // The same with the eye (0, 0, 1) carried in the q of the three row sets.
        {"texm3x3vspec",
         kPs11,
         withTex0({0x49, dst(T, 1), src(T, 0), 0x49, dst(T, 2), src(T, 0), 0x4D, dst(T, 3),
                   src(T, 0), 1, r0, src(T, 3)}),
         {{{}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 2, 0, 1}}},
         3,
         {2.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f - 1.0f, 1},
         {0.3f, 0.3f, 0.3f, 0.3f}},
        {"texdp3tex",
         kPs12,
         withTex0({0x53, dst(T, 1), src(T, 0), 1, r0, src(T, 1)}),
         {{{}, {0.5f, 0, 0.25f, 0}, {}, {}}},
         1,
         {0.5f, 0, 0, 1},
         {0.1f, 0.2f, 0.3f, 0.4f}},
    };
    for (const TextureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the call counts would add up across cases and the expected count of 1 would
        // fail from the second use of a stage on.
        sampler.at = {};
        in.texCoord = c.texCoord;
        // The eye vector for texm3x3spec; the other bodies do not read c0.
        env.constants[0] = {0, 0, 1, 0};
        ASSERT_TRUE(run(c.version, c.body));
        expectNear(sampler.at[c.stage], c.expectedAt);
        expectNear(out.colour, c.expectedR0);
    }
}

TEST_F(PixelTexture, InstructionsThatDoNotSample) {
    struct Case {
        const char* name;
        uint32_t version;
        std::vector<uint32_t> body;
        Float4 expected;
    };
    // Shared by the three cases: set 0 has components outside 0..1 for texcoord to clamp, and sets
    // 1 to 3 are the rows for the dot products.
    in.texCoord = {
        {{1.5f, 0.25f, -0.5f, 7}, {0.5f, 0, 0.25f, 0}, {0, 0.5f, 0, 0}, {0.25f, 0, 0, 0}}};
    const uint32_t r0 = dst(R, 0);
    // For texm3x3 the rows give 0.5 * 0.5 + 0.25 * 1 = 0.5, then 0.5 * 0.25 = 0.125 and 0.25 * 0.5
    // = 0.125, with w set to 1. texdp3 copies its single product to all four components.
    const Case cases[] = {
        {"texcoord clamps to 0..1 and sets w to 1",
         kPs11,
         {0x40, dst(T, 0), 1, r0, src(T, 0)},
         {1, 0.25f, 0, 1}},
        // Stage 0's texel (0.5, 0.25, 1) against set 1 (0.5, 0, 0.25).
        {"texdp3",
         kPs12,
         {0x42, dst(T, 0), 0x55, dst(T, 1), src(T, 0), 1, r0, src(T, 1)},
         {0.5f, 0.5f, 0.5f, 0.5f}},
        {"texm3x3",
         kPs12,
         {0x42, dst(T, 0), 0x49, dst(T, 1), src(T, 0), 0x49, dst(T, 2), src(T, 0), 0x56, dst(T, 3),
          src(T, 0), 1, r0, src(T, 3)},
         {0.5f, 0.125f, 0.125f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sampler.at = {};
        ASSERT_TRUE(run(c.version, c.body));
        expectNear(out.colour, c.expected);
        // Stage 0 is left out because two of the bodies load t0 with tex. Counts cannot be
        // negative, so a zero sum means none of the three stages was called.
        EXPECT_EQ(sampler.at[1][3] + sampler.at[2][3] + sampler.at[3][3], 0.0f) << "sampled";
    }
}

TEST_F(PixelTexture, TexkillDiscardsOnANegativeCoordinate) {
    struct Case {
        Float4 coordinates;
        bool kept;
    };
    // A coordinate of exactly zero is kept, so the comparison is strictly below zero, and one
    // negative value among the first three is enough to discard.
    const Case cases[] = {
        {{0.1f, 0.2f, 0.3f, 1}, true},    {{0, 0, 0, -5}, true},  // q is not looked at
        {{0.1f, -0.01f, 0.3f, 1}, false}, {{-1, 0, 0, 1}, false}, {{0, 0, -0.5f, 1}, false},
    };
    for (const Case& c : cases) {
        in.texCoord[1] = c.coordinates;
        EXPECT_EQ(run(kPs11, {0x41, dst(T, 1), 1, dst(R, 0), src(C, 0)}), c.kept);
    }
}

// The pad on t1 supplies z and the final instruction on t2 supplies w; the depth is z / w. In the
// first case z = 0.5 * 0.5 = 0.25 and w = 0.5, giving 0.5. The stream is ps.1.3 because earlier
// versions lack opcode 0x54.
TEST_F(PixelTexture, Texm3x2DepthReplacesDepth) {
    struct Case {
        Float4 zRow, wRow;
        float depth;
    };
    // Stage 0's texel is (0.5, 0.25, 1): z = zRow . texel, w = wRow . texel.
    const Case cases[] = {
        {{0.5f, 0, 0, 0}, {1, 0, 0, 0}, 0.5f},
        {{0, 1, 0, 0}, {0, 0, 1, 0}, 0.25f},
        {{0.5f, 0, 0, 0}, {0, 0, 0, 0}, 1.0f},  // w = 0 goes to the far plane
    };
    for (const Case& c : cases) {
        in.texCoord[1] = c.zRow;
        in.texCoord[2] = c.wRow;
        ASSERT_TRUE(run(kPs13, {0x42, dst(T, 0), 0x47, dst(T, 1), src(T, 0), 0x54, dst(T, 2),
                                src(T, 0), 1, dst(R, 0), src(C, 0)}));
        EXPECT_TRUE(writesDepth);
        EXPECT_FLOAT_EQ(out.depth, c.depth);
    }
}

}  // namespace
}  // namespace gfx

namespace gfx {
namespace {

TEST(PixelShaderUsage, TellsThePipelineWhatToInterpolateAndSample) {
    using namespace test;
    // tex t0; texreg2ar t1, t0; texcoord t2; mul r0, t1, v1: stages 0 and 1 sample, sets 0
    // and 2 are read (texreg2ar takes its coordinates from t0), only v1 is read.
    const std::vector<uint32_t> tokens = {kPs11,     0x42,      dst(T, 0), 0x45, dst(T, 1),
                                          src(T, 0), 0x40,      dst(T, 2), 5,    dst(R, 0),
                                          src(T, 1), src(V, 1), kEnd};
    auto program = PixelShaderProgram::create(tokens, nullptr);
    ASSERT_TRUE(program);
    // Bit n stands for stage n here, for coordinate set n in the next mask and for colour register
    // n in the one after. Set 1 is absent from 0x5 although t1 is written.
    EXPECT_EQ(program->sampledStageMask(), 0x3u);
    EXPECT_EQ(program->texCoordMask(), 0x5u);
    EXPECT_EQ(program->colourInputMask(), 0x2u);
    EXPECT_FALSE(program->writesDepth());
    EXPECT_EQ(program->minorVersion(), 1u);
}

}  // namespace
}  // namespace gfx
