// Writes a metaball field and the area of its polygonised surface, for comparison with another
// marching-cubes implementation (marching_cubes_vs_skimage.py).
// Usage: iso_marching_cubes_dump one|two|offcentre OUT
// OUT: int32 size, float32 area, float32 grid step, then size^3 float32 values (z fastest).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "iso/metaball_field.h"

namespace {

double surfaceArea(const iso::MetaballField& f) {
    double area = 0;
    for (int t = 0; t < f.triangleCount; ++t) {
        const float* p[3];
        for (int i = 0; i < 3; ++i) p[i] = &f.positions[3 * size_t(f.triangles[3 * t + i])];
        const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                             u[0] * v[1] - u[1] * v[0]};
        area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    return area;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s one|two|offcentre OUT\n", argv[0]);
        return 2;
    }
    iso::MetaballField field(32);
    if (std::strcmp(argv[1], "one") == 0) {
        field.balls[0] = {0, 0, 0, 1, 56};
        field.ballCount = 1;
    } else if (std::strcmp(argv[1], "two") == 0) {
        // Two balls 3.2 cells apart: they merge into one surface.
        field.balls[0] = {-0.1f, 0, 0, 1, 56};
        field.balls[1] = {0.1f, 0, 0, 1, 56};
        field.ballCount = 2;
    } else if (std::strcmp(argv[1], "offcentre") == 0) {
        field.balls[0] = {0.037f, -0.051f, 0.023f, 1, 40};
        field.ballCount = 1;
    } else {
        std::fprintf(stderr, "unknown case %s\n", argv[1]);
        return 2;
    }
    field.evaluate();
    field.polygonise();

    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    const int32_t size = field.size();
    const float area = float(surfaceArea(field));
    const float step = 2.0f / float(size);
    std::fwrite(&size, sizeof size, 1, out);
    std::fwrite(&area, sizeof area, 1, out);
    std::fwrite(&step, sizeof step, 1, out);
    std::fwrite(field.values.data(), sizeof(float), field.values.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
}
