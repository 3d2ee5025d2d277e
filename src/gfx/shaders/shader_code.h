#pragma once
// The token layout shared by vertex and pixel shaders, and the decoded instruction form both
// interpreters run, so that no token is parsed while a vertex or pixel is shaded.
#include <array>
#include <cstdint>

namespace gfx::shader {

enum Opcode : uint16_t {
    kNop = 0,
    kMov = 1,
    kAdd = 2,
    kSub = 3,
    kMad = 4,
    kMul = 5,
    kRcp = 6,
    kRsq = 7,
    kDp3 = 8,
    kDp4 = 9,
    kMin = 10,
    kMax = 11,
    kSlt = 12,
    kSge = 13,
    kExp = 14,
    kLog = 15,
    kLit = 16,
    kDst = 17,
    kLrp = 18,
    kFrc = 19,
    kM4x4 = 20,
    kM4x3 = 21,
    kM3x4 = 22,
    kM3x3 = 23,
    kM3x2 = 24,
    kTexCoord = 64,
    kTexKill = 65,
    kTex = 66,
    kTexBem = 67,
    kTexBemL = 68,
    kTexReg2Ar = 69,
    kTexReg2Gb = 70,
    kTexM3x2Pad = 71,
    kTexM3x2Tex = 72,
    kTexM3x3Pad = 73,
    kTexM3x3Tex = 74,
    kTexM3x3Spec = 76,
    kTexM3x3VSpec = 77,
    kExpP = 78,
    kLogP = 79,
    kCnd = 80,
    kDef = 81,
    kTexReg2Rgb = 82,
    kTexDp3Tex = 83,
    kTexM3x2Depth = 84,
    kTexDp3 = 85,
    kTexM3x3 = 86,
    kCmp = 88,
    kComment = 0xFFFE,
    kEnd = 0xFFFF,
};

enum RegisterType : uint8_t {
    kTemp = 0,
    kInput = 1,
    kConst = 2,
    kAddress = 3,  // a0 in vertex shaders
    kTexture = 3,  // tN in pixel shaders
    kRasterOut = 4,
    kAttributeOut = 5,
    kTexCoordOut = 6,
};

enum SourceModifier : uint8_t {
    kModNone = 0,
    kModNegate = 1,
    kModBias = 2,
    kModBiasNegate = 3,
    kModSign = 4,
    kModSignNegate = 5,
    kModComplement = 6,
};

inline constexpr uint32_t kVertexVersionPrefix = 0xFFFE0000;
inline constexpr uint32_t kPixelVersionPrefix = 0xFFFF0000;
inline constexpr uint32_t kEndToken = 0x0000FFFF;
inline constexpr uint32_t kCoIssueBit = 0x40000000;

inline uint32_t opcodeOf(uint32_t token) {
    return token & 0xFFFF;
}
inline uint32_t registerNumber(uint32_t param) {
    return param & 0x7FF;
}
inline uint32_t registerType(uint32_t param) {
    return ((param >> 28) & 0x7) | ((param >> 8) & 0x18);
}
inline uint32_t writeMask(uint32_t param) {
    return (param >> 16) & 0xF;
}
inline uint32_t resultModifier(uint32_t param) {
    return (param >> 20) & 0xF;
}
inline int resultShift(uint32_t param) {
    int shift = int((param >> 24) & 0xF);
    return shift >= 8 ? shift - 16 : shift;
}
inline uint32_t swizzleOf(uint32_t param) {
    return (param >> 16) & 0xFF;
}
inline uint32_t sourceModifier(uint32_t param) {
    return (param >> 24) & 0xF;
}
inline bool isRelative(uint32_t param) {
    return (param >> 13) & 1;
}

// Where an operand lives at run time. Each interpreter maps banks to its own register arrays.
enum class Bank : uint8_t {
    Temp,
    Input,
    Const,    // the caller's constants
    Defined,  // constants the program defines itself (def)
    Address,
    Texture,
    Output,
};

struct Source {
    Bank bank = Bank::Temp;
    bool relative = false;  // index + a0.x
    uint8_t modifier = kModNone;
    bool identitySwizzle = true;
    std::array<uint8_t, 4> swizzle{0, 1, 2, 3};
    uint16_t index = 0;
};

struct Destination {
    Bank bank = Bank::Temp;
    uint8_t mask = 0xF;
    bool saturate = false;
    int8_t shift = 0;  // result scaled by 2^shift
    uint16_t index = 0;
};

struct Instruction {
    uint16_t opcode = kNop;
    bool coIssue = false;  // runs together with the instruction before it
    uint8_t sourceCount = 0;
    Destination dst;
    std::array<Source, 3> src;
};

// A pixel program's arithmetic, as opposed to its texture instructions (cnd and cmp are numbered
// among the latter).
inline bool isArithmetic(uint16_t opcode) {
    return opcode < kTexCoord || opcode == kCnd || opcode == kCmp;
}

// The values of an arithmetic instruction's result that matter: those its mask writes, or all
// four for the dot products, which sum over the components of their sources.
inline uint32_t valuesNeeded(const Instruction& in) {
    return in.opcode == kDp3 || in.opcode == kDp4 ? 0xFu : in.dst.mask;
}

}  // namespace gfx::shader
