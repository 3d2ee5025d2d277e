// The ps.1.x interpreter over columns of pixels: each instruction runs for every pixel of the
// group before the next, with the arithmetic of the pixel-by-pixel interpreter, value for value.
#include <algorithm>

#include "gfx/shaders/pixel_shader.h"
#include "gfx/shaders/shader_math.h"

namespace gfx {

using namespace shader;

namespace {

constexpr int kN = kPixelColumns;

// One array per component, so the inner loops run over adjacent pixels of a single component.
struct Columns4 {
    float c[4][kN];
};

// Register file for one group of pixels. It keeps references and a bare pointer to the caller's
// data, so it must not outlive the call, and n must not exceed kPixelColumns, the length of every
// column.
struct ColumnRegisters {
    ColumnRegisters(const PixelColumnInputs& inputs, const PixelShaderEnvironment& environment,
                    const Float4* definedConstants, int count)
        : in(inputs), env(environment), defined(definedConstants), n(count) {}

    // Left uninitialised: only the first n values of each are used, and runColumns sets those.
    Columns4 r[kPixelShaderTemps];
    Columns4 t[kPixelShaderTextures];
    Columns4 v[2];
    const PixelColumnInputs& in;
    const PixelShaderEnvironment& env;
    const Float4* defined;
    int n;

    // The source's value, swizzled and modified, into the components of `out` in `needed`.
    void read(const Source& s, uint32_t needed, Columns4& out) const {
        // Stays null for constants, which have one value for all pixels and are spread over the
        // column below.
        const Columns4* reg = nullptr;
        Float4 constant{};
        switch (s.bank) {
            case Bank::Temp:
                reg = &r[s.index];
                break;
            case Bank::Texture:
                reg = &t[s.index];
                break;
            case Bank::Input:
                reg = &v[s.index];
                break;
            case Bank::Defined:
                constant = defined[s.index];
                break;
            default: {
                // Draw constants are clamped on each read; those set by def were clamped when
                // decoded.
                const Float4& k = env.constants[s.index];
                constant = {clampSigned(k[0]), clampSigned(k[1]), clampSigned(k[2]),
                            clampSigned(k[3])};
                break;
            }
        }
        for (int k = 0; k < 4; ++k) {
            if (!(needed & (1u << k))) continue;
            const int from = s.identitySwizzle ? k : s.swizzle[k];
            float* o = out.c[k];
            if (reg) {
                const float* x = reg->c[from];
                for (int i = 0; i < n; ++i) o[i] = x[i];
            } else {
                for (int i = 0; i < n; ++i) o[i] = constant[from];
            }
            // Negation comes last, after bias or sign: for 0.75, bias gives 0.25 and its negated
            // form -0.25, while sign gives 0.5 and its negated form -0.5.
            switch (s.modifier) {
                case kModBias:
                case kModBiasNegate:
                    for (int i = 0; i < n; ++i) o[i] -= 0.5f;
                    break;
                case kModSign:
                case kModSignNegate:
                    for (int i = 0; i < n; ++i) o[i] = 2.0f * o[i] - 1.0f;
                    break;
                case kModComplement:
                    for (int i = 0; i < n; ++i) o[i] = 1.0f - o[i];
                    break;
                default:
                    break;
            }
            if (s.modifier == kModNegate || s.modifier == kModBiasNegate ||
                s.modifier == kModSignNegate) {
                for (int i = 0; i < n; ++i) o[i] = -o[i];
            }
        }
    }

