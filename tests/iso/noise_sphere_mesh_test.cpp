/*
 * Checks a sphere mesh whose radius is displaced by lattice noise that changes with time. The
 * fixture seeds the generator, builds the lattice once and lets each test choose the noise
 * amplitude through make. Tests then call update and read the vertices back from the buffer as
 * rings of 41. Zero amplitude isolates the plain sphere, while the noisy cases cover the poles,
 * the normals and repeatability.
 */
#include "geometry/noise_sphere_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "device_fixture.h"
#include "platform/crt_random.h"

namespace {

class NoiseSphereTest : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        crt::srand(99);
        lattice = std::make_unique<iso::NoiseLattice>(32, 32, 32);
    }
    // The sphere was given a raw pointer to the lattice, so it goes first; the lattice stays alive
    // until the fixture itself is destroyed.
    void TearDown() override {
        sphere.reset();
        DeviceTest::TearDown();
    }
    void make(float amplitude) {
        sphere = std::make_unique<NoiseSphereMesh>(23.0f, 40, 40, lattice.get(), 1.3f, amplitude);
    }
    const MeshVertex* gpuVertices() const {
        return reinterpret_cast<const MeshVertex*>(sphere->vertexBuffer()->data());
    }
    // One more than the 40 segments, since the seam column is stored twice, with u = 0 and u = 1.
    static constexpr int kA = 41;  // vertices per ring
    std::unique_ptr<iso::NoiseLattice> lattice;
    std::unique_ptr<NoiseSphereMesh> sphere;
};

TEST_F(NoiseSphereTest, ShowInstanceCountsAndIndexList) {
    make(23);
    EXPECT_EQ(sphere->vertexCount(), 1681);
    EXPECT_EQ(sphere->indices.count, 9600);
    EXPECT_EQ(sphere->triangleCount(), 3200);
    const uint16_t* gpu = sphere->indexBuffer()->data();
    struct Case {
        int band, segment;
    };
    for (const Case& c : {Case{0, 0}, Case{0, 39}, Case{17, 5}, Case{39, 39}}) {
        // Band 17, segment 5 starts at vertex 5 + 17 * 41 = 702 and at index 6 * 685 = 4110; its
        // triangles are 702, 743, 703 and 743, 744, 703. The last quad ends on vertex 1680.
        const int q = c.segment + c.band * kA;
        const int expected[6] = {q, q + kA, q + 1, q + kA, q + kA + 1, q + 1};
        const int at = 6 * (c.band * 40 + c.segment);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(gpu[at + i], expected[i]) << c.band << "," << c.segment;
    }
    const std::vector<uint16_t> before(gpu, gpu + 9600);
    sphere->update(1.5f);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), sphere->indexBuffer()->data()));
}

TEST_F(NoiseSphereTest, PolesAreSinglePointsOnTheXAxis) {
    make(23);
    for (float t : {0.0f, 0.7f, 12.25f}) {
        sphere->update(t);
        const MeshVertex* v = gpuVertices();
        // The radius is noise times amplitude plus base radius, both 23 here. The pole lies on the
        // mesh's x axis, yet its 1.3 offset is applied to the noise's z coordinate.
        const double north = lattice->noise3(t, t, t + 1.3f) * 23 + 23;
        const double south = lattice->noise3(t, t, t - 1.3f) * 23 + 23;
        for (int j = 0; j <= 40; ++j) {
            const MeshVertex& n = v[j];
            EXPECT_NEAR(n.position.x, north, 1e-4) << "t " << t << " j " << j;
            EXPECT_NEAR(n.position.y, 0, 1e-6);
            EXPECT_NEAR(n.position.z, 0, 1e-6);
            const MeshVertex& s = v[40 * kA + j];
            EXPECT_NEAR(s.position.x, -south, 1e-3) << "t " << t << " j " << j;
            // A float angle of pi has a sine of about 9e-8 rather than 0. Times a radius of 46
            // that is 4e-6, which the bound used for the north pole would reject.
            EXPECT_NEAR(s.position.y, 0, 1e-4);
            EXPECT_NEAR(s.position.z, 0, 1e-4);
            // Every copy of a pole carries the same finite normal.
            EXPECT_TRUE(std::isfinite(n.normal.x) && std::isfinite(s.normal.x));
            EXPECT_EQ(n.normal.x, v[0].normal.x);
            EXPECT_EQ(s.normal.z, v[40 * kA].normal.z);
        }
    }
}

TEST_F(NoiseSphereTest, AmplitudeZeroIsTheBaseSphereWithRadialNormals) {
    make(0);
    sphere->update(3.0f);
    const MeshVertex* v = gpuVertices();
    for (int i = 0; i <= 40; ++i) {
        for (int j = 0; j <= 40; ++j) {
            const MeshVertex& m = v[i * kA + j];
            const Vec3 p = m.position;
            const double r = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
            EXPECT_NEAR(r, 23.0, 1e-4) << i << "," << j;
            const double len = std::sqrt(double(dot(m.normal, m.normal)));
            EXPECT_NEAR(len, 1.0, 1e-5) << i << "," << j;
            // Averaged face normals of a 40 x 40 sphere lean at most a fraction of a degree.
            EXPECT_GT(dot(m.normal, p) / r, 0.9995) << i << "," << j;
            EXPECT_NEAR(m.u, j / 40.0, 1e-6);
            EXPECT_NEAR(m.v, i / 40.0, 1e-6);
        }
    }
    EXPECT_EQ(v[40].u, 1.0f);  // the seam column
    EXPECT_EQ(v[40 * kA].v, 1.0f);
}

TEST_F(NoiseSphereTest, NoisyFramesHaveFiniteUnitNormalsAndRepeat) {
    make(23);
    sphere->update(5.5f);
    const std::vector<MeshVertex> first(gpuVertices(), gpuVertices() + 1681);
    for (const MeshVertex& m : first) {
        ASSERT_TRUE(std::isfinite(m.normal.x) && std::isfinite(m.normal.y) &&
                    std::isfinite(m.normal.z));
        ASSERT_NEAR(std::sqrt(dot(m.normal, m.normal)), 1.0, 1e-5);
    }
    // Another time in between makes sure the repeated frame is really recomputed and carries
    // nothing over.
    sphere->update(9.0f);
    sphere->update(5.5f);
    EXPECT_EQ(std::memcmp(first.data(), gpuVertices(), sizeof(MeshVertex) * 1681), 0);
}

}  // namespace
