#pragma once
// Optional reports of start-up, window and key events on standard error (--trace).

void setTracing(bool on);
bool tracing();
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
