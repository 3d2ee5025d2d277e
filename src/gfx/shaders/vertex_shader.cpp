/*
 * Checks a vs.1.x token stream in a single pass and turns it into the flat instruction list the
 * interpreters run. The declaration is decoded first; then each instruction has its operands
 * parsed, its registers bound to banks, and matrix forms split into dot products before it is
 * stored. Constants from def are gathered ahead of the arithmetic, because binding looks them up
 * while decoding. The first failure stops the pass and the partly filled program is dropped. A
 * last scan over the stored instructions finds how many temporaries the lane interpreter must
 * clear.
 */
#include "gfx/shaders/vertex_shader.h"

#include <algorithm>
#include <cstring>

#include "gfx/shaders/shader_decode.h"

namespace gfx {

using namespace shader;

namespace {

// Number of source operands of each vs.1.x opcode; -1 for opcodes vertex shaders do not have.
int vertexSourceCount(uint32_t opcode) {
    switch (opcode) {
        case kNop:
            return 0;
        case kMov:
        case kRcp:
        case kRsq:
        case kExp:
        case kLog:
        case kLit:
        case kFrc:
        case kExpP:
        case kLogP:
            return 1;
        case kAdd:
        case kSub:
        case kMul:
        case kDp3:
        case kDp4:
        case kMin:
        case kMax:
        case kSlt:
        case kSge:
        case kDst:
        case kM4x4:
        case kM4x3:
        case kM3x4:
        case kM3x3:
        case kM3x2:
            return 2;
        case kMad:
            return 3;
        default:
            return -1;
    }
}

// Indexed by the register type number from the token, so the order must follow those numbers. A
// type has to be range-checked before it is used here.
constexpr uint32_t kRegisterLimits[7] = {
    kVertexShaderTemps,    kVertexInputRegisters, kVertexShaderConstants, 1, 3, 2,
    kVertexTexCoordOutputs};

}  // namespace

// Turns tokens into decoded instructions, checking each field as it goes.
class VertexShaderDecoder {
  public:
    VertexShaderDecoder(VertexShaderProgram& program, std::span<const uint32_t> tokens,
                        std::string* error)
        : p_(program), cursor_(tokens), error_(error) {}

    bool decode();

  private:
    bool fail(const std::string& reason) {
        decodeFailure(error_, "vertex shader", cursor_.position(), reason);
        return false;
    }
    bool decodeInstruction(uint32_t token);
    bool decodeDef();
    bool decodeDestination(uint32_t opcode, Destination& d);
    // The token's register type comes back beside the source, because expandMatrix needs it before
    // the source is bound.
    bool decodeSource(Source& s, uint32_t& type);
    void bindSource(Source& s, uint32_t type);
    bool expandMatrix(const Instruction& in, uint32_t vectorType, uint32_t matrixType);

