#pragma once
// The family every triangle mesh of the show belongs to: something a material can draw, and
// one base that owns a vertex buffer of MeshVertex and a 16-bit index buffer.
#include <cstdint>
#include <memory>

#include "geometry/vec3.h"
#include "gfx/buffers.h"
#include "gfx/constants.h"

namespace gfx {
class Device;
}
class Material;

// The one vertex layout of every mesh (position, normal, one texture coordinate pair).
struct MeshVertex {
    Vec3 position;
    Vec3 normal;
    float u, v;
};
static_assert(sizeof(MeshVertex) == 32);

inline constexpr uint32_t kMeshVertexFvf = gfx::kFvfMeshVertex;  // 274

// A mesh's vertex buffer: one reference to the device buffer and its number of vertices.
struct VertexBuffer {
    gfx::VertexBuffer* buffer = nullptr;
    int count = 0;

    // Ends the process with exit code 3 when the device cannot make the buffer.
    void create(gfx::Device& device, int vertexCount);
    // The whole buffer; discarding tells the device the old contents are not needed.
    MeshVertex* lock(bool discard);
    void unlock();
    void release();
};

// A mesh's index buffer of unsigned 16-bit indices, three per triangle.
struct IndexBuffer {
    gfx::IndexBuffer* buffer = nullptr;
    int count = 0;

    // Ends the process with exit code 3 when the device cannot make the buffer.
    void create(gfx::Device& device, int indexCount);
    uint16_t* lock();
    void unlock();
    void release();
};

// A CPU-side array of vertices with contents left unset.
struct VertexArray {
    std::unique_ptr<MeshVertex[]> data;
    int count = 0;

    VertexArray() = default;
    explicit VertexArray(int n) : data(new MeshVertex[n]), count(n) {}
};

class Drawable {
  public:
    virtual ~Drawable() = default;
    virtual void draw() = 0;
};

class Mesh : public Drawable {
  public:
    // One indexed triangle-list draw from the mesh's buffers on the global device; no buffer
    // stays bound afterwards. The material in force sets the vertex format and states.
    void draw() override;
    virtual uint32_t fvf() const = 0;
    virtual int vertexCount() const { return 3 * triangleCount(); }
    virtual gfx::VertexBuffer* vertexBuffer() const = 0;
    virtual gfx::IndexBuffer* indexBuffer() const = 0;
    virtual uint32_t stride() const = 0;
    virtual int triangleCount() const = 0;
};

class IndexedMesh : public Mesh {
  public:
    // Creates both buffers on the global device with contents unset.
    IndexedMesh(int vertexCount, int indexCount);
    ~IndexedMesh() override;
    IndexedMesh(const IndexedMesh&) = delete;
    IndexedMesh& operator=(const IndexedMesh&) = delete;

    uint32_t fvf() const override { return kMeshVertexFvf; }
    gfx::VertexBuffer* vertexBuffer() const override { return vertices.buffer; }
    gfx::IndexBuffer* indexBuffer() const override { return indices.buffer; }
    uint32_t stride() const override { return sizeof(MeshVertex); }
    int triangleCount() const override { return indices.count / 3; }

    VertexBuffer vertices;
    IndexBuffer indices;
};

// Draws `mesh` once per pass of `material` between one begin and one end; returns end's result.
int drawWithMaterial(Material& material, Mesh& mesh);
