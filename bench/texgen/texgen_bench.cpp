// Start-up cost of the procedural textures: the whole set, and the recipes that dominate it.
#include <benchmark/benchmark.h>

#include <vector>

#include "texgen/recipes.h"
#include "texgen/show_textures.h"

namespace {

void BM_BuildShowTextures(benchmark::State& state) {
    for (auto _ : state) {
        texgen::ShowTextures textures = texgen::buildShowTextures(int(state.range(0)));
        benchmark::DoNotOptimize(textures.glowTexture.data());
    }
}
BENCHMARK(BM_BuildShowTextures)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

template <void (*Make)(uint32_t*)>
void BM_Recipe(benchmark::State& state) {
    std::vector<uint32_t> pixels(texgen::kPixelCount);
    for (auto _ : state) {
        Make(pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_Recipe<texgen::makeBrightMarbleTexture>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recipe<texgen::makeMarbleAlphaTexture>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recipe<texgen::makeCellStoneTexture>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recipe<texgen::makeStreakTexture>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recipe<texgen::makeWobblyWordTexture>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recipe<texgen::makeTitleTexture>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recipe<texgen::makeSkyTexture>)->Unit(benchmark::kMillisecond);

}  // namespace
