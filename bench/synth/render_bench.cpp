// Real-time factor of the player: seconds of song rendered per second of CPU, in the 128-frame
// blocks the audio stream uses. The counter "realtime" is that factor.
#include <benchmark/benchmark.h>

#include <vector>

#include "synth/embedded_song.h"
#include "synth/player.h"
#include "synth/song_loader.h"
#include "synth/test_songs.h"

namespace {

constexpr int kBlock = 128;
constexpr int kSecondBlocks = 44100 / kBlock;
constexpr int kShowBlocks = int(152.380952 * 44100 / kBlock) + 1;

double seconds(int64_t blocks) {
    return double(blocks) * kBlock / 44100.0;
}

// The embedded soundtrack from its start for the show's 152.38 s, reloaded (untimed) for each
// pass. The loader unscrambles its module in place, so each load gets a fresh copy.
void BM_Soundtrack(benchmark::State& state) {
    std::vector<uint8_t> module;
    int16_t out[2 * kBlock];
    for (auto _ : state) {
        state.PauseTiming();
        module.assign(g_songModule, g_songModule + g_songModuleSize);
        loadSong(module.data(), module.size());
        state.ResumeTiming();
        for (int b = 0; b < kShowBlocks; ++b) renderAudio(out, kBlock);
        benchmark::DoNotOptimize(out);
    }
    state.counters["realtime"] =
        benchmark::Counter(seconds(state.iterations() * kShowBlocks), benchmark::Counter::kIsRate);
}

// One second of a looping built song per iteration.
void renderLooping(benchmark::State& state, std::vector<uint8_t> module) {
    loadSong(module.data(), module.size());
    int16_t out[2 * kBlock];
    for (auto _ : state) {
        for (int b = 0; b < kSecondBlocks; ++b) renderAudio(out, kBlock);
        benchmark::DoNotOptimize(out);
    }
    state.counters["realtime"] = benchmark::Counter(seconds(state.iterations() * kSecondBlocks),
                                                    benchmark::Counter::kIsRate);
}

// Every machine type, a 16-voice pad with unison 8 sounding all the time, a 16-voice lead.
void BM_DenseSong(benchmark::State& state) {
    renderLooping(state, synth::denseSong().stored());
}
void BM_TestSong(benchmark::State& state) {
    renderLooping(state, synth::testSong().stored());
}

}  // namespace

BENCHMARK(BM_Soundtrack)->Unit(benchmark::kMillisecond)->MinTime(10.0);
BENCHMARK(BM_DenseSong)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(BM_TestSong)->Unit(benchmark::kMillisecond)->MinTime(5.0);
