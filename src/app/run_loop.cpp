#include "app/run_loop.h"

#include <algorithm>
#include <chrono>

#include "app/show_clock.h"
#include "app/trace.h"
#include "app/window_proc.h"
#include "gfx/device.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "show/show.h"
#include "synth/audio_stream.h"

int32_t g_audioStartMs = 0;
AudioStream* g_audio = nullptr;

namespace {
TickStats g_stats = {0, 0.0, 0.0};
}

uint64_t framesTicked() { return g_stats.frames; }
TickStats tickStats() { return g_stats; }

void tickFrame() {
    const auto start = std::chrono::steady_clock::now();
    // Unsigned 32-bit difference, so a wrap of the millisecond clock stays correct.
    uint32_t elapsed = platform::timeGetTime() - uint32_t(g_audioStartMs);
    g_show->render(showTimeFromElapsed(elapsed));
    g_device->present();
    // Tells a watcher (the window test) that the show is running and takes keys.
    if (g_stats.frames == 0) trace("first frame presented");
    if (g_audio) g_audio->audioTopUp();
    const double took =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++g_stats.frames;
    g_stats.totalMs += took;
    g_stats.slowestMs = std::max(g_stats.slowestMs, took);
}

void runMessageLoop() {
    for (;;) {
        platform::Message message;
        if (platform::peekMessage(message)) {
            if (message.type == platform::MessageType::Quit) return;
            windowProc(message);
        } else {
            tickFrame();
            platform::sleepMs(1);
        }
    }
}
