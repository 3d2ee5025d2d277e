// vs.1.1 instruction semantics: one row per opcode or case, the instruction writing oT0 from
// inputs v0..v2 and constants c0..c3, the expected value worked out by hand. Each case also runs
// through the many-lane interpreter, in one lane among neighbours holding other inputs, which must
// leave every output register of that lane bit for bit as the one-vertex run does.
#include "gfx/shaders/vertex_shader.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "token_builders.h"

namespace gfx {
namespace {

using namespace test;

// Infinities are expected exactly, because expectSame compares them with == and applies its
// tolerance to finite values only.
constexpr float kInf = std::numeric_limits<float>::infinity();
// Passed to each create call that compiles a shader here. The tests fill the input registers
// themselves, so no vertex stream is read through it.
const std::vector<uint32_t> kDeclaration = {0x20000000, 0x40030000, 0x40030001, 0x40030002,
                                            0xFFFFFFFF};

// The tolerance is absolute near zero and relative for large values: 1e-5 for an expected 0, about
// 7.1e-4 for 70. Infinity takes the exact branch since the difference of two equal infinities is
// NaN, which no tolerance accepts. A NaN result fails in either branch.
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

// Compares bytes because == would accept 0.0 against -0.0 and reject a NaN against the identical
// NaN; the lane comparison needs the opposite in both cases.
bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Lane `lane` of `lanes` against the one-vertex outputs `one`, every register and component.
void expectLaneMatches(const VertexOutputLanes& lanes, uint32_t lane, const VertexOutputs& one) {
    // Registers the shader never wrote are compared too, so the lane interpreter must also produce
    // the same defaults. The lane is the last index in the lane layout, after register and
    // component.
    for (uint32_t r = 0; r < VertexOutputs::kCount; ++r) {
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_TRUE(sameBits(lanes.o[r][k][lane], one.o[r][k]))
                << "lane " << lane << " register " << r << " component " << k << ": "
                << lanes.o[r][k][lane] << " vs " << one.o[r][k];
        }
    }
}

// The inputs of `in` in lane `lane`; the other lanes get values of their own, so that a lane
// reading its neighbour shows.
void placeInLane(const VertexInputs& in, uint32_t lane, VertexInputLanes& lanes) {
    for (uint32_t r = 0; r < kVertexInputRegisters; ++r) {
        for (uint32_t k = 0; k < 4; ++k) {
            // For one register and component, neighbouring fill values lie 100 apart: register 1,
            // component 3 gets 200 + 10 + 3 - 321.5 = -108.5 in lane 2 and -8.5 in lane 3.
            for (uint32_t l = 0; l < kVertexLanes; ++l)
                lanes.v[r][k][l] = l == lane ? in.v[r][k] : float(100 * l + 10 * r + k) - 321.5f;
        }
    }
}

// Set `in` and `constants` first, then call the object with the instruction tokens; `out` and
// `lanes` hold the results afterwards for tests that look beyond oT0. Constants start at zero, so
// a case sets only the ones it reads.
struct VertexRun {
    std::vector<Float4> constants = std::vector<Float4>(kVertexShaderConstants, Float4{});
    VertexInputs in;
    VertexOutputs out;
    VertexOutputLanes lanes;

