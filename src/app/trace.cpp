#include "app/trace.h"

#include <cstdarg>
#include <cstdio>

namespace {
bool g_tracing = false;
}

void setTracing(bool on) { g_tracing = on; }
bool tracing() { return g_tracing; }

void trace(const char* format, ...) {
    if (!g_tracing) return;
    std::fputs("kestrane: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}
