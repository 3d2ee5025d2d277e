#include "app/startup.h"

#include <sys/resource.h>

#include "app/loading_screen.h"
#include "app/trace.h"
#include "data/loading_pictures.h"
#include "geometry/startup_meshes.h"
#include "gfx/device.h"
#include "show/show.h"

platform::Window* g_window = nullptr;

namespace {
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
}  // namespace

void createWindowAndDevice(bool windowed) {
    g_window = platform::Window::create(windowed).release();
    trace("window %dx%d %s", kScreenWidth, kScreenHeight, windowed ? "windowed" : "full screen");
    g_device = new gfx::Device(kScreenWidth, kScreenHeight);
    g_device->setPresenter([](const gfx::Surface& picture, const platform::GammaRamp& ramp) {
        g_window->present(picture.data(), picture.pitchBytes(), ramp);
    });
}

void createHeadlessDevice(int scale) {
    g_device = new gfx::Device(kScreenWidth, kScreenHeight, scale);
}

void buildShow() {
    // The show runs its frames and refills its audio on one thread; ask for a little more
    // of the processor than ordinary programs (ignored when the system refuses).
    (void)setpriority(PRIO_PROCESS, 0, -5);
    prepareStartupMeshes();
    drawLoadingPicture(g_loadingPictures);
    trace("loading picture 1 presented");
    g_show = new Show();
    drawLoadingPicture(g_loadingPictures + 1024);
    trace("loading picture 2 presented");
    // One frame inside each scene, drawn and never presented.
    for (float t : {10.0f, 70.0f, 130.0f}) g_show->render(t);
}

void destroyShow() {
    delete g_show;
    g_show = nullptr;
}
