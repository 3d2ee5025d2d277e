/*
 * Builds the content that the scenes draw with and gives the pixel shader back at the end. The
 * members come first, in the order the header declares them. The constructor body then works
 * through the steps that need finished members: camera paths, texture pictures, starting view,
 * pixel shader and a first clear of both render targets. Construction and destruction both call
 * through g_device, so the device has to exist before a Show is made and outlive it.
 */
#include "show/show.h"

#include <cstdio>
#include <cstdlib>

#include "data/camera_path_tables.h"
#include "geometry/lathe.h"
#include "geometry/startup_meshes.h"
#include "gfx/device.h"
#include "gfx/shaders/embedded_shaders.h"
#include "texgen/show_textures.h"

// Neither the constructor nor the destructor touches this pointer, so the code that creates or
// destroys a Show has to keep it in step.
Show* g_show = nullptr;

namespace {

constexpr int kPixelShaderFailureExit = 2;
// Used for both width and height. The uploads below pass a bare pointer without a size, so the
// pictures must be made to match their textures.
constexpr int kTextureSize = 512;
constexpr int kTargetSize = 1024;
// Every material built here is given this one vertex layout, so meshes drawn with them must supply
// vertices of that form.
constexpr uint32_t kFvf = kMeshVertexFvf;

// The indices are not checked. The poses array uses objects 0 and 1 with shapes 0 to 2, so a
// pose's index is object * 3 + shape: object 1, shape 2 is poses[5]. The first three feed morphA
// and the last three morphB.
CageView latheCage(int object, int shape) {
    return g_latheShapes[object][shape].cage();
}

}  // namespace

