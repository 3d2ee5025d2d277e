#pragma once
// The first scene's reveal: the picture in render target A shown through ten soft horizontal
// bands that open up, each band's edge faded by the mask's own texture.
#include "render/texture.h"

class RenderTarget;

class RevealMask {
  public:
    static constexpr int kBands = 10;

    // The mask picture is uploaded by the show with the other textures.
    explicit RevealMask(RenderTarget* target) : texture(nullptr, 512, 512, true), target_(target) {}
    void draw(float x);

    Texture texture;

  private:
    RenderTarget* target_;
};
