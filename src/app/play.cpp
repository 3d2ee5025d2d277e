#include "app/play.h"

#include <cmath>

#include "app/gamma.h"
#include "app/run_loop.h"
#include "app/show_clock.h"
#include "app/song_source.h"
#include "app/startup.h"
#include "app/trace.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "show/show.h"
#include "synth/audio_stream.h"
#include "synth/player.h"

namespace {

// The whole show's music, from the audio start to a second past the end, stays available for
// jumps back (27 MB).
int64_t keptSongBlocks() {
    const double seconds = kShowClockLead + Show::kEndTime + 1.0;
    return int64_t(std::ceil(seconds * AudioStream::kSampleRate / AudioStream::kBlockFrames));
}

}  // namespace

int runPlay(const Options& options) {
    // A song file that cannot be played is refused before the window opens.
    prepareShowSong(options.songFile);
    g_gamma = options.gamma;
    createWindowAndDevice(options.windowed);
    buildShow();
    loadShowSong(options.songFile);
    startupStep("song");

    // Lives to the end of the process, like the ring the device plays from.
    auto* device = platform::makeSdlAudioDevice().release();
    auto* audio = new AudioStream(*device, &renderAudio, &platform::timeGetTime, keptSongBlocks());
    startPlay(*audio, options.from);
    const uint32_t started = platform::timeGetTime();
    trace("audio %s", g_audio->started() ? "playing" : "unavailable, running silent");
    startupStep("audio");
    traceStartup();

    runMessageLoop();
    trace("quit after %llu frames", (unsigned long long)framesTicked());
    const TickStats stats = tickStats();
    if (stats.frames > 0) {
        const double playedSeconds =
            double(platform::timeGetTime() - started) * 0.001 - pausedSeconds();
        trace("frames drawn %llu in %.1f s: %.1f per second, %.1f ms each on average, slowest "
              "%.1f ms",
              (unsigned long long)stats.frames, playedSeconds,
              double(stats.frames) / playedSeconds, stats.totalMs / double(stats.frames),
              stats.slowestMs);
    }
    if (g_audio->started()) {
        trace("audio underruns %llu (%llu blocks of 128 frames skipped to stay in step)",
              (unsigned long long)g_audio->underruns(),
              (unsigned long long)g_audio->skippedBlocks());
    }

    g_audio->audioStop();
    destroyShow();
    return 0;
}