    // Scales first and clamps afterwards: 0.4 with a shift of 2 becomes 1.6 and is stored as 1.
    // Without saturate the range is -1..1, so negative results survive between instructions.
    void write(const Destination& d, const Columns4& x) {
        const float scale = d.shift == 0 ? 1.0f : d.shift > 0 ? float(1 << d.shift) : 0.5f;
        Columns4& reg = d.bank == Bank::Temp ? r[d.index] : t[d.index];
        for (int k = 0; k < 4; ++k) {
            if (!(d.mask & (1 << k))) continue;
            float* o = reg.c[k];
            const float* f = x.c[k];
            if (d.saturate) {
                for (int i = 0; i < n; ++i) o[i] = saturate(f[i] * scale);
            } else {
                for (int i = 0; i < n; ++i) o[i] = clampSigned(f[i] * scale);
            }
        }
    }
};

template <class F>
void eachComponent(int n, uint32_t needed, Columns4& out, F f) {
    for (int k = 0; k < 4; ++k) {
        if (!(needed & (1u << k))) continue;
        for (int i = 0; i < n; ++i) out.c[k][i] = f(k, i);
    }
}

// evaluateArithmetic for every pixel.
void evaluate(const Instruction& in, const ColumnRegisters& regs, Columns4 (&scratch)[3],
              Columns4& out) {
    // Registers are only read here and the result goes to `out`. That lets runColumns evaluate
    // both halves of a pair before either is stored.
    const int n = regs.n;
    Columns4& a = scratch[0];
    Columns4& b = scratch[1];
    Columns4& c = scratch[2];
    // Only the values the write keeps are worked out.
    const uint32_t needed = valuesNeeded(in);
    // A mov goes straight to the result, which saves a copy through scratch. Every other
    // arithmetic opcode the decoder accepts has at least two sources, so src[1] can be read
    // without a test.
    regs.read(in.src[0], needed, in.opcode == kMov ? out : a);
    if (in.opcode == kMov) return;
    regs.read(in.src[1], needed, b);
    if (in.sourceCount > 2) regs.read(in.src[2], needed, c);
    switch (in.opcode) {
        case kAdd:
            return eachComponent(n, needed, out,
                                 [&](int k, int i) { return a.c[k][i] + b.c[k][i]; });
        case kSub:
            return eachComponent(n, needed, out,
                                 [&](int k, int i) { return a.c[k][i] - b.c[k][i]; });
        case kMul:
            return eachComponent(n, needed, out,
                                 [&](int k, int i) { return a.c[k][i] * b.c[k][i]; });
        case kMad:
            return eachComponent(n, needed, out,
                                 [&](int k, int i) { return a.c[k][i] * b.c[k][i] + c.c[k][i]; });
        case kLrp:
            // With a = 0.25, b = 0.8 and c = 0.4 this gives 0.2 + 0.3 = 0.5.
            return eachComponent(n, needed, out, [&](int k, int i) {
                return a.c[k][i] * b.c[k][i] + (1.0f - a.c[k][i]) * c.c[k][i];
            });
        // The comparison is strict, so exactly 0.5 selects the third source; kCmp below includes
        // its limit, so 0 selects the second.
        case kCnd:
            return eachComponent(n, needed, out, [&](int k, int i) {
                return a.c[k][i] > 0.5f ? b.c[k][i] : c.c[k][i];
            });
        case kCmp:
            return eachComponent(n, needed, out, [&](int k, int i) {
                return a.c[k][i] >= 0.0f ? b.c[k][i] : c.c[k][i];
            });
        // The sum is copied to all four components whatever is needed, and the destination mask in
        // write() picks from them.
        case kDp3:
            for (int i = 0; i < n; ++i) {
                const float d =
                    a.c[0][i] * b.c[0][i] + a.c[1][i] * b.c[1][i] + a.c[2][i] * b.c[2][i];
                out.c[0][i] = out.c[1][i] = out.c[2][i] = out.c[3][i] = d;
            }
            return;
        case kDp4:
            for (int i = 0; i < n; ++i) {
                const float d = a.c[0][i] * b.c[0][i] + a.c[1][i] * b.c[1][i] +
                                a.c[2][i] * b.c[2][i] + a.c[3][i] * b.c[3][i];
                out.c[0][i] = out.c[1][i] = out.c[2][i] = out.c[3][i] = d;
            }
            return;
        default:
            out = a;
            return;
    }
}

}  // namespace

void PixelShaderProgram::runColumns(const PixelColumnInputs& in,
                                    const PixelShaderEnvironment& environment,
                                    PixelColumnOutput& out) const {
    const int n = in.n;
    ColumnRegisters local(in, environment, defined_.data(), n);
    // Each block is 4 x 256 floats, or 4096 bytes. These five and the eight in `local` take 52 KB
    // of stack, which grows with kPixelColumns.
    Columns4 scratch[3], result[2];
    // Registers start at zero, except those the program writes before it reads them and the
    // t registers a texture instruction fills in whole; inputs the program never reads are not
    // loaded.
    for (uint32_t m = 0; m < kPixelShaderTemps; ++m) {
        if (!(readBeforeWrittenTemps_ & (1u << m))) continue;
        for (auto& c : local.r[m].c) std::fill(c, c + n, 0.0f);
    }
    for (uint32_t m = 0; m < kPixelShaderTextures; ++m) {
        // A t register that only arithmetic writes, or that only texkill names, has no bit here
        // and so starts at zero.
        if (filledTextureMask_ & (1u << m)) continue;
        for (auto& c : local.t[m].c) std::fill(c, c + n, 0.0f);
    }
    for (int v = 0; v < 2; ++v) {
        if (!(colourInputMask_ & (1u << v))) continue;
        for (int k = 0; k < 4; ++k) {
            // The caller must supply all four columns of each colour in colourInputMask(), as the
            // pointers are used without a test.
            const float* x = in.colour[v][k];
            for (int i = 0; i < n; ++i) local.v[v].c[k][i] = saturate(x[i]);
        }
    }
    // Set before the program runs, because texkill only ever clears the flag; several texkills
    // therefore add up.
    for (int i = 0; i < n; ++i) out.kept[i] = true;

    const size_t count = code_.size();
    for (size_t p = 0; p < count; ++p) {
        const Instruction& ins = code_[p];
        if (ins.opcode == kNop) continue;
        if (!isArithmetic(ins.opcode)) {
            // Register, stage and coordinate set share this number. The branches below cover just
            // the three opcodes a columnar() program may contain.
            const uint32_t m = ins.dst.index;
            const float* const* tc = in.texCoord[m];
            Columns4& t = local.t[m];
            if (ins.opcode == kTexKill) {
                // A discarded pixel's later values are computed but never used.
                for (int i = 0; i < n; ++i) {
                    // Only the first three coordinates count, and zero keeps the pixel.
                    if (tc[0][i] < 0.0f || tc[1][i] < 0.0f || tc[2][i] < 0.0f) out.kept[i] = false;
                }
            } else if (ins.opcode == kTex) {
                // Samples land in a t register, so they obey its range like any other write.
                const float* const* texel = in.texel[m];
                for (int k = 0; k < 4; ++k) {
                    // A stage without a texture reads as opaque black (0, 0, 0, 1). Only the first
                    // pointer is tested, so the four must be null or valid together.
                    if (!texel[0]) {
                        std::fill(t.c[k], t.c[k] + n, k == 3 ? 1.0f : 0.0f);
                        continue;
                    }
                    for (int i = 0; i < n; ++i) t.c[k][i] = clampSigned(texel[k][i]);
                }
            } else {  // texcoord
                // texcoord limits values to 0..1, so 1.5 becomes 1 and -0.2 becomes 0. The fourth
                // coordinate is ignored and alpha is set to 1.
                for (int k = 0; k < 3; ++k) {
                    for (int i = 0; i < n; ++i) t.c[k][i] = saturate(tc[k][i]);
                }
                std::fill(t.c[3], t.c[3] + n, 1.0f);
            }
            continue;
        }
        evaluate(ins, local, scratch, result[0]);
        // A co-issued pair reads its sources before either of them writes.
        if (p + 1 < count && code_[p + 1].coIssue) {
            evaluate(code_[p + 1], local, scratch, result[1]);
            // The decoder made sure the two masks are disjoint, so the order of these writes does
            // not matter.
            local.write(ins.dst, result[0]);
            local.write(code_[p + 1].dst, result[1]);
            // Steps over the second half, which would otherwise run again on its own.
            ++p;
            continue;
        }
        local.write(ins.dst, result[0]);
    }
    // Registers hold -1..1, so this last step turns negative results into 0. Discarded pixels get
    // a colour too, so callers must look at `kept`.
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < n; ++i) out.colour[k][i] = saturate(local.r[0].c[k][i]);
    }
}

}  // namespace gfx