    VertexShaderProgram& p_;
    TokenCursor cursor_;
    std::string* error_;
    std::array<int, kVertexShaderConstants> definedSlot_{};  // 1 + index into defined_, or 0
    bool seenArithmetic_ = false;
    bool writesPosition_ = false;
};

bool VertexShaderDecoder::decode() {
    definedSlot_.fill(0);
    uint32_t version = 0;
    if (!cursor_.next(version)) return fail("empty token stream");
    if ((version & 0xFFFF0000) != kVertexVersionPrefix) return fail("not a vertex shader version");
    if (version != (kVertexVersionPrefix | 0x0101) && version != (kVertexVersionPrefix | 0x0100))
        return fail("unsupported vertex shader version");
    uint32_t token = 0;
    const char* problem = nullptr;
    while (nextCodeToken(cursor_, token, problem)) {
        if (token == kEndToken) {
            if (!writesPosition_) return fail("the program never writes oPos");
            return true;
        }
        if (!decodeInstruction(token)) return false;
    }
    return fail(problem ? problem : "missing end token");
}

bool VertexShaderDecoder::decodeInstruction(uint32_t token) {
    // An instruction given too many operands ends up here, as its surplus parameter token is read
    // as the next instruction.
    if (token & 0x80000000) return fail("parameter token where an instruction was expected");
    const uint32_t opcode = opcodeOf(token);
    if (opcode == kDef) {
        if (token != kDef) return fail("unexpected control bits on def");
        // Sources are bound as they are decoded, so a later def could not reach the instructions
        // already stored.
        if (seenArithmetic_) return fail("def after arithmetic instructions");
        return decodeDef();
    }
    const int sources = vertexSourceCount(opcode);
    if (sources < 0) return fail("unknown vertex shader opcode " + std::to_string(opcode));
    // Vertex shaders 1.x have no instruction controls, co-issue or predication.
    if (token & 0xFFFF0000) return fail("unexpected control bits on an instruction");
    seenArithmetic_ = true;
    Instruction in;
    in.opcode = uint16_t(opcode);
    in.sourceCount = uint8_t(sources);
    std::array<uint32_t, 3> types{};
    if (opcode != kNop && !decodeDestination(opcode, in.dst)) return false;
    for (int i = 0; i < sources; ++i)
        if (!decodeSource(in.src[size_t(i)], types[size_t(i)])) return false;
    // Matrix forms branch off before binding, which may replace a register number with a slot and
    // so lose the run of consecutive rows. The range test needs the matrix opcodes to be
    // consecutive.
    if (opcode >= kM4x4 && opcode <= kM3x2) return expandMatrix(in, types[0], types[1]);
    for (int i = 0; i < sources; ++i) bindSource(in.src[size_t(i)], types[size_t(i)]);
    p_.code_.push_back(in);
    return true;
}

// A matrix instruction becomes one dot product per written component, reading consecutive
// registers from its second source; the interpreter then needs no matrix form of its own.
bool VertexShaderDecoder::expandMatrix(const Instruction& in, uint32_t vectorType,
                                       uint32_t matrixType) {
    // Columns pick the kind of dot product and rows the number of them: m4x3 gives three dp4, m3x2
    // gives two dp3.
    const uint32_t columns = (in.opcode == kM4x4 || in.opcode == kM4x3) ? 4 : 3;
    const uint32_t rows = in.opcode == kM4x4 || in.opcode == kM3x4 ? 4 : in.opcode == kM3x2 ? 2 : 3;
    Source vector = in.src[0];
    const Source& matrix = in.src[1];
    // The dot products run one after another, so an early one would spoil a register that a later
    // one reads. With m3x3 and a matrix at r2, the rows are r2 to r4, and none of these may be the
    // destination.
    if (in.dst.bank == Bank::Temp) {
        const bool vectorAliases = vectorType == kTemp && vector.index == in.dst.index;
        const bool matrixAliases = matrixType == kTemp && in.dst.index >= matrix.index &&
                                   in.dst.index < matrix.index + rows;
        if (vectorAliases || matrixAliases)
            return fail("a matrix instruction cannot write a register it reads");
    }
    // m4x4 from c92 ends at 96 and passes; from c93 it reaches 97 and fails. A relative matrix is
    // left to the run-time check, which reads zero outside the file.
    if (!matrix.relative && matrix.index + rows > kRegisterLimits[matrixType])
        return fail("matrix rows run past the last register");
    bindSource(vector, vectorType);
    for (uint32_t row = 0; row < rows; ++row) {
        Instruction dot;
        dot.opcode = uint16_t(columns == 4 ? kDp4 : kDp3);
        dot.sourceCount = 2;
        dot.dst = in.dst;
        // Row 0 yields x, row 1 y, and so on. A mask of 0x3 on m4x4 leaves just two dot products,
        // and components past the last row keep their old value.
        dot.dst.mask = uint8_t(in.dst.mask & (1u << row));
        dot.src[0] = vector;
        dot.src[1] = matrix;
        dot.src[1].index = uint16_t(matrix.index + row);
        // Each row is bound alone, since def may cover one row's constant and not the next.
        bindSource(dot.src[1], matrixType);
        if (dot.dst.mask != 0) p_.code_.push_back(dot);
    }
    return true;
}

bool VertexShaderDecoder::decodeDef() {
    uint32_t param = 0;
    if (!cursor_.next(param)) return fail("truncated def");
    if (!(param & 0x80000000) || registerType(param) != kConst)
        return fail("def needs a constant register");
    const uint32_t index = registerNumber(param);
    if (index >= kVertexShaderConstants) return fail("def register out of range");
    Float4 value;
    // Raw bits are copied without a marker test, because a float may have its top bit set: -1.0 is
    // 0xBF800000.
    for (float& f : value) {
        uint32_t bits = 0;
        if (!cursor_.next(bits)) return fail("truncated def");
        std::memcpy(&f, &bits, sizeof f);
    }
    // A repeated def of one register overwrites its slot, so the last value wins and the other
    // slots keep their numbers.
    if (definedSlot_[index] == 0) {
        p_.defined_.push_back(value);
        definedSlot_[index] = int(p_.defined_.size());
    } else {
        p_.defined_[size_t(definedSlot_[index] - 1)] = value;
    }
    return true;
}

bool VertexShaderDecoder::decodeDestination(uint32_t opcode, Destination& d) {
    uint32_t param = 0;
    if (!cursor_.next(param)) return fail("truncated instruction");
    if (!(param & 0x80000000)) return fail("destination token lacks its marker bit");
    const uint32_t type = registerType(param);
    if (type > kTexCoordOut || type == kInput || type == kConst)
        return fail("register type " + std::to_string(type) + " cannot be written");
    d = decodeDestinationFields(param);
    if (d.index >= kRegisterLimits[type]) return fail("destination register out of range");
    if (d.mask == 0) return fail("empty write mask");
    if (d.saturate || d.shift != 0 || resultModifier(param) != 0)
        return fail("vertex shaders have no result modifiers");
    if (param & 0x0000E000) return fail("relative addressing on a destination");
    switch (type) {
        case kTemp:
            d.bank = Bank::Temp;
            break;
        case kAddress:
            // The interpreters load a0 from the first component without looking at the mask, so
            // nothing but .x may be let through.
            if (opcode != kMov || d.mask != 0x1) return fail("a0 is written only by mov a0.x");
            d.bank = Bank::Address;
            break;
        case kRasterOut:
            d.bank = Bank::Output;
            writesPosition_ |= d.index == 0;
            p_.writesFog_ |= d.index == 1;
            p_.writesPointSize_ |= d.index == 2;
            break;
        case kAttributeOut:
            d.bank = Bank::Output;
            // The mask needs the register's own number, so it is set before the index moves: oD1
            // sets bit 1 and then becomes output 4.
            p_.colourMask_ |= 1u << d.index;
            d.index = uint16_t(VertexOutputs::kColour0 + d.index);
            break;
        default:  // texture-coordinate output
            d.bank = Bank::Output;
            p_.texCoordMask_ |= 1u << d.index;
            d.index = uint16_t(VertexOutputs::kTexCoord0 + d.index);
            break;
    }
    return true;
}

bool VertexShaderDecoder::decodeSource(Source& s, uint32_t& type) {
    uint32_t param = 0;
    if (!cursor_.next(param)) return fail("truncated instruction");
    if (!(param & 0x80000000)) return fail("source token lacks its marker bit");
    type = registerType(param);
    s = decodeSourceFields(param);
    if (type != kTemp && type != kInput && type != kConst)
        return fail("register type " + std::to_string(type) + " cannot be read");
    if (s.index >= kRegisterLimits[type]) return fail("source register out of range");
    if (s.modifier != kModNone && s.modifier != kModNegate)
        return fail("vertex shaders only negate sources");
    if (s.relative && type != kConst) return fail("relative addressing of a non-constant");
    return true;
}

// Chooses the bank a source is read from. The register number must already be in range, as it
// indexes definedSlot_.
void VertexShaderDecoder::bindSource(Source& s, uint32_t type) {
    switch (type) {
        case kTemp:
            s.bank = Bank::Temp;
            break;
        case kInput:
            s.bank = Bank::Input;
            break;
        default:
            s.bank = Bank::Const;
            // If c10 was the second constant defined, its entry is 2 and the source becomes
            // Defined number 1. A relative source stays in Const, as its register is not known
            // until the run.
            if (!s.relative && definedSlot_[s.index] != 0) {
                s.bank = Bank::Defined;
                s.index = uint16_t(definedSlot_[s.index] - 1);
            }
            break;
    }
}

std::optional<VertexShaderProgram> VertexShaderProgram::create(
    std::span<const uint32_t> declaration, std::span<const uint32_t> tokens, std::string* error) {
    VertexShaderProgram program;
    std::optional<VertexDeclaration> decl = VertexDeclaration::decode(declaration, error);
    if (!decl) return std::nullopt;
    program.declaration_ = *decl;
    VertexShaderDecoder decoder(program, tokens, error);
    if (!decoder.decode()) return std::nullopt;
    // Counts up to the highest temporary used, gaps included: a program using only r5 gives 6.
    // Matrix rows are counted because they are already separate instructions.
    for (const Instruction& in : program.code_) {
        if (in.dst.bank == Bank::Temp)
            program.tempCount_ = std::max(program.tempCount_, uint32_t(in.dst.index) + 1);
        for (uint32_t i = 0; i < in.sourceCount; ++i) {
            if (in.src[i].bank == Bank::Temp)
                program.tempCount_ = std::max(program.tempCount_, uint32_t(in.src[i].index) + 1);
        }
    }
    return program;
}

}  // namespace gfx
