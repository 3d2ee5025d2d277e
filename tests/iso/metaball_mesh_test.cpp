/*
 * Drives the metaball mesh through its updates and compares its vertex and index buffers with the
 * field it exposes. The fixture seeds the runtime generator and then builds the mesh, so phases,
 * ball positions and geometry can be reproduced. The geometry tests call update first and then
 * read counts, field and buffers, which together describe that latest update. Expected phases and
 * ball positions are computed afresh, from the generator's recurrence and from a sine formula.
 */
#include "iso/metaball_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "device_fixture.h"
#include "platform/crt_random.h"

namespace {

using iso::MetaballMesh;

class MetaballMeshTest : public DeviceTest {
  protected:
    // Seeding comes before construction because the constructor draws the phases; the other way
    // round they would depend on whatever used the generator earlier.
    void SetUp() override {
        DeviceTest::SetUp();
        crt::srand(kSeed);
        mesh = std::make_unique<MetaballMesh>();
    }
    // The mesh holds device buffers, so it is destroyed before the base class tears down.
    void TearDown() override {
        mesh.reset();
        DeviceTest::TearDown();
    }
    const MeshVertex* vertexData() const {
        return reinterpret_cast<const MeshVertex*>(mesh->vertexBuffer()->data());
    }
    const uint16_t* indexData() const { return mesh->indexBuffer()->data(); }

    static constexpr unsigned kSeed = 4242;
    std::unique_ptr<MetaballMesh> mesh;
};

TEST_F(MetaballMeshTest, NothingToDrawBeforeTheFirstUpdate) {
    EXPECT_EQ(mesh->vertexCount(), 0);
    EXPECT_EQ(mesh->triangleCount(), 0);
    // The field can never produce more than the buffers hold.
    EXPECT_LE(mesh->field().maxVertices(), MetaballMesh::kBufferVertices);
    EXPECT_LE(3 * mesh->field().maxTriangles(), MetaballMesh::kBufferIndices);
}

TEST_F(MetaballMeshTest, PhasesComeFromTheRuntimeRandInOrder) {
    uint32_t state = kSeed;
    for (int i = 0; i < 256; ++i) {
        state = state * 214013u + 2531011u;
        // Bits 16 to 30 of the state give 0..32767, so a phase lies in 1..2. From seed 4242 the
        // first state is 910374157, those bits are 13891 and the phase is 13891 / 32767 + 1 =
        // 1.42393.
        const double expected = double((state >> 16) & 0x7fff) / 32767.0 + 1.0;
        ASSERT_NEAR(mesh->phase(i), expected, 1e-6) << "phase " << i;
    }
}

TEST_F(MetaballMeshTest, BallsAtTimeZeroStandAtTheirPhases) {
    mesh->update(0);
    const double pi = 3.14159265358979;
    for (int b = 0; b < 10; ++b) {
        // Phases come in blocks of six per ball, and at time zero only the odd offsets show: ball
        // 2 reads 13, 15 and 17.
        const double r1 = mesh->phase(6 * b + 1), r3 = mesh->phase(6 * b + 3),
                     r5 = mesh->phase(6 * b + 5);
        const iso::Metaball& ball = mesh->field().balls[b];
        EXPECT_NEAR(ball.x, 0.26 * std::sin(2 * pi * r1), 1e-5) << "ball " << b;
        EXPECT_NEAR(ball.y, 0.8 * std::sin(2 * pi * r5) - 0.16, 1e-5) << "ball " << b;
        EXPECT_NEAR(ball.z, 0.26 * std::sin(2 * pi * r3), 1e-5) << "ball " << b;
        EXPECT_EQ(ball.strength, 56.0f);
    }
}

TEST_F(MetaballMeshTest, SameTimeTwiceGivesIdenticalBuffers) {
    for (float t : {0.0f, 3.7f, 21.33f}) {
        mesh->update(t);
        const int vertices = mesh->vertexCount(), triangles = mesh->triangleCount();
        ASSERT_GT(triangles, 0);
        // Copies are needed because the next update rewrites the buffers. The 32 is the vertex
        // stride in bytes and has to follow MeshVertex if its layout changes.
        const std::vector<uint8_t> vb(mesh->vertexBuffer()->data(),
                                      mesh->vertexBuffer()->data() + 32 * size_t(vertices));
        const std::vector<uint16_t> ib(indexData(), indexData() + 3 * size_t(triangles));
        mesh->update(t + 1.0f);  // something else in between
        mesh->update(t);
        ASSERT_EQ(mesh->vertexCount(), vertices) << "t " << t;
        ASSERT_EQ(mesh->triangleCount(), triangles) << "t " << t;
        EXPECT_EQ(std::memcmp(vb.data(), mesh->vertexBuffer()->data(), vb.size()), 0) << "t " << t;
        EXPECT_EQ(std::memcmp(ib.data(), indexData(), ib.size() * 2), 0) << "t " << t;
    }
}

TEST_F(MetaballMeshTest, BuffersHoldTheFieldScaledAndIndexedWithinRange) {
    for (float t : {0.0f, 1.3f, 9.0f, 20.5f}) {
        mesh->update(t);
        const iso::MetaballField& f = mesh->field();
        ASSERT_FALSE(f.truncated);
        // The plate alone is two thirds of a 28 x 28 slab's surface; balls add to it.
        EXPECT_GT(mesh->triangleCount(), 3000) << "t " << t;
        const MeshVertex* v = vertexData();
        for (int i = 0; i < f.vertexCount; ++i) {
            // Exact comparison works because both sides are the same float product; normals go
            // into the buffer unscaled.
            EXPECT_EQ(v[i].position.x, 30.0f * f.positions[3 * i]);
            EXPECT_EQ(v[i].position.y, 30.0f * f.positions[3 * i + 1]);
            EXPECT_EQ(v[i].normal.z, f.normals[3 * i + 2]);
        }
        const uint16_t* idx = indexData();
        for (int i = 0; i < 3 * mesh->triangleCount(); ++i) ASSERT_LT(idx[i], mesh->vertexCount());
    }
}

TEST_F(MetaballMeshTest, PlateIsMappedFlatFromAboveAndTheTopsByTheirSlope) {
    mesh->update(2.0f);
    const iso::MetaballField& f = mesh->field();
    const MeshVertex* v = vertexData();
    // The counts keep the loop from passing merely because no vertex fell in a band. Heights are
    // in field units, so -0.4 is -12 in the buffer, and vertices between -0.4 and -0.2 are not
    // checked.
    int plate = 0, top = 0;
    for (int i = 0; i < f.vertexCount; ++i) {
        const double x = f.positions[3 * i], y = f.positions[3 * i + 1], z = f.positions[3 * i + 2];
        if (y <= -0.4) {
            ++plate;
            EXPECT_FLOAT_EQ(v[i].u, float(2 * x)) << "vertex " << i;
            EXPECT_FLOAT_EQ(v[i].v, float(2 * z)) << "vertex " << i;
        } else if (y >= -0.2) {
            ++top;
            EXPECT_NEAR(v[i].u, f.normals[3 * i], 1e-6) << "vertex " << i;
            EXPECT_NEAR(v[i].v, f.normals[3 * i + 1], 1e-6) << "vertex " << i;
        }
    }
    EXPECT_GT(plate, 1000);
    EXPECT_GT(top, 0);
}

}  // namespace