    // Runs `body` followed by mov oPos, v0 and returns oT0.
    Float4 operator()(const std::vector<uint32_t>& body) {
        // The body carries neither version nor end token, since both are added here. The appended
        // mov also means that position() equals v0 after a run, which the output register test
        // relies on.
        const std::vector<uint32_t> tokens =
            join({{kVs11}, body, {0x00000001, dst(RASTER, 0), src(V, 0)}, {kEnd}});
        std::string error;
        auto program = VertexShaderProgram::create(kDeclaration, tokens, &error);
        EXPECT_TRUE(program) << error;
        // EXPECT_TRUE records the failure but carries on, and the ASSERT macros cannot be used in
        // a function that returns a value, so this return keeps a null program from being
        // dereferenced.
        if (!program) return {};
        program->run(in, constants.data(), out);
        // Lane 5 has neighbours on both sides, so a read that slips by one lane in either
        // direction picks up a fill value.
        constexpr uint32_t kLane = 5;
        VertexInputLanes laneInputs;
        placeInLane(in, kLane, laneInputs);
        program->runLanes(laneInputs, constants.data(), lanes);
        expectLaneMatches(lanes, kLane, out);
        // Only the one-vertex result is returned. The lane result has just been required to match
        // it bit for bit, so checking this value against the table covers both interpreters.
        return out.texCoord(0);
    }
};

// `instruction` may hold several instructions in a row, as the a0 case of the matrix test does.
// The matrix test takes only v1 from its rows and sets v0 itself.
struct OpCase {
    const char* name;
    std::vector<uint32_t> instruction;
    Float4 v0, v1, v2;
    Float4 expected;
};

// Scalar opcodes read one component and copy the result to all four: rcp without a swizzle takes
// w, so (2, 3, 4, 8) gives 0.125 everywhere. Components outside the write mask keep the oT0
// default (0, 0, 0, 1), which is why mask 0x5, x and z, turns (7, 8, 9, 10) into (7, 0, 9, 1).
TEST(VertexShaderInstructions, EachOpcodeOnKnownInputs) {
    const Float4 ones{1, 1, 1, 1};
    const uint32_t ot = dst(OT, 0);
    // Worked values: expp of -1.25 has floor -2 and fraction 0.75, giving 2^-2 = 0.25, 0.75 and
    // 2^-1.25 = 0.4204. logp of 12 = 1.5 * 2^3 gives 3, 1.5 and log2(12) = 3.585. lit of (0.5,
    // 0.25, 0, 2) gives 0.5 and 0.25^2 = 0.0625. With power -200 and base 0.5 the true result
    // 2^200 would overflow a float, while the clamped power gives 2^127.9961, still finite. rcp of
    // -0 must be +infinity, not the -infinity that a plain division yields.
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
        // A new run per row keeps constants and outputs of one case from leaking into the next.
        VertexRun run;
        run.in.v[0] = c.v0;
        run.in.v[1] = c.v1;
        run.in.v[2] = c.v2;
        expectSame(run(c.instruction), c.expected);
    }
}

// With v0 = (1, 2, 3, 4), row c0 gives 1 + 4 + 9 + 16 = 30 over four components and 14 over three,
// so the x result tells m4xN from m3xN. Rows c1, c2 and c3 give 2, 2 + 3 = 5 and 4; c3 gives 0 in
// m3x4, as its only non-zero entry is w. Components without a row keep the oT0 default, hence the
// trailing 1 in the cases that leave w.
TEST(VertexShaderInstructions, MatrixOpsUseConsecutiveRegistersAsRows) {
    // Rows c0..c3; dot products with v0 = (1, 2, 3, 4) worked out by hand.
    const uint32_t ot = dst(OT, 0);
    // Mask 0xA writes y and w but must still pair them with rows c1 and c3, giving 2 and 4. In the
    // a0 case v1.x = 0.5 rounds down to 0, so the rows still start at c0; rounding up would start
    // them at c1.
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
        // v0 is the same for every case and overrides the empty v0 in the table; v1 matters only
        // to the case that loads a0.
        run.in.v[0] = {1, 2, 3, 4};
        run.in.v[1] = c.v1;
        run.constants[0] = {1, 2, 3, 4};
        run.constants[1] = {0, 1, 0, 0};
        run.constants[2] = {2, 0, 1, 0};
        run.constants[3] = {0, 0, 0, 1};
        expectSame(run(c.instruction), c.expected);
    }
}

// The address is floor(a) + 10: 1.75 reads c11 and -0.5 reads c9, where truncation towards zero
// would read c10. An a of 90 addresses c100 and -11 addresses c-1; both lie outside the constants
// and must read as zero rather than touch other memory.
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
        // Each constant holds its own index in x, so the value that arrives in oT0 names the
        // register that was read.
        for (size_t i = 0; i < kVertexShaderConstants; ++i) run.constants[i] = {float(i), 0, 0, 0};
        run.in.v[1] = {c.a, 0, 0, 0};
        expectSame(
            run({1, dst(A, 0, 0x1), src(V, 1, kX), 1, dst(OT, 0), src(C, 10, 0xE4, 0, true)}),
            c.expected);
    }
}

