/*
 * Turns eye, target, up and lens into view and projection matrices and sends them to g_device. The
 * setters only store values and mark the camera dirty; apply rebuilds when needed, so view() and
 * projection() lag behind the setters until then. Matrices are laid out for row vectors, with the
 * translation in row 3.
 */
#include "geometry/camera.h"

#include <cmath>

#include "gfx/device.h"

void Camera::setEye(float x, float y, float z) {
    eye_ = {x, y, z};
    dirty_ = true;
}

void Camera::setTarget(float x, float y, float z) {
    target_ = {x, y, z};
    dirty_ = true;
}

void Camera::setUp(float x, float y, float z) {
    up_ = {x, y, z};
    dirty_ = true;
}

void Camera::setLens(float fov, float aspect) {
    fov_ = fov;
    aspect_ = aspect;
    dirty_ = true;
}

// Eye and target must differ and up must not lie along the line of sight, or a zero vector is
// normalized. From eye (0, 0, -5) towards the origin, f is (0, 0, 1) and m[3][2] is 5, the
// origin's depth.
Matrix4 Camera::lookAt(Vec3 eye, Vec3 target, Vec3 up) {
    Matrix4 m;
    m.identity();
    Vec3 f = normalize(target - eye);
    Vec3 r = normalize(cross(up, f));
    // f and r are unit length and orthogonal, so u is too.
    Vec3 u = cross(f, r);
    m.m[0][0] = r.x;
    m.m[1][0] = r.y;
    m.m[2][0] = r.z;
    m.m[0][1] = u.x;
    m.m[1][1] = u.y;
    m.m[2][1] = u.z;
    m.m[0][2] = f.x;
    m.m[1][2] = f.y;
    m.m[2][2] = f.z;
    m.m[3][0] = -dot(r, eye);
    m.m[3][1] = -dot(u, eye);
    m.m[3][2] = -dot(f, eye);
    return m;
}

Matrix4 Camera::perspective(float fovDegrees, float aspect) {
    Matrix4 m;
    m.identity();
    // Near plane 1, far plane 1000: depth = (z - 1) * 1000 / 999 / z.
    m.m[2][2] = 1000.0f / 999.0f;
    // Copies z into w, so the divide by w gives the perspective: z = 1 yields depth 0, z = 1000
    // yields 1.
    m.m[2][3] = 1.0f;
    m.m[3][2] = -1000.0f / 999.0f;
    m.m[3][3] = 0.0f;
    // Half the field of view, in radians.
    float t = std::tan(fovDegrees * 0.008726646261111111f);
    m.m[0][0] = aspect / t;
    m.m[1][1] = 1.0f / t;
    return m;
}

void Camera::rebuild() {
    view_ = lookAt(eye_, target_, up_);
    projection_ = perspective(fov_, aspect_);
}

void Camera::apply() {
    if (dirty_) {
        rebuild();
        dirty_ = false;
    }
    g_device->setTransform(gfx::TransformState::View, view_.toDevice());
    g_device->setTransform(gfx::TransformState::Projection, projection_.toDevice());
    g_device->setTransform(gfx::TransformState::World, gfx::Matrix::identity());
}
