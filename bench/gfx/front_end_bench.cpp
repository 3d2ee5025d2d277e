// The per-triangle front end on its own: set-up and span finding for a cloud of small sprites
// (two triangles each, a few pixels to a few dozen across), with the attribute count of a
// textured, coloured draw. No pixel is shaded, so what is left is the cost every triangle pays
// whatever its size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gfx/rasterizer.h"
#include "gfx/setup.h"

namespace {

using namespace gfx;

struct SpriteCloud {
    std::vector<ClipVertex> vertices;
    SetupConfig config;

    explicit SpriteCloud(uint32_t sprites) {
        config.cullMode = kCullNone;
        config.scissor = {0, 0, 800, 600};
        for (uint32_t a = 0; a < 8; ++a) config.attributes.index[a] = uint8_t(a);
        config.attributes.index[8] = uint8_t(kAttrTexCoord0);
        config.attributes.index[9] = uint8_t(kAttrTexCoord0 + 1);
        config.attributes.count = 10;
        uint32_t seed = 7;
        auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
        vertices.resize(4 * size_t(sprites));
        for (uint32_t i = 0; i < sprites; ++i) {
            const float x = float(next() % 7800) * 0.1f, y = float(next() % 5800) * 0.1f;
            const float half = 1.5f + float(next() % 200) * 0.1f;
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int k = 0; k < 4; ++k) {
                ClipVertex& v = vertices[4 * size_t(i) + size_t(k)];
                v = ClipVertex{};
                v.screen[0] = x + corners[k][0] * half;
                v.screen[1] = y + corners[k][1] * half;
                v.screen[2] = 0.5f + float(i % 100) * 0.001f;
                v.screen[3] = 1.0f / (150.0f + float(i % 200));
                for (uint32_t a = 0; a < 8; ++a) v.attr[a] = float((i + a) % 255) / 255.0f;
                v.attr[kAttrTexCoord0] = corners[k][0] > 0 ? 1.0f : 0.0f;
                v.attr[kAttrTexCoord0 + 1] = corners[k][1] > 0 ? 1.0f : 0.0f;
            }
        }
    }
};

// 1 000 sprites ten times over: their vertices stay in cache, so what is timed is the arithmetic
// of set-up and span finding rather than the memory the vertices come from.
void BM_SmallTriangleFrontEnd(benchmark::State& state) {
    const SpriteCloud cloud(1000);
    const ClipVertex* v = cloud.vertices.data();
    TriangleSetup setup;
    const Rect clip = cloud.config.scissor;
    for (auto _ : state) {
        int64_t pixels = 0;
        for (int rep = 0; rep < 10; ++rep) {
            for (size_t i = 0; i + 3 < cloud.vertices.size(); i += 4) {
                const ClipVertex* quad[2][3] = {{&v[i], &v[i + 3], &v[i + 1]},
                                                {&v[i + 1], &v[i + 3], &v[i + 2]}};
                for (const auto& t : quad) {
                    if (!setupTriangle(cloud.config, t[0], t[1], t[2], t[0], &setup)) continue;
                    rasterize(setup, clip, [&](int, int x0, int x1) { pixels += x1 - x0 + 1; });
                }
            }
        }
        benchmark::DoNotOptimize(pixels);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 20000);
}
BENCHMARK(BM_SmallTriangleFrontEnd)->Unit(benchmark::kMillisecond);

}  // namespace
