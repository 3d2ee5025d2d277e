/*
 * Prints optional messages on standard error and keeps a small table of start-up step times. Each
 * step is measured from the end of the one before, summed by name, and printed in one line by
 * traceStartup. Steps are recorded whether or not tracing is on; trace itself checks the switch,
 * so setTracing has to come before a message that should appear.
 */
#include "app/trace.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
bool g_tracing = false;

using Clock = std::chrono::steady_clock;
// Taken while the program's static objects are made, as close to the process start as a
// portable clock gets.
const Clock::time_point g_processStart = Clock::now();
Clock::time_point g_stepStart = g_processStart;

struct Step {
    const char* name;
    double ms;
};
constexpr int kMaxSteps = 12;
Step g_steps[kMaxSteps];
int g_stepCount = 0;
bool g_reported = false;

double msSince(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}
}  // namespace

void setTracing(bool on) {
    g_tracing = on;
}
bool tracing() {
    return g_tracing;
}

void trace(const char* format, ...) {
    if (!g_tracing) return;
    std::fputs("kestrane: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

namespace {
// Keeps the name pointer, not a copy, so the text must live until traceStartup, as string literals
// do. Once kMaxSteps names are stored a new name is dropped, though its time still counts in the
// total.
void addStep(const char* name, double ms) {
    for (int i = 0; i < g_stepCount; ++i) {
        if (std::strcmp(g_steps[i].name, name) == 0) {
            g_steps[i].ms += ms;
            return;
        }
    }
    if (g_stepCount < kMaxSteps) g_steps[g_stepCount++] = {name, ms};
}
}  // namespace

void startupStep(const char* name) {
    startupStepWithin(name, nullptr, 0.0);
}

void startupStepWithin(const char* name, const char* part, double partMs) {
    const Clock::time_point now = Clock::now();
    const double ms = msSince(g_stepStart, now);
    g_stepStart = now;
    // A 500 ms step with a 200 ms part is stored as 300 and 200, so the sum stays 500.
    addStep(name, ms - partMs);
    if (part) addStep(part, partMs);
}

void traceStartup() {
    if (g_reported) return;
    g_reported = true;
    const double total = msSince(g_processStart, Clock::now());
    std::string line;
    char part[64];
    for (int i = 0; i < g_stepCount; ++i) {
        std::snprintf(part, sizeof part, "%s %.0f ms, ", g_steps[i].name, g_steps[i].ms);
        line += part;
    }
    trace("start-up: %stotal %.0f ms to the first frame", line.c_str(), total);
}
