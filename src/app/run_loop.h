#pragma once
// The interactive run: the message loop and the frame tick.
#include <cstdint>

class AudioStream;

extern int32_t g_audioStartMs;
extern AudioStream* g_audio;

// Drains one message per pass; draws a frame when the queue is empty. Returns on quit.
void runMessageLoop();

// Renders and presents the frame for the current show time and refills the audio.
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
