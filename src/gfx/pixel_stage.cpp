#include "gfx/pixel_stage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gfx/color_writer.h"
#include "gfx/wide_loops.h"

namespace gfx {

namespace {

bool compare(uint32_t func, uint32_t value, uint32_t reference) {
    switch (func) {
        case kCmpNever:
            return false;
        case kCmpLess:
            return value < reference;
        case kCmpEqual:
            return value == reference;
        case kCmpLessEqual:
            return value <= reference;
        case kCmpGreater:
            return value > reference;
        case kCmpNotEqual:
            return value != reference;
        case kCmpGreaterEqual:
            return value >= reference;
        default:
            return true;
    }
}

// Clamps to [0, 1]; not-a-number becomes 0.
float saturate(float x) {
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

uint32_t toByte(float c) {
    return uint32_t(saturate(c) * 255.0f + 0.5f);
}

void addAttribute(AttributeSet& set, uint32_t index) {
    for (uint32_t k = 0; k < set.count; ++k) {
        if (set.index[k] == index) return;
    }
    set.index[set.count++] = uint8_t(index);
}

// Per-pixel values of one row: plane values at x = 0 of the row, gradients along x.
struct RowPlanes {
    float w0, wx, wy;
    float a0[kMaxAttributes], ax[kMaxAttributes], ay[kMaxAttributes];
};

struct ProgramSampling {
    const CascadeConfig* cascade;
    float derivatives[kPixelShaderTextures][4];
};

Float4 sampleForProgram(const void* context, uint32_t stage, float u, float v, float) {
    const ProgramSampling& s = *static_cast<const ProgramSampling*>(context);
    if (stage >= kPixelShaderTextures || !s.cascade->stages[stage].hasTexture) return {0, 0, 0, 1};
    const float* d = s.derivatives[stage];
    Texel t = sampleTexture(s.cascade->stages[stage].sampler, u, v, d[0], d[1], d[2], d[3]);
    return {t.r, t.g, t.b, t.a};
}

}  // namespace

void configurePixels(const State& state, PixelConfig* config) {
    PixelConfig& c = *config;
    Surface* target = state.renderTarget;
    c.color = target->data();
    c.colorPitch = target->width();
    c.targetHasAlpha = target->format() != Format::X8R8G8B8;
    c.depth = nullptr;
    c.farDepth = nullptr;
    c.farDepthPerRow = 0;
    if (state.depthStencil && state.get(RenderState::ZEnable) != 0) {
        c.depth = state.depthStencil->data();
        c.depthPitch = state.depthStencil->width();
        c.farDepth = state.depthStencil->farTiles();
        c.farDepthPerRow = state.depthStencil->farTilesPerRow();
    }
    c.depthFunc = state.get(RenderState::ZFunc);
    c.depthWrite = state.get(RenderState::ZWriteEnable) != 0;
    c.alphaTest = state.get(RenderState::AlphaTestEnable) != 0;
    c.alphaFunc = state.get(RenderState::AlphaFunc);
    c.alphaRef = state.get(RenderState::AlphaRef) & 0xff;
    c.blend = state.get(RenderState::AlphaBlendEnable) != 0;
    c.srcBlend = state.get(RenderState::SrcBlend);
    c.destBlend = state.get(RenderState::DestBlend);
    c.blendOp = state.get(RenderState::BlendOp);
    c.writeMask = state.get(RenderState::ColorWriteEnable) & 0xF;
    c.specularAdd = state.get(RenderState::SpecularEnable) != 0;
    c.program = state.pixelProgram;
    c.attributes = AttributeSet{};
    if (c.program) {
        for (uint32_t k = 0; k < 4; ++k) addAttribute(c.attributes, kAttrDiffuse + k);
        // The program's tN reads stage N's texture at coordinate set N.
        for (uint32_t s = 0; s < 4; ++s) {
            c.cascade.stages[s].hasTexture =
                c.cascade.stages[s].sampler.configure(state.textures[s], state, s);
            c.cascade.stages[s].projected = projectedComponent(state, s);
        }
        c.coordStages = 4;
        c.interpolateSpecular = true;
        for (uint32_t k = 0; k < kPixelConstantCount; ++k) {
            const auto& v = state.pixelConstants[k];
            c.programEnvironment.constants[k] = {v[0], v[1], v[2], v[3]};
        }
        for (uint32_t s = 0; s < kPixelShaderTextures; ++s) {
            auto f = [&](TextureStageState t) { return state.getFloat(s, t); };
            c.programEnvironment.bump[s] = {
                f(TextureStageState::BumpEnvMat00),  f(TextureStageState::BumpEnvMat01),
                f(TextureStageState::BumpEnvMat10),  f(TextureStageState::BumpEnvMat11),
                f(TextureStageState::BumpEnvLScale), f(TextureStageState::BumpEnvLOffset)};
        }
        for (uint32_t s = 0; s < 4; ++s) {
            for (uint32_t k = 0; k < 4; ++k) addAttribute(c.attributes, kAttrTexCoord0 + 4 * s + k);
        }
    } else {
        configureCascade(state, &c.cascade);
        // A vertex colour nothing reads needs no planes either.
        if (c.cascade.usesDiffuse) {
            for (uint32_t k = 0; k < 4; ++k) addAttribute(c.attributes, kAttrDiffuse + k);
        }
        c.coordStages = c.cascade.stageCount;
        c.interpolateSpecular = c.cascade.usesSpecular || c.specularAdd;
        for (uint32_t s = 0; s < c.cascade.stageCount; ++s) {
            const StageConfig& st = c.cascade.stages[s];
            if (!st.samples) continue;
            addAttribute(c.attributes, kAttrTexCoord0 + 4 * s);
            addAttribute(c.attributes, kAttrTexCoord0 + 4 * s + 1);
            if (st.projected) addAttribute(c.attributes, kAttrTexCoord0 + 4 * s + st.projected - 1);
        }
    }
    if (c.interpolateSpecular) {
        for (uint32_t k = 0; k < 4; ++k) addAttribute(c.attributes, kAttrSpecular + k);
    }
    // The cascade's colours are finite (each stage saturates), so ZERO, ONE gives back what is
    // stored, byte for byte. A program may discard pixels, so it is shaded in full.
    const bool keepsColor =
        c.writeMask == 0 || (c.blend && c.srcBlend == kBlendZero && c.destBlend == kBlendOne &&
                             c.blendOp == kBlendOpAdd);
    c.colorKept = !c.program && !c.alphaTest && keepsColor;
    // Source alpha 0 blends to the stored colour exactly, as program colours lie in 0..1; a
    // target without alpha would have its alpha byte rewritten, so it does not qualify.
    c.alphaStage = -1;
    const bool keepsClearPixels = c.blend && c.srcBlend == kBlendSrcAlpha &&
                                  (c.destBlend == kBlendInvSrcAlpha || c.destBlend == kBlendOne) &&
                                  c.blendOp == kBlendOpAdd && !c.alphaTest && !c.specularAdd &&
                                  (!c.depth || !c.depthWrite) &&
                                  (c.targetHasAlpha || !(c.writeMask & kColorWriteAlpha));
    if (c.program && c.program->columnar() && keepsClearPixels) {
        const int stage = c.program->alphaTexture(&c.alphaComponent);
        if (stage >= 0 && c.cascade.stages[stage].hasTexture) c.alphaStage = stage;
    }
    c.texelWords = false;
    if (!c.program && !c.colorKept && !c.alphaTest && !c.specularAdd && c.writeMask == 0xF) {
        const StageConfig& st = c.cascade.stages[0];
        const bool texelColour = c.cascade.stageCount == 1 && st.samples &&
                                 st.colorOp == kTopSelectArg1 && st.colorArg1 == kTaTexture;
        // At the first stage CURRENT is the vertex colour.
        const bool vertexAlpha = st.alphaOp == kTopDisable ||
                                 (st.alphaOp == kTopSelectArg1 &&
                                  (st.alphaArg1 == kTaDiffuse || st.alphaArg1 == kTaCurrent));
        c.wordAlpha = st.alphaOp == kTopSelectArg1 && st.alphaArg1 == kTaTexture;
        const bool addsOrStores =
            !c.blend ||
            (c.srcBlend == kBlendOne && c.destBlend == kBlendOne && c.blendOp == kBlendOpAdd);
        c.texelWords = texelColour && (c.wordAlpha || vertexAlpha) && addsOrStores;
    }
    if (c.colorKept) {
        // Nothing is interpolated either: no planes to set up.
        c.attributes = AttributeSet{};
        c.interpolateSpecular = false;
        c.coordStages = 0;
    }
    c.write = chooseWriter(c);
}

namespace {

// Coordinates of a stage (attributes base, base + 1) and their screen-space derivatives at
// pixel x: (u, v, du/dx, dv/dx, du/dy, dv/dy), divided through by component `projected` (1-based)
// when the stage asks for a projected read.
void stageCoordinates(const RowPlanes& p, uint32_t base, uint32_t projected, float x, float invW,
                      float out[6]) {
    auto value = [&](uint32_t k, float* v, float* dx, float* dy) {
        float a = (p.a0[k] + p.ax[k] * x) * invW;
        *v = a;
        // d(a)/dx = (A_x - a W_x) / W for a = A / W.
        *dx = (p.ax[k] - a * p.wx) * invW;
        *dy = (p.ay[k] - a * p.wy) * invW;
    };
    value(base, &out[0], &out[2], &out[4]);
    value(base + 1, &out[1], &out[3], &out[5]);
    if (projected) {
        float q, qx, qy;
        value(base + projected - 1, &q, &qx, &qy);
        float iq = q != 0.0f ? 1.0f / q : 0.0f;
        float u = out[0] * iq, v = out[1] * iq;
        out[2] = (out[2] - u * qx) * iq, out[4] = (out[4] - u * qy) * iq;
        out[3] = (out[3] - v * qx) * iq, out[5] = (out[5] - v * qy) * iq;
        out[0] = u, out[1] = v;
    }
}

RowPlanes rowPlanes(const PixelConfig& c, const TriangleSetup& t, int y) {
    RowPlanes p;
    double yd = y;
    p.w0 = float(t.rhw.c + t.rhw.gy * yd);
    p.wx = float(t.rhw.gx);
    p.wy = float(t.rhw.gy);
    for (uint32_t k = 0; k < c.attributes.count; ++k) {
        uint32_t a = c.attributes.index[k];
        p.a0[a] = float(t.attr[a].c + t.attr[a].gy * yd);
        p.ax[a] = float(t.attr[a].gx);
        p.ay[a] = float(t.attr[a].gy);
    }
    return p;
}

// One pixel's interpolated values.
struct PixelValues {
    const RowPlanes& p;
    float x, invW;
    Texel diffuse, specular;

