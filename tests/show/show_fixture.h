#pragma once
// The whole show, built once for a test program as start-up builds it: the device, the
// builders' scratch, the start-up meshes, the Show, and (after noting what construction left)
// the three warm-up frames.
#include "geometry/startup_meshes.h"
#include "geometry/vec3.h"
#include "gfx/device.h"
#include "platform/crt_random.h"
#include "platform/messages.h"
#include "show/show.h"

struct BuiltShow {
    static constexpr unsigned kSeed = 20261215;

    // What construction left, before any frame ran.
    Vec3 constructedEye, constructedTarget;
    uint32_t targetACorner, targetBCentre;

    static BuiltShow& get() {
        static BuiltShow* built = new BuiltShow();  // lives to the end of the program
        return *built;
    }

    // Replaces the show with a new one built from the same rand states, as a new run of the
    // program would build it.
    static void rebuild() {
        get();  // the first show, the device and the builders' scratch come first
        delete g_show;
        delete g_device;
        g_device = new gfx::Device(800, 600);
        crt::srand(1);
        build();
        warmUp();
    }

  private:
    BuiltShow() {
        g_device = new gfx::Device(800, 600);
        allocateBuilderScratch();
        crt::srand(1);
        build();
        constructedEye = g_show->camera.eye();
        constructedTarget = g_show->camera.target();
        targetACorner = g_show->targetA.deviceTexture()->level(0).at(0, 0);
        targetBCentre = g_show->targetB.deviceTexture()->level(0).at(400, 300);
        warmUp();
    }

    static void build() {
        prepareStartupMeshes();
        // A known rand state, so the shapes drawn from it can be recomputed independently.
        crt::srand(kSeed);
        g_show = new Show();
    }

    static void warmUp() {
        for (float t : {10.0f, 70.0f, 130.0f}) g_show->render(t);
        platform::clearMessages();
    }
};
