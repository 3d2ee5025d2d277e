// vs.1.1 instruction semantics: one row per opcode or case, the instruction writing oT0 from
// inputs v0..v2 and constants c0..c3, the expected value worked out by hand.
#include "gfx/shaders/vertex_shader.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "token_builders.h"

namespace gfx {
namespace {

using namespace test;

constexpr float kInf = std::numeric_limits<float>::infinity();
const std::vector<uint32_t> kDeclaration = {0x20000000, 0x40030000, 0x40030001, 0x40030002,
                                            0xFFFFFFFF};

void expectSame(const Float4& actual, const Float4& expected) {
    for (size_t i = 0; i < 4; ++i) {
        if (std::isinf(expected[i])) {
            EXPECT_EQ(actual[i], expected[i]) << "component " << i;
        } else {
            EXPECT_NEAR(actual[i], expected[i], 1e-5f * (1.0f + std::fabs(expected[i])))
                << "component " << i;
        }
    }
}

struct VertexRun {
    std::vector<Float4> constants = std::vector<Float4>(kVertexShaderConstants, Float4{});
    VertexInputs in;
    VertexOutputs out;

    // Runs `body` followed by mov oPos, v0 and returns oT0.
    Float4 operator()(const std::vector<uint32_t>& body) {
        const std::vector<uint32_t> tokens =
            join({{kVs11}, body, {0x00000001, dst(RASTER, 0), src(V, 0)}, {kEnd}});
        std::string error;
        auto program = VertexShaderProgram::create(kDeclaration, tokens, &error);
        EXPECT_TRUE(program) << error;
        if (!program) return {};
        program->run(in, constants.data(), out);
        return out.texCoord(0);
    }
};

struct OpCase {
    const char* name;
    std::vector<uint32_t> instruction;
    Float4 v0, v1, v2;
    Float4 expected;
};

TEST(VertexShaderInstructions, EachOpcodeOnKnownInputs) {
    const Float4 ones{1, 1, 1, 1};
    const uint32_t ot = dst(OT, 0);
    const OpCase cases[] = {
        {"mov", {1, ot, src(V, 0)}, {1, -2, 3, -4}, {}, {}, {1, -2, 3, -4}},
        {"add",
         {2, ot, src(V, 0), src(V, 1)},
         {1, 2, 3, 4},
         {10, 20, 30, 40},
         {},
         {11, 22, 33, 44}},
        {"sub",
         {3, ot, src(V, 0), src(V, 1)},
         {1, 2, 3, 4},
         {10, 20, 30, 40},
         {},
         {-9, -18, -27, -36}},
        {"mad",
         {4, ot, src(V, 0), src(V, 1), src(V, 2)},
         {1, 2, 3, 4},
         {2, 3, 4, 5},
         ones,
         {3, 7, 13, 21}},
        {"mul", {5, ot, src(V, 0), src(V, 1)}, {1, 2, 3, 4}, {2, 3, 4, 5}, {}, {2, 6, 12, 20}},
        {"rcp of x", {6, ot, src(V, 0, kX)}, {4, 9, 9, 9}, {}, {}, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"rcp without swizzle reads w",
         {6, ot, src(V, 0)},
         {2, 3, 4, 8},
         {},
         {},
         {0.125f, 0.125f, 0.125f, 0.125f}},
        {"rcp of zero", {6, ot, src(V, 0, kY)}, {1, 0, 1, 1}, {}, {}, {kInf, kInf, kInf, kInf}},
        {"rcp of negative zero",
         {6, ot, src(V, 0, kY)},
         {1, -0.0f, 1, 1},
         {},
         {},
         {kInf, kInf, kInf, kInf}},
        {"rcp of one is exact", {6, ot, src(V, 0, kZ)}, {0, 0, 1, 0}, {}, {}, ones},
        {"rsq of a negative uses its magnitude",
         {7, ot, src(V, 0, kX)},
         {-4, 0, 0, 0},
         {},
         {},
         {0.5f, 0.5f, 0.5f, 0.5f}},
        {"rsq of zero", {7, ot, src(V, 0, kX)}, {0, 1, 1, 1}, {}, {}, {kInf, kInf, kInf, kInf}},
        {"dp3", {8, ot, src(V, 0), src(V, 1)}, {1, 2, 3, 4}, {5, 6, 7, 8}, {}, {38, 38, 38, 38}},
        {"dp4", {9, ot, src(V, 0), src(V, 1)}, {1, 2, 3, 4}, {5, 6, 7, 8}, {}, {70, 70, 70, 70}},
        {"min", {10, ot, src(V, 0), src(V, 1)}, {1, 5, -3, 0}, {2, 4, -4, 0}, {}, {1, 4, -4, 0}},
        {"max", {11, ot, src(V, 0), src(V, 1)}, {1, 5, -3, 0}, {2, 4, -4, 0}, {}, {2, 5, -3, 0}},
        {"slt", {12, ot, src(V, 0), src(V, 1)}, {1, 5, -3, 0}, {2, 4, -4, 0}, {}, {1, 0, 0, 0}},
        {"sge", {13, ot, src(V, 0), src(V, 1)}, {1, 5, -3, 0}, {2, 4, -4, 0}, {}, {0, 1, 1, 1}},
        {"exp", {14, ot, src(V, 0, kW)}, {0, 0, 0, 3}, {}, {}, {8, 8, 8, 8}},
        {"exp of a fraction",
         {14, ot, src(V, 0, kX)},
         {-0.5f, 0, 0, 0},
         {},
         {},
         {0.70710678f, 0.70710678f, 0.70710678f, 0.70710678f}},
        {"log of the magnitude", {15, ot, src(V, 0, kX)}, {-8, 0, 0, 0}, {}, {}, {3, 3, 3, 3}},
        {"log of zero",
         {15, ot, src(V, 0, kX)},
         {0, 0, 0, 0},
         {},
         {},
         {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX}},
        {"expp", {78, ot, src(V, 0, kX)}, {2.5f, 0, 0, 0}, {}, {}, {4, 0.5f, 5.6568542f, 1}},
        {"expp of a negative",
         {78, ot, src(V, 0, kX)},
         {-1.25f, 0, 0, 0},
         {},
         {},
         {0.25f, 0.75f, 0.42044820f, 1}},
        {"logp", {79, ot, src(V, 0, kX)}, {12, 0, 0, 0}, {}, {}, {3, 1.5f, 3.5849625f, 1}},
        {"logp of a negative fraction",
         {79, ot, src(V, 0, kX)},
         {-0.375f, 0, 0, 0},
         {},
         {},
         {-2, 1.5f, -1.4150375f, 1}},
        {"lit", {16, ot, src(V, 0)}, {0.5f, 0.25f, 0, 2}, {}, {}, {1, 0.5f, 0.0625f, 1}},
        {"lit facing away", {16, ot, src(V, 0)}, {-0.5f, 0.25f, 0, 2}, {}, {}, {1, 0, 0, 1}},
        {"lit without highlight",
         {16, ot, src(V, 0)},
         {0.5f, -0.25f, 0, 2},
         {},
         {},
         {1, 0.5f, 0, 1}},
        {"lit clamps the power",
         {16, ot, src(V, 0)},
         {1, 0.5f, 0, -200},
         {},
         {},
         {1, 1, std::pow(0.5f, -127.9961f), 1}},
        {"dst", {17, ot, src(V, 0), src(V, 1)}, {9, 2, 3, 9}, {9, 5, 9, 7}, {}, {1, 10, 3, 7}},
        {"frc", {19, ot, src(V, 0)}, {1.25f, -1.25f, 3, -0.5f}, {}, {}, {0.25f, 0.75f, 0, 0.5f}},
        {"swizzle", {1, ot, src(V, 0, 0x1B)}, {1, 2, 3, 4}, {}, {}, {4, 3, 2, 1}},
        {"negate",
         {2, ot, src(V, 0), src(V, 1, 0xE4, 1)},
         {1, 2, 3, 4},
         {1, 1, 1, 1},
         {},
         {0, 1, 2, 3}},
        {"write mask keeps the rest",
         {1, dst(OT, 0, 0x5), src(V, 0)},
         {7, 8, 9, 10},
         {},
         {},
         {7, 0, 9, 1}},
    };
    for (const OpCase& c : cases) {
        SCOPED_TRACE(c.name);
        VertexRun run;
        run.in.v[0] = c.v0;
        run.in.v[1] = c.v1;
        run.in.v[2] = c.v2;
        expectSame(run(c.instruction), c.expected);
    }
}

TEST(VertexShaderInstructions, MatrixOpsUseConsecutiveRegistersAsRows) {
    // Rows c0..c3; dot products with v0 = (1, 2, 3, 4) worked out by hand.
    const uint32_t ot = dst(OT, 0);
    const OpCase cases[] = {
        {"m4x4", {20, ot, src(V, 0), src(C, 0)}, {}, {}, {}, {30, 2, 5, 4}},
        {"m4x3 leaves w", {21, ot, src(V, 0), src(C, 0)}, {}, {}, {}, {30, 2, 5, 1}},
        {"m3x4", {22, ot, src(V, 0), src(C, 0)}, {}, {}, {}, {14, 2, 5, 0}},
        {"m3x3 leaves w", {23, ot, src(V, 0), src(C, 0)}, {}, {}, {}, {14, 2, 5, 1}},
        {"m3x2 leaves z and w", {24, ot, src(V, 0), src(C, 0)}, {}, {}, {}, {14, 2, 0, 1}},
        {"m4x4 respects the mask",
         {20, dst(OT, 0, 0xA), src(V, 0), src(C, 0)},
         {},
         {},
         {},
         {0, 2, 0, 4}},
        {"m4x4 with a negated vector",
         {20, ot, src(V, 0, 0xE4, 1), src(C, 0)},
         {},
         {},
         {},
         {-30, -2, -5, -4}},
        {"m4x4 with the rows relative to a0",
         {1, dst(A, 0, 0x1), src(V, 1, kX), 20, ot, src(V, 0), src(C, 0, 0xE4, 0, true)},
         {},
         {0.5f, 0, 0, 0},
         {},
         {30, 2, 5, 4}},
    };
    for (const OpCase& c : cases) {
        SCOPED_TRACE(c.name);
        VertexRun run;
        run.in.v[0] = {1, 2, 3, 4};
        run.in.v[1] = c.v1;
        run.constants[0] = {1, 2, 3, 4};
        run.constants[1] = {0, 1, 0, 0};
        run.constants[2] = {2, 0, 1, 0};
        run.constants[3] = {0, 0, 0, 1};
        expectSame(run(c.instruction), c.expected);
    }
}

TEST(VertexShaderInstructions, RelativeAddressing) {
    // mov a0.x, v1.x; mov oT0, c[a0.x + 10]
    struct Case {
        const char* name;
        float a;
        Float4 expected;
    };
    const Case cases[] = {
        {"whole offset", 2.0f, {12, 0, 0, 0}},
        {"fraction rounds down", 1.75f, {11, 0, 0, 0}},
        {"negative fraction rounds down", -0.5f, {9, 0, 0, 0}},
        {"past the last constant reads zero", 90.0f, {0, 0, 0, 0}},
        {"before the first constant reads zero", -11.0f, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VertexRun run;
        for (size_t i = 0; i < kVertexShaderConstants; ++i) run.constants[i] = {float(i), 0, 0, 0};
        run.in.v[1] = {c.a, 0, 0, 0};
        expectSame(
            run({1, dst(A, 0, 0x1), src(V, 1, kX), 1, dst(OT, 0), src(C, 10, 0xE4, 0, true)}),
            c.expected);
    }
}

TEST(VertexShaderInstructions, DefOverridesTheCallersConstant) {
    VertexRun run;
    run.constants[5] = {9, 9, 9, 9};
    const uint32_t half = 0x3F000000, two = 0x40000000, one = 0x3F800000, minusOne = 0xBF800000;
    expectSame(run({0x51, dst(C, 5), half, two, one, minusOne, 1, dst(OT, 0), src(C, 5)}),
               {0.5f, 2, 1, -1});
}

TEST(VertexShaderInstructions, TemporariesStartAtZeroAndOutputsAtTheirDefaults) {
    VertexRun run;
    run.in.v[0] = {3, 3, 3, 3};
    // add oT0, r5, v0 reads a never-written temporary; oD0 and oT1 are left unwritten.
    expectSame(run({2, dst(OT, 0), src(R, 5), src(V, 0)}), {3, 3, 3, 3});
    expectSame(run.out.colour(0), {1, 1, 1, 1});
    expectSame(run.out.colour(1), {1, 1, 1, 1});
    expectSame(run.out.texCoord(1), {0, 0, 0, 1});
    // And each vertex starts afresh: a value left in r0 by one vertex does not reach the next.
    VertexRun again;
    again.in.v[0] = {1, 1, 1, 1};
    expectSame(again({2, dst(R, 0), src(R, 0), src(V, 0), 1, dst(OT, 0), src(R, 0)}), {1, 1, 1, 1});
}

TEST(VertexShaderInstructions, OutputRegistersReachTheirSlots) {
    VertexRun run;
    run.in.v[0] = {1, 2, 3, 4};
    run({1, dst(OD, 1), src(V, 0), 1, dst(RASTER, 1, 0x1), src(V, 0, kZ), 1, dst(RASTER, 2, 0x1),
         src(V, 0, kW), 1, dst(OT, 7), src(V, 0, 0x1B)});
    expectSame(run.out.colour(1), {1, 2, 3, 4});
    EXPECT_EQ(run.out.fog(), 3.0f);
    EXPECT_EQ(run.out.pointSize(), 4.0f);
    expectSame(run.out.texCoord(7), {4, 3, 2, 1});
    expectSame(run.out.position(), {1, 2, 3, 4});
}

}  // namespace
}  // namespace gfx
