// Throughput of the shader interpreters on the show's two embedded programs.
#include <benchmark/benchmark.h>

#include <vector>

#include "gfx/shaders/embedded_shaders.h"
#include "gfx/shaders/pixel_shader.h"
#include "gfx/shaders/vertex_shader.h"

namespace gfx {
namespace {

// 10 000 flares as the flare renderer fills its streams: fetch through the declaration and run
// flare_vs for each of the 40 000 vertices, one vertex at a time or a group of lanes at a time.
struct FlareStreams {
    // Four vertices a sprite, so 10 000 sprites make 40 000 vertices; both flare benchmarks loop
    // to this count and report it as their items.
    static constexpr uint32_t kSprites = 10000, kVertices = kSprites * 4;
    std::vector<float> centres = std::vector<float>(kVertices * 3);
    std::vector<float> vectors = std::vector<float>(kVertices * 3);
    std::vector<float> uvCorners = std::vector<float>(kVertices * 4);
    std::vector<Float4> constants = std::vector<Float4>(kVertexShaderConstants, Float4{});
    // These point into the vectors above and own nothing. They are set once the data is filled in;
    // resizing a vector later would leave its pointer dangling.
    const uint8_t* streams[3];
    // Bytes per vertex: three floats make 12 for the centres and the vectors, four make 16 for the
    // corners. A change to the floats per vertex above must be matched here.
    const uint32_t strides[3] = {12, 12, 16};

    FlareStreams() {
        // The pattern follows the vertex index, not the sprite: vertex 12 345 gets the centre (45,
        // 23, 54). Components not written here stay at the zero the vectors start with.
        for (uint32_t i = 0; i < kVertices; ++i) {
            centres[i * 3] = float(i % 100);
            centres[i * 3 + 1] = float(i / 100 % 100);
            centres[i * 3 + 2] = 50.0f + float(i % 7);
            vectors[i * 3] = 0.5f;
            uvCorners[i * 4] = float(i & 1);
            uvCorners[i * 4 + 2] = (i & 1) ? 5.0f : -5.0f;
        }
        // Puts ones on the diagonals of registers 0 to 3 and again of 4 to 7, which makes two
        // identity matrices: register 5, for example, becomes {0, 1, 0, 0}.
        for (int i = 0; i < 8; ++i) constants[size_t(i)][size_t(i % 4)] = 1.0f;
        constants[16] = {3, 3, 3, 0};
        constants[17] = {1, 1, 1, 1};
        streams[0] = reinterpret_cast<const uint8_t*>(centres.data());
        streams[1] = reinterpret_cast<const uint8_t*>(vectors.data());
        streams[2] = reinterpret_cast<const uint8_t*>(uvCorners.data());
    }
};

void BM_FlareVs(benchmark::State& state) {
    auto program = VertexShaderProgram::create(g_flareVsDeclaration, g_flareVs, nullptr);
    const FlareStreams f;
    VertexInputs in;
    VertexOutputs out;
    for (auto _ : state) {
        for (uint32_t v = 0; v < FlareStreams::kVertices; ++v) {
            // The fetch is inside the timed loop on purpose of the measure: the figure covers
            // reading the streams as well as running the program.
            program->declaration().fetch(f.streams, f.strides, v, in);
            program->run(in, f.constants.data(), out);
            benchmark::DoNotOptimize(out);
        }
    }
    // Counts vertices, so the rate can be set directly against the one from BM_FlareVsLanes.
    state.SetItemsProcessed(int64_t(state.iterations()) * FlareStreams::kVertices);
}
BENCHMARK(BM_FlareVs)->Unit(benchmark::kMillisecond);

void BM_FlareVsLanes(benchmark::State& state) {
    auto program = VertexShaderProgram::create(g_flareVsDeclaration, g_flareVs, nullptr);
    const FlareStreams f;
    VertexInputLanes in;
    VertexOutputLanes out;
    for (auto _ : state) {
        // A full group is fetched on each step, with no shorter last one, so kVertexLanes has to
        // divide 40 000, as 4, 8 or 16 do. Otherwise the last fetch would run past the end of the
        // streams.
        for (uint32_t v = 0; v < FlareStreams::kVertices; v += kVertexLanes) {
            program->declaration().fetchLanes(f.streams, f.strides, v, kVertexLanes, in);
            program->runLanes(in, f.constants.data(), out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * FlareStreams::kVertices);
}
BENCHMARK(BM_FlareVsLanes)->Unit(benchmark::kMillisecond);

// The result depends on the coordinates and the stage but touches no texture memory: stage 1 at
// (0.5, 0.25) gives {0.5, 0.25, 0.25, 1}.
Float4 flatTexel(const void*, uint32_t stage, float u, float v, float) {
    return {u, v, stage * 0.25f, 1.0f};
}

// raster_ps over an 800 x 600 screen with a sampler that costs next to nothing, so the figure
// is the interpreter's own per-pixel cost.
void BM_RasterPs(benchmark::State& state) {
    constexpr uint32_t kWidth = 800, kHeight = 600;
    auto program = PixelShaderProgram::create(g_rasterPs, nullptr);
    PixelShaderEnvironment env;
    env.sampler.sample = &flatTexel;
    PixelInputs in;
    // The colour is the same for the whole screen, so it is set once, outside the timing; the loop
    // changes only the texture coordinates.
    in.colour[0] = {1, 1, 1, 1};
    PixelOutput out;
    for (auto _ : state) {
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                // One pixel moves the coordinate by 1/1024, so the far corner (799, 599) reads at
                // about (0.78, 0.58) and the coordinates stay below 1.
                in.texCoord[0] = {x * (1.0f / 1024), y * (1.0f / 1024), 0, 1};
                in.texCoord[1] = in.texCoord[0];
                program->run(in, env, out);
                benchmark::DoNotOptimize(out);
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_RasterPs)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gfx