// The def values are raw float bits in the token stream, 0x3F000000 being 0.5. They must win over
// the nines the caller passes for c5, in the single run and in the lanes.
TEST(VertexShaderInstructions, DefOverridesTheCallersConstant) {
    VertexRun run;
    run.constants[5] = {9, 9, 9, 9};
    const uint32_t half = 0x3F000000, two = 0x40000000, one = 0x3F800000, minusOne = 0xBF800000;
    expectSame(run({0x51, dst(C, 5), half, two, one, minusOne, 1, dst(OT, 0), src(C, 5)}),
               {0.5f, 2, 1, -1});
}

// Reading r5 unwritten must add nothing, so oT0 equals v0. The defaults checked here, ones for
// colours and (0, 0, 0, 1) for texture coordinates, are also what the masked cases of the other
// tests count on.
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
    // r0 = r0 + v0 gives 1 only when r0 begins at zero. The body runs twice, alone and then in
    // lanes, and an r0 kept from the first run would give 2 in the second.
    expectSame(again({2, dst(R, 0), src(R, 0), src(V, 0), 1, dst(OT, 0), src(R, 0)}), {1, 1, 1, 1});
}

// Every slot receives a different value or order of v0, so swapped slots show: fog takes z = 3,
// point size takes w = 4 and oT7 takes v0 reversed. oT0 is not written, so the returned value is
// ignored.
TEST(VertexShaderInstructions, OutputRegistersReachTheirSlots) {
    VertexRun run;
    run.in.v[0] = {1, 2, 3, 4};
    run({1, dst(OD, 1), src(V, 0), 1, dst(RASTER, 1, 0x1), src(V, 0, kZ), 1, dst(RASTER, 2, 0x1),
         src(V, 0, kW), 1, dst(OT, 7), src(V, 0, 0x1B)});
    expectSame(run.out.colour(1), {1, 2, 3, 4});
    // Exact comparison is right here, since mov copies the value without arithmetic.
    EXPECT_EQ(run.out.fog(), 3.0f);
    EXPECT_EQ(run.out.pointSize(), 4.0f);
    expectSame(run.out.texCoord(7), {4, 3, 2, 1});
    expectSame(run.out.position(), {1, 2, 3, 4});
}

