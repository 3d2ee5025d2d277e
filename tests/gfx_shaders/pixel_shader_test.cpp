// ps.1.x semantics: arithmetic, modifiers, register ranges, co-issue and the texture
// instructions, with a recording sampler standing in for the pipeline's texture units.
#include "gfx/shaders/pixel_shader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gfx/shaders/embedded_shaders.h"
#include "token_builders.h"

namespace gfx {
namespace {

using namespace test;

// Compares with an absolute tolerance because decimal inputs such as 0.1 and 0.3 have no exact
// float form, so their sums can differ in the last bits.
void expectNear(const Float4& actual, const Float4& expected) {
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "component " << i;
}

// Returns a fixed texel per stage and remembers where each stage was sampled.
struct RecordingSampler {
    std::array<Float4, 4> texel{};
    std::array<std::array<float, 3>, 4> at{};
    // Counts samples per stage, so a stage read twice is noticed even when both reads return the
    // same texel.
    std::array<int, 4> calls{};

    // Static so that it can serve as a plain function pointer; the recorder itself arrives through
    // the context pointer.
    static Float4 sample(const void* self, uint32_t stage, float u, float v, float w) {
        // The callback gets a const context but has to record. Casting const away is valid because
        // the recorder is a member of a PixelRun that is not itself const.
        auto* s = const_cast<RecordingSampler*>(static_cast<const RecordingSampler*>(self));
        s->at[stage] = {u, v, w};
        ++s->calls[stage];
        return s->texel[stage];
    }
};

// Bundles all that one shader run needs. The environment points into this same object, so a copy
// would still record into the original's sampler; the tests create each run in place and do not
// copy it.
struct PixelRun {
    PixelInputs in;
    PixelShaderEnvironment env;
    RecordingSampler sampler;
    PixelOutput out;
    // Holds what the last run() returned, and stays as it was when the program could not be
    // created.
    bool kept = false;

