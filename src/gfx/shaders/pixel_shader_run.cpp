// The ps.1.x interpreter: runs the decoded instructions of a program for one pixel.
//
// Range: every r and t register holds -1..1 (the device's largest pixel shader value is 1, as
// on typical ps.1.3 hardware), so each written value is clamped there; constants read -1..1,
// colour inputs 0..1, and the final r0 leaves saturated to 0..1.
#include "gfx/shaders/pixel_shader.h"
#include "gfx/shaders/shader_math.h"

namespace gfx {

using namespace shader;

namespace {

struct PixelRegisters {
    std::array<Float4, kPixelShaderTemps> r{};
    std::array<Float4, kPixelShaderTextures> t{};
    std::array<Float4, 2> v;
    const PixelInputs& in;
    const PixelShaderEnvironment& env;
    const Float4* defined;
    Float4 rows{};  // dot products of the texture matrix rows so far
    int rowCount = 0;

    Float4 read(const Source& s) const {
        Float4 x;
        switch (s.bank) {
            case Bank::Temp:
                x = r[s.index];
                break;
            case Bank::Texture:
                x = t[s.index];
                break;
            case Bank::Input:
                x = v[s.index];
                break;
            case Bank::Defined:
                x = defined[s.index];
                break;
            default: {
                const Float4& c = env.constants[s.index];
                x = {clampSigned(c[0]), clampSigned(c[1]), clampSigned(c[2]), clampSigned(c[3])};
                break;
            }
        }
        x = swizzled(x, s);
        switch (s.modifier) {
            case kModBias:
            case kModBiasNegate:
                for (float& f : x) f -= 0.5f;
                break;
            case kModSign:
            case kModSignNegate:
                for (float& f : x) f = 2.0f * f - 1.0f;
                break;
            case kModComplement:
                for (float& f : x) f = 1.0f - f;
                break;
            default:
                break;
        }
        if (s.modifier == kModNegate || s.modifier == kModBiasNegate ||
            s.modifier == kModSignNegate)
            for (float& f : x) f = -f;
        return x;
    }

