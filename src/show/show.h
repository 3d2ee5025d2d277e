#pragma once
// The show: owns every piece of content (camera, meshes, render targets, textures, materials,
// sprite renderers, camera paths, the pixel shader), builds it all at construction and draws
// the frame for a moment of show time.
#include <cstdint>

#include "geometry/camera.h"
#include "geometry/camera_path.h"
#include "geometry/colonnade_mesh.h"
#include "geometry/morph_mesh.h"
#include "geometry/noise_sphere_mesh.h"
#include "geometry/spike_ball_mesh.h"
#include "geometry/subdiv_mesh.h"
#include "geometry/twist_mesh.h"
#include "iso/metaball_mesh.h"
#include "iso/noise_lattice.h"
#include "render/flare_renderer.h"
#include "render/materials.h"
#include "render/render_target.h"
#include "render/texture.h"
#include "show/reveal_mask.h"
#include "show/spinning_quads.h"
#include "texgen/show_textures.h"

// What the scenes ask of the show beyond its members.
class ShowBase {
  public:
    virtual void drawCentrePiece(int mode) = 0;

  protected:
    ~ShowBase() = default;
};

class Show final : public ShowBase {
  public:
    static constexpr double kEndTime = 152.380952;

    // Builds everything, the texture pictures from `pictures` when given (started earlier so
    // that they are computed while the rest is built); ends the process with exit code 2 when
    // the pixel shader cannot be made, and with the members' own codes on their failures.
    explicit Show(texgen::ShowTextureBuild* pictures = nullptr);
    ~Show();
    Show(const Show&) = delete;
    Show& operator=(const Show&) = delete;

    // Draws the frame at show time t into the current back buffer and asks the run loop to
    // quit once t is past the end.
    void render(float t);

    // Brings what frames carry to where continuous play has it just before frame `frame`, by
    // running, undrawn, the frames that state comes from. timeOfFrame(n, fps) is frame n's
    // show time. Afterwards render(timeOfFrame(frame, fps)) draws what continuous play draws.
    using FrameClock = float (*)(int64_t n, double fps);
    void replayBefore(int64_t frame, FrameClock timeOfFrame, double fps);

    // Mode 0 draws the third scene's morphing shapes and noise sphere; other modes nothing.
    void drawCentrePiece(int mode) override;

    // The scenes and their routines, each drawing in the order of its calls.
    void renderScene1(float t);
    void renderScene2(float t);
    void renderScene3(float t);
    void drawCloudLayers(float t);
    void drawSpikeBallPass(float t);
    void drawTunnel(float t);
    void drawFloorDisc(bool depthOnly);
    void drawTiles(float t);
    void drawRasterComposite();
    void updateScroller(float t);
    void updateFunnel(float x);
    void drawBumpedTarget(float strength, int grey);
    void drawDissolve(int threshold);

    // Members in construction order: the runtime rand is drawn by some of them, so the order is
    // part of what the show looks like.
    Camera camera;
    SpikeBallMesh spikeBall;
    SpinningQuads logoQuads;
    EnvMapDetailMaterial twistMaterial;
    TwistMesh twist;
    FlareRenderer flares;
    FlareCloud funnel;
    RenderTarget targetA;
    RenderTarget targetB;
    RevealMask revealMask;
    iso::NoiseLattice noise;
    NoiseSphereMesh noiseSphere;
    SubdivMesh poses[6];
    MorphMesh morphA;
    MorphMesh morphB;
    FlareCloud scroller;
    iso::MetaballMesh metaballs;
    ColonnadeMesh colonnade;
    BumpEnvMaterial bumpMaterialA;
    BumpEnvMaterial bumpMaterialB;
    TexturedMaterial tunnelMaterial;
    TexturedMaterial floorMaterial;
    Texture streakTexture;
    CameraPath cameraPaths[4];
    Texture skyTextureA;
    Texture skyTextureB;
    Texture skyTextureC;
    Texture skyTextureD;
    Texture skyGradientTexture;
    Texture dissolveMask;
    Texture blackTexture;
    Texture discTexture;
    Texture cellStoneTexture;
    Texture cellBlueTexture;
    Texture fadeTexture;
    Texture horizonFadeTexture;
    Texture detailNoiseTexture;
    Texture reflectionTexture;
    Texture altReflectionTexture;
    Texture spikeBallTexture;
    Texture logoTexture;
    Texture groupNameTexture;
    Texture titleTexture;
    Texture creditsTexture;
    Texture flareTexture;
    Texture glowTexture;
    EnvMapMaterial envMaterial;
    EnvMapLayerMaterial envLayerMaterial;
    uint32_t rasterShader = 0;
    float sceneTime = 0.0f;
};

extern Show* g_show;
