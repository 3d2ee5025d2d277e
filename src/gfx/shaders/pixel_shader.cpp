/*
 * Decodes a ps.1.x token stream into the instruction list and summary masks that the interpreters
 * run from. The decoder walks the tokens once, checks each instruction against the state left by
 * the earlier ones, and appends it only when it passes, so the last entry in the list is the
 * previous instruction. Texture and arithmetic instructions take separate paths but share the
 * source decoder. Once the end token is reached, two passes over the finished list work out which
 * temporaries must start at zero and whether the output alpha is a plain copy of a texel. Any
 * failure drops the whole program.
 */
#include "gfx/shaders/pixel_shader.h"

#include <cstring>

#include "gfx/shaders/shader_decode.h"
#include "gfx/shaders/shader_math.h"

namespace gfx {

using namespace shader;

namespace {

struct OpcodeInfo {
    int sources;  // -1: not a ps.1.x opcode
    // Lowest minor version that accepts the opcode: 2 admits it in ps.1.2 and ps.1.3.
    uint32_t sinceMinor;
    bool texture;  // a texture-addressing instruction
};

// The source count leaves out the destination, which comes first in the stream. It also decides
// how many parameter tokens are consumed, so a wrong entry here would put the decoder out of step
// with the stream. A tex has no source because its destination number also names the stage and the
// coordinate set.
OpcodeInfo pixelOpcode(uint32_t opcode) {
    switch (opcode) {
        case kNop:
            return {0, 0, false};
        case kMov:
            return {1, 0, false};
        case kAdd:
        case kSub:
        case kMul:
        case kDp3:
            return {2, 0, false};
        case kMad:
        case kLrp:
        case kCnd:
            return {3, 0, false};
        case kDp4:
            return {2, 2, false};
        case kCmp:
            return {3, 2, false};
        case kTexCoord:
        case kTexKill:
        case kTex:
            return {0, 0, true};
        case kTexBem:
        case kTexBemL:
        case kTexReg2Ar:
        case kTexReg2Gb:
        case kTexM3x2Pad:
        case kTexM3x2Tex:
        case kTexM3x3Pad:
        case kTexM3x3Tex:
        case kTexM3x3VSpec:
            return {1, 0, true};
        case kTexM3x3Spec:
            return {2, 0, true};
        case kTexReg2Rgb:
        case kTexDp3Tex:
        case kTexDp3:
        case kTexM3x3:
            return {1, 2, true};
        case kTexM3x2Depth:
            return {1, 3, true};
        default:
            return {-1, 0, false};
    }
}

// Texture instructions that end in a texture read. Those that only compute a value or a depth,
// such as texdp3, texm3x3 and texm3x2depth, stay out, as do the pad rows.
bool samplesTexture(uint32_t opcode) {
    switch (opcode) {
        case kTex:
        case kTexBem:
        case kTexBemL:
        case kTexReg2Ar:
        case kTexReg2Gb:
        case kTexReg2Rgb:
        case kTexM3x2Tex:
        case kTexM3x3Tex:
        case kTexM3x3Spec:
        case kTexM3x3VSpec:
        case kTexDp3Tex:
            return true;
        default:
            return false;
    }
}

bool endsMatrix2(uint32_t opcode) {
    return opcode == kTexM3x2Tex || opcode == kTexM3x2Depth;
}
bool endsMatrix3(uint32_t opcode) {
    return opcode == kTexM3x3Tex || opcode == kTexM3x3Spec || opcode == kTexM3x3VSpec ||
           opcode == kTexM3x3;
}

// Indexed by register type, so the order must follow the token encoding: temporaries, inputs,
// constants, textures. Callers check the type before they index.
constexpr uint32_t kPixelRegisterLimits[4] = {kPixelShaderTemps, 2, kPixelShaderConstants,
                                              kPixelShaderTextures};

}  // namespace

// Turns tokens into decoded instructions, checking each field against ps.1.0-1.3 as it goes.
class PixelShaderDecoder {
  public:
    PixelShaderDecoder(PixelShaderProgram& program, std::span<const uint32_t> tokens,
                       std::string* error)
        : p_(program), cursor_(tokens), error_(error) {}

