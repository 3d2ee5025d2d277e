#include "app/run_loop.h"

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
uint64_t g_frames = 0;
}

uint64_t framesTicked() { return g_frames; }

void tickFrame() {
    // Unsigned 32-bit difference, so a wrap of the millisecond clock stays correct.
    uint32_t elapsed = platform::timeGetTime() - uint32_t(g_audioStartMs);
    g_show->render(showTimeFromElapsed(elapsed));
    g_device->present();
    // Tells a watcher (the window test) that the show is running and takes keys.
    if (++g_frames == 1) trace("first frame presented");
    if (g_audio) g_audio->audioTopUp();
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
