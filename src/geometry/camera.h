#pragma once
// The look-at camera: eye, target, up and a lens turned into a view and a projection matrix,
// handed to the device together with an identity world matrix.
#include "geometry/matrix4.h"
#include "geometry/vec3.h"

class CameraBase {
  public:
    virtual ~CameraBase() = default;
    virtual void apply() = 0;
};

class Camera : public CameraBase {
  public:
    // Fields stay unset until the owner calls all four setters.
    Camera() = default;

    void setEye(float x, float y, float z);
    void setTarget(float x, float y, float z);
    // Need not be unit length nor orthogonal to the line of sight.
    void setUp(float x, float y, float z);
    // fov is the vertical field of view in degrees; aspect is height / width of the view.
    void setLens(float fov, float aspect);

    // Rebuilds the matrices if a setter ran since the last call, then sets the view,
    // projection and world (identity) transforms on the global device.
    void apply() override;

    // The matrices as of the last rebuild.
    const Matrix4& view() const { return view_; }
    const Matrix4& projection() const { return projection_; }
    Vec3 eye() const { return eye_; }
    Vec3 target() const { return target_; }
    Vec3 up() const { return up_; }

    // Left-handed look-at, and a perspective projection with near plane 1 and far plane 1000.
    static Matrix4 lookAt(Vec3 eye, Vec3 target, Vec3 up);
    static Matrix4 perspective(float fovDegrees, float aspect);

  private:
    void rebuild();

    Vec3 eye_;
    Vec3 target_;
    Vec3 up_;
    float fov_;
    float aspect_;
    bool dirty_ = true;
    Matrix4 view_;
    Matrix4 projection_;
};
