/*
 * Both locks check a byte range and return a pointer into the buffer's own memory, or null when it
 * does not fit.
 */
#include "gfx/buffers.h"

namespace gfx {

uint8_t* VertexBuffer::lock(uint32_t offset, uint32_t size, uint32_t /*flags*/) {
    // Summed in 64 bits so that a large offset plus size cannot wrap round.
    if (offset > bytes_.size() || (size && offset + uint64_t(size) > bytes_.size())) return nullptr;
    return bytes_.data() + offset;
}

uint16_t* IndexBuffer::lock(uint32_t offset, uint32_t size, uint32_t /*flags*/) {
    if ((offset & 1) || offset > length() || (size && offset + uint64_t(size) > length())) {
        return nullptr;
    }
    return indices_.data() + offset / 2;
}

}  // namespace gfx
