#pragma once
// Optional reports of start-up, window and key events on standard error (--trace).

void setTracing(bool on);
bool tracing();
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Start-up timing: each call closes a step that began where the previous one ended (the first
// begins when the process starts). Steps reported under the same name add up.
void startupStep(const char* name);
// Closes step `name` like startupStep, counting `partMs` of it as the separate step `part`.
void startupStepWithin(const char* name, const char* part, double partMs);
// Traces the steps so far and the total since the process started, as the time to the first
// frame; later calls do nothing, so the first frame is reported once.
void traceStartup();
