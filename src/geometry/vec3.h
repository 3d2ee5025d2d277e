#pragma once
// The three-component vector of all 3D work, and the small operations the mesh builders use.
#include <cmath>

struct Matrix4;

// Default construction leaves the components unset; value construction (Vec3{}) zeroes them.
struct Vec3 {
    float x, y, z;
};

inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline Vec3& operator+=(Vec3& a, Vec3 b) {
    a.x += b.x;
    a.y += b.y;
    a.z += b.z;
    return a;
}

inline float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Scaled to unit length; a zero vector gives non-finite components, as callers expect.
inline Vec3 normalize(Vec3 v) {
    return v * (1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
}

// Unit normal of the triangle p0, p1, p2 (clockwise seen from the side it faces, left-handed).
inline Vec3 triangleNormal(Vec3 p0, Vec3 p1, Vec3 p2) {
    return normalize(cross(p1 - p0, p2 - p0));
}

// A point of the sphere of `radius`: ring 0 is the pole at +z, ring `rings` the pole at -z.
inline Vec3 spherePoint(float radius, int ring, int segment, int segments, int rings) {
    float theta = float(segment) * 6.283185308f / float(segments);
    float phi = float(ring) * 3.141592654f / float(rings);
    return {radius * std::sin(phi) * std::cos(theta), radius * std::sin(phi) * std::sin(theta),
            radius * std::cos(phi)};
}

inline void pointAlong(Vec3 origin, Vec3 direction, float distance, Vec3& out) {
    out = origin + direction * distance;
}

// (p, 1) times m, without division by w.
Vec3 transformPoint(Vec3 p, const Matrix4& m);
