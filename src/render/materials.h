#pragma once
// The show's five ways of drawing a mesh: each puts the device's texture stages and transforms
// into one state, in one pass, unlit. What a material's end does not restore stays for the next
// drawing routine, which sets what it needs itself.
#include <cstdint>

#include "geometry/material.h"
#include "geometry/matrix4.h"
#include "render/texture.h"

// One texture selected on stage 0.
class TexturedMaterial : public Material {
  public:
    TexturedMaterial(Texture* texture, uint32_t fvf) : texture_(texture), fvf_(fvf) {}
    int passCount() const override { return 1; }
    void begin(int flags) override;
    void setPass(int pass) override;
    int end() override;

    // The scenes swap textures between draws.
    void setTexture(Texture* texture) { texture_ = texture; }
    Texture* texture() const { return texture_; }

  protected:
    Texture* texture_;
    uint32_t fvf_;
};

// A base texture, a bump map perturbing a camera-space reflection lookup, and the environment
// texture that lookup reads, added on top.
class BumpEnvMaterial : public Material {
  public:
    BumpEnvMaterial(Texture* base, Texture* bump, Texture* environment, float scaleU, float scaleV,
                    uint32_t fvf)
        : scaleU_(scaleU),
          scaleV_(scaleV),
          base_(base),
          bump_(bump),
          environment_(environment),
          fvf_(fvf) {}
    int passCount() const override { return 1; }
    void begin(int flags) override;
    void setPass(int pass) override;
    int end() override;

  private:
    float scaleU_;
    float scaleV_;
    Texture* base_;
    Texture* bump_;
    Texture* environment_;
    uint32_t fvf_;
};

// The texture looked up by the camera-space reflection vector through a reflection matrix.
class EnvMapMaterial : public TexturedMaterial {
  public:
    EnvMapMaterial(Texture* texture, uint32_t fvf) : TexturedMaterial(texture, fvf) {}
    void setPass(int pass) override;
    int end() override;

    // The matrix stays unset until the scenes give it, before the first draw.
    void setTextureMatrix(const Matrix4& matrix) { reflection_ = matrix; }
    const Matrix4& textureMatrix() const { return reflection_; }

  protected:
    Matrix4 reflection_;
};

// The reflection plus a second texture added on stage 1, read through the mesh's own
// coordinates under a hundredfold-shrunk copy of the reflection matrix.
class EnvMapDetailMaterial : public EnvMapMaterial {
  public:
    EnvMapDetailMaterial(Texture* texture, Texture* second, uint32_t fvf)
        : EnvMapMaterial(texture, fvf), second_(second) {}
    void setPass(int pass) override;
    int end() override;

    void setSecondTexture(Texture* texture) { second_ = texture; }

  protected:
    Texture* second_;
};

// The reflection plus a second texture added on stage 1 through the mesh's own coordinates.
class EnvMapLayerMaterial : public EnvMapMaterial {
  public:
    EnvMapLayerMaterial(Texture* texture, Texture* second, uint32_t fvf)
        : EnvMapMaterial(texture, fvf), second_(second) {}
    void setPass(int pass) override;
    int end() override;

    void setSecondTexture(Texture* texture) { second_ = texture; }

  protected:
    Texture* second_;
};

// Stage-1 transform of the detail material: the reflection matrix with its upper-left 3 x 3
// scaled by 0.01.
Matrix4 detailTextureMatrix(const Matrix4& reflection);
