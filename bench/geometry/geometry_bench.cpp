// Per-frame cost of the animated subdivision meshes, as the scenes update them: the spike ball
// and the twist mesh of scene 1, the two morph meshes of scene 3.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "geometry/lathe.h"
#include "geometry/morph_mesh.h"
#include "geometry/spike_ball_mesh.h"
#include "geometry/startup_meshes.h"
#include "geometry/twist_mesh.h"
#include "gfx/device.h"
#include "platform/crt_random.h"

namespace {

// Start-up as the program runs it, once per process.
struct Startup {
    // The seed is fixed at 1 just before the meshes are prepared, so whatever they draw from that
    // generator repeats from run to run.
    Startup() : device(8, 8) {
        g_device = &device;
        allocateBuilderScratch();
        crt::srand(1);
        prepareStartupMeshes();
    }
    gfx::Device device;
};

// The static is built on the first call and reused afterwards, so a benchmark can run alone or in
// any order. Calls sit before the timed loops, which keeps start-up out of the figures.
Startup& startup() {
    static Startup s;
    return s;
}

constexpr float kFrame = 1.0f / 60.0f;

void BM_SpikeBallUpdate(benchmark::State& state) {
    startup();
    SpikeBallMesh ball(10, 70, 6, 5);
    float t = 0;
    for (auto _ : state) {
        ball.update(t);
        t += kFrame;
    }
    state.counters["vertices"] = ball.vertexCount();
}
BENCHMARK(BM_SpikeBallUpdate)->Unit(benchmark::kMillisecond);

void BM_TwistUpdate(benchmark::State& state) {
    startup();
    TwistMesh twist(baseCageView(), 3, true);
    float t = 0;
    for (auto _ : state) {
        twist.update(t);
        t += kFrame;
    }
    state.counters["vertices"] = twist.vertexCount();
}
BENCHMARK(BM_TwistUpdate)->Unit(benchmark::kMillisecond);

// Meshes are stored object by object, so pose p of object o is at 3 * o + p: the last pose of
// object 1 is element 5.
struct Poses {
    std::vector<std::unique_ptr<SubdivMesh>> meshes;
    Poses() {
        for (int object = 0; object < 2; ++object)
            for (int pose = 0; pose < 3; ++pose)
                meshes.push_back(
                    std::make_unique<SubdivMesh>(g_latheShapes[object][pose].cage(), 2, false));
    }
};

void morphBench(benchmark::State& state, int object) {
    startup();
    // Declared before the morph mesh, which is built from references to these poses, so that they
    // are destroyed after it.
    Poses poses;
    MorphMesh morph(*poses.meshes[3 * object], *poses.meshes[3 * object + 1],
                    *poses.meshes[3 * object + 2]);
    float t = 0;
    for (auto _ : state) {
        morph.update(t);
        t += kFrame;
        // Time starts again after about 3212 steps of 1/60 s, so a long run keeps cycling through
        // the same stretch of the animation.
        if (t > 53.53f) t = 0;
    }
    state.counters["vertices"] = morph.vertexCount();
}
void BM_MorphAUpdate(benchmark::State& state) {
    morphBench(state, 0);
}
void BM_MorphBUpdate(benchmark::State& state) {
    morphBench(state, 1);
}
BENCHMARK(BM_MorphAUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MorphBUpdate)->Unit(benchmark::kMillisecond);

// Start-up work, for the loading screen's budget.
void BM_BuildSpikeBall(benchmark::State& state) {
    startup();
    for (auto _ : state) {
        // The mesh is local to the loop body, so its destruction is timed along with its
        // construction.
        SpikeBallMesh ball(10, 70, 6, 5);
        benchmark::DoNotOptimize(ball.vertexCount());
    }
}
BENCHMARK(BM_BuildSpikeBall)->Unit(benchmark::kMillisecond);

void BM_BuildTwist(benchmark::State& state) {
    startup();
    for (auto _ : state) {
        TwistMesh twist(baseCageView(), 3, true);
        benchmark::DoNotOptimize(twist.vertexCount());
    }
}
BENCHMARK(BM_BuildTwist)->Unit(benchmark::kMillisecond);

}  // namespace