// There are no expected values by hand: the one-vertex interpreter, checked by the tests above, is
// the reference. Here all lanes carry awkward inputs at once, whereas VertexRun puts the tested
// vertex in a single lane.
TEST(VertexShaderLanes, EveryLaneMatchesItsOwnOneVertexRun) {
    // Awkward values spread over the lanes and components, so that each instruction meets zeros
    // of both signs, infinities, NaN, tiny and huge numbers and exact halves in some lane.
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    // The list also holds a denormal (1e-40), values that overflow when doubled (3e38) and
    // magnitudes beyond the clamp of lit's power (-200).
    const float awkward[] = {0.0f,  -0.0f,  1.0f,   -1.0f, 0.5f,    -2.5f,    kInf,     -kInf,
                             kNaN,  1e-40f, -3e38f, 3e38f, 127.99f, -70000.f, 65535.5f, 7.25f,
                             1e-8f, -0.75f, 2.0f,   33.0f, -200.0f, 0.1f,     12.0f,    -0.375f};
    constexpr size_t kAwkward = std::size(awkward);
    const uint32_t ot = dst(OT, 0), r1 = dst(R, 1);
    struct Case {
        const char* name;
        std::vector<uint32_t> body;
    };
    // Many bodies put two opcodes into one oT0 through complementary masks, 0x3 for x and y and
    // 0xC for z and w, so one run compares both. The relative case loads a0 from v2.y, which may
    // be NaN, infinite or far out of range, and lanes of one group then address different
    // constants.
    const Case cases[] = {
        {"arithmetic", {2, r1, src(V, 0), src(V, 1), 3, ot, src(R, 1), src(V, 2, 0x1B, 1)}},
        {"mad and mul", {4, r1, src(V, 0), src(V, 1), src(V, 2), 5, ot, src(R, 1), src(V, 0)}},
        {"dot products",
         {8, dst(OT, 0, 0x3), src(V, 0), src(V, 1), 9, dst(OT, 0, 0xC), src(V, 1),
          src(V, 2, 0x4E)}},
        {"min max", {10, r1, src(V, 0), src(V, 1), 11, ot, src(R, 1), src(V, 2)}},
        {"slt sge",
         {12, dst(OT, 0, 0x5), src(V, 0), src(V, 1), 13, dst(OT, 0, 0xA), src(V, 1), src(V, 2)}},
        {"rcp rsq", {6, dst(OT, 0, 0x3), src(V, 0, kY), 7, dst(OT, 0, 0xC), src(V, 1, kZ, 1)}},
        {"exp log", {14, dst(OT, 0, 0x3), src(V, 0, kX), 15, dst(OT, 0, 0xC), src(V, 2)}},
        {"expp", {78, ot, src(V, 1, kW)}},
        {"logp", {79, ot, src(V, 2, kX)}},
        {"lit", {16, ot, src(V, 0)}},
        {"dst", {17, ot, src(V, 1), src(V, 2)}},
        {"frc", {19, ot, src(V, 0, 0x93)}},
        {"matrix rows from constants", {20, ot, src(V, 0), src(C, 3)}},
        {"negated constant", {2, ot, src(V, 1), src(C, 7, 0x39, 1)}},
        {"relative constants",
         {1, dst(A, 0, 0x1), src(V, 2, kY), 1, dst(OT, 0), src(C, 20, 0xE4, 1, true), 1, dst(OD, 1),
          src(C, 4, 0x1B, 0, true)}},
        {"temporaries carry between instructions",
         {2, r1, src(V, 0), src(C, 1), 5, dst(R, 2, 0x7), src(R, 1), src(R, 1, kW), 4, ot,
          src(R, 2), src(V, 1, 0xE4, 1), src(R, 0)}},
    };
    std::vector<Float4> constants(kVertexShaderConstants);
    // Odd registers get the opposite sign. For c7, component 2, the index is 21 + 2 = 23, so
    // -0.375 becomes 0.375. The pattern repeats after eight registers.
    for (size_t i = 0; i < constants.size(); ++i) {
        for (size_t k = 0; k < 4; ++k)
            constants[i][k] = awkward[(3 * i + k) % kAwkward] * (i % 2 ? -1.0f : 1.0f);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> tokens =
            join({{kVs11}, c.body, {0x00000001, dst(RASTER, 0), src(V, 0)}, {kEnd}});
        std::string error;
        auto program = VertexShaderProgram::create(kDeclaration, tokens, &error);
        ASSERT_TRUE(program) << error;
        // Three rounds, so each lane meets several of the awkward values in each register.
        for (size_t round = 0; round < 3; ++round) {
            // The same values are stored in both layouts, one VertexInputs per lane and one shared
            // lane block, so a mismatch can only come from the interpreters. Only v0 to v2 are
            // filled, as no body reads further registers.
            std::vector<VertexInputs> one(kVertexLanes);
            VertexInputLanes lanes;
            for (uint32_t l = 0; l < kVertexLanes; ++l) {
                for (uint32_t r = 0; r < 3; ++r) {
                    for (uint32_t k = 0; k < 4; ++k) {
                        // Because 7 and 24 share no factor, the eight lanes get eight different
                        // values for a given register and component. Round 1, lane 2, register 1,
                        // component 3 gives 29 + 14 + 5 + 9 = 57, and 57 % 24 = 9 selects 1e-40.
                        const float x = awkward[(round * 29 + l * 7 + r * 5 + k * 3) % kAwkward];
                        one[l].v[r][k] = x;
                        lanes.v[r][k][l] = x;
                    }
                }
            }
            VertexOutputLanes out;
            // One call computes the whole group; the loop below then replays each lane as a single
            // vertex with the same constants.
            program->runLanes(lanes, constants.data(), out);
            for (uint32_t l = 0; l < kVertexLanes; ++l) {
                VertexOutputs expected;
                program->run(one[l], constants.data(), expected);
                expectLaneMatches(out, l, expected);
            }
        }
    }
}

