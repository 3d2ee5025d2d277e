// Start-up cost of the procedural textures: the whole set on one and on two threads, the set
// built beside other work as start-up does, and every recipe on its own.
#include <benchmark/benchmark.h>

#include <vector>

#include "texgen/recipes.h"
#include "texgen/show_textures.h"

namespace {

// The benchmark argument is the thread count handed to buildShowTextures. Each iteration builds a
// fresh set, and releasing the previous one is part of the time.
void BM_BuildShowTextures(benchmark::State& state) {
    for (auto _ : state) {
        texgen::ShowTextures textures = texgen::buildShowTextures(int(state.range(0)));
        benchmark::DoNotOptimize(textures.glowTexture.data());
    }
}
// Wall-clock time decides here: by default the library counts the CPU time of the main thread,
// which would leave out work done on a second one.
BENCHMARK(BM_BuildShowTextures)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

using Pictures = std::vector<std::vector<uint32_t>>;
using Make = void (*)(Pictures&);

// Adapts a recipe with one output to the Make signature. The recipe is a template argument, so
// each use is a plain function whose address fits in the table below; two and three do the same
// for more outputs.
template <void (*Recipe)(uint32_t*)>
void one(Pictures& p) {
    Recipe(p[0].data());
}
template <void (*Recipe)(uint32_t*, uint32_t*)>
void two(Pictures& p) {
    Recipe(p[0].data(), p[1].data());
}
template <void (*Recipe)(uint32_t*, uint32_t*, uint32_t*)>
void three(Pictures& p) {
    Recipe(p[0].data(), p[1].data(), p[2].data());
}
// This recipe fills four pictures, the largest number here, and so sets how many buffers BM_Recipe
// must provide.
void plasma(Pictures& p) {
    texgen::makePlasmaTextures(p[0].data(), p[1].data(), p[2].data(), p[3].data());
}

// The four buffers are allocated before timing starts and reused by each iteration, so the figure
// is the recipe's work without the allocation. Recipes with fewer outputs leave the rest
// untouched.
void BM_Recipe(benchmark::State& state, Make make) {
    Pictures pictures(4, std::vector<uint32_t>(texgen::kPixelCount));
    for (auto _ : state) {
        make(pictures);
        benchmark::DoNotOptimize(pictures[0].data());
    }
}

// The name becomes the end of the benchmark's name, as in BM_Recipe/glow, so it is what a filter
// has to match.
const struct {
    const char* name;
    Make make;
} kRecipes[] = {
    {"revealMask", one<texgen::makeRevealMaskTexture>},
    {"wobblyWord", one<texgen::makeWobblyWordTexture>},
    {"glow", one<texgen::makeGlowTexture>},
    {"blueMarble", two<texgen::makeBlueMarbleTextures>},
    {"brightMarble", one<texgen::makeBrightMarbleTexture>},
    {"blueAndBrightMarble", three<texgen::makeBlueAndBrightMarbleTextures>},
    {"streak", one<texgen::makeStreakTexture>},
    {"plasma", plasma},
    {"sky", one<texgen::makeSkyTexture>},
    {"marbleAlpha", one<texgen::makeMarbleAlphaTexture>},
    {"black", one<texgen::makeBlackTexture>},
    {"disc", one<texgen::makeDiscTexture>},
    {"cellStone", one<texgen::makeCellStoneTexture>},
    {"cellBlue", one<texgen::makeCellBlueTexture>},
    {"cells", two<texgen::makeCellTextures>},
    {"white", one<texgen::makeWhiteTexture>},
    {"ringAndLogo", two<texgen::makeRingAndLogoTextures>},
    {"title", one<texgen::makeTitleTexture>},
    {"credits", one<texgen::makeCreditsTexture>},
    {"detailNoise", one<texgen::makeDetailNoiseTexture>},
    {"fade", one<texgen::makeFadeTexture>},
};

// Initialising this constant registers the recipes before main runs, in time for the library to
// find them. The value itself carries no information.
const bool kRegistered = [] {
    for (const auto& recipe : kRecipes) {
        benchmark::RegisterBenchmark((std::string("BM_Recipe/") + recipe.name).c_str(), BM_Recipe,
                                     recipe.make)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