    bool decode();

  private:
    // Returns false so that a check can report and leave in one statement.
    bool fail(const std::string& reason) {
        decodeFailure(error_, "pixel shader", cursor_.position(), reason);
        return false;
    }
    bool decodeInstruction(uint32_t token);
    bool decodeDef();
    bool decodeTexture(Instruction& in);
    bool decodeArithmetic(Instruction& in);
    bool checkMatrixSequence(const Instruction& in);
    bool decodeSource(Source& s, bool arithmetic);
    bool nextParameter(uint32_t& param);

    PixelShaderProgram& p_;
    TokenCursor cursor_;
    std::string* error_;
    std::array<int, kPixelShaderConstants> definedSlot_{};  // 1 + index into defined_, or 0
    // Bit n is set once a texture instruction other than texkill has written tn. It enforces one
    // write per register and sources that are already filled.
    uint32_t texturesDefined_ = 0;
    bool seenInstruction_ = false;
    bool seenArithmetic_ = false;
    int padsPending_ = 0;  // texm3x2pad / texm3x3pad rows waiting for their final instruction
    // The run's total rows including the last one, the t register of its first row, and the
    // register number every row must read. They mean something only while padsPending_ is above
    // zero.
    uint32_t padRows_ = 0, padFirst_ = 0, padSource_ = 0;
};

// Succeeds only on an end token with no matrix run open. Tokens after the end token are not looked
// at, and leaving the loop any other way is a failure.
bool PixelShaderDecoder::decode() {
    uint32_t version = 0;
    if (!cursor_.next(version)) return fail("empty token stream");
    if ((version & 0xFFFF0000) != kPixelVersionPrefix) return fail("not a pixel shader version");
    // The low half holds major and minor version: 0xFFFF0103 gives 0x0100 and 3, so ps.1.3 passes,
    // while a minor version of 4 is refused.
    if ((version & 0xFF00) != 0x0100 || (version & 0xFF) > 3)
        return fail("unsupported pixel shader version");
    p_.minorVersion_ = version & 0xFF;
    uint32_t token = 0;
    const char* problem = nullptr;
    while (nextCodeToken(cursor_, token, problem)) {
        if (token == kEndToken) {
            if (padsPending_ != 0) return fail("texture matrix rows without their last row");
            return true;
        }
        if (!decodeInstruction(token)) return false;
    }
    return fail(problem ? problem : "missing end token");
}

bool PixelShaderDecoder::decodeInstruction(uint32_t token) {
    if (token & 0x80000000) return fail("parameter token where an instruction was expected");
    const uint32_t opcode = opcodeOf(token);
    if (opcode == kDef) {
        // A def must be the bare opcode. It does not set seenInstruction_, so several may follow
        // each other, but even a nop ends the run of defs.
        if (token != kDef) return fail("unexpected control bits on def");
        if (seenInstruction_) return fail("def after other instructions");
        return decodeDef();
    }
    const OpcodeInfo info = pixelOpcode(opcode);
    if (info.sources < 0 || info.sinceMinor > p_.minorVersion_)
        return fail("opcode " + std::to_string(opcode) + " is not in this pixel shader version");
    // The mask leaves out bit 30, so co-issue is the one flag allowed above the opcode; bit 31 was
    // ruled out on entry.
    if (token & 0xBFFF0000) return fail("unexpected control bits on an instruction");
    seenInstruction_ = true;
    Instruction in;
    in.opcode = uint16_t(opcode);
    in.sourceCount = uint8_t(info.sources);
    in.coIssue = token & kCoIssueBit;
    if (opcode == kNop) {
        if (in.coIssue) return fail("co-issued nop");
        // The nop is kept in the list so that a co-issued instruction right after it finds it as
        // its partner and is refused.
        p_.code_.push_back(in);
        return true;
    }
    if (!(info.texture ? decodeTexture(in) : decodeArithmetic(in))) return false;
    p_.code_.push_back(in);
    return true;
}

// Values go to a compact list while definedSlot_ remembers where, offset by one so that zero can
// mean undefined. If c3 is the first register defined, its value is entry 0 and definedSlot_[3] is
// 1. A second def of c3 overwrites entry 0.
bool PixelShaderDecoder::decodeDef() {
    uint32_t param = 0;
    if (!nextParameter(param)) return false;
    if (registerType(param) != kConst) return fail("def needs a constant register");
    const uint32_t index = registerNumber(param);
    if (index >= kPixelShaderConstants) return fail("def register out of range");
    Float4 value;
    for (float& f : value) {
        // These four tokens are raw float bits and have no marker bit: 0.5 is 0x3F000000, with bit
        // 31 clear. They must therefore bypass nextParameter, which would reject every positive
        // value.
        uint32_t bits = 0;
        if (!cursor_.next(bits)) return fail("truncated def");
        std::memcpy(&f, &bits, sizeof f);
        // Constants live in -1..1 like every ps.1.x register.
        f = clampSigned(f);
    }
    if (definedSlot_[index] == 0) {
        p_.defined_.push_back(value);
        definedSlot_[index] = int(p_.defined_.size());
    } else {
        p_.defined_[size_t(definedSlot_[index] - 1)] = value;
    }
    return true;
}

bool PixelShaderDecoder::nextParameter(uint32_t& param) {
    if (!cursor_.next(param)) return fail("truncated instruction");
    if (!(param & 0x80000000)) return fail("parameter token lacks its marker bit");
    return true;
}

// The destination number does triple duty as register, texture stage and coordinate set, which is
// why the masks at the end are all built from it. They are updated after the checks that can fail.
bool PixelShaderDecoder::decodeTexture(Instruction& in) {
    if (seenArithmetic_) return fail("texture instruction after arithmetic");
    if (in.coIssue) return fail("co-issued texture instruction");
    uint32_t param = 0;
    if (!nextParameter(param)) return false;
    if (registerType(param) != kTexture) return fail("texture instructions write t registers");
    in.dst = decodeDestinationFields(param);
    in.dst.bank = Bank::Texture;
    if (in.dst.index >= kPixelShaderTextures) return fail("texture register out of range");
    if (in.dst.mask != 0xF || resultModifier(param) != 0 || in.dst.shift != 0 ||
        (param & 0x0000E000))
        return fail("texture instructions take no mask or modifier");
    // texkill only tests its coordinates and writes nothing, so it may name a register already
    // written and does not make that register readable.
    if (in.opcode != kTexKill) {
        if (texturesDefined_ & (1u << in.dst.index)) return fail("texture register written twice");
        texturesDefined_ |= 1u << in.dst.index;
    }
    for (uint32_t i = 0; i < in.sourceCount; ++i)
        if (!decodeSource(in.src[i], false)) return false;
    if (in.sourceCount > 0) {
        const Source& t = in.src[0];
        // Sources must have a lower number than the destination as well as being written already:
        // texbem t1, t0 passes after tex t0, but t1 can never read itself.
        if (t.bank != Bank::Texture || t.index >= in.dst.index)
            return fail("texture source must be an earlier t register");
        if (!(texturesDefined_ & (1u << t.index))) return fail("texture source never written");
        // The only modifier accepted is the one mapping x to 2x - 1, and the bump and texreg2
        // reads refuse even that.
        if (t.modifier != kModNone &&
            !(t.modifier == kModSign && in.opcode != kTexBem && in.opcode != kTexBemL &&
              in.opcode != kTexReg2Ar && in.opcode != kTexReg2Gb && in.opcode != kTexReg2Rgb))
            return fail("texture source modifier not allowed here");
        if (!t.identitySwizzle) return fail("texture source cannot be swizzled");
    }
    // Both banks count as a constant here, because decodeSource moves a register set by def from
    // Const to Defined.
    if (in.opcode == kTexM3x3Spec &&
        (in.src[1].bank != Bank::Const && in.src[1].bank != Bank::Defined))
        return fail("texm3x3spec reads its eye vector from a constant");
    if (!checkMatrixSequence(in)) return false;
    if (samplesTexture(in.opcode)) p_.sampledStageMask_ |= 1u << in.dst.index;
    if (samplesTexture(in.opcode) && in.opcode != kTex) p_.dependentReads_ = true;
    // runColumns treats each texture instruction that is neither tex nor texkill as a texcoord, so
    // any other opcode has to clear this flag.
    if (in.opcode != kTex && in.opcode != kTexCoord && in.opcode != kTexKill) p_.columnar_ = false;
    // The texreg2 reads take their coordinates from a register, not from a coordinate set.
    if (in.opcode != kTexReg2Ar && in.opcode != kTexReg2Gb && in.opcode != kTexReg2Rgb)
        p_.texCoordMask_ |= 1u << in.dst.index;
    if (in.opcode == kTexCoord || in.opcode == kTexKill) p_.coordValueMask_ |= 1u << in.dst.index;
    if (in.opcode == kTex || in.opcode == kTexCoord) p_.filledTextureMask_ |= 1u << in.dst.index;
    if (in.opcode == kTexM3x2Depth) p_.writesDepth_ = true;
    return true;
}

// Texture matrix rows come in fixed runs: texm3x2pad then its final row in the next register,
// texm3x3pad twice then the final row, all reading the same source.
bool PixelShaderDecoder::checkMatrixSequence(const Instruction& in) {
    const uint32_t op = in.opcode;
    const uint32_t source = in.sourceCount > 0 ? in.src[0].index : 0;
    if (padsPending_ > 0) {
        // The register this row must write. For texm3x3pad t1, t0 the run has 3 rows with 2
        // pending, so the next row must be t2 (1 + 3 - 2) and the one after it t3 (1 + 3 - 1).
        const uint32_t row = padFirst_ + padRows_ - uint32_t(padsPending_);
        const bool lastRow = padsPending_ == 1;
        // A two-row run has a single pad, so whatever follows it must already be the last row.
        const bool fits = padRows_ == 2 ? endsMatrix2(op)
                          : lastRow     ? endsMatrix3(op)
                                        : op == kTexM3x3Pad;
        if (!fits || in.dst.index != row || source != padSource_)
            return fail("texture matrix rows out of sequence");
        --padsPending_;
        return true;
    }
    // The first pad opens the run and fixes its source. Further pads of the same run are handled
    // by the branch above and never restart it.
    if (op == kTexM3x2Pad || op == kTexM3x3Pad) {
        padRows_ = op == kTexM3x2Pad ? 2 : 3;
        padsPending_ = int(padRows_) - 1;
        padFirst_ = in.dst.index;
        padSource_ = source;
        return true;
    }
    if (endsMatrix2(op) || endsMatrix3(op)) return fail("texture matrix row without its pad rows");
    return true;
}

bool PixelShaderDecoder::decodeArithmetic(Instruction& in) {
    // Arithmetic ends the texture part for good, because seenArithmetic_ makes decodeTexture
    // refuse anything later. An open matrix run could then never be completed.
    if (padsPending_ != 0) return fail("texture matrix rows without their last row");
    seenArithmetic_ = true;
    uint32_t param = 0;
    if (!nextParameter(param)) return false;
    const uint32_t type = registerType(param);
    if (type != kTemp && type != kTexture)
        return fail("register type " + std::to_string(type) + " cannot be written");
    in.dst = decodeDestinationFields(param);
    in.dst.bank = type == kTemp ? Bank::Temp : Bank::Texture;
    if (in.dst.index >= kPixelRegisterLimits[type])
        return fail("destination register out of range");
    if (in.dst.mask != 0xF && in.dst.mask != 0x7 && in.dst.mask != 0x8)
        return fail("ps.1.x writes .rgba, .rgb or .a only");
    if (resultModifier(param) & ~1u) return fail("unknown result modifier");
    // The shift is signed: 1 and 2 multiply the result by 2 and 4, and -1 halves it.
    if (in.dst.shift != 0 && in.dst.shift != 1 && in.dst.shift != 2 && in.dst.shift != -1)
        return fail("ps.1.x scales results by _x2, _x4 or _d2 only");
    if (param & 0x0000E000) return fail("relative addressing on a destination");
    for (uint32_t i = 0; i < in.sourceCount; ++i)
        if (!decodeSource(in.src[i], true)) return false;
    if (in.coIssue) {
        if (p_.code_.empty()) return fail("co-issue without a partner");
        // The current instruction is not in the list yet, so the last entry is its partner. A
        // partner that is itself co-issued is refused, which keeps groups to two and lets the
        // interpreter look just one instruction ahead.
        const Instruction& first = p_.code_.back();
        if (first.coIssue || first.opcode == kNop || pixelOpcode(first.opcode).texture)
            return fail("co-issue without a partner");
        // In practice one half writes .rgb (7) and the other .a (8). A full mask (15) overlaps
        // every legal mask and so cannot be paired.
        if (first.dst.mask & in.dst.mask)
            return fail("co-issued instructions write the same channels");
    }
    return true;
}

bool PixelShaderDecoder::decodeSource(Source& s, bool arithmetic) {
    uint32_t param = 0;
    if (!nextParameter(param)) return false;
    const uint32_t type = registerType(param);
    s = decodeSourceFields(param);
    // This test has to come before the limit lookup, whose table covers types up to kTexture only.
    if (type > kTexture) return fail("register type " + std::to_string(type) + " cannot be read");
    if (s.index >= kPixelRegisterLimits[type]) return fail("source register out of range");
    if (s.relative) return fail("relative addressing in a pixel shader");
    if (s.modifier > kModComplement) return fail("source modifier not in ps.1.x");
    // Two bits per component, lowest first: 0xE4 is the identity, 0xFF replicates alpha and 0xAA
    // replicates blue, which needs ps.1.1 or later. Texture instructions apply their own swizzle
    // rule.
    const uint32_t swizzle = swizzleOf(param);
    if (arithmetic && swizzle != 0xE4 && swizzle != 0xFF &&
        !(swizzle == 0xAA && p_.minorVersion_ >= 1))
        return fail("ps.1.x reads .rgba, .a or .b only");
    switch (type) {
        case kTemp:
            s.bank = Bank::Temp;
            break;
        case kInput:
            s.bank = Bank::Input;
            p_.colourInputMask_ |= 1u << s.index;
            break;
        case kTexture:
            s.bank = Bank::Texture;
            break;
        default:
            s.bank = Bank::Const;
            // A def takes precedence over the constant supplied for the draw. All defs come before
            // the first real instruction, so the table is final by now. The index changes meaning
            // from register number to slot in defined_.
            if (definedSlot_[s.index] != 0) {
                s.bank = Bank::Defined;
                s.index = uint16_t(definedSlot_[s.index] - 1);
            }
            break;
    }
    return true;
}

namespace {

// The temporaries some of whose values an arithmetic instruction may read before any
// instruction writes them, r0 counting as read in full at the end. A co-issued pair reads
// before either of its halves writes.
uint32_t readBeforeWrittenTemps(const std::vector<Instruction>& code) {
    // One bit per component of each temporary, set once some instruction has written it.
    uint32_t written[kPixelShaderTemps] = {};
    uint32_t early = 0;
    for (size_t p = 0; p < code.size();) {
        const size_t end = p + 1 < code.size() && code[p + 1].coIssue ? p + 2 : p + 1;
        for (size_t q = p; q < end; ++q) {
            const Instruction& in = code[q];
            if (in.opcode == kNop || !isArithmetic(in.opcode)) continue;
            const uint32_t needed = valuesNeeded(in);
            for (uint32_t j = 0; j < in.sourceCount; ++j) {
                const Source& s = in.src[j];
                if (s.bank != Bank::Temp || s.index >= kPixelShaderTemps) continue;
                for (uint32_t k = 0; k < 4; ++k) {
                    if (!(needed & (1u << k))) continue;
                    // The component actually fetched: with a .b source, writing alpha (k = 3)
                    // needs component 2 to have been written.
                    const uint32_t from = s.identitySwizzle ? k : s.swizzle[k];
                    if (!(written[s.index] & (1u << from))) early |= 1u << s.index;
                }
            }
        }
        // Writes are recorded in a second loop so that neither half of a pair counts the other's
        // result as available.
        for (size_t q = p; q < end; ++q) {
            const Instruction& in = code[q];
            if (in.opcode == kNop || !isArithmetic(in.opcode)) continue;
            if (in.dst.bank == Bank::Temp && in.dst.index < kPixelShaderTemps) {
                written[in.dst.index] |= in.dst.mask;
            }
        }
        p = end;
    }
    // A program that writes only r0.rgb leaves 7 here, so r0 is marked and its alpha starts at
    // zero.
    if (written[0] != 0xF) early |= 1u;
    return early;
}

// See PixelShaderProgram::alphaTexture; the stage, with its component in *component, or -1.
int findAlphaTexture(const std::vector<Instruction>& code, uint32_t* component) {
    int stage = -1;
    uint32_t texFilled = 0, otherwiseWritten = 0;
    for (const Instruction& in : code) {
        if (in.dst.bank == Bank::Texture) {
            (in.opcode == kTex ? texFilled : otherwiseWritten) |= 1u << in.dst.index;
        }
        // Each later write of r0's alpha replaces the verdict, so only the last one counts. In mov
        // r0, t0 followed by mov r0.a, t1.b, the result is stage 1 with component 2.
        if (in.dst.bank != Bank::Temp || in.dst.index != 0 || !(in.dst.mask & 8)) continue;
        const Source& from = in.src[0];
        // A scale, saturate or source modifier could change the value, so any of them rules the
        // copy out.
        const bool plainCopy = in.opcode == kMov && in.sourceCount == 1 && !in.dst.saturate &&
                               in.dst.shift == 0 && from.bank == Bank::Texture && !from.relative &&
                               from.modifier == kModNone;
        stage = plainCopy ? int(from.index) : -1;
        if (plainCopy) *component = from.swizzle[3];
    }
    // The negative test comes first because the shifts need a valid stage. A register also named
    // by anything other than tex, even a texkill, is rejected. *component may have been set by
    // then and means nothing when the result is -1.
    if (stage < 0 || !(texFilled & (1u << stage)) || (otherwiseWritten & (1u << stage))) return -1;
    return stage;
}

}  // namespace

std::optional<PixelShaderProgram> PixelShaderProgram::create(std::span<const uint32_t> tokens,
                                                             std::string* error) {
    // Decoding fills a local program, so a failure part way through never reaches the caller.
    PixelShaderProgram program;
    PixelShaderDecoder decoder(program, tokens, error);
    if (!decoder.decode()) return std::nullopt;
    // Both passes need the complete instruction list. This one replaces the cautious default,
    // under which every temporary is zeroed.
    program.readBeforeWrittenTemps_ = readBeforeWrittenTemps(program.code_);
    program.alphaTexture_ = findAlphaTexture(program.code_, &program.alphaComponent_);
    return program;
}

}  // namespace gfx
