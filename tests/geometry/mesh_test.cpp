/*
 * Tests how a mesh sizes, locks and draws its vertex and index buffers on a small device. The
 * meshes reach the device through the global g_device, which the fixture sets before a test body
 * and clears after it, so a mesh must be created inside the body. Drawing is judged by the device
 * state left behind and by the calls a recording material logs.
 */
#include "geometry/mesh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/material.h"
#include "gfx/device.h"

namespace {

class MeshTest : public ::testing::Test {
  protected:
    void SetUp() override { g_device = &device_; }
    void TearDown() override { g_device = nullptr; }

  private:
    // Belongs to the fixture object, so each test gets a fresh device that outlives the meshes
    // local to its body.
    gfx::Device device_{8, 8};
};

// Records the calls a material receives, and what was bound when each pass drew.
class RecordingMaterial : public Material {
  public:
    explicit RecordingMaterial(int passes) : passes_(passes) {}
    int passCount() const override { return passes_; }
    void begin(int flags) override { calls.push_back("begin " + std::to_string(flags)); }
    void setPass(int pass) override { calls.push_back("pass " + std::to_string(pass)); }
    // The value is arbitrary but distinctive, so a test can tell that drawWithMaterial hands back
    // what end() returned.
    int end() override {
        calls.push_back("end");
        return 42;
    }
    std::vector<std::string> calls;

  private:
    int passes_;
};

TEST_F(MeshTest, IndexedMeshDefaultsFromItsBufferSizes) {
    IndexedMesh mesh(6000, 18000);
    EXPECT_EQ(mesh.triangleCount(), 6000);
    EXPECT_EQ(mesh.vertexCount(), 18000);
    EXPECT_EQ(mesh.fvf(), 274u);
    EXPECT_EQ(mesh.stride(), 32u);
    ASSERT_NE(mesh.vertexBuffer(), nullptr);
    ASSERT_NE(mesh.indexBuffer(), nullptr);
    // The first constructor argument sizes the vertex buffer at 32 bytes each, the second the
    // index buffer at 2 bytes each.
    EXPECT_EQ(mesh.vertexBuffer()->length(), 6000u * 32u);
    EXPECT_EQ(mesh.vertexBuffer()->fvf(), 274u);
    EXPECT_EQ(mesh.indexBuffer()->length(), 18000u * 2u);
    // Index counts that are not a multiple of three round down.
    IndexedMesh odd(3, 7);
    EXPECT_EQ(odd.triangleCount(), 2);
}

TEST_F(MeshTest, LocksReachTheDeviceBufferAndNullBuffersGiveNull) {
    IndexedMesh mesh(2, 3);
    MeshVertex* v = mesh.vertices.lock(true);
    ASSERT_NE(v, nullptr);
    // Writes vertex 1, not 0, so the check below also covers the stride: 32 bytes are 8 floats,
    // which puts its x at float 8 and its last texture coordinate at float 15.
    v[1] = {{1, 2, 3}, {4, 5, 6}, 7, 8};
    mesh.vertices.unlock();
    uint16_t* i = mesh.indices.lock();
    ASSERT_NE(i, nullptr);
    i[2] = 0xBEEF;
    mesh.indices.unlock();

    const float* floats = reinterpret_cast<const float*>(mesh.vertexBuffer()->data());
    EXPECT_EQ(floats[8], 1.0f);
    EXPECT_EQ(floats[15], 8.0f);
    EXPECT_EQ(mesh.indexBuffer()->data()[2], 0xBEEF);

    VertexBuffer noVertices;
    IndexBuffer noIndices;
    EXPECT_EQ(noVertices.lock(false), nullptr);
    EXPECT_EQ(noIndices.lock(), nullptr);
    // With no device buffer behind them, unlock and release must simply do nothing; the test
    // passes by not crashing.
    noVertices.unlock();
    noVertices.release();
    noIndices.release();
}

TEST_F(MeshTest, DrawLeavesNothingBound) {
    IndexedMesh mesh(3, 3);
    mesh.draw();
    EXPECT_EQ(g_device->state().streams[0].buffer, nullptr);
    EXPECT_EQ(g_device->state().indices, nullptr);
}

TEST_F(MeshTest, DrawWithMaterialDrawsOncePerPassBetweenBeginAndEnd) {
    IndexedMesh mesh(3, 3);
    RecordingMaterial material(3);
    EXPECT_EQ(drawWithMaterial(material, mesh), 42);
    // Comparing the whole list fixes the order as well as the number of calls.
    std::vector<std::string> expected = {"begin 0", "pass 0", "pass 1", "pass 2", "end"};
    EXPECT_EQ(material.calls, expected);
    EXPECT_EQ(g_device->state().streams[0].buffer, nullptr);
}

TEST_F(MeshTest, BufferCreationFailureEndsTheProcessWithCode3) {
    // The device refuses empty buffers.
    EXPECT_EXIT(IndexedMesh(0, 3), ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(IndexedMesh(3, 0), ::testing::ExitedWithCode(3), "");
}

}  // namespace
