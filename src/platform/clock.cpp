/*
 * Cuts steady-clock milliseconds to 32 bits, so unsigned differences stay right across a wrap, and
 * sleeps the calling thread.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace platform {

uint32_t timeGetTime() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}

void sleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace platform