    float attr(uint32_t k) const { return (p.a0[k] + p.ax[k] * x) * invW; }
    Texel color(uint32_t base) const {
        return {saturate(attr(base)), saturate(attr(base + 1)), saturate(attr(base + 2)),
                saturate(attr(base + 3))};
    }
};

// The colour of a pixel shader program; false when the program discards the pixel.
bool programColor(const PixelConfig& c, const PixelValues& px, ProgramSampling& sampling,
                  const PixelShaderEnvironment& environment, Texel* color) {
    PixelInputs in;
    in.colour[0] = {px.diffuse.r, px.diffuse.g, px.diffuse.b, px.diffuse.a};
    in.colour[1] = {px.specular.r, px.specular.g, px.specular.b, px.specular.a};
    for (uint32_t s = 0; s < kPixelShaderTextures; ++s) {
        // tN reads coordinate set N; the derivatives feed the level of detail.
        uint32_t base = kAttrTexCoord0 + 4 * s;
        float tc[6];
        stageCoordinates(px.p, base, c.cascade.stages[s].projected, px.x, px.invW, tc);
        in.texCoord[s] = {tc[0], tc[1], px.attr(base + 2), px.attr(base + 3)};
        std::copy(tc + 2, tc + 6, sampling.derivatives[s]);
    }
    PixelOutput out;
    if (!c.program->run(in, environment, out)) return false;
    *color = {out.colour[0], out.colour[1], out.colour[2], out.colour[3]};
    return true;
}

}  // namespace

namespace {

// A pixel shader program runs pixel by pixel.
void shadeProgramSpan(const PixelConfig& c, const TriangleSetup& t, int y, int x0, int x1) {
    const RowPlanes p = rowPlanes(c, t, y);
    const double zRow = t.depth.c + t.depth.gy * double(y);
    uint32_t* colorRow = c.color + size_t(y) * c.colorPitch;
    uint32_t* depthRow = c.depth ? c.depth + size_t(y) * c.depthPitch : nullptr;
    const bool earlyDepth = false;  // a program can discard
    ProgramSampling sampling{&c.cascade, {}};
    PixelShaderEnvironment environment = c.programEnvironment;
    environment.sampler = {&sampleForProgram, &sampling};
    for (int x = x0; x <= x1; ++x) {
        uint32_t z24 = 0;
        if (depthRow) {
            double z = zRow + t.depth.gx * double(x);
            z = z > 0.0 ? (z < 1.0 ? z : 1.0) : 0.0;
            // 24-bit depth: round(z * (2^24 - 1)), compared as integers.
            z24 = uint32_t(z * 16777215.0 + 0.5);
            if (earlyDepth && !compare(c.depthFunc, z24, depthRow[x] >> 8)) continue;
        }
        const float xf = float(x);
        PixelValues px{p, xf, 1.0f / (p.w0 + p.wx * xf), {}, {1, 1, 1, 1}};
        px.diffuse = px.color(kAttrDiffuse);
        if (c.interpolateSpecular) px.specular = px.color(kAttrSpecular);
        Texel color;
        if (!programColor(c, px, sampling, environment, &color)) continue;
        if (c.specularAdd) {
            color.r = saturate(color.r + px.specular.r);
            color.g = saturate(color.g + px.specular.g);
            color.b = saturate(color.b + px.specular.b);
        }
        // The alpha test compares on the 0..255 scale: round(clamp(alpha) * 255) FUNC ALPHAREF.
        if (c.alphaTest && !compare(c.alphaFunc, toByte(color.a), c.alphaRef)) continue;
        if (depthRow) {
            if (!earlyDepth && !compare(c.depthFunc, z24, depthRow[x] >> 8)) continue;
            if (c.depthWrite) depthRow[x] = (z24 << 8) | (depthRow[x] & 0xff);
        }
        colorRow[x] = writePixel(c, color, colorRow[x]);
    }
}

// Pixels of one triangle shaded together: up to kColumnHeight of them, from one row or from
// several rows (they never share a pixel, so their order does not matter). The pixels of a row
// lie together, so per-row work runs over unbroken stretches the compiler can widen.
struct PixelBatch {
    int n = 0;
    int rows = 0;
    int rowY[kColumnHeight];
    int rowEnd[kColumnHeight];  // batch row r holds pixels rowBegin(r) .. rowEnd[r] - 1
    // Three more than a batch holds: pixels are added four at a time.
    int x[kColumnHeight + 3];
    int y[kColumnHeight + 3];  // each pixel's row, for batches of short rows (see shortRows)
    float xf[kColumnHeight];
    float invW[kColumnHeight];
    bool sameW = false;  // every pixel has invW[0]

