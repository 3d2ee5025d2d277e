// The flare vertex shader against the sprite placement it is meant to compute: the centre into
// view space, the corner added there, the scaled per-sprite vector added, then projected.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/shaders/embedded_shaders.h"
#include "gfx/shaders/vertex_shader.h"

namespace gfx {
namespace {

using Matrix = std::array<std::array<double, 4>, 4>;

// Treats v as a row vector, so r[j] sums v[i] * m[i][j] down column j. Translation therefore sits
// in the last row of a matrix: with someView(), {0, 0, 0, 1} becomes {1, -2, 30, 1}, while an
// input w of 0 leaves the translation out.
std::array<double, 4> rowTimes(const std::array<double, 4>& v, const Matrix& m) {
    std::array<double, 4> r{};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) r[j] += v[i] * m[i][j];
    return r;
}

Matrix identity() {
    Matrix m{};
    for (int i = 0; i < 4; ++i) m[i][i] = 1.0;
    return m;
}

// A view that turns about y and moves the world, and a left-handed perspective projection.
Matrix someView() {
    // The angle is in radians. The last row of the result is the translation, matching the
    // row-vector order of rowTimes.
    const double c = std::cos(0.5), s = std::sin(0.5);
    return {{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {1, -2, 30, 1}}};
}
Matrix someProjection() {
    // The 1 in the third row copies view z into w. Projected z is zf / (zf - zn) * (z - zn), so
    // depth after the divide runs from 0 at z = 1 to 1 at z = 1000.
    const double ys = 1.0 / std::tan(0.6), xs = ys * 0.75, zn = 1.0, zf = 1000.0;
    return {
        {{xs, 0, 0, 0}, {0, ys, 0, 0}, {0, 0, zf / (zf - zn), 1}, {0, 0, -zn * zf / (zf - zn), 0}}};
}

// Constants as the flare renderer loads them: transposed view, transposed projection, the
// vector scale and ones.
std::vector<Float4> flareConstants(const Matrix& view, const Matrix& projection, float scale) {
    // Sized for the whole constant bank because run() gets only a bare pointer. Registers not set
    // below stay zero.
    std::vector<Float4> c(kVertexShaderConstants, Float4{});
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // The swapped indices put column i of the matrix into register i, so the dot product
            // of a row vector with that register is component i of rowTimes.
            c[size_t(i)][size_t(j)] = float(view[j][i]);
            c[size_t(4 + i)][size_t(j)] = float(projection[j][i]);
        }
    c[16] = {scale, scale, scale, 0.0f};
    c[17] = {1.0f, 1.0f, 1.0f, 1.0f};
    return c;
}

// Values are kept in double so the model has far less rounding than the float shader it checks.
// They are narrowed only when the shader inputs and constants are filled.
struct FlareCase {
    const char* name;
    Matrix view, projection;
    float scale;
    std::array<double, 3> centre, vector;
    double u, v, dx, dy;
};

TEST(FlareVs, PlacesSpriteCornersAsTheRendererExpects) {
    const FlareCase cases[] = {
        {"identity transforms",
         identity(),
         identity(),
         3.0f,
         {10, 20, 30},
         {1, 0, 0},
         0,
         0,
         -5,
         -5},
        {"no vector", someView(), someProjection(), 3.0f, {4, -7, 12}, {0, 0, 0}, 1, 0, 5, -5},
        {"turned view", someView(), someProjection(), 2.5f, {-3, 8, 40}, {0.5, -1, 2}, 1, 1, 5, 5},
        {"small sprite",
         someView(),
         someProjection(),
         3.0f,
         {0, 0, 0},
         {1, 1, 1},
         0,
         1,
         -0.25,
         0.25},
    };
    std::string error;
    auto program = VertexShaderProgram::create(g_flareVsDeclaration, g_flareVs, &error);
    ASSERT_TRUE(program) << error;
    for (const FlareCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Independent model: view-space centre, plus corner, plus scaled view-space vector,
        // with w forced to 1, then projected.
        std::array<double, 4> q = rowTimes({c.centre[0], c.centre[1], c.centre[2], 1.0}, c.view);
        // A w of 0 means the view turns the vector but does not move it.
        const std::array<double, 4> n =
            rowTimes({c.vector[0], c.vector[1], c.vector[2], 0.0}, c.view);
        // The corner has no z part, so it shifts the sprite only in the view plane. In the
        // identity case x is 10 - 5 + 3 * 1 = 8, y is 20 - 5 = 15 and z stays 30.
        q = {q[0] + c.dx + c.scale * n[0], q[1] + c.dy + c.scale * n[1], q[2] + c.scale * n[2],
             1.0};
        const std::array<double, 4> expected = rowTimes(q, c.projection);

        VertexInputs in;
        in.v[0] = {float(c.centre[0]), float(c.centre[1]), float(c.centre[2]), 1.0f};
        // The shader gets w = 1 here, as a fetched three-float element would, although the model
        // uses 0. A shader that let this w pick up the view translation would miss the expected
        // position.
        in.v[1] = {float(c.vector[0]), float(c.vector[1]), float(c.vector[2]), 1.0f};
        in.v[2] = {float(c.u), float(c.v), 0.0f, 1.0f};
        in.v[3] = {float(c.dx), float(c.dy), 0.0f, 1.0f};
        VertexOutputs out;
        const std::vector<Float4> constants = flareConstants(c.view, c.projection, c.scale);
        program->run(in, constants.data(), out);
        // The tolerance grows with the value: an expected 0 allows 1e-5, an expected 40 allows
        // 4.1e-4.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(out.position()[size_t(i)], expected[size_t(i)],
                        1e-5 * (1.0 + std::fabs(expected[size_t(i)])))
                << "component " << i;
        // Exact comparison works because the coordinates should pass through without arithmetic.
        EXPECT_EQ(out.texCoord(0), (Float4{float(c.u), float(c.v), 0.0f, 1.0f}));
    }
}

