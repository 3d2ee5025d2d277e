// Fitting one rendered picture into a 1920 x 1080 video frame, as --size does per frame: from
// 800 x 600 (enlarged) and from the 1600 x 1200 of --scale 2 (reduced).
#include <benchmark/benchmark.h>

#include <vector>

#include "app/frame_resampler.h"

namespace {

void fitFrame(benchmark::State& state) {
    const int width = int(state.range(0)), height = width * 3 / 4;
    std::vector<uint32_t> picture(size_t(width) * height);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint32_t(i * 2654435761u);
    FrameResampler resampler(width, height, 1920, 1080);
    for (auto _ : state) {
        benchmark::DoNotOptimize(resampler.fit(picture.data(), width));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(fitFrame)->Arg(800)->Arg(1600)->Unit(benchmark::kMillisecond);

}  // namespace