    int rowBegin(int r) const { return r == 0 ? 0 : rowEnd[r - 1]; }
    // A batch of several rows runs as one stretch, each pixel working out its row's start
    // itself with the same operations, so the same value: rows of a batch are short (they share
    // its pixels), and loops of their own would spend more time on their ends.
    bool shortRows() const { return rows > 1; }
};

// A plane's value at x = 0 of row y, the start every pixel of the row adds its x step to.
inline float rowStart(const Plane& pl, int y) {
    return float(pl.c + pl.gy * double(y));
}

// Whether every pixel of the batch has pixel 0's value of the plane: a flat plane under a flat
// 1/w, where ax x is a zero of one sign for every x >= 0, and so is gy y for every y >= 0.
inline bool flatOver(const Plane& pl, const PixelBatch& b) {
    return b.sameW && pl.gx == 0.0 && pl.gy == 0.0;
}

// Pixel 0's value of a plane, what every pixel works out when flatOver holds.
inline float flatValue(const Plane& pl, const PixelBatch& b) {
    return (rowStart(pl, b.rowY[0]) + float(pl.gx) * b.xf[0]) * b.invW[0];
}

// (c + gx x + gy y) * invW at the batch's pixels, for a plane of attribute * rhw.
KESTRANE_WIDE_LOOPS void interpolate(const Plane& pl, const PixelBatch& b, float* out) {
    const float ax = float(pl.gx);
    if (flatOver(pl, b)) {
        const float value = flatValue(pl, b);
        for (int i = 0; i < b.n; ++i) out[i] = value;
        return;
    }
    if (b.shortRows()) {
        for (int i = 0; i < b.n; ++i) out[i] = (rowStart(pl, b.y[i]) + ax * b.xf[i]) * b.invW[i];
        return;
    }
    for (int r = 0; r < b.rows; ++r) {
        const float a0 = rowStart(pl, b.rowY[r]);
        const int end = b.rowEnd[r];
        for (int i = b.rowBegin(r); i < end; ++i) out[i] = (a0 + ax * b.xf[i]) * b.invW[i];
    }
}

// interpolate, and the screen-space slopes of the value a = A / W at each pixel:
// d(a)/dx = (A_x - a W_x) / W and d(a)/dy = (A_y - a W_y) / W, in one pass.
KESTRANE_WIDE_LOOPS void interpolateWithSlopes(const Plane& pl, float wx, float wy,
                                               const PixelBatch& b, float* out, float* dx,
                                               float* dy) {
    const float ax = float(pl.gx), ay = float(pl.gy);
    if (b.shortRows()) {
        for (int i = 0; i < b.n; ++i) {
            const float w = b.invW[i];
            const float a = (rowStart(pl, b.y[i]) + ax * b.xf[i]) * w;
            out[i] = a;
            dx[i] = (ax - a * wx) * w;
            dy[i] = (ay - a * wy) * w;
        }
        return;
    }
    for (int r = 0; r < b.rows; ++r) {
        const float a0 = rowStart(pl, b.rowY[r]);
        const int end = b.rowEnd[r];
        for (int i = b.rowBegin(r); i < end; ++i) {
            const float w = b.invW[i];
            const float a = (a0 + ax * b.xf[i]) * w;
            out[i] = a;
            dx[i] = (ax - a * wx) * w;
            dy[i] = (ay - a * wy) * w;
        }
    }
}

// xf and invW of the batch from its columns.
KESTRANE_WIDE_LOOPS void prepareBatch(const TriangleSetup& t, PixelBatch& b) {
    const float wx = float(t.rhw.gx);
    for (int i = 0; i < b.n; ++i) b.xf[i] = float(b.x[i]);
    if (t.rhw.gx == 0.0 && t.rhw.gy == 0.0) {
        // Without perspective w0 + wx x is w0 itself at every pixel (a non-zero value plus a
        // zero), so one division serves them all.
        const float w0 = rowStart(t.rhw, b.rowY[0]);
        if (w0 != 0.0f) {
            const float invW = 1.0f / w0;
            for (int i = 0; i < b.n; ++i) b.invW[i] = invW;
            b.sameW = true;
            return;
        }
    }
    b.sameW = false;
    if (b.shortRows()) {
        for (int i = 0; i < b.n; ++i) b.invW[i] = 1.0f / (rowStart(t.rhw, b.y[i]) + wx * b.xf[i]);
        return;
    }
    for (int r = 0; r < b.rows; ++r) {
        const float w0 = rowStart(t.rhw, b.rowY[r]);
        const int end = b.rowEnd[r];
        for (int i = b.rowBegin(r); i < end; ++i) b.invW[i] = 1.0f / (w0 + wx * b.xf[i]);
    }
}

// Whether no value is infinite or not a number: those have every exponent bit set. Tested on
// the bits, which the compiler widens, where a float comparison stays a loop of branches.
inline bool allFinite(const float* v, int n) {
    uint32_t special = 0;
    for (int i = 0; i < n; ++i) {
        special |= uint32_t((std::bit_cast<uint32_t>(v[i]) & 0x7f800000u) == 0x7f800000u);
    }
    return special == 0;
}

// Interpolated coordinates of one stage for the batch's pixels, as stageCoordinates gives them.
// True when the derivatives are the same for every pixel, and then only pixel 0's are written:
// with 1/w constant over the triangle (no perspective) they are A_x / W and A_y / W throughout.
KESTRANE_WIDE_LOOPS bool stageCoordinateColumns(const TriangleSetup& t, uint32_t base,
                                                uint32_t projected, bool lod, const PixelBatch& b,
                                                float (*out)[kColumnHeight]) {
    const int n = b.n;
    const float wx = float(t.rhw.gx), wy = float(t.rhw.gy);
    const bool affine = lod && !projected && t.rhw.gx == 0.0 && t.rhw.gy == 0.0;
    auto value = [&](uint32_t k, float* v, float* dx, float* dy) {
        if (lod && !affine) {
            interpolateWithSlopes(t.attr[k], wx, wy, b, v, dx, dy);
            return false;
        }
        interpolate(t.attr[k], b, v);
        if (!lod) return true;
        const float ax = float(t.attr[k].gx), ay = float(t.attr[k].gy);
        const int count = affine ? 1 : n;
        for (int i = 0; i < count; ++i) {
            // d(a)/dx = (A_x - a W_x) / W for a = A / W.
            dx[i] = (ax - v[i] * wx) * b.invW[i];
            dy[i] = (ay - v[i] * wy) * b.invW[i];
        }
        if (!affine) return false;
        // a W_x is then a zero for every finite a, and W the same for every pixel; anything not
        // finite takes the pixel-by-pixel road.
        return dx[0] - dx[0] == 0.0f && dy[0] - dy[0] == 0.0f && allFinite(v, n);
    };
    const bool sameU = value(base, out[0], out[2], out[4]);
    const bool sameV = value(base + 1, out[1], out[3], out[5]);
    if (affine && !(sameU && sameV)) {
        for (uint32_t k = 0; k < 2; ++k) {
            const float ax = float(t.attr[base + k].gx), ay = float(t.attr[base + k].gy);
            for (int i = 0; i < n; ++i) {
                out[2 + k][i] = (ax - out[k][i] * wx) * b.invW[i];
                out[4 + k][i] = (ay - out[k][i] * wy) * b.invW[i];
            }
        }
        return false;
    }
    if (affine) return true;
    if (!projected) return false;
    float q[kColumnHeight], qx[kColumnHeight], qy[kColumnHeight];
    value(base + projected - 1, q, qx, qy);
    for (int i = 0; i < n; ++i) {
        float iq = q[i] != 0.0f ? 1.0f / q[i] : 0.0f;
        float u = out[0][i] * iq, v = out[1][i] * iq;
        if (lod) {
            out[2][i] = (out[2][i] - u * qx[i]) * iq, out[4][i] = (out[4][i] - u * qy[i]) * iq;
            out[3][i] = (out[3][i] - v * qx[i]) * iq, out[5][i] = (out[5][i] - v * qy[i]) * iq;
        }
        out[0][i] = u, out[1][i] = v;
    }
    return false;
}

// The saturated colour (alpha only, without `colour`) of the batch's pixels from the four
// planes at `base`.
KESTRANE_WIDE_LOOPS void colorColumns(const TriangleSetup& t, uint32_t base, const PixelBatch& b,
                                      Columns& out, bool colour = true) {
    const Plane* pl = &t.attr[base];
    bool anyFlat = false;
    for (uint32_t k = 0; k < 4; ++k) anyFlat |= pl[k].gx == 0.0 && pl[k].gy == 0.0;
    if (!colour || (b.sameW && anyFlat)) {
        // Channel by channel; a flat channel is saturated once.
        float* channel[4] = {out.r, out.g, out.b, out.a};
        for (uint32_t k = colour ? 0 : 3; k < 4; ++k) {
            float* o = channel[k];
            if (flatOver(pl[k], b)) {
                const float value = saturate(flatValue(pl[k], b));
                for (int i = 0; i < b.n; ++i) o[i] = value;
                continue;
            }
            interpolate(pl[k], b, o);
            for (int i = 0; i < b.n; ++i) o[i] = saturate(o[i]);
        }
        return;
    }
    // interpolate and saturate for the four channels in one pass over the pixels.
    const float axR = float(pl[0].gx), axG = float(pl[1].gx), axB = float(pl[2].gx),
                axA = float(pl[3].gx);
    if (b.shortRows()) {
        for (int i = 0; i < b.n; ++i) {
            const float x = b.xf[i], w = b.invW[i];
            const int y = b.y[i];
            out.r[i] = saturate((rowStart(pl[0], y) + axR * x) * w);
            out.g[i] = saturate((rowStart(pl[1], y) + axG * x) * w);
            out.b[i] = saturate((rowStart(pl[2], y) + axB * x) * w);
            out.a[i] = saturate((rowStart(pl[3], y) + axA * x) * w);
        }
        return;
    }
    for (int r = 0; r < b.rows; ++r) {
        const int y = b.rowY[r], end = b.rowEnd[r];
        const float r0 = rowStart(pl[0], y), g0 = rowStart(pl[1], y), b0 = rowStart(pl[2], y),
                    a0 = rowStart(pl[3], y);
        for (int i = b.rowBegin(r); i < end; ++i) {
            const float x = b.xf[i], w = b.invW[i];
            out.r[i] = saturate((r0 + axR * x) * w);
            out.g[i] = saturate((g0 + axG * x) * w);
            out.b[i] = saturate((b0 + axB * x) * w);
            out.a[i] = saturate((a0 + axA * x) * w);
        }
    }
}

// A program's texels read ahead of its arithmetic, when every read is a tex at the interpolated
// coordinates: the program's sampler hands back the current pixel's texel of the stage.
struct ReadAhead {
    Columns texel[kPixelShaderTextures];
    bool read[kPixelShaderTextures];
    int pixel;
};

Float4 readAhead(const void* context, uint32_t stage, float, float, float) {
    const ReadAhead& r = *static_cast<const ReadAhead*>(context);
    if (stage >= kPixelShaderTextures || !r.read[stage]) return {0, 0, 0, 1};
    const Columns& t = r.texel[stage];
    const int i = r.pixel;
    return {t.r[i], t.g[i], t.b[i], t.a[i]};
}

// shadeProgramSpan a group of pixels at a time: interpolation and texture reads in columns, the
// program pixel by pixel, the blend and write in columns. The same values as pixel by pixel.
void shadeProgramColumns(const PixelConfig& c, const TriangleSetup& t, int y, int x0, int x1) {
    const double zRow = t.depth.c + t.depth.gy * double(y);
    uint32_t* colorRow = c.color + size_t(y) * c.colorPitch;
    uint32_t* depthRow = c.depth ? c.depth + size_t(y) * c.depthPitch : nullptr;
    const uint32_t sampled = c.program->sampledStageMask();
    const uint32_t coordinates = c.program->texCoordMask() | sampled;
    CascadeColumns in;
    float wq[kPixelShaderTextures][2][kColumnHeight];
    ReadAhead reads;
    PixelShaderEnvironment environment = c.programEnvironment;
    environment.sampler = {&readAhead, &reads};
    ShadedColumns s;
    uint32_t z24[kColumnHeight];
    float ones[kColumnHeight];
    PixelColumnOutput programOut;
    static_assert(kPixelColumns == kColumnHeight);
    PixelBatch b;
    b.rows = 1, b.rowY[0] = y;
    const bool columnar = c.program->columnar();
    const uint32_t colourInputs = c.program->colourInputMask();
    const bool needDiffuse = !columnar || (colourInputs & 1u);
    const bool needSpecular =
        c.interpolateSpecular && (!columnar || c.specularAdd || (colourInputs & 2u));
    // Nothing between the program and the write: its colours go out as they are.
    const bool plain = columnar && !c.specularAdd && !c.alphaTest && !depthRow;
    for (int start = x0; start <= x1; start += kColumnHeight) {
        const int n = std::min(x1, start + kColumnHeight - 1) - start + 1;
        b.n = n;
        for (int i = 0; i < n; ++i) b.x[i] = start + i, b.y[i] = y;
        b.rowEnd[0] = n;
        prepareBatch(t, b);
        if (depthRow) {
            for (int i = 0; i < n; ++i) {
                double z = zRow + t.depth.gx * double(start + i);
                z = z > 0.0 ? (z < 1.0 ? z : 1.0) : 0.0;
                // 24-bit depth: round(z * (2^24 - 1)), compared as integers.
                z24[i] = uint32_t(z * 16777215.0 + 0.5);
            }
        }
        auto readStage = [&](uint32_t st) {
            const StageConfig& stage = c.cascade.stages[st];
            const uint32_t base = kAttrTexCoord0 + 4 * st;
            // tN reads coordinate set N; the derivatives feed the level of detail.
            const bool same =
                stageCoordinateColumns(t, base, stage.projected, true, b, in.coords[st]);
            // The last two components only matter to a program that uses them as values.
            if (!c.program->columnar() || (c.program->coordValueMask() & (1u << st))) {
                for (uint32_t k = 0; k < 2; ++k) interpolate(t.attr[base + 2 + k], b, wq[st][k]);
            }
            reads.read[st] = (sampled & (1u << st)) && stage.hasTexture;
            if (!reads.read[st]) return;
            const float(*tc)[kColumnHeight] = in.coords[st];
            const float* d[4] = {tc[2], tc[3], tc[4], tc[5]};
            Columns& texel = reads.texel[st];
            sampleTextures(stage.sampler, n, tc[0], tc[1], d, {texel.r, texel.g, texel.b, texel.a},
                           same);
        };
        if (c.alphaStage >= 0) {
            readStage(uint32_t(c.alphaStage));
            const Columns& texel = reads.texel[c.alphaStage];
            const float* alpha[4] = {texel.r, texel.g, texel.b, texel.a};
            bool clear = true;
            for (int i = 0; i < n; ++i) clear &= alpha[c.alphaComponent][i] == 0.0f;
            if (clear) continue;
        }
        // A columnar program loads only the colour inputs it reads.
        if (needDiffuse) colorColumns(t, kAttrDiffuse, b, in.diffuse);
        if (needSpecular) colorColumns(t, kAttrSpecular, b, in.specular);
        for (uint32_t st = 0; st < kPixelShaderTextures; ++st) {
            if ((coordinates & (1u << st)) && int(st) != c.alphaStage) readStage(st);
        }
        if (c.program->columnar()) {
            PixelColumnInputs pin;
            pin.n = n;
            const Columns* colours[2] = {&in.diffuse, &in.specular};
            for (int v = 0; v < 2; ++v) {
                const Columns& col = *colours[v];
                if (v == 1 && !c.interpolateSpecular) {
                    for (int i = 0; i < n; ++i) ones[i] = 1.0f;
                    pin.colour[1][0] = pin.colour[1][1] = pin.colour[1][2] = ones;
                    pin.colour[1][3] = ones;
                    continue;
                }
                pin.colour[v][0] = col.r, pin.colour[v][1] = col.g;
                pin.colour[v][2] = col.b, pin.colour[v][3] = col.a;
            }
            for (uint32_t st = 0; st < kPixelShaderTextures; ++st) {
                if (!(coordinates & (1u << st))) continue;
                pin.texCoord[st][0] = in.coords[st][0], pin.texCoord[st][1] = in.coords[st][1];
                pin.texCoord[st][2] = wq[st][0], pin.texCoord[st][3] = wq[st][1];
                if (!reads.read[st]) continue;
                const Columns& texel = reads.texel[st];
                pin.texel[st][0] = texel.r, pin.texel[st][1] = texel.g;
                pin.texel[st][2] = texel.b, pin.texel[st][3] = texel.a;
            }
            c.program->runColumns(pin, environment, programOut);
        }
        int kept = 0;
        // The specular add, the alpha test and the depth test; what passes waits for the write.
        auto keepPixel = [&](int x, int i, Texel color, const Texel& specular) {
            if (c.specularAdd) {
                color.r = saturate(color.r + specular.r);
                color.g = saturate(color.g + specular.g);
                color.b = saturate(color.b + specular.b);
            }
            // The alpha test compares on the 0..255 scale: round(clamp(alpha) * 255) FUNC
            // ALPHAREF; the depth test follows it.
            if (c.alphaTest && !compare(c.alphaFunc, toByte(color.a), c.alphaRef)) return;
            if (depthRow && !compare(c.depthFunc, z24[i], depthRow[x] >> 8)) return;
            s.x[kept] = x, s.z24[kept] = depthRow ? z24[i] : 0;
            s.color.r[kept] = color.r, s.color.g[kept] = color.g;
            s.color.b[kept] = color.b, s.color.a[kept] = color.a;
            ++kept;
        };
        if (plain) {
            for (int i = 0; i < n; ++i) {
                if (!programOut.kept[i]) continue;
                s.x[kept] = start + i, s.z24[kept] = 0;
                s.color.r[kept] = programOut.colour[0][i],
                s.color.g[kept] = programOut.colour[1][i];
                s.color.b[kept] = programOut.colour[2][i],
                s.color.a[kept] = programOut.colour[3][i];
                ++kept;
            }
            s.n = kept;
            c.write(c, s, colorRow, depthRow);
            continue;
        }
        for (int i = 0; i < n; ++i) {
            if (c.program->columnar()) {
                if (!programOut.kept[i]) continue;
                Texel color{programOut.colour[0][i], programOut.colour[1][i],
                            programOut.colour[2][i], programOut.colour[3][i]};
                Texel specular{1, 1, 1, 1};
                if (needSpecular) {
                    specular = {in.specular.r[i], in.specular.g[i], in.specular.b[i],
                                in.specular.a[i]};
                }
                keepPixel(start + i, i, color, specular);
                continue;
            }
            PixelInputs pin;
            pin.colour[0] = {in.diffuse.r[i], in.diffuse.g[i], in.diffuse.b[i], in.diffuse.a[i]};
            Texel specular{1, 1, 1, 1};
            if (c.interpolateSpecular) {
                specular = {in.specular.r[i], in.specular.g[i], in.specular.b[i], in.specular.a[i]};
            }
            pin.colour[1] = {specular.r, specular.g, specular.b, specular.a};
            for (uint32_t st = 0; st < kPixelShaderTextures; ++st) {
                if (!(coordinates & (1u << st))) continue;
                pin.texCoord[st] = {in.coords[st][0][i], in.coords[st][1][i], wq[st][0][i],
                                    wq[st][1][i]};
            }
            reads.pixel = i;
            PixelOutput out;
            if (!c.program->run(pin, environment, out)) continue;
            keepPixel(start + i, i, {out.colour[0], out.colour[1], out.colour[2], out.colour[3]},
                      specular);
        }
        s.n = kept;
        c.write(c, s, colorRow, depthRow);
    }
}

// The 24-bit depth of each pixel of the batch: round(clamp(z) * (2^24 - 1)), compared as
// integers. The rounded value lies in 0..2^24 - 1, so a signed conversion gives the same.
KESTRANE_WIDE_LOOPS void depthColumn(const TriangleSetup& t, const PixelBatch& b, uint32_t* z24) {
    const double gx = t.depth.gx;
    if (b.shortRows()) {
        // The count held apart: the stores below could otherwise change it, as far as the
        // compiler knows, and the loop would not widen.
        const int n = b.n;
        for (int i = 0; i < n; ++i) {
            double z = (t.depth.c + t.depth.gy * double(b.y[i])) + gx * double(b.x[i]);
            z = z > 0.0 ? (z < 1.0 ? z : 1.0) : 0.0;
            z24[i] = uint32_t(int32_t(z * 16777215.0 + 0.5));
        }
        return;
    }
    for (int r = 0; r < b.rows; ++r) {
        const double zRow = t.depth.c + t.depth.gy * double(b.rowY[r]);
        const int end = b.rowEnd[r];
        for (int i = b.rowBegin(r); i < end; ++i) {
            double z = zRow + gx * double(b.x[i]);
            z = z > 0.0 ? (z < 1.0 ? z : 1.0) : 0.0;
            z24[i] = uint32_t(int32_t(z * 16777215.0 + 0.5));
        }
    }
}

// Keeps the pixels of the batch whose depth passes `Func` against the buffer, packed to the
// front of b and s (s.z24 holds every pixel's depth on entry); the count kept.
template <uint32_t Func>
int keepDepthWith(const uint32_t* depth, int firstRow, int pitch, PixelBatch& b, ShadedColumns& s) {
    // Mostly every pixel passes (what is drawn lies in front of what was): then nothing moves,
    // and each row is one test over an unbroken stretch of the buffer, as a row's pixels are
    // consecutive.
    bool all = true;
    for (int r = 0, begin = 0; r < b.rows; ++r) {
        const int end = b.rowEnd[r];
        const uint32_t* stored = depth + (b.rowY[r] - firstRow) * pitch + b.x[begin];
        // Failures gathered as bits: the compiler widens a reduction of those, not of bools.
        uint32_t fails = 0;
        for (int i = begin; i < end; ++i) {
            fails |= uint32_t(!compare(Func, s.z24[i], stored[i - begin] >> 8));
        }
        all &= fails == 0;
        begin = end;
    }
    if (all) {
        for (int r = 0, begin = 0; r < b.rows; ++r) {
            const int rowBase = (b.rowY[r] - firstRow) * pitch, end = b.rowEnd[r];
            for (int i = begin; i < end; ++i) s.x[i] = rowBase + b.x[i];
            begin = end;
        }
        return b.n;
    }
    int n = 0;
    // rowEnd is rewritten as the rows are packed: each row's old end is the next one's start.
    for (int r = 0, begin = 0; r < b.rows; ++r) {
        const int rowBase = (b.rowY[r] - firstRow) * pitch, end = b.rowEnd[r];
        for (int i = begin; i < end; ++i) {
            const int x = b.x[i], at = rowBase + x;
            const uint32_t z = s.z24[i];
            const bool keep = compare(Func, z, depth[at] >> 8);
            // Written whatever the outcome, kept by counting: no branch to mispredict.
            s.x[n] = at, s.z24[n] = z, b.x[n] = x, b.y[n] = b.rowY[r];
            n += keep;
        }
        b.rowEnd[r] = n;
        begin = end;
    }
    return n;
}

KESTRANE_WIDE_LOOPS int keepDepth(uint32_t func, const uint32_t* depth, int firstRow, int pitch,
                                  PixelBatch& b, ShadedColumns& s) {
    switch (func) {
#define KESTRANE_DEPTH(F) \
    case F:               \
        return keepDepthWith<F>(depth, firstRow, pitch, b, s);
        KESTRANE_DEPTH(kCmpNever)
        KESTRANE_DEPTH(kCmpLess)
        KESTRANE_DEPTH(kCmpEqual)
        KESTRANE_DEPTH(kCmpLessEqual)
        KESTRANE_DEPTH(kCmpGreater)
        KESTRANE_DEPTH(kCmpNotEqual)
        KESTRANE_DEPTH(kCmpGreaterEqual)
#undef KESTRANE_DEPTH
        default:
            return keepDepthWith<kCmpAlways>(depth, firstRow, pitch, b, s);
    }
}

// The texture-stage cascade for a batch of pixels. `color` and `depth` point at the first row of
// the batch; rows after it lie `pitch` words further each (both surfaces share it whenever a
// batch holds more than one row).
KESTRANE_WIDE_LOOPS void shadeCascadeBatch(const PixelConfig& c, const TriangleSetup& t,
                                           PixelBatch& b) {
    const int firstRow = b.rowY[0];
    uint32_t* color = c.color + size_t(firstRow) * c.colorPitch;
    uint32_t* depth = c.depth ? c.depth + size_t(firstRow) * c.depthPitch : nullptr;
    const int pitch = c.colorPitch;
    // Without an alpha test a pixel failing the depth test can be dropped before shading: it
    // would write nothing either way.
    const bool earlyDepth = !c.alphaTest;
    ShadedColumns s;
    int n = 0;
    // Over depth known to be the farthest, LESSEQUAL passes whatever is drawn: neither the
    // buffer nor the depth of the pixels need be read. (A draw that writes depth has marked
    // its tiles before its first pixel, so it never finds them farthest.)
    bool farthest = false;
    if (depth && c.depthFunc == kCmpLessEqual && c.farDepth && !c.depthWrite) {
        int left = b.x[0], right = b.x[0];
        for (int r = 0; r < b.rows; ++r) {
            left = std::min(left, b.x[b.rowBegin(r)]);
            right = std::max(right, b.x[b.rowEnd[r] - 1]);
        }
        farthest = farTilesThroughout(c.farDepth, c.farDepthPerRow, left, b.rowY[0], right,
                                      b.rowY[b.rows - 1]);
    }
    if (depth && !farthest) {
        depthColumn(t, b, s.z24);
        n = earlyDepth ? keepDepth(c.depthFunc, depth, firstRow, pitch, b, s)
                       : keepDepth(kCmpAlways, depth, firstRow, pitch, b, s);
    } else {
        // One stretch over every row: the rows of a batch are short.
        for (int i = 0; i < b.n; ++i) s.x[i] = (b.y[i] - firstRow) * pitch + b.x[i];
        n = b.n;
    }
    if (n == 0) return;
    b.n = n;
    if (c.colorKept) {
        s.n = n;
        c.write(c, s, color, depth);
        return;
    }
    prepareBatch(t, b);
    if (c.texelWords) {
        const StageConfig& stage = c.cascade.stages[0];
        float coords[6][kColumnHeight];
        const bool same = stageCoordinateColumns(t, kAttrTexCoord0, stage.projected,
                                                 stage.sampler.needLod, b, coords);
        const float* d[4] = {coords[2], coords[3], coords[4], coords[5]};
        sampleTexelWords(stage.sampler, n, coords[0], coords[1], d, s.words, same);
        if (!c.wordAlpha) colorColumns(t, kAttrDiffuse, b, s.color, false);
        s.n = n;
        c.write(c, s, color, depth);
        return;
    }
    CascadeColumns in;
    if (c.cascade.usesDiffuse) {
        colorColumns(t, kAttrDiffuse, b, in.diffuse, c.cascade.usesDiffuseColour);
    }
    // Without an interpolated specular nothing reads it.
    if (c.interpolateSpecular) colorColumns(t, kAttrSpecular, b, in.specular);
    for (uint32_t st = 0; st < c.coordStages; ++st) {
        const StageConfig& stage = c.cascade.stages[st];
        if (!stage.samples) continue;
        in.sameDerivatives[st] = stageCoordinateColumns(t, kAttrTexCoord0 + 4 * st, stage.projected,
                                                        stage.sampler.needLod, b, in.coords[st]);
    }
    runCascadeColumns(c.cascade, in, n, &s.color);
    if (c.specularAdd) {
        for (int i = 0; i < n; ++i) {
            s.color.r[i] = saturate(s.color.r[i] + in.specular.r[i]);
            s.color.g[i] = saturate(s.color.g[i] + in.specular.g[i]);
            s.color.b[i] = saturate(s.color.b[i] + in.specular.b[i]);
        }
    }
    if (c.alphaTest || (depth && !earlyDepth)) {
        // The alpha test compares on the 0..255 scale: round(clamp(alpha) * 255) FUNC
        // ALPHAREF; the depth test follows it.
        int kept = 0;
        for (int i = 0; i < n; ++i) {
            if (c.alphaTest && !compare(c.alphaFunc, toByte(s.color.a[i]), c.alphaRef)) continue;
            if (depth && !earlyDepth && !farthest &&
                !compare(c.depthFunc, s.z24[i], depth[s.x[i]] >> 8)) {
                continue;
            }
            s.x[kept] = s.x[i], s.z24[kept] = s.z24[i];
            s.color.r[kept] = s.color.r[i], s.color.g[kept] = s.color.g[i];
            s.color.b[kept] = s.color.b[i], s.color.a[kept] = s.color.a[i];
            ++kept;
        }
        n = kept;
    }
    s.n = n;
    c.write(c, s, color, depth);
}

// The cascade over the spans of one triangle: pixels gathered into batches, across rows where
// colour and depth rows line up.
void shadeCascadeSpans(const PixelConfig& c, const TriangleSetup& t, const Span* spans, int count) {
    const bool acrossRows = !c.depth || c.depthPitch == c.colorPitch;
    PixelBatch b;
    auto flush = [&] {
        if (b.n) shadeCascadeBatch(c, t, b);
        b.n = 0, b.rows = 0;
    };
    for (int k = 0; k < count; ++k) {
        const Span& sp = spans[k];
        if (b.n && !acrossRows) flush();
        for (int x = sp.x0; x <= sp.x1;) {
            if (b.rows == 0 || b.rowY[b.rows - 1] != sp.y) b.rowY[b.rows++] = sp.y;
            const int m = std::min(sp.x1 - x + 1, kColumnHeight - b.n);
            // Four pixels a step, into the batch's spare room past its end: spans are short,
            // and a loop of any length would spend more on its ends than on its pixels.
#if defined(__SSE2__)
            const __m128i row = _mm_set1_epi32(sp.y), four = _mm_set1_epi32(4);
            __m128i at = _mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3));
            for (int i = 0; i < m; i += 4) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(b.x + b.n + i), at);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(b.y + b.n + i), row);
                at = _mm_add_epi32(at, four);
            }
#else
            for (int i = 0; i < m; i += 4) {
                for (int k = i; k < i + 4; ++k) b.x[b.n + k] = x + k, b.y[b.n + k] = sp.y;
            }
#endif
            b.n += m, x += m;
            b.rowEnd[b.rows - 1] = b.n;
            if (b.n == kColumnHeight) flush();
        }
    }
    flush();
}

}  // namespace

