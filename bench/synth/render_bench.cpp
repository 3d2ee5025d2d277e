// Real-time factor of the player: seconds of song rendered per second of CPU, in the 128-frame
// blocks the audio stream uses. The counter "realtime" is that factor.
#include <benchmark/benchmark.h>

#include <vector>

#include "synth/player.h"
#include "synth/song_loader.h"
#include "synth/test_songs.h"

namespace {

constexpr int kBlock = 128;
constexpr int kSecondBlocks = 44100 / kBlock;

void renderSong(benchmark::State& state, const synth::ModuleBuilder& song) {
    std::vector<uint8_t> module = song.stored();
    loadSong(module.data(), module.size());
    int16_t out[2 * kBlock];
    // One second of audio per iteration, so the song's loops and note changes all take part.
    for (auto _ : state) {
        for (int b = 0; b < kSecondBlocks; ++b) renderAudio(out, kBlock);
        benchmark::DoNotOptimize(out);
    }
    state.counters["realtime"] = benchmark::Counter(
        double(state.iterations()) * kSecondBlocks * kBlock / 44100.0, benchmark::Counter::kIsRate);
}

void BM_DenseSong(benchmark::State& state) {
    renderSong(state, synth::denseSong());
}
void BM_TestSong(benchmark::State& state) {
    renderSong(state, synth::testSong());
}

}  // namespace

BENCHMARK(BM_DenseSong)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(BM_TestSong)->Unit(benchmark::kMillisecond)->MinTime(5.0);
