// Throughput of the device on the show's typical work: full-screen textured passes, a textured
// mesh, a flare cloud through the vertex shader, the two-stage bump pass, a run of small draws
// and a frame shaped like the first scene. The argument is the number of rasterising threads.
#include <benchmark/benchmark.h>

#include "gfx/worker_pool.h"
#include "scenes.h"

namespace {

using benchscenes::Scene;

template <std::unique_ptr<Scene> (*Make)(gfx::Device&)>
void run(benchmark::State& state, const char* counter) {
    gfx::Device d(benchscenes::kWidth, benchscenes::kHeight);
    d.setThreadCount(uint32_t(state.range(0)));
    std::unique_ptr<Scene> scene = Make(d);
    for (auto _ : state) {
        scene->draw();
        d.finishDrawing();
    }
    state.counters[counter] = benchmark::Counter(double(state.iterations()) * scene->itemsPerDraw(),
                                                 benchmark::Counter::kIsRate);
}

void BM_AdditiveScreenQuad(benchmark::State& s) {
    run<benchscenes::additiveScreenQuad>(s, "pixels/s");
}
void BM_TexturedMesh(benchmark::State& s) {
    run<benchscenes::texturedMesh>(s, "triangles/s");
}
void BM_Flares(benchmark::State& s) {
    run<benchscenes::flares>(s, "sprites/s");
}
void BM_BumpPass(benchmark::State& s) {
    run<benchscenes::bumpPass>(s, "pixels/s");
}
void BM_RevealBands(benchmark::State& s) {
    run<benchscenes::revealBands>(s, "pixels/s");
}
void BM_TileMask(benchmark::State& s) {
    run<benchscenes::tileMask>(s, "squares/s");
}
void BM_SceneLikeFrame(benchmark::State& s) {
    run<benchscenes::sceneLikeFrame>(s, "frames/s");
}

// The cost of handing a batch to the pool: 38 small jobs (the bands of a 600-row target), each
// a few microseconds of arithmetic, as a small draw gives them.
void BM_PoolHandOff(benchmark::State& state) {
    gfx::WorkerPool pool(uint32_t(state.range(0)));
    std::vector<float> sums(38);
    for (auto _ : state) {
        pool.run(
            38,
            [](void* context, uint32_t i) {
                float s = 0;
                for (int k = 0; k < 2000; ++k) s += float(k ^ int(i)) * 0.5f;
                static_cast<float*>(context)[i] = s;
            },
            sums.data());
        benchmark::DoNotOptimize(sums.data());
    }
}

// Wall time: the work runs on the device's own threads as well as the caller's.
#define THREADS(b) BENCHMARK(b)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()
THREADS(BM_AdditiveScreenQuad);
THREADS(BM_RevealBands);
THREADS(BM_TexturedMesh);
THREADS(BM_Flares);
THREADS(BM_BumpPass);
THREADS(BM_TileMask);
THREADS(BM_SceneLikeFrame);
BENCHMARK(BM_PoolHandOff)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
