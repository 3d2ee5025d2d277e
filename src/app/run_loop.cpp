#include "app/run_loop.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/show_clock.h"
#include "app/trace.h"
#include "app/window_proc.h"
#include "gfx/device.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "show/show.h"
#include "synth/audio_stream.h"

int32_t g_audioStartMs = 0;
AudioStream* g_audio = nullptr;

namespace {

using Clock = std::chrono::steady_clock;

TickStats g_stats = {0, 0.0, 0.0};

const int64_t kRenderAheadBlocks =
    std::llround(kRenderAheadSeconds * AudioStream::kSampleRate / AudioStream::kBlockFrames);

bool g_paused = false;
float g_pausedTime = 0.0f;  // the show time the picture stays at while paused
Clock::time_point g_pausedSince;
double g_pausedSeconds = 0.0;

// A control waiting for its first frame, to report how long that took, and when its key went
// down on the show's millisecond clock.
const char* g_pendingControl = nullptr;
uint32_t g_keyTime = 0;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void noteKey(uint32_t keyTime) { g_keyTime = keyTime ? keyTime : platform::timeGetTime(); }
double msSinceKey() { return double(platform::timeGetTime() - g_keyTime); }

double showTimeOfSongFrame(int64_t frame) {
    return double(frame) / AudioStream::kSampleRate - kShowClockLead;
}

// The show clock follows the music: its origin is where the music's frame 0 played.
void followMusic() { g_audioStartMs = int32_t(g_audio->songOrigin()); }

// `music` is the song frame at the device's play position when the frame's time was read.
void reportFirstFrame(float t, int64_t music) {
    if (!g_pendingControl) return;
    trace("first frame after the %s at show time %.3f s (music at %.3f s), %.0f ms after the key",
          g_pendingControl, double(t), showTimeOfSongFrame(music), msSinceKey());
    g_pendingControl = nullptr;
}

// Brings what frames carry from one to the next to where continuous play has it at show time t.
void replayTo(double t) {
    g_show->replayBefore(std::llround((t + kShowClockLead) * kSeekReplayFps),
                         &showTimeOfCaptureFrame, kSeekReplayFps);
}

// Milliseconds from the key to the moment the device reaches the cut, where the new music starts
// (the device's own output latency comes on top).
double audioReadyMs() {
    const int64_t ahead = g_audio->cutSongFrame() - g_audio->songFrameNow();
    return msSinceKey() + double(ahead) * 1000.0 / AudioStream::kSampleRate;
}

int64_t songBlockOf(double t) {
    return std::llround((t + kShowClockLead) * AudioStream::kSampleRate /
                        AudioStream::kBlockFrames);
}

}  // namespace

uint64_t framesTicked() { return g_stats.frames; }
TickStats tickStats() { return g_stats; }

double pausedSeconds() {
    return g_pausedSeconds + (g_paused ? msSince(g_pausedSince) * 0.001 : 0.0);
}

float currentShowTime() {
    if (g_paused) return g_pausedTime;
    // Unsigned 32-bit difference, so a wrap of the millisecond clock stays correct. Just after a
    // jump to the audio start the origin lies a few milliseconds ahead, before the cut plays:
    // those moments are the audio start too.
    uint32_t elapsed = platform::timeGetTime() - uint32_t(g_audioStartMs);
    if (int32_t(elapsed) < 0) elapsed = 0;
    return showTimeFromElapsed(elapsed);
}

