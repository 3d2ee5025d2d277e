/*
 * Turns a list of declaration tokens into a table of elements, then uses that table to load input
 * registers from raw vertex streams. Decoding walks the tokens once, carrying a current stream and
 * a running byte offset that data and skip tokens move on. One fetch reads a single vertex, the
 * other a run of vertices into lanes. Both follow the same table and fill the components a type
 * lacks from (0, 0, 0, 1), so a vertex reads the same either way.
 */
#include "gfx/shaders/vertex_declaration.h"

#include <cstring>

namespace gfx {
namespace {

constexpr uint32_t kTokenNop = 0, kTokenStream = 1, kTokenStreamData = 2, kTokenEnd = 7;

// The table is indexed by the enum's value, so its order must follow DeclarationType. decode
// rejects larger values before it calls this.
uint32_t typeSize(DeclarationType type) {
    static constexpr uint8_t kSizes[] = {4, 8, 12, 16, 4, 4, 4, 8};
    return kSizes[uint32_t(type)];
}

std::nullopt_t fail(std::string* error, const std::string& reason) {
    if (error) *error = "vertex declaration: " + reason;
    return std::nullopt;
}

// Copies the bytes because strides and offsets need not leave p aligned for a float.
float readFloat(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

int16_t readShort(const uint8_t* p) {
    int16_t s;
    std::memcpy(&s, p, sizeof s);
    return s;
}

Float4 readElement(DeclarationType type, const uint8_t* p) {
    switch (type) {
        case DeclarationType::Float1:
            return {readFloat(p), 0.0f, 0.0f, 1.0f};
        case DeclarationType::Float2:
            return {readFloat(p), readFloat(p + 4), 0.0f, 1.0f};
        case DeclarationType::Float3:
            return {readFloat(p), readFloat(p + 4), readFloat(p + 8), 1.0f};
        case DeclarationType::Float4:
            return {readFloat(p), readFloat(p + 4), readFloat(p + 8), readFloat(p + 12)};
        case DeclarationType::Color:
            // A packed colour is stored B, G, R, A in memory and reads as (R, G, B, A).
            return {p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, p[3] / 255.0f};
        // Bytes and shorts keep their integer value: a byte of 255 reads as 255.0, where a colour
        // channel would read 1.0.
        case DeclarationType::UByte4:
            return {float(p[0]), float(p[1]), float(p[2]), float(p[3])};
        case DeclarationType::Short2:
            return {float(readShort(p)), float(readShort(p + 2)), 0.0f, 1.0f};
        case DeclarationType::Short4:
            return {float(readShort(p)), float(readShort(p + 2)), float(readShort(p + 4)),
                    float(readShort(p + 6))};
    }
    return {0.0f, 0.0f, 0.0f, 1.0f};
}

}  // namespace

std::optional<VertexDeclaration> VertexDeclaration::decode(std::span<const uint32_t> tokens,
                                                           std::string* error) {
    VertexDeclaration d;
    // Stays -1 until the first stream token, so data or skips that come earlier can be refused.
    int stream = -1;
    uint32_t offset = 0;
    for (uint32_t token : tokens) {
        const uint32_t kind = token >> 29;
        if (kind == kTokenEnd) {
            // The kind is only the top three bits, so the whole token is compared: 0xE0000000 is
            // also kind 7 but is refused. Tokens after the end token are not looked at.
            if (token != 0xFFFFFFFF) return fail(error, "malformed end token");
            if (d.count_ == 0) return fail(error, "no input registers");
            return d;
        }
        if (kind == kTokenNop) {
            if (token != 0) return fail(error, "malformed nop token");
        } else if (kind == kTokenStream) {
            const uint32_t n = token & 0x0FFFFFFF;
            if (token & 0x10000000) return fail(error, "tessellator streams unsupported");
            // This check must come before the shifts below, since n can be as large as 28 bits
            // allow.
            if (n >= kMaxVertexStreams) return fail(error, "stream number out of range");
            // A stream's elements must follow its one stream token, so restarting the offset at 0
            // cannot overlap earlier elements.
            if (d.streamMask_ & (1u << n)) return fail(error, "stream declared twice");
            stream = int(n);
            offset = 0;
            d.streamMask_ |= 1u << n;
        } else if (kind == kTokenStreamData) {
            if (stream < 0) return fail(error, "stream data before any stream");
            if (token & 0x10000000) {
                // Skipped DWORDs only move the offset of the next element.
                offset += ((token >> 16) & 0xF) * 4;
            } else {
                const uint32_t type = (token >> 16) & 0xF;
                const uint32_t reg = token & 0x1F;
                if (type > uint32_t(DeclarationType::Short4))
                    return fail(error, "unknown data type");
                if (reg >= kVertexInputRegisters || (token & 0x0FF0FFE0))
                    return fail(error, "bad input register");
                // Besides keeping registers unambiguous, this limits the elements to one per
                // register, so count_ cannot run past elements_.
                if (d.registerMask_ & (1u << reg))
                    return fail(error, "input register declared twice");
                d.elements_[d.count_++] = {uint8_t(stream), uint8_t(reg), DeclarationType(type),
                                           uint16_t(offset)};
                d.registerMask_ |= 1u << reg;
                offset += typeSize(DeclarationType(type));
            }
            // Trailing skips count towards the size. Float3, a skip of one DWORD and Color move
            // the offset 0, 12, 16, 20: the colour sits at byte 16 and the size is 20.
            d.streamSize_[uint32_t(stream)] = offset;
        } else {
            return fail(error, "unsupported token type " + std::to_string(kind));
        }
    }
    return fail(error, "missing end token");
}

void VertexDeclaration::fetch(const uint8_t* const* streams, const uint32_t* strides,
                              uint32_t index, VertexInputs& inputs) const {
    for (uint32_t i = 0; i < count_; ++i) {
        const Element& e = elements_[i];
        // The index is widened before the multiplication so that, where size_t is 64 bits, a large
        // index times the stride does not wrap at 32.
        const uint8_t* p = streams[e.stream] + size_t(index) * strides[e.stream] + e.offset;
        inputs.v[e.reg] = readElement(e.type, p);
    }
}

VertexInputLanes::VertexInputLanes() {
    for (LaneFloat4& r : v) {
        for (uint32_t c = 0; c < 4; ++c) r[c].fill(c == 3 ? 1.0f : 0.0f);
    }
}

// Works one register at a time across the vertices. Lanes from count upwards keep their old values
// in components read from a stream.
void VertexDeclaration::fetchLanes(const uint8_t* const* streams, const uint32_t* strides,
                                   uint32_t index, uint32_t count, VertexInputLanes& inputs) const {
    for (uint32_t i = 0; i < count_; ++i) {
        const Element& e = elements_[i];
        const size_t stride = strides[e.stream];
        const uint8_t* first = streams[e.stream] + size_t(index) * stride + e.offset;
        LaneFloat4& r = inputs.v[e.reg];
        // Float types, the common case, are read without the conversion of each component.
        const uint32_t floats = e.type <= DeclarationType::Float4 ? uint32_t(e.type) + 1 : 0;
        // Float1 to Float4 have values 0 to 3, so Float3 gives 3 floats; the other types give 0
        // and are converted a whole vertex at a time.
        if (floats == 0) {
            const uint8_t* p = first;
            for (uint32_t l = 0; l < count; ++l, p += stride) {
                const Float4 value = readElement(e.type, p);
                for (uint32_t c = 0; c < 4; ++c) r[c][l] = value[c];
            }
            continue;
        }
        for (uint32_t c = 0; c < 4; ++c) {
            if (c >= floats) {
                // The same defaults as readElement, written to all the lanes whatever the count.
                r[c].fill(c == 3 ? 1.0f : 0.0f);
                continue;
            }
            // Each component is its own strided walk. With index 10, stride 20 and offset 12,
            // first is byte 212, so y is read from bytes 216, 236, 256 and so on.
            const uint8_t* p = first + 4 * c;
            for (uint32_t l = 0; l < count; ++l, p += stride) r[c][l] = readFloat(p);
        }
    }
}

}  // namespace gfx
