/*
 * Turns window messages into actions on the show, the gamma ramp and the window. Destroy and Size
 * are dealt with first and return; of the rest only key presses reach the switch, where unlisted
 * keys do nothing. Pause and seek calls pass on the message's own time. Escape and Destroy just
 * post a quit message, leaving the shutdown to whoever reads the queue.
 */
#include "app/window_proc.h"

#include "app/gamma.h"
#include "app/run_loop.h"
#include "app/show_clock.h"
#include "app/startup.h"
#include "app/trace.h"
#include "gfx/device.h"

namespace {

// How far Left and Right move the show.
constexpr double kJumpSeconds = 5.0;

void reportPictureArea(const char* why) {
    const platform::Window::Area area = g_window->pictureArea();
    trace("%s: picture %dx%d at %d,%d", why, area.width, area.height, area.x, area.y);
}

}  // namespace

void windowProc(const platform::Message& message) {
    using platform::MessageType;
    if (message.type == MessageType::Destroy) {
        platform::postQuitMessage();
        return;
    }
    if (message.type == MessageType::Size) {
        trace("window %dx%d", message.width, message.height);
        // g_window stays null until Window::create has returned, so a Size message handled before
        // that has no area to report.
        if (g_window) reportPictureArea("resized");
        traceNextFrame("resize");
        return;
    }
    if (message.type != MessageType::KeyDown) return;
    switch (message.key) {
        case platform::kKeyNumpadPlus:
        case platform::kKeyNumpadMinus: {
            // The step is the double 0.1; the sum is rounded back to float each time.
            double step = message.key == platform::kKeyNumpadPlus ? 0.1 : -0.1;
            g_gamma = float(double(g_gamma) + step);
            applyGammaRamp(g_gamma);
            trace("gamma ramp for %.7g (entry 128 = %u)", double(g_gamma),
                  unsigned(g_device->gammaRamp().red[128]));
            break;
        }
        case platform::kKeyEscape:
            platform::postQuitMessage();
            break;
        case platform::kKeySpace:
            togglePause(message.time);
            break;
        case platform::kKeyLeft:
            seekShowBy(-kJumpSeconds, message.time);
            break;
        case platform::kKeyRight:
            seekShowBy(kJumpSeconds, message.time);
            break;
        case platform::kKeyHome:
            // The arrows pass an offset; Home passes a fixed position, minus kShowClockLead.
            seekShow(-kShowClockLead, message.time);
            break;
        case platform::kKeyF:
            if (g_window) {
                // While windowed() is true this asks for full screen, otherwise for a window. The
                // trace asks again, so it reports the state after the switch.
                g_window->setFullScreen(g_window->windowed());
                trace("full screen %s", g_window->windowed() ? "off" : "on");
            }
            break;
        default:
            break;
    }
}