void prefetchSpan(const PixelConfig& c, int y, int x0, int x1) {
    // The lines of a span's two ends: a short span lies within them, and a longer one is read
    // in order, which the processor fetches ahead by itself.
    const uint32_t* colorRow = c.color + size_t(y) * c.colorPitch;
    __builtin_prefetch(colorRow + x0, 1);
    __builtin_prefetch(colorRow + x1, 1);
    if (c.depth) {
        const uint32_t* depthRow = c.depth + size_t(y) * c.depthPitch;
        __builtin_prefetch(depthRow + x0, 1);
        __builtin_prefetch(depthRow + x1, 1);
    }
}

void prefetchPlanes(const PixelConfig& c, const TriangleSetup& t) {
    __builtin_prefetch(&t.depth);
    for (uint32_t k = 0; k < c.attributes.count; ++k)
        __builtin_prefetch(&t.attr[c.attributes.index[k]]);
}

void prefetchTriangle(const PixelConfig& c, const TriangleSetup& t) {
    __builtin_prefetch(&t.edges);
    __builtin_prefetch(&t.rhw);
    prefetchPlanes(c, t);
}

void shadeSpans(const PixelConfig& c, const TriangleSetup& t, const Span* spans, int count) {
    if (!c.program) return shadeCascadeSpans(c, t, spans, count);
    for (int k = 0; k < count; ++k) {
        const Span& sp = spans[k];
        if (c.program->dependentReads()) {
            shadeProgramSpan(c, t, sp.y, sp.x0, sp.x1);
        } else {
            shadeProgramColumns(c, t, sp.y, sp.x0, sp.x1);
        }
    }
}

}  // namespace gfx
