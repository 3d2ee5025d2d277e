// The vs.1.1 interpreter: runs the decoded instructions of a program for one vertex.
#include <cmath>

#include "gfx/shaders/vertex_shader.h"
#include "gfx/shaders/vertex_shader_math.h"

namespace gfx {

using namespace shader;

namespace {

struct VertexRegisters {
    std::array<Float4, kVertexShaderTemps> r;
    const Float4* constants;
    VertexOutputs& out;
    // Register arrays by bank, so that reading an operand is one indexed load.
    std::array<const Float4*, 7> banks;
    int a0 = 0;

    VertexRegisters(const VertexInputs& in, const Float4* c, const Float4* defined,
                    VertexOutputs& o)
        : r{}, constants(c), out(o) {
        banks = {r.data(), in.v.data(), c, defined, nullptr, nullptr, o.o.data()};
    }

    Float4 read(const Source& s) const {
        Float4 v;
        if (s.relative) {
            const int index = a0 + int(s.index);
            // A relative read outside the constant file reads zero.
            if (index < 0 || index >= int(kVertexShaderConstants)) return splat(0.0f);
            v = swizzled(constants[index], s);
        } else {
            v = swizzled(banks[size_t(s.bank)][s.index], s);
        }
        if (s.modifier == kModNegate) v = {-v[0], -v[1], -v[2], -v[3]};
        return v;
    }

    void write(const Destination& d, const Float4& v) {
        if (d.bank == Bank::Address) {
            a0 = addressOf(v[0]);
            return;
        }
        Float4& reg = d.bank == Bank::Temp ? r[d.index] : out.o[d.index];
        if (d.mask == 0xF) {
            reg = v;
            return;
        }
        for (int c = 0; c < 4; ++c)
            if (d.mask & (1 << c)) reg[c] = v[c];
    }
};

// Scalar instructions read the last component after the swizzle: with the replicate swizzle
// they require, that is the chosen component, and without one it is w.
float scalarOf(const Float4& v) {
    return v[3];
}

Float4 evaluate(const Instruction& in, const VertexRegisters& regs) {
    const Float4 a = regs.read(in.src[0]);
    if (in.opcode == kMov) return a;
    const Float4 b = in.sourceCount > 1 ? regs.read(in.src[1]) : Float4{};
    switch (in.opcode) {
        case kAdd:
            return perComponent([&](int i) { return a[i] + b[i]; });
        case kSub:
            return perComponent([&](int i) { return a[i] - b[i]; });
        case kMul:
            return perComponent([&](int i) { return a[i] * b[i]; });
        case kMad: {
            const Float4 c = regs.read(in.src[2]);
            return perComponent([&](int i) { return a[i] * b[i] + c[i]; });
        }
        case kDp3:
            return splat(dot3(a, b));
        case kDp4:
            return splat(dot4(a, b));
        case kMin:
            return perComponent([&](int i) { return a[i] < b[i] ? a[i] : b[i]; });
        case kMax:
            return perComponent([&](int i) { return a[i] >= b[i] ? a[i] : b[i]; });
        case kSlt:
            return perComponent([&](int i) { return a[i] < b[i] ? 1.0f : 0.0f; });
        case kSge:
            return perComponent([&](int i) { return a[i] >= b[i] ? 1.0f : 0.0f; });
        case kRcp:
            return splat(reciprocal(scalarOf(a)));
        case kRsq:
            return splat(reciprocalSqrt(scalarOf(a)));
        case kExp:
            return splat(std::exp2(scalarOf(a)));
        case kLog:
            return splat(log2Magnitude(scalarOf(a)));
        case kExpP:
            return expPartial(scalarOf(a));
        case kLogP:
            return logPartial(scalarOf(a));
        case kLit:
            return lit(a);
        case kDst:
            return {1.0f, a[1] * b[1], a[2], b[3]};
        case kFrc:
            return perComponent([&](int i) { return a[i] - std::floor(a[i]); });
        default:
            return a;
    }
}

}  // namespace

void VertexShaderProgram::run(const VertexInputs& inputs, const Float4* constants,
                              VertexOutputs& outputs) const {
    // Temporaries start at zero for every vertex, so components read before any write (the
    // w of a three-row matrix result, say) are finite and the same on every run.
    VertexRegisters regs(inputs, constants, defined_.data(), outputs);
    const Float4 origin{0.0f, 0.0f, 0.0f, 1.0f};
    outputs.o[VertexOutputs::kPosition] = origin;
    outputs.o[VertexOutputs::kFog] = splat(1.0f);
    outputs.o[VertexOutputs::kPointSize] = splat(0.0f);
    outputs.o[VertexOutputs::kColour0] = splat(1.0f);
    outputs.o[VertexOutputs::kColour0 + 1] = splat(1.0f);
    for (uint32_t n = 0; n < kVertexTexCoordOutputs; ++n)
        outputs.o[VertexOutputs::kTexCoord0 + n] = origin;

    for (const Instruction& in : code_) {
        if (in.opcode == kNop) continue;
        regs.write(in.dst, evaluate(in, regs));
    }
}

}  // namespace gfx
