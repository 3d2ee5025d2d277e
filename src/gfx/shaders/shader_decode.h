#pragma once
// Reading a token stream: a bounds-checked cursor and the parameter fields both shader kinds
// share. Checks that depend on the shader kind stay with each decoder.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "gfx/shaders/shader_code.h"

namespace gfx::shader {

class TokenCursor {
  public:
    explicit TokenCursor(std::span<const uint32_t> tokens) : tokens_(tokens) {}

    bool atEnd() const { return pos_ >= tokens_.size(); }
    size_t position() const { return pos_; }
    // False when the stream ends first.
    bool next(uint32_t& token) {
        if (pos_ >= tokens_.size()) return false;
        token = tokens_[pos_++];
        return true;
    }
    bool skip(size_t count) {
        if (tokens_.size() - pos_ < count) return false;
        pos_ += count;
        return true;
    }

  private:
    std::span<const uint32_t> tokens_;
    size_t pos_ = 0;
};

// Reads the next token that is not part of a comment; false at the end of the stream, or with
// `problem` set for a malformed comment or one that runs past the end.
inline bool nextCodeToken(TokenCursor& cursor, uint32_t& token, const char*& problem) {
    while (cursor.next(token)) {
        if (opcodeOf(token) != kComment) return true;
        if (token & 0x80000000) {
            problem = "malformed comment token";
            return false;
        }
        if (!cursor.skip((token >> 16) & 0x7FFF)) {
            problem = "comment runs past the end";
            return false;
        }
    }
    return false;
}

// The fields of a source parameter token that mean the same in every shader kind.
inline Source decodeSourceFields(uint32_t param) {
    Source s;
    s.index = uint16_t(registerNumber(param));
    s.relative = isRelative(param);
    s.modifier = uint8_t(sourceModifier(param));
    const uint32_t swizzle = swizzleOf(param);
    for (uint32_t c = 0; c < 4; ++c) s.swizzle[c] = uint8_t((swizzle >> (2 * c)) & 3);
    s.identitySwizzle = swizzle == 0xE4;
    return s;
}

inline Destination decodeDestinationFields(uint32_t param) {
    Destination d;
    d.index = uint16_t(registerNumber(param));
    d.mask = uint8_t(writeMask(param));
    d.saturate = resultModifier(param) & 1;
    d.shift = int8_t(resultShift(param));
    return d;
}

// Builds the message a failed creation reports: what went wrong and at which token.
inline std::nullopt_t decodeFailure(std::string* error, const char* kind, size_t position,
                                    const std::string& reason) {
    if (error) *error = std::string(kind) + " token " + std::to_string(position) + ": " + reason;
    return std::nullopt;
}

}  // namespace gfx::shader
