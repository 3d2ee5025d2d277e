// Whole show frames at moments that stand for each scene's heavy stretches, drawn again and again
// at 1 and 2 threads: the device's real workload, for comparing builds side by side.
//   show_bench --benchmark_filter='ShowFrame/2385'   (the moment in hundredths of a second)
#include <benchmark/benchmark.h>

#include "geometry/startup_meshes.h"
#include "gfx/device.h"
#include "platform/crt_random.h"
#include "platform/messages.h"
#include "show/show.h"

namespace {

void buildShow() {
    if (g_show) return;
    g_device = new gfx::Device(800, 600);
    allocateBuilderScratch();
    crt::srand(1);
    prepareStartupMeshes();
    g_show = new Show();
    for (float t : {10.0f, 70.0f, 130.0f}) g_show->render(t);
    platform::clearMessages();
}

void BM_ShowFrame(benchmark::State& state) {
    buildShow();
    const float t = float(state.range(0)) / 100.0f;
    g_device->setThreadCount(uint32_t(state.range(1)));
    g_show->render(t);  // the first frame at a new moment may build what later ones reuse
    for (auto _ : state) g_show->render(t);
    platform::clearMessages();
}

// Scene 1: the reveal, the twist mesh in its flares (the slowest stretch), the spike ball.
// Scene 2: the colonnade with tiles and scroller, the tunnel late in the scene. Scene 3: the
// morphing shapes, the funnel, the bumped picture.
BENCHMARK(BM_ShowFrame)
    ->ArgsProduct({{500, 2385, 5000, 7585, 8800, 11000, 12800, 13800}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
