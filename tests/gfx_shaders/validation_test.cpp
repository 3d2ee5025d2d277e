// Creation rejects malformed token streams and declarations, each for its own reason.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/shaders/embedded_shaders.h"
#include "gfx/shaders/pixel_shader.h"
#include "gfx/shaders/vertex_shader.h"
#include "token_builders.h"

namespace gfx {
namespace {

using namespace test;

// Used for vertex, pixel and declaration streams alike. Matching on a phrase keeps a case from
// passing when its stream is refused for some other reason.
struct Malformed {
    const char* name;
    std::vector<uint32_t> tokens;
    const char* reason;  // a phrase the error must contain
};

// A declaration that creation accepts, so that a refusal in the vertex shader tests comes from the
// shader tokens.
const std::vector<uint32_t> kDecl(g_flareVsDeclaration.begin(), g_flareVsDeclaration.end());
// `mov oPos, v0`. A vertex shader that never writes oPos is refused, so bodies need this to be
// otherwise complete.
const std::vector<uint32_t> kWritePos = {1, dst(RASTER, 0), src(V, 0)};

// Wraps a body into a stream whose one defect is the body itself. The position write comes after
// the body, which also makes it the instruction that follows whatever the body ends with. Cases
// about a missing position write, end token or operand spell out the whole stream instead.
std::vector<uint32_t> vs(std::vector<uint32_t> body) {
    return join({{kVs11}, body, kWritePos, {kEnd}});
}

TEST(ShaderValidation, VertexShaderRejects) {
    // Losing two tokens removes the end token and the last operand before it, so decoding stops
    // inside an instruction; losing one, as below, leaves whole instructions with no end.
    std::vector<uint32_t> truncated(g_flareVs.begin(), g_flareVs.end() - 2);
    std::vector<uint32_t> noEnd(g_flareVs.begin(), g_flareVs.end() - 1);
    // Limits are probed with the first value past them: r12, c96, v16, oT8, oD2. Opcode 20 is a
    // matrix product reading four consecutive rows, so c93 would need c93 to c96, one past c95,
    // and rows starting at r1 include the destination r2. 0x10E40000 is src(V, 0) without bit 31.
    // The comment token 0x0005FFFE announces five DWORDs where two remain.
    const Malformed cases[] = {
        {"empty stream", {}, "empty"},
        {"pixel shader version", {kPs11, kEnd}, "not a vertex shader version"},
        {"vs.2.0",
         {0xFFFE0200, 1, dst(RASTER, 0), src(V, 0), kEnd},
         "unsupported vertex shader version"},
        {"unknown opcode", vs({0x30, dst(R, 0), src(V, 0)}), "unknown vertex shader opcode"},
        {"pixel-only opcode", vs({0x42, dst(R, 0)}), "unknown vertex shader opcode"},
        {"lrp is not in vs.1.1", vs({18, dst(R, 0), src(V, 0), src(V, 1), src(V, 2)}),
         "unknown vertex shader opcode"},
        {"r12", vs({1, dst(R, 12), src(V, 0)}), "destination register out of range"},
        {"c96", vs({1, dst(R, 0), src(C, 96)}), "source register out of range"},
        {"v16", vs({1, dst(R, 0), src(V, 16)}), "source register out of range"},
        {"oT8", vs({1, dst(OT, 8), src(V, 0)}), "destination register out of range"},
        {"oD2", vs({1, dst(OD, 2), src(V, 0)}), "destination register out of range"},
        {"writing an input", vs({1, dst(V, 0), src(V, 1)}), "cannot be written"},
        {"writing a constant", vs({1, dst(C, 0), src(V, 1)}), "cannot be written"},
        {"reading an output", vs({1, dst(R, 0), src(OT, 0)}), "cannot be read"},
        {"empty write mask", vs({1, dst(R, 0, 0), src(V, 0)}), "empty write mask"},
        {"saturate", vs({1, dst(R, 0, 0xF, 1), src(V, 0)}), "no result modifiers"},
        {"a0 written by add", vs({2, dst(A, 0, 1), src(V, 0), src(V, 1)}),
         "a0 is written only by mov"},
        {"relative temp", vs({1, dst(R, 0), src(R, 1, 0xE4, 0, true)}), "relative addressing"},
        {"bx2 on a source", vs({1, dst(R, 0), src(V, 0, 0xE4, 4)}), "only negate"},
        {"matrix writing its own source", vs({20, dst(R, 0), src(R, 0), src(C, 0)}),
         "cannot write a register it reads"},
        {"matrix writing into its rows", vs({20, dst(R, 2), src(V, 0), src(R, 1)}),
         "cannot write a register it reads"},
        {"matrix rows past c95", vs({20, dst(R, 0), src(V, 0), src(C, 93)}), "matrix rows"},
        {"source without its marker", vs({1, dst(R, 0), 0x10E40000}), "marker bit"},
        {"instruction controls", vs({0x00010001, dst(R, 0), src(V, 0)}), "control bits"},
        {"co-issue", vs({0x40000001, dst(R, 0), src(V, 0)}), "control bits"},
        {"oPos never written", {kVs11, 1, dst(OT, 0), src(V, 0), kEnd}, "never writes oPos"},
        {"missing end token", noEnd, "missing end token"},
        {"truncated instruction", truncated, "truncated"},
        {"comment past the end", {kVs11, 0x0005FFFE, 0, 0}, "comment runs past the end"},
        {"def after arithmetic", vs({1, dst(R, 0), src(V, 0), 0x51, dst(C, 0), 0, 0, 0, 0}),
         "def after"},
        {"truncated def", {kVs11, 0x51, dst(C, 0), 0, 0}, "truncated def"},
    };
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(VertexShaderProgram::create(kDecl, c.tokens, &error));
        // An error left empty fails here too, so creation has to explain a refusal as well as
        // return nothing.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// The upper half of a comment token is its length in DWORDs: 0x0002FFFE skips the two values after
// it, which must not be decoded as instructions, and 0x0000FFFE has no payload and sits right
// before the end token. The source swizzle 0x1B reads the components in reverse, w z y x, and
// modifier 1 negates them, the one source modifier vertex shaders take.
TEST(ShaderValidation, VertexShaderAcceptsCommentsAndSwizzles) {
    // The assembler's comment blocks (banner, file name) may sit anywhere between instructions.
    const std::vector<uint32_t> tokens = {kVs11, 0x0002FFFE,     0x12345678,         0x9ABCDEF0,
                                          1,     dst(RASTER, 0), src(V, 0, 0x1B, 1), 0x0000FFFE,
                                          kEnd};
    std::string error;
    EXPECT_TRUE(VertexShaderProgram::create(kDecl, tokens, &error)) << error;
}

TEST(ShaderValidation, DeclarationRejects) {
    // The roles are swapped from the vertex shader test: a good shader is paired with bad
    // declarations.
    const std::vector<uint32_t> body(g_flareVs.begin(), g_flareVs.end());
    // Declarations end with 0xFFFFFFFF, not with the shader end token. A 0x2 token selects the
    // stream in its low bits; a 0x4 token binds a register, with the data type in bits 16-19 and
    // the register number in the low bits. So 0x40020010 names register 16, and 0x40020000
    // followed by 0x40010000 declares register 0 twice even though the types differ.
    const Malformed cases[] = {
        {"empty", {}, "missing end token"},
        {"no end", {0x20000000, 0x40020000}, "missing end token"},
        {"register before any stream", {0x40020000, 0xFFFFFFFF}, "before any stream"},
        {"unknown data type", {0x20000000, 0x40080000, 0xFFFFFFFF}, "unknown data type"},
        {"register 16", {0x20000000, 0x40020010, 0xFFFFFFFF}, "bad input register"},
        {"register twice", {0x20000000, 0x40020000, 0x40010000, 0xFFFFFFFF}, "declared twice"},
        {"stream twice",
         {0x20000000, 0x40020000, 0x20000000, 0x40020001, 0xFFFFFFFF},
         "declared twice"},
        {"stream 16", {0x20000010, 0x40020000, 0xFFFFFFFF}, "out of range"},
        {"constant memory",
         {0x20000000, 0x40020000, 0x88000000, 0, 0, 0, 0, 0xFFFFFFFF},
         "unsupported token"},
        {"tessellator stream", {0x30000000, 0xFFFFFFFF}, "tessellator"},
        {"nothing declared", {0xFFFFFFFF}, "no input registers"},
    };
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(VertexShaderProgram::create(c.tokens, body, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// Skipped DWORDs must advance the offset without filling a register, or v1 and v2 would be read
// from the wrong bytes.
TEST(ShaderValidation, DeclarationTypesAndSkips) {
    // Stream 0: v0 colour, two skipped DWORDs, v1 short2, v2 ubyte4; stream 1: v3 short4.
    auto decl = VertexDeclaration::decode(
        std::vector<uint32_t>{0x20000000, 0x40040000, 0x50020000, 0x40060001, 0x40050002,
                              0x20000001, 0x40070003, 0, 0xFFFFFFFF},
        nullptr);
    ASSERT_TRUE(decl);
    // 4 bytes of colour + 8 skipped + 4 of short2 + 4 of ubyte4 = 20. Stream 1 is a single short4,
    // and the zero token after it adds nothing to its size.
    EXPECT_EQ(decl->streamSize(0), 20u);
    EXPECT_EQ(decl->streamSize(1), 8u);
    // Values are little-endian: 0xFE, 0xFF is the short -2. The skipped bytes hold 1 to 8 rather
    // than zeros, so reading them by mistake would show in the results.
    const uint8_t s0[20] = {0x33, 0x66, 0xFF, 0x00, 1,    2,    3, 4,  5,  6,
                            7,    8,    0xFE, 0xFF, 0x03, 0x00, 9, 10, 11, 12};
    // The shorts 0x7FFF, 0x8000, 0x0001 and 0xFFFF cover both ends of the signed range.
    const uint8_t s1[8] = {0xFF, 0x7F, 0x00, 0x80, 0x01, 0x00, 0xFF, 0xFF};
    const uint8_t* streams[] = {s0, s1};
    const uint32_t strides[] = {20, 8};
    VertexInputs in;
    decl->fetch(streams, strides, 0, in);
    // 0x00FF6633 reads as (R, G, B, A) = (0xFF, 0x66, 0x33, 0x00) / 255.
    EXPECT_EQ(in.v[0], (Float4{1.0f, 0x66 / 255.0f, 0x33 / 255.0f, 0.0f}));
    // Shorts and ubytes arrive as plain numbers, unlike the colour, which is divided by 255. The
    // two components that short2 lacks become 0 and 1.
    EXPECT_EQ(in.v[1], (Float4{-2, 3, 0, 1}));
    EXPECT_EQ(in.v[2], (Float4{9, 10, 11, 12}));
    EXPECT_EQ(in.v[3], (Float4{32767, -32768, 1, -1}));
}

// Takes the version because the set of legal instructions and source swizzles depends on it.
// Unlike vs(), it appends no instruction of its own.
std::vector<uint32_t> ps(uint32_t version, std::vector<uint32_t> body) {
    return join({{version}, body, {kEnd}});
}

TEST(ShaderValidation, PixelShaderRejects) {
    std::vector<uint32_t> noEnd(g_rasterPs.begin(), g_rasterPs.end() - 1);
    std::vector<uint32_t> truncated(g_rasterPs.begin(), g_rasterPs.end() - 2);
    const uint32_t r0 = dst(R, 0);
    // Most cases use ps.1.3, the newest version accepted, so that the version is not what gets
    // them refused; those about availability use the version just before the instruction appears.
    // Texture cases first load the t register they read, since otherwise "never written" could be
    // reported instead: texbem from a later register has t2 loaded, leaving only the order wrong.
    // In the out-of-sequence case one pad on t1 is followed at once by the final row on t2, where
    // a second pad belongs. The same-channels pair writes .rgb twice, mask 0x7.
    const Malformed cases[] = {
        {"empty stream", {}, "empty"},
        {"vertex shader version", {kVs11, kEnd}, "not a pixel shader version"},
        {"ps.1.4", {0xFFFF0104, kEnd}, "unsupported pixel shader version"},
        {"ps.2.0", {0xFFFF0200, kEnd}, "unsupported pixel shader version"},
        {"unknown opcode", ps(kPs13, {0x30, r0, src(C, 0)}), "not in this pixel shader version"},
        {"vertex-only opcode", ps(kPs13, {6, r0, src(C, 0, kW)}),
         "not in this pixel shader version"},
        {"dp4 before 1.2", ps(kPs11, {9, r0, src(C, 0), src(C, 1)}),
         "not in this pixel shader version"},
        {"cmp before 1.2", ps(kPs11, {88, r0, src(C, 0), src(C, 1), src(C, 2)}),
         "not in this pixel shader version"},
        {"texm3x2depth before 1.3",
         ps(kPs12, {0x42, dst(T, 0), 0x47, dst(T, 1), src(T, 0), 0x54, dst(T, 2), src(T, 0)}),
         "not in this pixel shader version"},
        {"t4", ps(kPs13, {0x42, dst(T, 4)}), "texture register out of range"},
        {"r2", ps(kPs13, {1, dst(R, 2), src(C, 0)}), "destination register out of range"},
        {"c8", ps(kPs13, {1, r0, src(C, 8)}), "source register out of range"},
        {"v2", ps(kPs13, {1, r0, src(V, 2)}), "source register out of range"},
        {"writing a constant", ps(kPs13, {1, dst(C, 0), src(C, 1)}), "cannot be written"},
        {"texture after arithmetic", ps(kPs13, {1, r0, src(C, 0), 0x42, dst(T, 0)}),
         "texture instruction after arithmetic"},
        {"tex into r0", ps(kPs13, {0x42, r0}), "write t registers"},
        {"tex t0 twice", ps(kPs13, {0x42, dst(T, 0), 0x42, dst(T, 0)}), "written twice"},
        {"texbem from a later register", ps(kPs13, {0x42, dst(T, 2), 0x43, dst(T, 1), src(T, 2)}),
         "earlier t register"},
        {"texbem from an unwritten register", ps(kPs13, {0x43, dst(T, 1), src(T, 0)}),
         "never written"},
        {"texm3x2tex without its pad", ps(kPs13, {0x42, dst(T, 0), 0x48, dst(T, 2), src(T, 0)}),
         "without its pad"},
        {"texm3x2pad without its last row",
         ps(kPs13, {0x42, dst(T, 0), 0x47, dst(T, 1), src(T, 0), 1, r0, src(T, 0)}),
         "without their last row"},
        {"texm3x3 rows out of order",
         ps(kPs13, {0x42, dst(T, 0), 0x49, dst(T, 1), src(T, 0), 0x4A, dst(T, 2), src(T, 0)}),
         "out of sequence"},
        {"mask .xy", ps(kPs13, {1, dst(R, 0, 0x3), src(C, 0)}), ".rgba, .rgb or .a"},
        {"_x8", ps(kPs13, {1, dst(R, 0, 0xF, 0, 3), src(C, 0)}), "_x2, _x4 or _d2"},
        {"_x2 source modifier of ps.1.4", ps(kPs13, {1, r0, src(C, 0, 0xE4, 7)}),
         "source modifier"},
        {"x swizzle", ps(kPs13, {1, r0, src(C, 0, kX)}), ".rgba, .a or .b"},
        {"blue replicate in ps.1.0", ps(kPs10, {1, r0, src(C, 0, kZ)}), ".rgba, .a or .b"},
        {"co-issue first", ps(kPs13, {0x40000001, r0, src(C, 0)}), "co-issue without a partner"},
        {"co-issue on the same channels",
         ps(kPs13, {1, dst(R, 0, 0x7), src(C, 0), 0x40000001, dst(R, 0, 0x7), src(C, 1)}),
         "same channels"},
        {"relative source", ps(kPs13, {1, r0, src(C, 0, 0xE4, 0, true)}), "relative"},
        {"missing end token", noEnd, "missing end token"},
        {"truncated instruction", truncated, "truncated"},
        {"def after instructions", ps(kPs13, {1, r0, src(C, 0), 0x51, dst(C, 0), 0, 0, 0, 0}),
         "def after"},
    };
    // Pixel shaders are created without a declaration, so the token stream is the only input that
    // can cause the refusal.
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(PixelShaderProgram::create(c.tokens, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace gfx
