#pragma once
// Camera-facing additive sprites, up to 10000 in one indexed draw: four vertices per sprite
// share a centre, and a vertex program pushes each out to its corner in view space (so the
// square always faces the camera), optionally displaced along a per-sprite vector.
#include <cstdint>

#include "geometry/camera.h"
#include "geometry/matrix4.h"
#include "geometry/vec3.h"
#include "gfx/buffers.h"
#include "render/texture.h"

class FlareRenderer {
  public:
    static constexpr int kCapacity = 10000;

    // Creates the program and the buffers and writes the index and corner patterns; ends the
    // process with exit code 14 (program) or 15 to 18 (streams 0-2, indices) on failure.
    explicit FlareRenderer(Texture* texture);
    ~FlareRenderer();
    FlareRenderer(const FlareRenderer&) = delete;
    FlareRenderer& operator=(const FlareRenderer&) = delete;

    void setViewMatrix(const Matrix4& view) { view_ = view; }
    void setProjectionMatrix(const Matrix4& projection) { projection_ = projection; }
    // Refills the streams for the next draw. Without sizes the corners keep the size of the last
    // update that gave them (5.0 until then). More than the capacity ends the process (code 8).
    void updateSprites(const Vec3* centres, const Vec3* vectors, int count, bool useVectors,
                       const float* sizes, bool useSizes);
    // Additive, without depth writes; transforms, stage 0 and the blend factors are left set.
    void drawSprites(bool depthTest);

    void setVectorScale(float scale) { vectorScale_ = scale; }
    float vectorScale() const { return vectorScale_; }
    int spriteCount() const { return count_; }

  private:
    uint32_t shader_ = 0;
    float halfSize_ = 5.0f;
    float vectorScale_ = 3.0f;
    Texture* texture_;
    Matrix4 view_;
    Matrix4 projection_;
    gfx::IndexBuffer* indices_ = nullptr;
    int count_ = 0;
    int capacity_ = kCapacity;
    gfx::VertexBuffer* streams_[3] = {};
};

// A sprite renderer with a camera of its own and arrays the scenes fill every frame.
class FlareCloud {
  public:
    static constexpr int kMaxSprites = 8000;

    explicit FlareCloud(Texture* texture) : renderer(texture) {}

    FlareRenderer renderer;
    Camera camera;
    Vec3 centres[kMaxSprites];
    float sizes[kMaxSprites];
};