    void write(const Destination& d, Float4 x) {
        const float scale = d.shift == 0 ? 1.0f : d.shift > 0 ? float(1 << d.shift) : 0.5f;
        for (float& f : x) {
            f *= scale;
            f = d.saturate ? saturate(f) : clampSigned(f);
        }
        Float4& reg = d.bank == Bank::Temp ? r[d.index] : t[d.index];
        for (int c = 0; c < 4; ++c)
            if (d.mask & (1 << c)) reg[c] = x[c];
    }
};

Float4 evaluateArithmetic(const Instruction& in, const PixelRegisters& regs) {
    const Float4 a = regs.read(in.src[0]);
    if (in.opcode == kMov) return a;
    const Float4 b = regs.read(in.src[1]);
    const Float4 c = in.sourceCount > 2 ? regs.read(in.src[2]) : Float4{};
    switch (in.opcode) {
        case kAdd:
            return perComponent([&](int i) { return a[i] + b[i]; });
        case kSub:
            return perComponent([&](int i) { return a[i] - b[i]; });
        case kMul:
            return perComponent([&](int i) { return a[i] * b[i]; });
        case kMad:
            return perComponent([&](int i) { return a[i] * b[i] + c[i]; });
        case kLrp:
            return perComponent([&](int i) { return a[i] * b[i] + (1.0f - a[i]) * c[i]; });
        case kCnd:
            return perComponent([&](int i) { return a[i] > 0.5f ? b[i] : c[i]; });
        case kCmp:
            return perComponent([&](int i) { return a[i] >= 0.0f ? b[i] : c[i]; });
        case kDp3:
            return splat(dot3(a, b));
        case kDp4:
            return splat(dot4(a, b));
        default:
            return a;
    }
}

// Samples land in a t register, so they obey its range like any other write.
Float4 sampleInto(const TextureSampler& sample, uint32_t stage, float u, float v, float w) {
    Float4 x = sample(stage, u, v, w);
    for (float& f : x) f = clampSigned(f);
    return x;
}

// The direction a specular texm3x3 row set looks up: the eye vector mirrored about the normal.
Float4 reflect(const Float4& n, const Float4& e) {
    const float nn = dot3(n, n);
    const float k = nn == 0.0f ? 0.0f : 2.0f * dot3(n, e) / nn;
    return {k * n[0] - e[0], k * n[1] - e[1], k * n[2] - e[2], 1.0f};
}

// The last row of a texture matrix: what it does with the rows' dot products.
void runMatrixRow(const Instruction& in, PixelRegisters& regs, PixelOutput& output) {
    const uint32_t m = in.dst.index;
    Float4& rows = regs.rows;
    rows[regs.rowCount] = dot3(regs.in.texCoord[m], regs.read(in.src[0]));
    regs.rowCount = 0;
    const TextureSampler& sample = regs.env.sampler;
    Float4& t = regs.t[m];
    switch (in.opcode) {
        case kTexM3x2Tex:
            t = sampleInto(sample, m, rows[0], rows[1], 0.0f);
            break;
        case kTexM3x2Depth:
            // The second row is w, the first z; w = 0 puts the pixel at the far plane.
            output.depth = rows[1] == 0.0f ? 1.0f : saturate(rows[0] / rows[1]);
            break;
        case kTexM3x3Tex:
            t = sampleInto(sample, m, rows[0], rows[1], rows[2]);
            break;
        case kTexM3x3Spec: {
            const Float4 r = reflect(rows, regs.read(in.src[1]));
            t = sampleInto(sample, m, r[0], r[1], r[2]);
            break;
        }
        case kTexM3x3VSpec: {
            // The eye vector travels in the q components of the three rows' coordinates.
            const Float4 eye{regs.in.texCoord[m - 2][3], regs.in.texCoord[m - 1][3],
                             regs.in.texCoord[m][3], 0.0f};
            const Float4 r = reflect(rows, eye);
            t = sampleInto(sample, m, r[0], r[1], r[2]);
            break;
        }
        case kTexM3x3:
            t = {clampSigned(rows[0]), clampSigned(rows[1]), clampSigned(rows[2]), 1.0f};
            break;
        default:
            break;
    }
}

// Runs one texture instruction; false when texkill discards the pixel.
bool runTexture(const Instruction& in, PixelRegisters& regs, PixelOutput& output) {
    const uint32_t m = in.dst.index;
    const Float4& tc = regs.in.texCoord[m];
    const TextureSampler& sample = regs.env.sampler;
    const Float4 src = in.sourceCount > 0 ? regs.read(in.src[0]) : Float4{};
    Float4& t = regs.t[m];
    switch (in.opcode) {
        case kTexKill:
            return !(tc[0] < 0.0f || tc[1] < 0.0f || tc[2] < 0.0f);
        case kTex:
            t = sampleInto(sample, m, tc[0], tc[1], tc[2]);
            break;
        case kTexCoord:
            t = {saturate(tc[0]), saturate(tc[1]), saturate(tc[2]), 1.0f};
            break;
        case kTexBem:
        case kTexBemL: {
            // du and dv are the red and green of the earlier register as they stand: a map
            // stored unsigned gives 0..1 with no bias, the same reading as the fixed-function
            // bump stage.
            const BumpEnvironment& b = regs.env.bump[m];
            const float u = tc[0] + b.m00 * src[0] + b.m10 * src[1];
            const float v = tc[1] + b.m01 * src[0] + b.m11 * src[1];
            t = sampleInto(sample, m, u, v, tc[2]);
            if (in.opcode == kTexBemL) {
                const float l = src[2] * b.luminanceScale + b.luminanceOffset;
                for (float& f : t) f = clampSigned(f * l);
            }
            break;
        }
        case kTexReg2Ar:
            t = sampleInto(sample, m, src[3], src[0], 0.0f);
            break;
        case kTexReg2Gb:
            t = sampleInto(sample, m, src[1], src[2], 0.0f);
            break;
        case kTexReg2Rgb:
            t = sampleInto(sample, m, src[0], src[1], src[2]);
            break;
        case kTexDp3:
            t = splat(clampSigned(dot3(tc, src)));
            break;
        case kTexDp3Tex:
            t = sampleInto(sample, m, dot3(tc, src), 0.0f, 0.0f);
            break;
        case kTexM3x2Pad:
        case kTexM3x3Pad:
            regs.rows[regs.rowCount++] = dot3(tc, src);
            break;
        default:
            runMatrixRow(in, regs, output);
            break;
    }
    return true;
}

}  // namespace

bool PixelShaderProgram::run(const PixelInputs& inputs, const PixelShaderEnvironment& environment,
                             PixelOutput& output) const {
    PixelRegisters regs{{}, {}, {}, inputs, environment, defined_.data()};
    for (int n = 0; n < 2; ++n)
        for (int c = 0; c < 4; ++c) regs.v[n][c] = saturate(inputs.colour[n][c]);

    const size_t count = code_.size();
    for (size_t i = 0; i < count; ++i) {
        const Instruction& in = code_[i];
        if (in.opcode == kNop) continue;
        if (in.opcode >= kTexCoord && in.opcode != kCnd && in.opcode != kCmp) {
            if (!runTexture(in, regs, output)) return false;
            continue;
        }
        const Float4 x = evaluateArithmetic(in, regs);
        // A co-issued pair reads its sources before either of them writes.
        if (i + 1 < count && code_[i + 1].coIssue) {
            const Float4 y = evaluateArithmetic(code_[i + 1], regs);
            regs.write(in.dst, x);
            regs.write(code_[i + 1].dst, y);
            ++i;
            continue;
        }
        regs.write(in.dst, x);
    }
    for (int c = 0; c < 4; ++c) output.colour[c] = saturate(regs.r[0][c]);
    return true;
}

}  // namespace gfx
