// Program vertices are shaded in groups of lanes: every processed vertex, whatever its place in
// a group and wherever the run starts, must carry what the program gives for that vertex alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "gfx/shaders/embedded_shaders.h"
#include "gfx/shaders/vertex_shader.h"
#include "gfx/vertex_stage.h"

namespace gfx {
namespace {

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(VertexGroups, EachVertexGetsItsOwnProgramResult) {
    std::string error;
    std::optional<VertexShaderProgram> program =
        VertexShaderProgram::create(g_flareVsDeclaration, g_flareVs, &error);
    ASSERT_TRUE(program) << error;
    // 40 vertices with different centres, vectors and corners in the flare streams.
    constexpr uint32_t kVertices = 40;
    std::vector<float> centres(3 * kVertices), vectors(3 * kVertices), corners(4 * kVertices);
    for (uint32_t i = 0; i < kVertices; ++i) {
        const float f = float(i);
        centres[3 * i] = f * 0.5f - 9, centres[3 * i + 1] = 7 - f * 0.25f;
        centres[3 * i + 2] = 20 + f;
        vectors[3 * i] = f * 0.125f, vectors[3 * i + 1] = -1, vectors[3 * i + 2] = 0.5f;
        corners[4 * i] = float(i & 1), corners[4 * i + 1] = float((i >> 1) & 1);
        corners[4 * i + 2] = i & 1 ? 5.0f : -5.0f, corners[4 * i + 3] = i & 2 ? 5.0f : -5.0f;
    }
    std::array<std::array<float, 4>, kVertexConstantCount> constants{};
    const float view[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 2}, {0, 0, 0, 1}};
    const float projection[4][4] = {
        {0.75f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1.001f, -1.001f}, {0, 0, 1, 0}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            constants[r][c] = view[r][c], constants[4 + r][c] = projection[r][c];
    }
    constants[16] = {3, 3, 3, 0};
    constants[17] = {1, 1, 1, 1};

    VertexConfig config;
    config.mode = VertexMode::Program;
    config.program = &*program;
    config.constants = &constants;
    config.streams = {reinterpret_cast<const uint8_t*>(centres.data()),
                      reinterpret_cast<const uint8_t*>(vectors.data()),
                      reinterpret_cast<const uint8_t*>(corners.data())};
    config.strides = {12, 12, 16};
    config.stageCount = 1;
    config.mapping = {400, 400, -300, 300, 1, 0};
    config.pointSize = 1;

    // Runs that start inside a group and end inside one, shorter and longer than a group.
    const struct {
        uint32_t first, count;
    } runs[] = {{0, 1}, {0, 8}, {3, 5}, {5, 13}, {1, 39}, {0, 40}, {17, 16}};
    for (const auto& run : runs) {
        SCOPED_TRACE(testing::Message() << "first " << run.first << " count " << run.count);
        std::vector<ClipVertex> out(run.count);
        processVertices(config, run.first, run.count, out.data());
        for (uint32_t i = 0; i < run.count; ++i) {
            VertexInputs in;
            program->declaration().fetch(config.streams.data(), config.strides.data(),
                                         run.first + i, in);
            VertexOutputs expected;
            program->run(in, reinterpret_cast<const Float4*>(constants.data()), expected);
            const ClipVertex& v = out[i];
            for (uint32_t k = 0; k < 4; ++k) {
                EXPECT_TRUE(sameBits(v.pos[k], expected.position()[k])) << "vertex " << i;
                EXPECT_TRUE(sameBits(v.attr[kAttrTexCoord0 + k], expected.texCoord(0)[k]))
                    << "vertex " << i;
                EXPECT_TRUE(sameBits(v.attr[kAttrDiffuse + k], expected.colour(0)[k]));
            }
            // Every vertex here is in front of the camera and on screen.
            ASSERT_EQ(v.clip, 0u) << "vertex " << i;
            const float rhw = 1.0f / expected.position()[3];
            EXPECT_EQ(v.screen[3], rhw);
            EXPECT_EQ(v.screen[0], expected.position()[0] * rhw * 400 + 400) << "vertex " << i;
            EXPECT_EQ(v.screen[1], expected.position()[1] * rhw * -300 + 300) << "vertex " << i;
        }
    }
}

}  // namespace
}  // namespace gfx
