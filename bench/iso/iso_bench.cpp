// Per-frame cost of the animated isosurface and noise meshes, as the scenes update them.
#include <benchmark/benchmark.h>

#include <memory>

#include "geometry/noise_sphere_mesh.h"
#include "gfx/device.h"
#include "iso/metaball_mesh.h"
#include "iso/noise_lattice.h"
#include "platform/crt_random.h"

namespace {

// Scene 2 updates the metaballs with 0.7 t over its 30.47 s; step through that range.
void BM_MetaballMeshUpdate(benchmark::State& state) {
    gfx::Device device(8, 8);
    g_device = &device;
    iso::MetaballMesh mesh;
    float t = 0;
    for (auto _ : state) {
        mesh.update(t);
        benchmark::DoNotOptimize(mesh.triangleCount());
        t += 0.7f / 60.0f;
        if (t > 21.3f) t = 0;
    }
    state.counters["triangles"] = mesh.triangleCount();
    state.counters["vertices"] = mesh.vertexCount();
    g_device = nullptr;
}
BENCHMARK(BM_MetaballMeshUpdate)->Unit(benchmark::kMillisecond);

// The field alone: ball sum, gradients and marching, without the buffer writes.
void BM_MetaballFieldFrame(benchmark::State& state) {
    gfx::Device device(8, 8);
    g_device = &device;
    iso::MetaballMesh mesh;
    mesh.update(1.0f);
    iso::MetaballField field(32, 40000, 13333);
    for (int b = 0; b < 10; ++b) field.balls[b] = mesh.field().balls[b];
    field.ballCount = 10;
    field.reach = 10;
    for (auto _ : state) {
        field.values = mesh.field().values;  // same size: no allocation
        field.evaluate();
        field.polygonise();
        benchmark::DoNotOptimize(field.triangleCount);
    }
    g_device = nullptr;
}
BENCHMARK(BM_MetaballFieldFrame)->Unit(benchmark::kMillisecond);

// The show's noise sphere: radius 23, 40 x 40, noise scale 1.3, amplitude 23, 32^3 lattice.
void BM_NoiseSphereUpdate(benchmark::State& state) {
    gfx::Device device(8, 8);
    g_device = &device;
    crt::srand(1);
    iso::NoiseLattice lattice(32, 32, 32);
    NoiseSphereMesh sphere(23.0f, 40, 40, &lattice, 1.3f, 23.0f);
    float t = 0;
    for (auto _ : state) {
        sphere.update(t);
        benchmark::DoNotOptimize(sphere.cpuVertices());
        t += 1.0f / 60.0f;
    }
    g_device = nullptr;
}
BENCHMARK(BM_NoiseSphereUpdate)->Unit(benchmark::kMillisecond);

void BM_Noise3(benchmark::State& state) {
    crt::srand(1);
    iso::NoiseLattice lattice(32, 32, 32);
    float x = 0.1f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lattice.noise3(x, x * 0.5f, x * 0.25f));
        x += 0.013f;
        if (x > 64) x = 0.1f;
    }
}
BENCHMARK(BM_Noise3);

}  // namespace
