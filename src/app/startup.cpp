#include "app/startup.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

// Start-up fills about 100 MB of fresh memory (device surfaces, textures, meshes), and on a
// virtual machine the first touch of each 4 KB page is dear: a third of start-up went on it.
// So the main thread's heap is grown once to take all of that, its blocks stay in the heap
// rather than in mappings of their own, and the whole of it is advised for huge pages, which
// the kernel backs 2 MB at a time. Only advice: where it is not taken, nothing changes but the
// speed.
void reserveStartupHeap() {
#if !defined(__SANITIZE_ADDRESS__)
    constexpr int kLargestHeapBlock = 32 << 20;  // the most glibc allows
    constexpr int kPieces = 8;
    constexpr size_t kPieceBytes = kLargestHeapBlock - 4096;
    if (mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock) == 0) return;
    mallopt(M_TRIM_THRESHOLD, 2 * kPieces * kLargestHeapBlock);
    void* pieces[kPieces];
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (void*& piece : pieces) {
        piece = std::malloc(kPieceBytes);
        if (!piece) continue;
        low = std::min(low, reinterpret_cast<uintptr_t>(piece));
        high = std::max(high, reinterpret_cast<uintptr_t>(piece) + kPieceBytes);
    }
    auto advise = [](uintptr_t from, uintptr_t to) {
        constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
        from = (from + kHugePage - 1) & ~(kHugePage - 1);
        to &= ~(kHugePage - 1);
        return to <= from || madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0;
    };
    // The pieces lie end to end in the heap; should they not, each is advised alone.
    if (high > low && !advise(low, high)) {
        for (void* piece : pieces) {
            if (piece)
                advise(reinterpret_cast<uintptr_t>(piece),
                       reinterpret_cast<uintptr_t>(piece) + kPieceBytes);
        }
    }
    for (void* piece : pieces) std::free(piece);
#endif
}

void startPictureBuild() {
    reserveStartupHeap();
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

void createHeadlessDevice(int scale) {
    startPictureBuild();
    g_device = new gfx::Device(kScreenWidth, kScreenHeight, scale);
    startupStep("device");
}

void buildShow() {
    // The show runs its frames and refills its audio on one thread; ask for a little more
    // of the processor than ordinary programs (ignored when the system refuses).
    (void)setpriority(PRIO_PROCESS, 0, -5);
    if (!g_pictureBuild) startPictureBuild();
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