    PixelRun() {
        env.sampler.sample = &RecordingSampler::sample;
        env.sampler.context = &sampler;
    }
    // Runs a program of the given version and returns the final r0.
    Float4 operator()(uint32_t version, const std::vector<uint32_t>& body) {
        // Adds the version token in front and the end token behind, so test rows list only
        // instructions.
        const std::vector<uint32_t> tokens = join({{version}, body, {kEnd}});
        std::string error;
        auto program = PixelShaderProgram::create(tokens, &error);
        EXPECT_TRUE(program) << error;
        // The ASSERT macros need a function returning void, so a failed creation is reported by
        // EXPECT and then left here with a zero colour, before the empty program is dereferenced.
        if (!program) return {};
        kept = program->run(in, env, out);
        return out.colour;
    }
};

TEST(RasterPs, ColourFromStageZeroAlphaFromBlueOfStageOne) {
    struct Case {
        Float4 t0, t1, expected;
    };
    // In the first row stage 1 has blue 0.5 and alpha 0.7, and the expected alpha is 0.5. The
    // other two rows set blue and alpha to opposite extremes, so reading the wrong component gives
    // 1 for 0 or 0 for 1.
    const Case cases[] = {
        {{0.2f, 0.4f, 0.6f, 0.8f}, {0.1f, 0.3f, 0.5f, 0.7f}, {0.2f, 0.4f, 0.6f, 0.5f}},
        {{1, 1, 1, 0}, {0, 0, 0, 1}, {1, 1, 1, 0}},
        {{0, 0, 0, 1}, {1, 1, 1, 0}, {0, 0, 0, 1}},
    };
    auto program = PixelShaderProgram::create(g_rasterPs, nullptr);
    ASSERT_TRUE(program);
    // One bit per stage: 0x3 is stages 0 and 1. The colour mask of 0 below says that the program
    // reads neither v0 nor v1.
    EXPECT_EQ(program->sampledStageMask(), 0x3u);
    EXPECT_EQ(program->texCoordMask(), 0x3u);
    EXPECT_EQ(program->colourInputMask(), 0x0u);
    for (const Case& c : cases) {
        // A fresh run for each case starts the call counters at zero, which the exact counts below
        // rely on.
        PixelRun run;
        run.sampler.texel[0] = c.t0;
        run.sampler.texel[1] = c.t1;
        // The two coordinate sets differ in both u and v, so a stage sampled with the other's set
        // is caught.
        run.in.texCoord[0] = {0.25f, 0.5f, 0, 1};
        run.in.texCoord[1] = {0.75f, 0.125f, 0, 1};
        ASSERT_TRUE(program->run(run.in, run.env, run.out));
        expectNear(run.out.colour, c.expected);
        // Each tex reads its own stage at its own coordinate set.
        EXPECT_EQ(run.sampler.at[0], (std::array<float, 3>{0.25f, 0.5f, 0}));
        EXPECT_EQ(run.sampler.at[1], (std::array<float, 3>{0.75f, 0.125f, 0}));
        EXPECT_EQ(run.sampler.calls[0], 1);
        EXPECT_EQ(run.sampler.calls[1], 1);
    }
}

// The output alpha is known to be a texel as read only for a plain copy of a t register that
// tex filled and nothing rewrote, as the last write of r0's alpha.
TEST(PixelShaderAnalysis, AlphaIsATexelOnlyForAPlainCopy) {
    // Each instruction is an opcode token followed by its operands; here tex takes just the
    // destination register, which also names the stage.
    const uint32_t tex0[] = {0x42, dst(T, 0)}, tex1[] = {0x42, dst(T, 1)};
    auto mov = [](uint32_t d, uint32_t s) { return std::vector<uint32_t>{0x01, d, s}; };
    struct Case {
        const char* what;
        std::vector<uint32_t> body;
        // The stage whose texel supplies the alpha, or -1 when the alpha is not a plain copy. The
        // component is an index from 0 to 3, so 2 is blue and 3 is alpha.
        int stage;
        uint32_t component;
    };
    // The raster body drops the first and last tokens of the embedded program because the loop
    // adds its own version and end. In the "colour written after" row the later mov masks only rgb
    // (0x7), so the alpha copied from blue still counts; in "constant alpha last" the later write
    // does hit alpha and the answer becomes -1.
    const Case cases[] = {
        {"raster", std::vector<uint32_t>(g_rasterPs.begin() + 1, g_rasterPs.end() - 1), 1, 2},
        {"whole copy", join({{tex0[0], tex0[1]}, mov(dst(R, 0), src(T, 0))}), 0, 3},
        {"colour written after",
         join({{tex0[0], tex0[1]},
               mov(dst(R, 0, 0x8), src(T, 0, kZ)),
               mov(dst(R, 0, 0x7), src(C, 0))}),
         0, 2},
        {"saturated", join({{tex0[0], tex0[1]}, mov(dst(R, 0, 0xF, 1), src(T, 0))}), -1, 0},
        {"negated", join({{tex0[0], tex0[1]}, mov(dst(R, 0), src(T, 0, 0xE4, 1))}), -1, 0},
        {"constant alpha last",
         join({{tex0[0], tex0[1]}, mov(dst(R, 0), src(T, 0)), mov(dst(R, 0, 0x8), src(C, 0))}), -1,
         0},
        {"t register rewritten",
         join({{tex0[0], tex0[1], tex1[0], tex1[1]},
               {0x02, dst(T, 1), src(T, 1), src(C, 0)},
               mov(dst(R, 0), src(T, 1))}),
         -1, 0},
        {"coordinates, not a texel", join({{0x40, dst(T, 0)}, mov(dst(R, 0), src(T, 0))}), -1, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> tokens = join({{kPs13}, c.body, {kEnd}});
        std::string error;
        auto program = PixelShaderProgram::create(tokens, &error);
        ASSERT_TRUE(program) << c.what << ": " << error;
        // 99 is no valid component, so a call that reports a stage without filling in the
        // component fails the check below.
        uint32_t component = 99;
        EXPECT_EQ(program->alphaTexture(&component), c.stage) << c.what;
        // For rows expecting -1 only the returned stage is checked, not the component.
        if (c.stage >= 0) {
            EXPECT_EQ(component, c.component) << c.what;
        }
    }
}

// Every arithmetic row reads c0, c1, c2 (and c7 = 0.5) and writes r0.
struct ArithmeticCase {
    const char* name;
    // The dp4 and cmp rows use kPs12 because ps.1.1 lacks those instructions.
    uint32_t version;
    std::vector<uint32_t> body;
    Float4 c0, c1, c2;
    Float4 expected;
};

TEST(PixelShaderInstructions, Arithmetic) {
    const uint32_t r0 = dst(R, 0);
    // A body is raw tokens: opcode, destination, then sources. lrp computes c0 * c1 + (1 - c0) *
    // c2, so its alpha is 0.5 * 0.8 + 0.5 * 0.2 = 0.5. The cnd rows first move c0's alpha into
    // r0.a, the condition it tests; it takes c1 only strictly above 0.5, so exactly 0.5 picks c2.
    // cmp takes c1 for values of at least 0, and -0.0 counts as 0, so only the red component picks
    // c2.
    const ArithmeticCase cases[] = {
        {"mov",
         kPs11,
         {1, r0, src(C, 0)},
         {0.1f, 0.2f, 0.3f, 0.4f},
         {},
         {},
         {0.1f, 0.2f, 0.3f, 0.4f}},
        {"add",
         kPs11,
         {2, r0, src(C, 0), src(C, 1)},
         {0.25f, 0.5f, 0.1f, 0.2f},
         {0.25f, 0.25f, 0.3f, 0.3f},
         {},
         {0.5f, 0.75f, 0.4f, 0.5f}},
        {"sub",
         kPs11,
         {3, r0, src(C, 0), src(C, 1)},
         {0.75f, 0.5f, 0.3f, 1},
         {0.25f, 0.5f, 0.1f, 0.5f},
         {},
         {0.5f, 0, 0.2f, 0.5f}},
        {"mul",
         kPs11,
         {5, r0, src(C, 0), src(C, 1)},
         {0.5f, 0.5f, 1, 0.2f},
         {0.5f, 0.25f, 0.3f, 1},
         {},
         {0.25f, 0.125f, 0.3f, 0.2f}},
        {"mad",
         kPs11,
         {4, r0, src(C, 0), src(C, 1), src(C, 2)},
         {0.5f, 0.5f, 1, 0.2f},
         {0.5f, 0.25f, 0.3f, 1},
         {0.1f, 0.1f, 0.1f, 0.1f},
         {0.35f, 0.225f, 0.4f, 0.3f}},
        {"lrp",
         kPs11,
         {18, r0, src(C, 0), src(C, 1), src(C, 2)},
         {0.25f, 1, 0, 0.5f},
         {1, 0.5f, 0.5f, 0.8f},
         {0, 0.25f, 0.75f, 0.2f},
         {0.25f, 0.5f, 0.75f, 0.5f}},
        {"dp3",
         kPs11,
         {8, r0, src(C, 0), src(C, 1)},
         {0.5f, 0.5f, 0.5f, 1},
         {0.2f, 0.4f, 0.6f, 1},
         {},
         {0.6f, 0.6f, 0.6f, 0.6f}},
        {"dp4",
         kPs12,
         {9, r0, src(C, 0), src(C, 1)},
         {0.5f, 0.5f, 0.5f, 0.5f},
         {0.2f, 0.4f, 0.6f, 0.4f},
         {},
         {0.8f, 0.8f, 0.8f, 0.8f}},
        {"cnd above one half",
         kPs11,
         {1, dst(R, 0, 0x8), src(C, 0), 80, r0, src(R, 0, kW), src(C, 1), src(C, 2)},
         {0, 0, 0, 0.6f},
         {0.1f, 0.2f, 0.3f, 0.4f},
         {0.9f, 0.8f, 0.7f, 0.6f},
         {0.1f, 0.2f, 0.3f, 0.4f}},
        {"cnd at exactly one half",
         kPs11,
         {1, dst(R, 0, 0x8), src(C, 0), 80, r0, src(R, 0, kW), src(C, 1), src(C, 2)},
         {0, 0, 0, 0.5f},
         {0.1f, 0.2f, 0.3f, 0.4f},
         {0.9f, 0.8f, 0.7f, 0.6f},
         {0.9f, 0.8f, 0.7f, 0.6f}},
        {"cmp per component",
         kPs12,
         {88, r0, src(C, 0), src(C, 1), src(C, 2)},
         {-0.5f, 0, 0.5f, -0.0f},
         {0.1f, 0.2f, 0.3f, 0.4f},
         {0.9f, 0.8f, 0.7f, 0.6f},
         {0.9f, 0.2f, 0.3f, 0.4f}},
        {"alpha replicate",
         kPs11,
         {1, r0, src(C, 0, kW)},
         {0.1f, 0.2f, 0.3f, 0.4f},
         {},
         {},
         {0.4f, 0.4f, 0.4f, 0.4f}},
        {"blue replicate",
         kPs11,
         {1, r0, src(C, 0, kZ)},
         {0.1f, 0.2f, 0.3f, 0.4f},
         {},
         {},
         {0.3f, 0.3f, 0.3f, 0.3f}},
        {"rgb mask keeps alpha",
         kPs11,
         {1, r0, src(C, 1), 1, dst(R, 0, 0x7), src(C, 0)},
         {0.1f, 0.2f, 0.3f, 0.4f},
         {0.9f, 0.9f, 0.9f, 0.9f},
         {},
         {0.1f, 0.2f, 0.3f, 0.9f}},
        {"nop",
         kPs11,
         {0, 1, r0, src(C, 0)},
         {0.1f, 0.2f, 0.3f, 0.4f},
         {},
         {},
         {0.1f, 0.2f, 0.3f, 0.4f}},
    };
    for (const ArithmeticCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new run per row keeps registers, constants and output of one row from leaking into the
        // next.
        PixelRun run;
        run.env.constants[0] = c.c0;
        run.env.constants[1] = c.c1;
        run.env.constants[2] = c.c2;
        expectNear(run(c.version, c.body), c.expected);
    }
}

TEST(PixelShaderInstructions, ModifiersAndRanges) {
    // `mad r0, x, c7, c7` with c7 = 0.5 shows a signed x as x/2 + 1/2.
    const auto probe = [](uint32_t source) {
        // Opcode 4 is mad. The mapping is needed because the output is clamped to 0..1, which
        // would turn every negative result into 0; through it, -0.75 comes out as 0.125.
        return std::vector<uint32_t>{4, dst(R, 0), source, src(C, 7), src(C, 7)};
    };
    // Has values on both sides of one half as well as both ends of the range, so bias and bx2
    // yield both signs: 0.75 biases to 0.25 and 0.25 to -0.25, and bx2 doubles those.
    const Float4 c0{0.75f, 0.25f, 0, 1};
    // Applies the probe's mapping to an expected signed value. The parameter is taken by value, so
    // the loop changes only its own copy.
    const auto shown = [](Float4 x) {
        for (float& f : x) f = f * 0.5f + 0.5f;
        return x;
    };
    // The last argument of dst scales the result: 1 doubles, 2 quadruples and 0xF halves, so _d2
    // gives 0.25 * 0.5 / 2 = 0.125 / 2 = 0.0625. In the co-issue row 0x40000000 on the add pairs
    // it with the mov before it; alpha is the old blue 0.3 + 0.25 = 0.55, where reading the new
    // blue would give 0.95. The def row carries float bit patterns for 0.5, 2, -1 and 0.25, and
    // the 2 is clamped to 1.
    const ArithmeticCase cases[] = {
        {"negate", kPs11, probe(src(C, 0, 0xE4, 1)), c0, {}, {}, shown({-0.75f, -0.25f, 0, -1})},
        {"bias", kPs11, probe(src(C, 0, 0xE4, 2)), c0, {}, {}, shown({0.25f, -0.25f, -0.5f, 0.5f})},
        {"bias negate",
         kPs11,
         probe(src(C, 0, 0xE4, 3)),
         c0,
         {},
         {},
         shown({-0.25f, 0.25f, 0.5f, -0.5f})},
        {"bx2", kPs11, probe(src(C, 0, 0xE4, 4)), c0, {}, {}, shown({0.5f, -0.5f, -1, 1})},
        {"bx2 negate", kPs11, probe(src(C, 0, 0xE4, 5)), c0, {}, {}, shown({-0.5f, 0.5f, 1, -1})},
        {"complement", kPs11, probe(src(C, 0, 0xE4, 6)), c0, {}, {}, shown({0.25f, 0.75f, 1, 0})},
        {"constants read clamped to -1..1",
         kPs11,
         probe(src(C, 0)),
         {2, -3, 0.5f, 1},
         {},
         {},
         shown({1, -1, 0.5f, 1})},
        {"_x2",
         kPs11,
         {5, dst(R, 0, 0xF, 0, 1), src(C, 0), src(C, 1)},
         {0.25f, 0.5f, 0.1f, 0.2f},
         {0.5f, 0.5f, 1, 1},
         {},
         {0.25f, 0.5f, 0.2f, 0.4f}},
        {"_x4",
         kPs11,
         {5, dst(R, 0, 0xF, 0, 2), src(C, 0), src(C, 1)},
         {0.25f, 0.5f, 0.1f, 0.2f},
         {0.5f, 0.25f, 1, 1},
         {},
         {0.5f, 0.5f, 0.4f, 0.8f}},
        {"_d2",
         kPs11,
         {5, dst(R, 0, 0xF, 0, 0xF), src(C, 0), src(C, 1)},
         {0.25f, 0.5f, 0.1f, 0.2f},
         {0.5f, 0.5f, 1, 1},
         {},
         {0.0625f, 0.125f, 0.05f, 0.1f}},
        {"_sat",
         kPs11,
         {3, dst(R, 1, 0xF, 1), src(C, 0), src(C, 1), 4, dst(R, 0), src(R, 1), src(C, 7),
          src(C, 7)},
         {0.25f, 0.5f, 1, 0},
         {0.5f, 0.25f, 0, 0},
         {},
         shown({0, 0.25f, 1, 0})},
        // 0.75 + 0.75 stops at 1 in r1, so r1 - 0.75 is 0.25, not 0.75.
        {"registers hold at most 1",
         kPs11,
         {2, dst(R, 1), src(C, 0), src(C, 0), 3, dst(R, 0), src(R, 1), src(C, 0)},
         {0.75f, 0.75f, 0.75f, 0.75f},
         {},
         {},
         {0.25f, 0.25f, 0.25f, 0.25f}},
        {"registers hold at least -1",
         kPs11,
         {3, dst(R, 1), src(C, 1), src(C, 0), 4, dst(R, 0), src(R, 1), src(C, 7), src(C, 7)},
         {1, 1, 1, 1},
         {-0.5f, -0.5f, -0.5f, -0.5f},
         {},
         shown({-1, -1, -1, -1})},
        {"the output saturates",
         kPs11,
         {1, dst(R, 0), src(C, 0)},
         {-0.5f, 1, 0.5f, -1},
         {},
         {},
         {0, 1, 0.5f, 0}},
        // The alpha half reads r0.b as it was before the colour half wrote it.
        {"co-issued pair reads before writing",
         kPs11,
         {1, dst(R, 0), src(C, 0), 1, dst(R, 0, 0x7), src(C, 1), 0x40000002, dst(R, 0, 0x8),
          src(R, 0, kZ), src(C, 2)},
         {0.1f, 0.2f, 0.3f, 0.4f},
         {0.9f, 0.8f, 0.7f, 0.6f},
         {0, 0, 0, 0.25f},
         {0.9f, 0.8f, 0.7f, 0.55f}},
        {"def overrides the constant and is clamped",
         kPs11,
         {0x51, dst(C, 0), 0x3F000000, 0x40000000, 0xBF800000, 0x3E800000, 4, dst(R, 0), src(C, 0),
          src(C, 7), src(C, 7)},
         {0.9f, 0.9f, 0.9f, 0.9f},
         {},
         {},
         shown({0.5f, 1, -1, 0.25f})},
    };
    for (const ArithmeticCase& c : cases) {
        SCOPED_TRACE(c.name);
        PixelRun run;
        run.env.constants[0] = c.c0;
        run.env.constants[1] = c.c1;
        run.env.constants[2] = c.c2;
        // The probe and the rows that repeat its mad rely on 0.5 in all four components, as both
        // the factor and the offset.
        run.env.constants[7] = {0.5f, 0.5f, 0.5f, 0.5f};
        expectNear(run(c.version, c.body), c.expected);
    }
}

TEST(PixelShaderInstructions, ColourInputsReadClampedToZeroOne) {
    PixelRun run;
    // Red and green lie outside 0..1 on purpose. Clamped, red is 1 - 0.5 = 0.5, shown as 0.75, and
    // green is 0 - 0.5 = -0.5, shown as 0.25. Unclamped they would come out as 1 and 0.
    run.in.colour[0] = {1.5f, -0.5f, 0.25f, 1};
    run.in.colour[1] = {0.5f, 0.5f, 0.5f, 0.5f};
    run.env.constants[7] = {0.5f, 0.5f, 0.5f, 0.5f};
    // sub r0, v0, v1 then shown signed: clamped v0 is (1, 0, 0.25, 1).
    expectNear(run(kPs11, {3, dst(R, 1), src(V, 0), src(V, 1), 4, dst(R, 0), src(R, 1), src(C, 7),
                           src(C, 7)}),
               {0.75f, 0.25f, 0.375f, 0.75f});
}

}  // namespace
}  // namespace gfx
