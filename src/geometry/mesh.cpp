/*
 * Owns the device buffers of a mesh and issues its draw calls. IndexedMesh creates both buffers on
 * the global device, which must exist by then, and releases them in its destructor. Contents are
 * written between lock and unlock. drawWithMaterial lets the material set up each pass and then
 * calls the mesh's draw, which takes the buffers, stride and counts from virtual getters.
 */
#include "geometry/mesh.h"

#include <cstdlib>

#include "geometry/material.h"
#include "gfx/device.h"

namespace {
// A mesh without its buffers cannot be shown; the program gives up at once.
constexpr int kBufferFailureExit = 3;
}  // namespace

// Overwrites the pointer without releasing it, so a buffer held from before must be released
// first.
void VertexBuffer::create(gfx::Device& device, int vertexCount) {
    count = vertexCount;
    buffer = device.createVertexBuffer(uint32_t(vertexCount) * sizeof(MeshVertex),
                                       gfx::kUsageWriteOnly, kMeshVertexFvf, gfx::kPoolManaged);
    if (!buffer) std::exit(kBufferFailureExit);
}

// Returns null without a buffer, so a caller that may run after release has to test the result.
MeshVertex* VertexBuffer::lock(bool discard) {
    if (!buffer) return nullptr;
    return reinterpret_cast<MeshVertex*>(buffer->lock(0, 0, discard ? gfx::kLockDiscard : 0));
}

void VertexBuffer::unlock() {
    if (buffer) buffer->unlock();
}

void VertexBuffer::release() {
    if (buffer) buffer->release();
    // Clearing the pointer makes a second release do nothing and lets lock and unlock see that the
    // buffer is gone.
    buffer = nullptr;
}

void IndexBuffer::create(gfx::Device& device, int indexCount) {
    count = indexCount;
    // The size is in bytes, two for each 16-bit index: 36 indices take 72 bytes.
    buffer = device.createIndexBuffer(uint32_t(indexCount) * 2, gfx::kUsageWriteOnly,
                                      gfx::Format::Index16, gfx::kPoolManaged);
    if (!buffer) std::exit(kBufferFailureExit);
}

uint16_t* IndexBuffer::lock() {
    return buffer ? buffer->lock(0, 0, 0) : nullptr;
}

void IndexBuffer::unlock() {
    if (buffer) buffer->unlock();
}

void IndexBuffer::release() {
    if (buffer) buffer->release();
    buffer = nullptr;
}

void Mesh::draw() {
    int n = triangleCount();
    g_device->setStreamSource(0, vertexBuffer(), stride());
    g_device->setIndices(indexBuffer(), 0);
    // The last argument counts triangles, not indices: 36 indices are drawn as 12.
    g_device->drawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, uint32_t(vertexCount()), 0,
                                   uint32_t(n));
    g_device->setStreamSource(0, nullptr, 0);
    g_device->setIndices(nullptr, 0);
}

IndexedMesh::IndexedMesh(int vertexCount, int indexCount) {
    vertices.create(*g_device, vertexCount);
    indices.create(*g_device, indexCount);
}

IndexedMesh::~IndexedMesh() {
    indices.release();
    vertices.release();
}

// The pass count is read once, before begin. With no passes nothing is drawn, but begin and end
// still run as a pair.
int drawWithMaterial(Material& material, Mesh& mesh) {
    int passes = material.passCount();
    material.begin(0);
    for (int i = 0; i < passes; ++i) {
        material.setPass(i);
        mesh.draw();
    }
    return material.end();
}
