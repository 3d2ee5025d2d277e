#include "app/window_proc.h"

#include "app/gamma.h"
#include "app/trace.h"
#include "gfx/device.h"

void windowProc(const platform::Message& message) {
    using platform::MessageType;
    if (message.type == MessageType::Destroy) {
        platform::postQuitMessage();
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
        default:
            break;
    }
}
