#pragma once
// Show time: seconds since the music's bar 1, which starts two beats after the audio start.
#include <cstdint>

inline constexpr double kShowClockLead = 0.952381;

// Show time for a count of milliseconds since the audio start: the count times the float 0.001,
// minus the double 0.952381, evaluated in extended precision and rounded to float.
float showTimeFromElapsed(uint32_t elapsedMs);

// Show time of frame n of a capture at `fps` frames per second from the audio start.
float showTimeOfCaptureFrame(int64_t n, double fps);
