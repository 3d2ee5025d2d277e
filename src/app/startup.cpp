#include "app/startup.h"

#include <sys/resource.h>

#include <memory>

#include "app/loading_screen.h"
#include "app/trace.h"
#include "data/loading_pictures.h"
#include "geometry/startup_meshes.h"
#include "gfx/device.h"
#include "show/show.h"
#include "texgen/show_textures.h"

platform::Window* g_window = nullptr;

namespace {
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

// The texture pictures need neither the window nor the device: they are computed on worker
// threads from before the device is made until the show takes them.
std::unique_ptr<texgen::ShowTextureBuild> g_pictureBuild;

void startPictureBuild() {
    g_pictureBuild = std::make_unique<texgen::ShowTextureBuild>(texgen::backgroundTextureWorkers());
}
}  // namespace

void createWindowAndDevice(bool windowed) {
    startPictureBuild();
    g_window = platform::Window::create(windowed).release();
    trace("window %dx%d %s", kScreenWidth, kScreenHeight, windowed ? "windowed" : "full screen");
    g_device = new gfx::Device(kScreenWidth, kScreenHeight);
    startupStep("window and device");
    g_device->setPresenter([](const gfx::Surface& picture, const platform::GammaRamp& ramp) {
        g_window->present(picture.data(), picture.pitchBytes(), ramp);
    });
}

void createHeadlessDevice() {
    startPictureBuild();
    g_device = new gfx::Device(kScreenWidth, kScreenHeight);
    startupStep("device");
}

void buildShow() {
    // The show runs its frames and refills its audio on one thread; ask for a little more
    // of the processor than ordinary programs (ignored when the system refuses).
    (void)setpriority(PRIO_PROCESS, 0, -5);
    prepareStartupMeshes();
    startupStep("meshes");
    drawLoadingPicture(g_loadingPictures);
    trace("loading picture 1 presented");
    startupStep("loading pictures");
    g_show = new Show(g_pictureBuild.get());
    const texgen::ShowTextureBuild::Timing pictures = g_pictureBuild->timing();
    g_pictureBuild.reset();
    startupStepWithin("show", "waiting for textures", pictures.takeMs);
    trace("textures ready %.0f ms after they were started, on %d threads", pictures.readyMs,
          pictures.threads);
    drawLoadingPicture(g_loadingPictures + 1024);
    trace("loading picture 2 presented");
    startupStep("loading pictures");
    // One frame inside each scene, drawn and never presented.
    for (float t : {10.0f, 70.0f, 130.0f}) g_show->render(t);
    startupStep("warm-up frames");
}

void destroyShow() {
    delete g_show;
    g_show = nullptr;
}
