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
    // Whether draw(x) lets any of the target through: before the bands open it draws nothing.
    static bool shows(float x) { return opening(x) >= 0.0f; }

    Texture texture;

  private:
    static float opening(float x) { return 0.8f * x; }

    RenderTarget* target_;
};
