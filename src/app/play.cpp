#include "app/play.h"

#include "app/gamma.h"
#include "app/run_loop.h"
#include "app/song_source.h"
#include "app/startup.h"
#include "app/trace.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "synth/audio_stream.h"
#include "synth/player.h"

int runPlay(const Options& options) {
    // A song file that cannot be played is refused before the window opens.
    prepareShowSong(options.songFile);
    g_gamma = options.gamma;
    createWindowAndDevice(options.windowed);
    buildShow();
    loadShowSong(options.songFile);

    // Lives to the end of the process, like the ring the device plays from.
    auto* device = platform::makeSdlAudioDevice().release();
    g_audio = new AudioStream(*device, &renderAudio, &platform::timeGetTime);
    g_audioStartMs = int32_t(g_audio->audioStart());
    trace("audio %s", g_audio->started() ? "playing" : "unavailable, running silent");

    runMessageLoop();
    trace("quit after %llu frames", (unsigned long long)framesTicked());

    g_audio->audioStop();
    destroyShow();
    return 0;
}
