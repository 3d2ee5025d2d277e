#pragma once
// The interactive run: the message loop, the frame tick and the viewer's controls, which move
// the show clock and the music together.
#include <cstdint>

class AudioStream;

extern int32_t g_audioStartMs;
extern AudioStream* g_audio;

// Drains one message per pass; draws a frame when the queue is empty. Returns on quit.
void runMessageLoop();

// Renders and presents the frame for the current show time and refills the audio; while paused
// it presents the frame it drew last again.
void tickFrame();

// Frames drawn by tickFrame since start-up.
uint64_t framesTicked();

// How the frames kept up: their count, the milliseconds they took (drawing, presenting and
// refilling the audio) in total and at most.
struct TickStats {
    uint64_t frames;
    double totalMs;
    double slowestMs;
};
TickStats tickStats();

// The frame rate that a jump assumes continuous play ran at when it brings the frame-to-frame
// state to the new moment.
inline constexpr double kSeekReplayFps = 60.0;
// What the music keeps rendered ahead of the ring (seconds), so that a jump forward by a few
// seconds finds it ready, and the fewest blocks a frame may render towards that (besides four times
// what the frame played).
inline constexpr double kRenderAheadSeconds = 8.0;
inline constexpr int kRenderAheadBlocksPerFrame = 32;

// Starts the music at show time `from` and the show clock with it, with the frame-to-frame
// state that continuous play has there. The stream becomes g_audio.
void startPlay(AudioStream& audio, double from);

// Stops or restarts picture and music together. `keyTime`: when the key went down on the
// millisecond clock (0: now), for the latency the trace reports.
void togglePause(uint32_t keyTime = 0);
// Seconds the show has spent paused.
double pausedSeconds();

// Moves picture and music to show time t (clamped to the audio start; past the end of the show
// the show ends as it does by itself), or by `seconds` from the current show time.
void seekShow(double t, uint32_t keyTime = 0);
void seekShowBy(double seconds, uint32_t keyTime = 0);

// The show time the picture is at (while paused: the one it stays at).
float currentShowTime();

// Has the next frame traced as the first after `what` (a resize of the window).
void traceNextFrame(const char* what);