TEST(VertexShaderLanes, FetchFillsEachLaneFromItsOwnVertex) {
    // Stream 0: float3 then a packed colour, 16 bytes a vertex; stream 1: short2 at offset 4 of
    // 8 bytes. Vertex i holds x = i, y = 2i, z = -i, colour red i, green 255 - i; short x = -i.
    const std::vector<uint32_t> declaration = {0x20000000, 0x40020000, 0x40040001, 0x20000001,
                                               0x50010000, 0x40060002, 0xFFFFFFFF};
    std::string error;
    auto decl = VertexDeclaration::decode(declaration, &error);
    ASSERT_TRUE(decl) << error;
    // The buffers reach past the last fetched vertex, 8. A fetch that ignored `count` would fill
    // lanes 6 and 7 from vertices 9 and 10, which hold real data and so would fail the check for
    // defaults.
    constexpr uint32_t kVertices = 12;
    std::vector<uint8_t> s0(16 * kVertices), s1(8 * kVertices);
    for (uint32_t i = 0; i < kVertices; ++i) {
        const float xyz[3] = {float(i), 2.0f * float(i), -float(i)};
        std::memcpy(&s0[16 * i], xyz, 12);
        // The bytes lie in memory as blue, green, red, alpha, but the register must come out as
        // red, green, blue, alpha scaled by 1/255. Vertex 3 therefore gives (3/255, 252/255, 0,
        // 1).
        const uint8_t colour[4] = {0, uint8_t(255 - i), uint8_t(i), 255};  // B, G, R, A
        std::memcpy(&s0[16 * i + 12], colour, 4);
        // Shorts become floats without scaling, so vertex 3 gives (-3, 7), with z and w filled in
        // as 0 and 1.
        const int16_t shorts[2] = {int16_t(-int(i)), 7};
        // The first four bytes of each vertex in this stream stay zero; a fetch that missed the
        // offset would return zeros instead of -i and 7.
        std::memcpy(&s1[8 * i + 4], shorts, 4);
    }
    const uint8_t* streams[2] = {s0.data(), s1.data()};
    const uint32_t strides[2] = {16, 8};
    VertexInputLanes lanes;
    const uint32_t first = 3, count = 6;  // a partial group: lanes 6 and 7 keep their defaults
    decl->fetchLanes(streams, strides, first, count, lanes);
    for (uint32_t l = 0; l < kVertexLanes; ++l) {
        SCOPED_TRACE(l);
        // Lane l holds vertex first + l, so lanes 0 to 5 hold vertices 3 to 8.
        const float i = float(first + l);
        const bool fed = l < count;
        const Float4 v0 = fed ? Float4{i, 2 * i, -i, 1} : Float4{0, 0, 0, 1};
        const Float4 v1 = fed ? Float4{i / 255.0f, (255 - i) / 255.0f, 0, 1} : Float4{0, 0, 0, 1};
        const Float4 v2 = fed ? Float4{-i, 7, 0, 1} : Float4{0, 0, 0, 1};
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(lanes.v[0][k][l], v0[k]) << "v0 component " << k;
            // The colour comes from a scaling by 1/255 whose last bit may depend on how it is
            // computed, so this check allows a few units in the last place. v0 and v2 hold small
            // whole numbers and must be exact.
            EXPECT_FLOAT_EQ(lanes.v[1][k][l], v1[k]) << "v1 component " << k;
            EXPECT_EQ(lanes.v[2][k][l], v2[k]) << "v2 component " << k;
            EXPECT_EQ(lanes.v[3][k][l], k == 3 ? 1.0f : 0.0f) << "undeclared v3";
        }
    }
}

}  // namespace
}  // namespace gfx