// Initialisation follows the declaration order in the header, whatever order this list has.
// Several materials and sprite renderers receive the address of a texture that is constructed
// after them, so their constructors may keep the pointer but must not use the texture yet. The
// poses, by contrast, are complete before morphA and morphB take them, and so is noise before
// noiseSphere.
Show::Show(texgen::ShowTextureBuild* pictureBuild)
    : spikeBall(10.0f, 70.0f, 6, 5),
      logoQuads(&logoTexture),
      twistMaterial(&reflectionTexture, &reflectionTexture, kFvf),
      twist(baseCageView(), 3, true),
      flares(&flareTexture),
      funnel(&glowTexture),
      targetA(kTargetSize, kTargetSize, true, true),
      targetB(kTargetSize, kTargetSize, true, true),
      revealMask(&targetA),
      noise(32, 32, 32),
      noiseSphere(23.0f, 40, 40, &noise, 1.3f, 23.0f),
      poses{{latheCage(0, 0), 2, false}, {latheCage(0, 1), 2, false}, {latheCage(0, 2), 2, false},
            {latheCage(1, 0), 2, false}, {latheCage(1, 1), 2, false}, {latheCage(1, 2), 2, false}},
      morphA(poses[0], poses[1], poses[2]),
      morphB(poses[3], poses[4], poses[5]),
      scroller(&glowTexture),
      bumpMaterialA(&blackTexture, &streakTexture, &reflectionTexture, 0.3f, 0.3f, kFvf),
      bumpMaterialB(&blackTexture, &streakTexture, &reflectionTexture, 0.2f, 0.15f, kFvf),
      tunnelMaterial(&cellStoneTexture, kFvf),
      floorMaterial(&cellBlueTexture, kFvf),
      streakTexture(nullptr, kTextureSize, kTextureSize, true),
      skyTextureA(nullptr, kTextureSize, kTextureSize, false),
      skyTextureB(nullptr, kTextureSize, kTextureSize, false),
      skyTextureC(nullptr, kTextureSize, kTextureSize, false),
      skyTextureD(nullptr, kTextureSize, kTextureSize, false),
      skyGradientTexture(nullptr, kTextureSize, kTextureSize, false),
      dissolveMask(nullptr, kTextureSize, kTextureSize, false),
      blackTexture(nullptr, kTextureSize, kTextureSize, false),
      discTexture(nullptr, kTextureSize, kTextureSize, false),
      cellStoneTexture(nullptr, kTextureSize, kTextureSize, false),
      cellBlueTexture(nullptr, kTextureSize, kTextureSize, false),
      fadeTexture(nullptr, kTextureSize, kTextureSize, false),
      horizonFadeTexture(nullptr, kTextureSize, kTextureSize, true),
      detailNoiseTexture(nullptr, kTextureSize, kTextureSize, true),
      reflectionTexture(nullptr, kTextureSize, kTextureSize, true),
      altReflectionTexture(nullptr, kTextureSize, kTextureSize, true),
      spikeBallTexture(nullptr, kTextureSize, kTextureSize, true),
      logoTexture(nullptr, kTextureSize, kTextureSize, true),
      groupNameTexture(nullptr, kTextureSize, kTextureSize, false),
      titleTexture(nullptr, kTextureSize, kTextureSize, false),
      creditsTexture(nullptr, kTextureSize, kTextureSize, false),
      flareTexture(nullptr, kTextureSize, kTextureSize, true),
      glowTexture(nullptr, kTextureSize, kTextureSize, true),
      envMaterial(&reflectionTexture, kFvf),
      envLayerMaterial(&reflectionTexture, &reflectionTexture, kFvf) {
    // Table i belongs to path i, so reordering the tables changes which path a scene gets.
    for (int i = 0; i < 4; ++i) buildCameraPath(cameraPaths[i], g_cameraPathTables[i]);

    // Every recipe seeds what it draws itself, so computing the pictures together, or before
    // the members above, only fixes which texture each lands in; the rand state they leave
    // takes effect here, and the uploads follow the show's order.
    const texgen::ShowTextures pictures =
        pictureBuild ? pictureBuild->take()
                     : texgen::buildShowTextures(texgen::backgroundTextureWorkers() + 1);
    // The pictures are local to this constructor, so their pixels must reach the textures before
    // it returns.
    revealMask.texture.upload(pictures.revealMask.data());
    flareTexture.upload(pictures.flareTexture.data());
    glowTexture.upload(pictures.glowTexture.data());
    reflectionTexture.upload(pictures.reflectionTexture.data());
    altReflectionTexture.upload(pictures.altReflectionTexture.data());
    spikeBallTexture.upload(pictures.spikeBallTexture.data());
    streakTexture.upload(pictures.streakTexture.data());
    skyTextureA.upload(pictures.skyTextureA.data());
    skyTextureB.upload(pictures.skyTextureB.data());
    skyTextureC.upload(pictures.skyTextureC.data());
    skyTextureD.upload(pictures.skyTextureD.data());
    skyGradientTexture.upload(pictures.skyGradientTexture.data());
    dissolveMask.upload(pictures.dissolveMask.data());
    blackTexture.upload(pictures.blackTexture.data());
    discTexture.upload(pictures.discTexture.data());
    cellStoneTexture.upload(pictures.cellStoneTexture.data());
    cellBlueTexture.upload(pictures.cellBlueTexture.data());
    fadeTexture.upload(pictures.fadeTexture.data());
    logoTexture.upload(pictures.logoTexture.data());
    groupNameTexture.upload(pictures.groupNameTexture.data());
    titleTexture.upload(pictures.titleTexture.data());
    creditsTexture.upload(pictures.creditsTexture.data());
    detailNoiseTexture.upload(pictures.detailNoiseTexture.data());
    horizonFadeTexture.upload(pictures.horizonFadeTexture.data());

    camera.setEye(0, 0, 100);
    camera.setTarget(0, 0, 0);
    camera.setUp(0, 1, 0);
    camera.setLens(90, 0.75f);

    // std::exit does not unwind the stack, so neither ~Show nor the destructors of the members
    // already built run on this path.
    if (!g_device->createPixelShader(gfx::g_rasterPs.data(), &rasterShader)) {
        std::printf("hardware shaders failed\n");
        std::fflush(stdout);
        std::exit(kPixelShaderFailureExit);
    }

    // Gives both targets a known content, black with alpha 0 and far depth, in case one is sampled
    // before a scene has drawn into it. The clear has to sit between beginRendering and
    // endRendering to reach the target.
    for (RenderTarget* target : {&targetA, &targetB}) {
        target->beginRendering();
        g_device->clear(0, nullptr, gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, 0,
                        1.0f, 0);
        target->endRendering();
    }
}

// This body runs before the members are destroyed, which then happens in reverse order of
// declaration.
Show::~Show() {
    g_device->deletePixelShader(rasterShader);
}