void tickFrame() {
    const auto start = Clock::now();
    if (g_paused) {
        // The picture holds still: the frame drawn last goes out again, through the current
        // gamma ramp. The device plays the silence the stream writes.
        g_device->present();
        reportFirstFrame(g_pausedTime, g_audio ? g_audio->songFrameNow() : 0);
        if (g_audio) g_audio->audioTopUp();
        return;
    }
    const float t = currentShowTime();
    const int64_t music = g_pendingControl && g_audio ? g_audio->songFrameNow() : 0;
    g_show->render(t);
    g_device->present();
    // Tells a watcher (the window test) that the show is running and takes keys.
    if (g_stats.frames == 0) trace("first frame presented");
    reportFirstFrame(t, music);
    if (g_audio) {
        g_audio->audioTopUp();
        g_audio->renderAhead(kRenderAheadBlocks, kRenderAheadBlocksPerFrame);
    }
    const double took = msSince(start);
    ++g_stats.frames;
    g_stats.totalMs += took;
    g_stats.slowestMs = std::max(g_stats.slowestMs, took);
}

void startPlay(AudioStream& audio, double from) {
    g_audio = &audio;
    const bool late = from > -kShowClockLead;
    // A late start renders the music up to there first; the picture's state is brought there
    // after the music has started, which costs only a few undrawn frames.
    const auto start = Clock::now();
    g_audio->audioStart(songBlockOf(from));
    const double musicMs = msSince(start);
    if (late) replayTo(from);
    followMusic();
    if (late) {
        trace("playing from show time %.2f s (music rendered up to there in %.0f ms)", from,
              musicMs);
    }
}

void togglePause(uint32_t keyTime) {
    noteKey(keyTime);
    if (!g_paused) {
        g_pausedTime = currentShowTime();
        g_audio->pause();
        g_paused = true;
        g_pausedSince = Clock::now();
        trace("pause at %.2f s: silence from output frame %llu, song frame %lld to resume at",
              double(g_pausedTime), (unsigned long long)g_audio->cutOutputFrame(),
              (long long)g_audio->cutSongFrame());
        return;
    }
    g_audio->resume();
    const double audioMs = audioReadyMs();
    g_paused = false;
    g_pausedSeconds += msSince(g_pausedSince) * 0.001;
    followMusic();
    g_pendingControl = "resume";
    trace("resume at %.2f s: song frame %lld from output frame %llu, %.1f ms after the key",
          showTimeOfSongFrame(g_audio->cutSongFrame()), (long long)g_audio->cutSongFrame(),
          (unsigned long long)g_audio->cutOutputFrame(), audioMs);
}

void seekShow(double t, uint32_t keyTime) {
    noteKey(keyTime);
    if (t > Show::kEndTime) {
        // The show ends as it does when play runs past its end: its last frame asks to quit.
        trace("seek past the end at %.2f s: the show ends", t);
        g_show->render(float(t));
        return;
    }
    t = std::max(t, -kShowClockLead);
    const auto start = Clock::now();
    g_audio->seek(songBlockOf(t));
    const double audioMs = audioReadyMs();
    const double musicWork = msSince(start);
    replayTo(t);
    const double replayWork = msSince(start) - musicWork;
    if (g_paused) {
        // The picture stays at the new moment until play resumes there.
        g_pausedTime = float(t);
        g_show->render(g_pausedTime);
        g_device->present();
        trace("seek to %.2f s while paused, drawn %.0f ms after the key", t, msSinceKey());
        return;
    }
    followMusic();
    g_pendingControl = "seek";
    trace("seek to %.2f s: song frame %lld from output frame %llu, %.1f ms after the key (music "
          "%.1f ms, picture state %.1f ms)",
          t, (long long)g_audio->cutSongFrame(), (unsigned long long)g_audio->cutOutputFrame(),
          audioMs, musicWork, replayWork);
}

void traceNextFrame(const char* what) {
    noteKey(0);
    g_pendingControl = what;
}

void seekShowBy(double seconds, uint32_t keyTime) {
    seekShow(double(currentShowTime()) + seconds, keyTime);
}

void runMessageLoop() {
    for (;;) {
        platform::Message message;
        if (platform::peekMessage(message)) {
            if (message.type == platform::MessageType::Quit) return;
            windowProc(message);
        } else {
            tickFrame();
            platform::sleepMs(1);
        }
    }
}
