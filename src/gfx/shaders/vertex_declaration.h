#pragma once
// A vertex shader's input declaration: which stream and byte offset feeds each input register
// v0..v15, and in what data type.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "gfx/shaders/shader_types.h"

namespace gfx {

inline constexpr uint32_t kMaxVertexStreams = 16;
inline constexpr uint32_t kVertexInputRegisters = 16;

// The input registers of one vertex. Registers the declaration does not feed read (0, 0, 0, 1).
struct VertexInputs {
    VertexInputs() { v.fill(Float4{0.0f, 0.0f, 0.0f, 1.0f}); }
    std::array<Float4, kVertexInputRegisters> v;
};

// Vertices shaded together, one per lane: a register holds each component for every lane in a
// row, so one operation covers all the lanes with wide arithmetic.
inline constexpr uint32_t kVertexLanes = 8;
using LaneFloat4 = std::array<std::array<float, kVertexLanes>, 4>;

// The input registers of up to kVertexLanes vertices. Registers the declaration does not feed
// read (0, 0, 0, 1).
struct alignas(32) VertexInputLanes {
    VertexInputLanes();
    std::array<LaneFloat4, kVertexInputRegisters> v;
};

enum class DeclarationType : uint8_t {
    Float1 = 0,
    Float2 = 1,
    Float3 = 2,
    Float4 = 3,
    Color = 4,  // a packed ARGB colour, channels scaled to 0..1
    UByte4 = 5,
    Short2 = 6,
    Short4 = 7,
};

class VertexDeclaration {
  public:
    struct Element {
        uint8_t stream;
        uint8_t reg;
        DeclarationType type;
        uint16_t offset;  // bytes from the start of the vertex in its stream
    };

    // Decodes STREAM, REG, SKIP and NOP tokens up to END. Returns nothing, with the reason in
    // `error` when given, for anything else or for a malformed list.
    static std::optional<VertexDeclaration> decode(std::span<const uint32_t> tokens,
                                                   std::string* error);

    std::span<const Element> elements() const { return {elements_.data(), count_}; }
    // Bit s is set when the declaration reads stream s.
    uint32_t streamMask() const { return streamMask_; }
    // Bytes one vertex occupies in stream s as declared (the smallest stride that works).
    uint32_t streamSize(uint32_t stream) const { return streamSize_[stream]; }
    // Bit r is set when the declaration feeds input register vr.
    uint32_t registerMask() const { return registerMask_; }

    // Reads vertex `index` into the declared registers; `streams[s]` is the first byte of stream
    // s and `strides[s]` its stride. Undeclared registers are left as they are.
    void fetch(const uint8_t* const* streams, const uint32_t* strides, uint32_t index,
               VertexInputs& inputs) const;
    // Reads vertices index..index+count-1 (count <= kVertexLanes) into lanes 0..count-1.
    void fetchLanes(const uint8_t* const* streams, const uint32_t* strides, uint32_t index,
                    uint32_t count, VertexInputLanes& inputs) const;

  private:
    std::array<Element, kVertexInputRegisters> elements_{};
    uint32_t count_ = 0;
    uint32_t streamMask_ = 0;
    uint32_t registerMask_ = 0;
    std::array<uint32_t, kMaxVertexStreams> streamSize_{};
};

}  // namespace gfx
