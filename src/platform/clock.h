#pragma once
// The millisecond clock the show clock is measured with.
#include <cstdint>

namespace platform {

// Milliseconds on a monotonic clock; wraps like a 32-bit millisecond counter.
uint32_t timeGetTime();

void sleepMs(unsigned ms);

}  // namespace platform
