/*
 * Both conversions subtract the lead before rounding to float, so an input of 0 gives about -0.952
 * s.
 */
#include "app/show_clock.h"

float showTimeFromElapsed(uint32_t elapsedMs) {
    long double seconds = static_cast<long double>(elapsedMs) * static_cast<long double>(0.001f);
    return static_cast<float>(seconds - static_cast<long double>(kShowClockLead));
}

float showTimeOfCaptureFrame(int64_t n, double fps) {
    return static_cast<float>(static_cast<double>(n) / fps - kShowClockLead);
}
