#pragma once
// Four additive ring quads spinning about wandering axes around the first scene's spike ball.
class Texture;

class SpinningQuads {
  public:
    explicit SpinningQuads(Texture* texture) : texture_(texture) {}
    void draw(float t);

  private:
    Texture* texture_;
};
