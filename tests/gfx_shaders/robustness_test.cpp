// Damaged token streams: creation either refuses them or yields a program that runs safely.
// Every accepted pixel program must still leave r0 in 0..1 and every program must be
// deterministic. Under the sanitizers this also shows the decoders never read out of bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "gfx/shaders/embedded_shaders.h"
#include "gfx/shaders/pixel_shader.h"
#include "gfx/shaders/vertex_shader.h"

namespace gfx {
namespace {

// One random change: flip a bit, replace a token, drop a token or cut the stream short.
std::vector<uint32_t> damage(std::vector<uint32_t> tokens, std::mt19937& rng) {
    if (tokens.empty()) return tokens;
    const auto pick = [&](size_t n) { return size_t(rng() % n); };
    switch (rng() % 4) {
        case 0:
            tokens[pick(tokens.size())] ^= 1u << (rng() % 32);
            break;
        case 1:
            tokens[pick(tokens.size())] = uint32_t(rng());
            break;
        case 2:
            tokens.erase(tokens.begin() + std::ptrdiff_t(pick(tokens.size())));
            break;
        default:
            tokens.resize(pick(tokens.size() + 1));
            break;
    }
    return tokens;
}

bool sameBits(const float* a, const float* b, size_t n) {
    return std::memcmp(a, b, n * 4) == 0;
}

TEST(ShaderRobustness, DamagedVertexShaders) {
    std::mt19937 rng(1234);
    const std::vector<uint32_t> flare(g_flareVs.begin(), g_flareVs.end());
    std::vector<Float4> constants(kVertexShaderConstants, Float4{0.5f, -2.0f, 3.0f, 1.0f});
    VertexInputs in;
    for (uint32_t r = 0; r < kVertexInputRegisters; ++r) in.v[r] = {float(r), -1.5f, 0.25f, 2.0f};
    int accepted = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        std::vector<uint32_t> tokens = damage(flare, rng);
        if (rng() % 2) tokens = damage(tokens, rng);
        std::string error;
        auto program = VertexShaderProgram::create(g_flareVsDeclaration, tokens, &error);
        if (!program) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        ++accepted;
        VertexOutputs first, second;
        program->run(in, constants.data(), first);
        program->run(in, constants.data(), second);
        EXPECT_TRUE(sameBits(first.o[0].data(), second.o[0].data(), 4 * VertexOutputs::kCount));
    }
    // Some damage (a changed register number, swizzle or mask) still leaves a valid program.
    EXPECT_GT(accepted, 0);
}

Float4 wildTexel(const void*, uint32_t stage, float u, float v, float w) {
    return {u * 3.0f, v - 2.0f, w, float(stage) - 1.5f};
}

TEST(ShaderRobustness, DamagedPixelShaders) {
    std::mt19937 rng(5678);
    // raster_ps with a few more instructions to damage: bump, a texture matrix, modifiers.
    const std::vector<uint32_t> base = {0xFFFF0103, 0x00000042, 0xB00F0000, 0x00000043, 0xB00F0001,
                                        0xB0E40000, 0x00000047, 0xB00F0002, 0xB4E40000, 0x00000048,
                                        0xB00F0003, 0xB4E40000, 0x00000004, 0x811F0000, 0xB0E40002,
                                        0xA6E40001, 0x90E40000, 0x00000001, 0x80080000, 0xB0AA0001,
                                        0x40000002, 0x80070001, 0x80E40000, 0xA0E40003, 0x0000FFFF};
    ASSERT_TRUE(PixelShaderProgram::create(base, nullptr));
    PixelShaderEnvironment env;
    env.sampler.sample = &wildTexel;
    for (uint32_t c = 0; c < kPixelShaderConstants; ++c)
        env.constants[c] = {3.0f, -0.25f, 0.5f, -4.0f};
    env.bump[1] = {2, -1, 0.5f, 3, 4, -1};
    PixelInputs in;
    in.colour = {Float4{2, -1, 0.5f, 1}, Float4{0.25f, 0.5f, 0.75f, 1}};
    for (uint32_t t = 0; t < kPixelShaderTextures; ++t) in.texCoord[t] = {0.5f, -0.25f, 2.0f, 1.5f};
    int accepted = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        std::vector<uint32_t> tokens = damage(base, rng);
        if (rng() % 2) tokens = damage(tokens, rng);
        std::string error;
        auto program = PixelShaderProgram::create(tokens, &error);
        if (!program) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        ++accepted;
        PixelOutput first, second;
        const bool kept = program->run(in, env, first);
        EXPECT_EQ(program->run(in, env, second), kept);
        if (!kept) continue;
        EXPECT_TRUE(sameBits(first.colour.data(), second.colour.data(), 4));
        for (float f : first.colour) EXPECT_TRUE(f >= 0.0f && f <= 1.0f) << f;
    }
    EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace gfx
