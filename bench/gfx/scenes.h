#pragma once
// The device workloads the benchmarks time and the frame digest checks: each scene builds its
// resources on a device once, then draw() renders one repetition of its work.
#include <cstdint>
#include <memory>

#include "gfx/device.h"

namespace benchscenes {

inline constexpr int kWidth = 800, kHeight = 600;

class Scene {
  public:
    virtual ~Scene() = default;
    virtual void draw() = 0;
    // What one draw() renders, for a rate: pixels, triangles, sprites or frames.
    virtual double itemsPerDraw() const = 0;
};

// A sky layer: 512 x 512 texture, bilinear, added with the vertex alpha over the whole screen.
std::unique_ptr<Scene> additiveScreenQuad(gfx::Device& d);
// A 71 x 71 grid (10 082 triangles) bent into a wave, trilinear mipmapped texture, depth tested.
std::unique_ptr<Scene> texturedMesh(gfx::Device& d);
// 10 000 sprites of half size 5 in front of the camera, additive, through flare_vs.
std::unique_ptr<Scene> flares(gfx::Device& d);
// Stage 0 bump map (512, mipmapped) perturbing stage 1 (1024 x 1024, repeated three times),
// modulated by the vertex colour, over the whole screen.
std::unique_ptr<Scene> bumpPass(gfx::Device& d);
// Ten overlapping 800 x 360 bands of the first scene's reveal: a 1024 x 1024 picture read one
// to one, its alpha modulated by a mipmapped 512 x 512 mask read along the band's height, blended
// by that alpha.
std::unique_ptr<Scene> revealBands(gfx::Device& d);
// 280 overlapping additive textured squares, each its own draw, like the second scene's tile
// mask.
std::unique_ptr<Scene> tileMask(gfx::Device& d);
// A frame shaped like the first scene's: clear, four banded sky layers (two added, two
// subtracted), a 10 000-triangle mesh with a reflection-vector environment map, 5 888 flares and
// the letterbox bars.
std::unique_ptr<Scene> sceneLikeFrame(gfx::Device& d);

}  // namespace benchscenes
