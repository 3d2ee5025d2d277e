#pragma once
// Rendering the show without a display or an audio device, on a fixed clock: frame n shows the
// moment n / fps seconds after the audio start, and the soundtrack comes from the same block
// renderer as playback, so picture and sound line up to the sample.
#include <cstdint>
#include <string>

#include "app/command_line.h"

inline constexpr uint32_t kSampleRate = 44100;

// The span of capture frames for [from, to] in show time.
struct FrameSpan {
    int64_t first = 0;
    int64_t count = 0;
};
FrameSpan captureFrames(double fps, double from, double to);

// The audio samples that accompany `span`: where they start after the audio start, and how many;
// never past the end of the soundtrack that --wav writes.
struct SampleSpan {
    int64_t first = 0;
    int64_t count = 0;
};
SampleSpan captureSamples(const FrameSpan& span, double fps);

// Frames of the soundtrack that --wav writes: from the audio start to one second past the end.
int64_t soundtrackFrames();

// True for the names of the files a capture writes into a directory (frame_NNNNNN.png,
// soundtrack.wav, and either with a ".partial-PID" tail left by a run that was killed).
bool isCaptureFileName(const std::string& name);

// The three offline modes; each throws platform::UserError for output it cannot make.
void runCapture(const Options& options);
void runFrame(const Options& options);
void runWav(const Options& options);
