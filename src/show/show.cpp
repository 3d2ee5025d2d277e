#include "show/show.h"

#include "gfx/device.h"
#include "platform/messages.h"

Show* g_show = nullptr;

Show::Show() = default;
Show::~Show() = default;

void Show::render(float t) {
    // The scenes join as their content arrives; until then every moment is black.
    g_device->clear(0, nullptr, gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, 0,
                    1.0f, 0);
    if (t > kEndTime) platform::postQuitMessage();
}
