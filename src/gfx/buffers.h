#pragma once
// Vertex and 16-bit index buffers: plain memory the caller fills through lock/unlock and the
// device reads when drawing.
#include <cstdint>
#include <vector>

#include "gfx/constants.h"
#include "gfx/resource.h"

namespace gfx {

inline constexpr uint32_t kLockDiscard = 0x2000;
inline constexpr uint32_t kUsageWriteOnly = 8;
inline constexpr uint32_t kPoolDefault = 0;
inline constexpr uint32_t kPoolManaged = 1;

class VertexBuffer : public Resource {
  public:
    VertexBuffer(uint32_t length, uint32_t fvf) : bytes_(length), fvf_(fvf) {}
    // Locks `size` bytes from `offset` (size 0: to the end) and returns where to write them.
    // Discarding keeps the old contents here; the caller rewrites what it draws.
    uint8_t* lock(uint32_t offset, uint32_t size, uint32_t flags);
    void unlock() {}
    uint32_t length() const { return uint32_t(bytes_.size()); }
    uint32_t fvf() const { return fvf_; }
    const uint8_t* data() const { return bytes_.data(); }

  private:
    std::vector<uint8_t> bytes_;
    uint32_t fvf_;
};

class IndexBuffer : public Resource {
  public:
    explicit IndexBuffer(uint32_t length) : indices_((length + 1) / 2) {}
    // Locks `size` bytes from `offset` (size 0: to the end).
    uint16_t* lock(uint32_t offset, uint32_t size, uint32_t flags);
    void unlock() {}
    uint32_t length() const { return uint32_t(indices_.size() * 2); }
    const uint16_t* data() const { return indices_.data(); }

  private:
    std::vector<uint16_t> indices_;
};

}  // namespace gfx
