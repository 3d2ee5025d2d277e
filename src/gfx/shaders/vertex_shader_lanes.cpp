// The vs.1.1 interpreter for kVertexLanes vertices at once. Each instruction is dispatched once
// for all the lanes, and its arithmetic runs across them with wide registers; every lane sees
// the same operations in the same order as the one-vertex interpreter, so results agree to the
// bit.
#include <cstring>

#include "gfx/shaders/vertex_shader.h"
#include "gfx/shaders/vertex_shader_math.h"
#include "gfx/wide_loops.h"

namespace gfx {

using namespace shader;

namespace {

constexpr uint32_t N = kVertexLanes;

// One operand of an instruction, swizzled and negated, for every lane.
struct alignas(32) Operand {
    // Component first, then lane, so that one component's lanes are adjacent in memory for the
    // wide loops.
    float c[4][N];
};

#define KESTRANE_INLINE [[gnu::always_inline]] inline

// Read-only view of the register files; it owns nothing. a0 points at the array runLaneCode
// updates, so the next relative read sees a new address at once.
struct LaneMachine {
    const LaneFloat4* temps;
    const LaneFloat4* inputs;
    const Float4* constants;
    const Float4* defined;
    const int* a0;

    // Copies one operand out for every lane, swizzle first and negation after, as the one-vertex
    // interpreter does. Because it is a copy, an instruction may write a register it also reads.
    KESTRANE_INLINE void read(const Source& s, Operand& v) const {
        if (s.relative) {
            // Each lane has its own a0, so the lanes may read different constants and are fetched
            // one at a time. With a0 at -3 and offset 2 the index is -1, and that lane reads zero.
            for (uint32_t l = 0; l < N; ++l) {
                const int index = a0[l] + int(s.index);
                // A relative read outside the constant file reads zero.
                if (index < 0 || index >= int(kVertexShaderConstants)) {
                    // The zero skips negation, so it stays +0 as in the one-vertex interpreter.
                    for (int k = 0; k < 4; ++k) v.c[k][l] = 0.0f;
                    continue;
                }
                const Float4& r = constants[index];
                for (int k = 0; k < 4; ++k) v.c[k][l] = r[s.swizzle[size_t(k)]];
                if (s.modifier == kModNegate) {
                    for (int k = 0; k < 4; ++k) v.c[k][l] = -v.c[k][l];
                }
            }
            return;
        }
        if (s.bank == Bank::Const || s.bank == Bank::Defined) {
            // A directly addressed constant is the same for all lanes, so it is swizzled and
            // negated once and then spread.
            const Float4& r = (s.bank == Bank::Const ? constants : defined)[s.index];
            for (int k = 0; k < 4; ++k) {
                const float x = r[s.swizzle[size_t(k)]];
                const float value = s.modifier == kModNegate ? -x : x;
                for (uint32_t l = 0; l < N; ++l) v.c[k][l] = value;
            }
            return;
        }
        const LaneFloat4& r = (s.bank == Bank::Temp ? temps : inputs)[s.index];
        if (s.modifier == kModNegate) {
            for (int k = 0; k < 4; ++k) {
                const float* from = r[s.swizzle[size_t(k)]].data();
                for (uint32_t l = 0; l < N; ++l) v.c[k][l] = -from[l];
            }
        } else {
            for (int k = 0; k < 4; ++k) std::memcpy(v.c[k], r[s.swizzle[size_t(k)]].data(), 4 * N);
        }
    }
};

// Writes `value(k, l)` to the components the mask keeps.
template <class F>
KESTRANE_INLINE void writeMasked(LaneFloat4& reg, uint32_t mask, F value) {
    for (int k = 0; k < 4; ++k) {
        if (!(mask & (1u << k))) continue;
        float* to = reg[size_t(k)].data();
        for (uint32_t l = 0; l < N; ++l) to[l] = value(k, l);
    }
}

// One value per lane, written to every component the mask keeps.
KESTRANE_INLINE void writeSplat(LaneFloat4& reg, uint32_t mask, const float* lanes) {
    for (int k = 0; k < 4; ++k) {
        if (mask & (1u << k)) std::memcpy(reg[size_t(k)].data(), lanes, 4 * N);
    }
}

// A whole vector computed per lane by `f(l)`, written where the mask keeps it.
template <class F>
KESTRANE_INLINE void writePerLane(LaneFloat4& reg, uint32_t mask, F f) {
    for (uint32_t l = 0; l < N; ++l) {
        const Float4 v = f(l);
        for (int k = 0; k < 4; ++k)
            if (mask & (1u << k)) reg[size_t(k)][l] = v[size_t(k)];
    }
}

// Runs the decoded code over all lanes, one instruction at a time. tempCount must cover each
// temporary the code touches and be at most kVertexShaderTemps, because temporaries above it stay
// uninitialised.
KESTRANE_WIDE_LOOPS
void runLaneCode(const Instruction* code, size_t count, uint32_t tempCount,
                 const LaneFloat4* inputs, const Float4* constants, const Float4* defined,
                 LaneFloat4* outputs) {
    // Temporaries start at zero for every vertex, as in the one-vertex interpreter; only those
    // the program touches need it.
    alignas(32) LaneFloat4 temps[kVertexShaderTemps];
    for (uint32_t t = 0; t < tempCount; ++t) {
        for (auto& component : temps[t]) component.fill(0.0f);
    }
    // a0 starts at zero, so a relative read before any mov to a0 uses the plain offset.
    int a0[N] = {};
    const LaneMachine m{temps, inputs, constants, defined, a0};
    auto fill = [&](uint32_t reg, float x, float y, float z, float w) {
        const float v[4] = {x, y, z, w};
        for (int k = 0; k < 4; ++k) outputs[reg][size_t(k)].fill(v[k]);
    };
    // Defaults go in before the code runs, so a masked write leaves the rest of them in place: a
    // program writing only oT0.xy still has z 0 and w 1.
    fill(VertexOutputs::kPosition, 0, 0, 0, 1);
    fill(VertexOutputs::kFog, 1, 1, 1, 1);
    fill(VertexOutputs::kPointSize, 0, 0, 0, 0);
    fill(VertexOutputs::kColour0, 1, 1, 1, 1);
    fill(VertexOutputs::kColour0 + 1, 1, 1, 1, 1);
    for (uint32_t n = 0; n < kVertexTexCoordOutputs; ++n)
        fill(VertexOutputs::kTexCoord0 + n, 0, 0, 0, 1);

    Operand a, b, c;
    alignas(32) float s[N];
    for (size_t i = 0; i < count; ++i) {
        const Instruction& in = code[i];
        if (in.opcode == kNop) continue;
        m.read(in.src[0], a);
        // b and c keep values from earlier instructions when this one has fewer sources, so a case
        // may use only the operands its sourceCount fills.
        if (in.sourceCount > 1) m.read(in.src[1], b);
        if (in.sourceCount > 2) m.read(in.src[2], c);
        const Destination& d = in.dst;
        // The decoder admits a0 only as mov a0.x, so component 0 is taken without a look at opcode
        // or mask. The load rounds down: -1.5 becomes -2.
        if (d.bank == Bank::Address) {
            // Only mov writes a0.
            for (uint32_t l = 0; l < N; ++l) a0[l] = addressOf(a.c[0][l]);
            continue;
        }
        LaneFloat4& r = d.bank == Bank::Temp ? temps[d.index] : outputs[d.index];
        const uint32_t mask = d.mask;
        switch (in.opcode) {
            case kMov:
                writeMasked(r, mask, [&](int k, uint32_t l) { return a.c[k][l]; });
                break;
            case kAdd:
                writeMasked(r, mask, [&](int k, uint32_t l) { return a.c[k][l] + b.c[k][l]; });
                break;
            case kSub:
                writeMasked(r, mask, [&](int k, uint32_t l) { return a.c[k][l] - b.c[k][l]; });
                break;
            case kMul:
                writeMasked(r, mask, [&](int k, uint32_t l) { return a.c[k][l] * b.c[k][l]; });
                break;
            case kMad:
                writeMasked(r, mask,
                            [&](int k, uint32_t l) { return a.c[k][l] * b.c[k][l] + c.c[k][l]; });
                break;
            case kDp3:
                // The terms are added left to right; another grouping could round differently.
                for (uint32_t l = 0; l < N; ++l)
                    s[l] = a.c[0][l] * b.c[0][l] + a.c[1][l] * b.c[1][l] + a.c[2][l] * b.c[2][l];
                writeSplat(r, mask, s);
                break;
            case kDp4:
                for (uint32_t l = 0; l < N; ++l) {
                    s[l] = a.c[0][l] * b.c[0][l] + a.c[1][l] * b.c[1][l] + a.c[2][l] * b.c[2][l] +
                           a.c[3][l] * b.c[3][l];
                }
                writeSplat(r, mask, s);
                break;
            case kMin:
                // A less-than test with NaN is false, so b is the result if either side is NaN.
                // Equal values also give b, which decides the sign of a zero.
                writeMasked(r, mask, [&](int k, uint32_t l) {
                    return a.c[k][l] < b.c[k][l] ? a.c[k][l] : b.c[k][l];
                });
                break;
            case kMax:
                writeMasked(r, mask, [&](int k, uint32_t l) {
                    return a.c[k][l] >= b.c[k][l] ? a.c[k][l] : b.c[k][l];
                });
                break;
            case kSlt:
                writeMasked(r, mask,
                            [&](int k, uint32_t l) { return a.c[k][l] < b.c[k][l] ? 1.0f : 0.0f; });
                break;
            case kSge:
                // NaN on either side gives 0 here and in slt, so the two are not exact opposites.
                writeMasked(r, mask, [&](int k, uint32_t l) {
                    return a.c[k][l] >= b.c[k][l] ? 1.0f : 0.0f;
                });
                break;
            // Scalar instructions read the last component after the swizzle.
            case kRcp:
                for (uint32_t l = 0; l < N; ++l) s[l] = reciprocal(a.c[3][l]);
                writeSplat(r, mask, s);
                break;
            case kRsq:
                for (uint32_t l = 0; l < N; ++l) s[l] = reciprocalSqrt(a.c[3][l]);
                writeSplat(r, mask, s);
                break;
            case kExp:
                for (uint32_t l = 0; l < N; ++l) s[l] = std::exp2(a.c[3][l]);
                writeSplat(r, mask, s);
                break;
            case kLog:
                for (uint32_t l = 0; l < N; ++l) s[l] = log2Magnitude(a.c[3][l]);
                writeSplat(r, mask, s);
                break;
            case kExpP:
                // For 2.5 this gives 4, the fraction 0.5, about 5.657, and 1.
                writePerLane(r, mask, [&](uint32_t l) { return expPartial(a.c[3][l]); });
                break;
            case kLogP:
                writePerLane(r, mask, [&](uint32_t l) { return logPartial(a.c[3][l]); });
                break;
            case kLit:
                // For x 0.5, y 0.5 and w 2 this gives 1, 0.5, 0.25, 1; with x at or below zero, y
                // and z of the result are 0.
                writePerLane(r, mask, [&](uint32_t l) {
                    return lit({a.c[0][l], a.c[1][l], a.c[2][l], a.c[3][l]});
                });
                break;
            case kDst:
                // With a holding d*d in y and z, and b holding 1/d in y and w, the result is 1, d,
                // d*d, 1/d: for d = 2 that is 1, 2, 4, 0.5.
                writePerLane(r, mask, [&](uint32_t l) {
                    return Float4{1.0f, a.c[1][l] * b.c[1][l], a.c[2][l], b.c[3][l]};
                });
                break;
            case kFrc:
                // Subtracting the floor keeps the result from going negative: -1.25 gives 0.75.
                writeMasked(r, mask,
                            [&](int k, uint32_t l) { return a.c[k][l] - std::floor(a.c[k][l]); });
                break;
            // Matrix opcodes do not arrive here, as the decoder has split them into dot products.
            default:
                writeMasked(r, mask, [&](int k, uint32_t l) { return a.c[k][l]; });
                break;
        }
    }
}

}  // namespace

// A program without def may pass a null defined pointer; it is not read, because no source is then
// bound to Bank::Defined. The program itself is not changed, so one program can serve many calls.
void VertexShaderProgram::runLanes(const VertexInputLanes& inputs, const Float4* constants,
                                   VertexOutputLanes& outputs) const {
    runLaneCode(code_.data(), code_.size(), tempCount_, inputs.v.data(), constants, defined_.data(),
                outputs.o.data());
}

}  // namespace gfx