TEST(FlareVs, HandWorkedVertex) {
    // Identity view and projection: (10, 20, 30) + corner (-5, -5) + 3 * (1, 0, 0).
    auto program = VertexShaderProgram::create(g_flareVsDeclaration, g_flareVs, nullptr);
    ASSERT_TRUE(program);
    VertexInputs in;
    in.v[0] = {10, 20, 30, 1};
    in.v[1] = {1, 0, 0, 1};
    in.v[2] = {0.25f, 0.75f, 0, 1};
    in.v[3] = {-5, -5, 0, 1};
    VertexOutputs out;
    // The temporary constant vector lives until the end of this statement, so its pointer stays
    // valid for the whole run.
    program->run(in, flareConstants(identity(), identity(), 3.0f).data(), out);
    EXPECT_EQ(out.position(), (Float4{8, 15, 30, 1}));
    EXPECT_EQ(out.texCoord(0), (Float4{0.25f, 0.75f, 0, 1}));
    EXPECT_EQ(out.colour(0), (Float4{1, 1, 1, 1}));
    EXPECT_EQ(program->texCoordMask(), 0x1u);
}

TEST(FlareVs, DeclarationFetchesTheThreeStreams) {
    auto program = VertexShaderProgram::create(g_flareVsDeclaration, g_flareVs, nullptr);
    ASSERT_TRUE(program);
    const VertexDeclaration& decl = program->declaration();
    EXPECT_EQ(decl.streamMask(), 0x7u);
    EXPECT_EQ(decl.streamSize(0), 12u);
    EXPECT_EQ(decl.streamSize(1), 12u);
    // Stream 2 holds two float pairs per vertex, the texture coordinate and the corner, which
    // arrive in v2 and v3.
    EXPECT_EQ(decl.streamSize(2), 16u);
    // Two vertices per stream; read the second one.
    const float centres[] = {0, 0, 0, 1, 2, 3};
    const float vectors[] = {0, 0, 0, 4, 5, 6};
    const float uvCorner[] = {0, 0, 0, 0, 0.5f, 1, -5, 5};
    const uint8_t* streams[] = {reinterpret_cast<const uint8_t*>(centres),
                                reinterpret_cast<const uint8_t*>(vectors),
                                reinterpret_cast<const uint8_t*>(uvCorner)};
    const uint32_t strides[] = {12, 12, 16};
    VertexInputs in;
    // Index 1 starts at byte 12 of the first two streams and byte 16 of the third. The zeros of
    // vertex 0 would show up if the stride were ignored.
    decl.fetch(streams, strides, 1, in);
    EXPECT_EQ(in.v[0], (Float4{1, 2, 3, 1}));
    EXPECT_EQ(in.v[1], (Float4{4, 5, 6, 1}));
    EXPECT_EQ(in.v[2], (Float4{0.5f, 1, 0, 1}));
    EXPECT_EQ(in.v[3], (Float4{-5, 5, 0, 1}));
    // No stream feeds v4, so it keeps the default (0, 0, 0, 1), the same values that fill the
    // absent components of v0 to v3.
    EXPECT_EQ(in.v[4], (Float4{0, 0, 0, 1}));
}

}  // namespace
}  // namespace gfx
