#include "gfx/texture_stages.h"

#include <algorithm>

#include "gfx/vertex_format.h"
#include "gfx/wide_loops.h"

namespace gfx {

namespace {

bool readsTexture(uint32_t arg) {
    return (arg & kTaSelectMask) == kTaTexture;
}

bool opReadsTexture(uint32_t op, uint32_t arg1, uint32_t arg2) {
    switch (op) {
        case kTopDisable:
            return false;
        case kTopSelectArg1:
            return readsTexture(arg1);
        case kTopSelectArg2:
            return readsTexture(arg2);
        case kTopBlendTextureAlpha:
            return true;
        default:
            return readsTexture(arg1) || readsTexture(arg2);
    }
}

struct Sources {
    const Texel* current;
    const Texel* diffuse;
    const Texel* specular;
    const Texel* texture;
    const Texel* factor;
};

// The source an argument names, for single texels and for columns alike; TEMP and unknown
// sources read `zero`.
template <class SourceSet, class Value>
const Value* selectSource(uint32_t arg, const SourceSet& s, const Value* zero) {
    switch (arg & kTaSelectMask) {
        case kTaDiffuse:
            return s.diffuse;
        case kTaCurrent:
            return s.current;
        case kTaTexture:
            return s.texture;
        case kTaTFactor:
            return s.factor;
        case kTaSpecular:
            return s.specular;
        default:
            return zero;
    }
}

Texel argument(uint32_t arg, const Sources& s) {
    static const Texel kZero{0, 0, 0, 0};
    Texel t = *selectSource(arg, s, &kZero);
    // Alpha replicate applies before complement when both are set.
    if (arg & kTaAlphaReplicate) t.r = t.g = t.b = t.a;
    if (arg & kTaComplement) t = {1 - t.r, 1 - t.g, 1 - t.b, 1 - t.a};
    return t;
}

float combine(uint32_t op, float a1, float a2, const Sources& s) {
    switch (op) {
        case kTopSelectArg1:
            return a1;
        case kTopSelectArg2:
            return a2;
        case kTopModulate:
            return a1 * a2;
        case kTopModulate2x:
            return 2 * a1 * a2;
        case kTopModulate4x:
            return 4 * a1 * a2;
        case kTopAdd:
            return a1 + a2;
        case kTopAddSigned:
            return a1 + a2 - 0.5f;
        case kTopAddSigned2x:
            return 2 * (a1 + a2 - 0.5f);
        case kTopSubtract:
            return a1 - a2;
        case kTopAddSmooth:
            return a1 + a2 - a1 * a2;
        case kTopBlendDiffuseAlpha:
            return a1 * s.diffuse->a + a2 * (1 - s.diffuse->a);
        case kTopBlendTextureAlpha:
            return a1 * s.texture->a + a2 * (1 - s.texture->a);
        case kTopBlendFactorAlpha:
            return a1 * s.factor->a + a2 * (1 - s.factor->a);
        case kTopBlendCurrentAlpha:
            return a1 * s.current->a + a2 * (1 - s.current->a);
        default:
            return a1;
    }
}

// Clamps to [0, 1]; not-a-number becomes 0.
float saturate(float x) {
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

}  // namespace

uint32_t projectedComponent(const State& state, uint32_t stage) {
    VertexLayout layout;
    if (!state.vertexProgram && VertexLayout::decode(state.vertexShader, &layout) &&
        layout.pretransformed) {
        return 0;
    }
    uint32_t ttf = state.get(stage, TextureStageState::TextureTransformFlags);
    return (ttf & kTtffProjected) && (ttf & 7) != 0 ? std::min(ttf & 7, 4u) : 0;
}

void configureCascade(const State& state, CascadeConfig* config) {
    CascadeConfig& c = *config;
    uint32_t tf = state.get(RenderState::TextureFactor);
    c.factor = {float((tf >> 16) & 0xff) / 255.0f, float((tf >> 8) & 0xff) / 255.0f,
                float(tf & 0xff) / 255.0f, float(tf >> 24) / 255.0f};
    c.stageCount = 0;
    c.usesSpecular = false;
    c.usesDiffuse = false;
    c.usesDiffuseColour = false;
    // CURRENT is the vertex colour until a stage produces colour of its own.
    bool currentIsDiffuse = true;
    for (uint32_t s = 0; s < kMaxTextureStages; ++s) {
        StageConfig& st = c.stages[s];
        st.colorOp = state.get(s, TextureStageState::ColorOp);
        if (st.colorOp == kTopDisable) break;
        st.colorArg1 = state.get(s, TextureStageState::ColorArg1);
        st.colorArg2 = state.get(s, TextureStageState::ColorArg2);
        st.alphaOp = state.get(s, TextureStageState::AlphaOp);
        st.alphaArg1 = state.get(s, TextureStageState::AlphaArg1);
        st.alphaArg2 = state.get(s, TextureStageState::AlphaArg2);
        st.hasTexture = st.sampler.configure(state.textures[s], state, s);
        bool bump = st.colorOp == kTopBumpEnvMap || st.colorOp == kTopBumpEnvMapLuminance;
        // A stage whose colour operation reads a texture it does not have ends the cascade,
        // which is why the default stage 0 without a texture gives the plain vertex colour.
        if (!st.hasTexture && !bump && opReadsTexture(st.colorOp, st.colorArg1, st.colorArg2)) {
            break;
        }
        st.samples =
            st.hasTexture &&
            (bump || opReadsTexture(st.colorOp, st.colorArg1, st.colorArg2) ||
             (st.alphaOp != kTopDisable && opReadsTexture(st.alphaOp, st.alphaArg1, st.alphaArg2)));
        st.projected = projectedComponent(state, s);
        st.bump[0][0] = state.getFloat(s, TextureStageState::BumpEnvMat00);
        st.bump[0][1] = state.getFloat(s, TextureStageState::BumpEnvMat01);
        st.bump[1][0] = state.getFloat(s, TextureStageState::BumpEnvMat10);
        st.bump[1][1] = state.getFloat(s, TextureStageState::BumpEnvMat11);
        st.luminanceScale = state.getFloat(s, TextureStageState::BumpEnvLScale);
        st.luminanceOffset = state.getFloat(s, TextureStageState::BumpEnvLOffset);
        auto specular = [](uint32_t a) { return (a & kTaSelectMask) == kTaSpecular; };
        if (specular(st.colorArg1) || specular(st.colorArg2) || specular(st.alphaArg1) ||
            specular(st.alphaArg2)) {
            c.usesSpecular = true;
        }
        c.stageCount = s + 1;
        if (bump) continue;
        // The vertex colour is read through an argument naming it (directly or as CURRENT) that
        // the operation uses or that is complemented or replicated, through a blend by its
        // alpha, or as the alpha passed through.
        auto diffuse = [&](uint32_t op, uint32_t a, bool first) {
            const uint32_t source = a & kTaSelectMask;
            if (source != kTaDiffuse && !(source == kTaCurrent && currentIsDiffuse)) return false;
            const bool used = op == kTopSelectArg1 ? first : op == kTopSelectArg2 ? !first : true;
            return used || (a & (kTaAlphaReplicate | kTaComplement)) != 0;
        };
        auto blendReads = [&](uint32_t op) {
            return op == kTopBlendDiffuseAlpha || (op == kTopBlendCurrentAlpha && currentIsDiffuse);
        };
        // Its colour is read by a colour argument, and by any argument complemented or
        // replicated (those work on all four channels); otherwise only its alpha is.
        auto modified = [&](uint32_t a) {
            const uint32_t source = a & kTaSelectMask;
            return (source == kTaDiffuse || (source == kTaCurrent && currentIsDiffuse)) &&
                   (a & (kTaAlphaReplicate | kTaComplement)) != 0;
        };
        const bool colourReads =
            diffuse(st.colorOp, st.colorArg1, true) || diffuse(st.colorOp, st.colorArg2, false);
        bool reads = colourReads || blendReads(st.colorOp);
        bool readsColour = colourReads || modified(st.colorArg1) || modified(st.colorArg2);
        if (st.alphaOp == kTopDisable) {
            reads |= currentIsDiffuse;
        } else {
            reads |= diffuse(st.alphaOp, st.alphaArg1, true) ||
                     diffuse(st.alphaOp, st.alphaArg2, false) || blendReads(st.alphaOp);
            readsColour |= modified(st.alphaArg1) || modified(st.alphaArg2);
        }
        c.usesDiffuse |= reads;
        c.usesDiffuseColour |= readsColour;
        currentIsDiffuse = false;
    }
    // With no stage producing colour the pixel is the vertex colour itself.
    if (currentIsDiffuse) c.usesDiffuse = c.usesDiffuseColour = true;
    auto passesColour = [&](uint32_t s) {
        return c.stages[s].colorOp == kTopSelectArg1 && c.stages[s].colorArg1 == kTaCurrent &&
               c.stages[s - 1].colorOp != kTopBumpEnvMap &&
               c.stages[s - 1].colorOp != kTopBumpEnvMapLuminance;
    };
    c.colourStage = c.stageCount == 0 ? 0 : c.stageCount - 1;
    while (c.colourStage > 0 && passesColour(c.colourStage)) --c.colourStage;
}

Texel runCascade(const CascadeConfig& c, const CascadeInputs& in) {
    Texel current = in.diffuse;
    float du = 0, dv = 0, luminance = 1;
    bool perturb = false;
    for (uint32_t s = 0; s < c.stageCount; ++s) {
        const StageConfig& st = c.stages[s];
        const float* tc = in.coords[s];
        Texel tex{0, 0, 0, 1};
        if (st.samples) {
            float u = tc[0], v = tc[1];
            if (perturb) {
                // The previous stage's bump map moves this stage's coordinates; the level of
                // detail still follows the unperturbed ones.
                const StageConfig& b = c.stages[s - 1];
                u += b.bump[0][0] * du + b.bump[1][0] * dv;
                v += b.bump[0][1] * du + b.bump[1][1] * dv;
            }
            tex = sampleTexture(st.sampler, u, v, tc[2], tc[3], tc[4], tc[5]);
        }
        if (st.colorOp == kTopBumpEnvMap || st.colorOp == kTopBumpEnvMapLuminance) {
            // du/dv read from an unsigned texture: red and green as 0..1, no bias. The bump
            // stage produces no colour or alpha of its own.
            du = tex.r;
            dv = tex.g;
            luminance = 1.0f;
            if (st.colorOp == kTopBumpEnvMapLuminance) {
                luminance = saturate(tex.b * st.luminanceScale + st.luminanceOffset);
            }
            perturb = true;
            continue;
        }
        Sources src{&current, &in.diffuse, &in.specular, &tex, &c.factor};
        Texel a1 = argument(st.colorArg1, src), a2 = argument(st.colorArg2, src);
        Texel out;
        out.r = saturate(combine(st.colorOp, a1.r, a2.r, src));
        out.g = saturate(combine(st.colorOp, a1.g, a2.g, src));
        out.b = saturate(combine(st.colorOp, a1.b, a2.b, src));
        if (perturb && luminance != 1.0f)
            out.r *= luminance, out.g *= luminance, out.b *= luminance;
        if (st.alphaOp == kTopDisable) {
            // Alpha disabled while colour runs: alpha passes through from CURRENT.
            out.a = current.a;
        } else {
            float b1 = argument(st.alphaArg1, src).a, b2 = argument(st.alphaArg2, src).a;
            out.a = saturate(combine(st.alphaOp, b1, b2, src));
        }
        current = out;
        perturb = false;
    }
    return current;
}

}  // namespace gfx

namespace gfx {

namespace {

// The channels one combination reads besides its two arguments.
struct Alphas {
    const float* diffuse;
    const float* texture;
    const float* factor;
    const float* current;
};

// The same arithmetic as combine(), with the operation fixed at compile time.
template <uint32_t Op>
inline float combineFixed(float a1, float a2, const Alphas& s, int i) {
    if constexpr (Op == kTopSelectArg1) return a1;
    if constexpr (Op == kTopSelectArg2) return a2;
    if constexpr (Op == kTopModulate) return a1 * a2;
    if constexpr (Op == kTopModulate2x) return 2 * a1 * a2;
    if constexpr (Op == kTopModulate4x) return 4 * a1 * a2;
    if constexpr (Op == kTopAdd) return a1 + a2;
    if constexpr (Op == kTopAddSigned) return a1 + a2 - 0.5f;
    if constexpr (Op == kTopAddSigned2x) return 2 * (a1 + a2 - 0.5f);
    if constexpr (Op == kTopSubtract) return a1 - a2;
    if constexpr (Op == kTopAddSmooth) return a1 + a2 - a1 * a2;
    if constexpr (Op == kTopBlendDiffuseAlpha) return a1 * s.diffuse[i] + a2 * (1 - s.diffuse[i]);
    if constexpr (Op == kTopBlendTextureAlpha) return a1 * s.texture[i] + a2 * (1 - s.texture[i]);
    if constexpr (Op == kTopBlendFactorAlpha) return a1 * s.factor[i] + a2 * (1 - s.factor[i]);
    if constexpr (Op == kTopBlendCurrentAlpha) return a1 * s.current[i] + a2 * (1 - s.current[i]);
    return a1;
}

struct ColumnSources {
    const Columns* current;
    const Columns* diffuse;
    const Columns* specular;
    const Columns* texture;
    const Columns* factor;
    const Columns* zero;
};

template <uint32_t Op>
void combineRun(int n, const float* a1, const float* a2, const Alphas& s, float* out) {
    for (int i = 0; i < n; ++i) {
        out[i] = saturate(combineFixed<Op>(a1[i], a2[i], s, i));
    }
}

KESTRANE_WIDE_LOOPS void combineColumn(uint32_t op, int n, const float* a1, const float* a2,
                                       const Alphas& s, float* out) {
    switch (op) {
#define KESTRANE_COMBINE(OP)               \
    case OP:                               \
        combineRun<OP>(n, a1, a2, s, out); \
        break;
        KESTRANE_COMBINE(kTopSelectArg1)
        KESTRANE_COMBINE(kTopSelectArg2)
        KESTRANE_COMBINE(kTopModulate)
        KESTRANE_COMBINE(kTopModulate2x)
        KESTRANE_COMBINE(kTopModulate4x)
        KESTRANE_COMBINE(kTopAdd)
        KESTRANE_COMBINE(kTopAddSigned)
        KESTRANE_COMBINE(kTopAddSigned2x)
        KESTRANE_COMBINE(kTopSubtract)
        KESTRANE_COMBINE(kTopAddSmooth)
        KESTRANE_COMBINE(kTopBlendDiffuseAlpha)
        KESTRANE_COMBINE(kTopBlendTextureAlpha)
        KESTRANE_COMBINE(kTopBlendFactorAlpha)
        KESTRANE_COMBINE(kTopBlendCurrentAlpha)
#undef KESTRANE_COMBINE
        default:
            combineRun<0>(n, a1, a2, s, out);
            break;
    }
}

// The argument's columns: the source itself, or `scratch` holding it replicated or complemented.
const Columns* argumentColumns(uint32_t arg, const ColumnSources& s, int n, Columns* scratch) {
    const Columns* src = selectSource(arg, s, s.zero);
    if (!(arg & (kTaAlphaReplicate | kTaComplement))) return src;
    const bool replicate = arg & kTaAlphaReplicate, complement = arg & kTaComplement;
    for (int i = 0; i < n; ++i) {
        float r = src->r[i], g = src->g[i], b = src->b[i], a = src->a[i];
        if (replicate) r = g = b = a;
        if (complement) r = 1 - r, g = 1 - g, b = 1 - b, a = 1 - a;
        scratch->r[i] = r, scratch->g[i] = g, scratch->b[i] = b, scratch->a[i] = a;
    }
    return scratch;
}

void fillColumns(Columns& c, int n, const Texel& t) {
    for (int i = 0; i < n; ++i) c.r[i] = t.r, c.g[i] = t.g, c.b[i] = t.b, c.a[i] = t.a;
}

}  // namespace

KESTRANE_WIDE_LOOPS void runCascadeColumns(const CascadeConfig& c, const CascadeColumns& in, int n,
                                           Columns* out) {
    Columns state[2], tex, factor, zero, scratch[4];
    float du[kColumnHeight], dv[kColumnHeight], luminance[kColumnHeight];
    float u[kColumnHeight], v[kColumnHeight];
    // The constant sources are spread into columns only when some argument selects them.
    bool factorFilled = false, zeroFilled = false;
    auto constants = [&](uint32_t arg) {
        const uint32_t source = arg & kTaSelectMask;
        if (source == kTaTFactor && !factorFilled) fillColumns(factor, n, c.factor);
        factorFilled |= source == kTaTFactor;
        const bool known = source <= kTaSpecular;
        if (!known && !zeroFilled) fillColumns(zero, n, {0, 0, 0, 0});
        zeroFilled |= !known;
    };
    const Columns* current = &in.diffuse;
    int next = 0;
    bool perturb = false, luminancePending = false;
    // The colour stage works the colour out in the result itself, and the stages after it,
    // which pass it on, work out only their alpha there. Colours lie in 0..1, so selecting one
    // saturates nothing.
    const uint32_t colourStage = c.colourStage;
    for (uint32_t s = 0; s < c.stageCount; ++s) {
        const StageConfig& st = c.stages[s];
        const float(*tc)[kColumnHeight] = in.coords[s];
        // A stage whose colour is the result's and is its texture as it is (a sprite, a tile, a
        // screen layer) reads the texels straight into the result: they lie in 0..1 already.
        // Its alpha is then worked out in place.
        const bool texelsOut = s == colourStage && st.samples && !perturb &&
                               st.colorOp == kTopSelectArg1 && st.colorArg1 == kTaTexture;
        Columns& texels = texelsOut ? *out : tex;
        if (st.samples) {
            const float* su = tc[0];
            const float* sv = tc[1];
            if (perturb) {
                // The previous stage's bump map moves this stage's coordinates; the level of
                // detail still follows the unperturbed ones.
                const StageConfig& b = c.stages[s - 1];
                for (int i = 0; i < n; ++i) {
                    u[i] = tc[0][i] + (b.bump[0][0] * du[i] + b.bump[1][0] * dv[i]);
                    v[i] = tc[1][i] + (b.bump[0][1] * du[i] + b.bump[1][1] * dv[i]);
                }
                su = u, sv = v;
            }
            const float* d[4] = {tc[2], tc[3], tc[4], tc[5]};
            sampleTextures(st.sampler, n, su, sv, d, {texels.r, texels.g, texels.b, texels.a},
                           in.sameDerivatives[s]);
        } else {
            fillColumns(tex, n, {0, 0, 0, 1});
        }
        if (st.colorOp == kTopBumpEnvMap || st.colorOp == kTopBumpEnvMapLuminance) {
            // du/dv read from an unsigned texture: red and green as 0..1, no bias. The bump
            // stage produces no colour or alpha of its own.
            for (int i = 0; i < n; ++i) du[i] = tex.r[i], dv[i] = tex.g[i];
            luminancePending = st.colorOp == kTopBumpEnvMapLuminance;
            if (luminancePending) {
                for (int i = 0; i < n; ++i) {
                    luminance[i] = saturate(tex.b[i] * st.luminanceScale + st.luminanceOffset);
                }
            }
            perturb = true;
            continue;
        }
        constants(st.colorArg1), constants(st.colorArg2);
        if (st.alphaOp != kTopDisable) constants(st.alphaArg1), constants(st.alphaArg2);
        // Blending by the factor's alpha reads it whatever the arguments are.
        if (st.colorOp == kTopBlendFactorAlpha || st.alphaOp == kTopBlendFactorAlpha) {
            constants(kTaTFactor);
        }
        ColumnSources src{current, &in.diffuse, &in.specular, &texels, &factor, &zero};
        Alphas alphas{in.diffuse.a, texels.a, factor.a, current->a};
        // The result's colour is written where the result goes, rather than copied there after.
        Columns& result = s >= colourStage ? *out : state[next];
        if (!texelsOut && s <= colourStage) {
            const Columns* a1 = argumentColumns(st.colorArg1, src, n, &scratch[0]);
            const Columns* a2 = argumentColumns(st.colorArg2, src, n, &scratch[1]);
            combineColumn(st.colorOp, n, a1->r, a2->r, alphas, result.r);
            combineColumn(st.colorOp, n, a1->g, a2->g, alphas, result.g);
            combineColumn(st.colorOp, n, a1->b, a2->b, alphas, result.b);
        }
        if (perturb && luminancePending) {
            // A luminance of exactly 1 leaves the colour as it is, so every pixel can multiply.
            for (int i = 0; i < n; ++i) {
                result.r[i] *= luminance[i], result.g[i] *= luminance[i];
                result.b[i] *= luminance[i];
            }
        }
        if (st.alphaOp == kTopDisable) {
            // Alpha disabled while colour runs: alpha passes through from CURRENT.
            for (int i = 0; i < n; ++i) result.a[i] = current->a[i];
        } else if (!(texelsOut && st.alphaOp == kTopSelectArg1 && st.alphaArg1 == kTaTexture)) {
            // With the texels or CURRENT in the result, each pixel's alpha reads them before it
            // replaces them.
            const Columns* b1 = argumentColumns(st.alphaArg1, src, n, &scratch[2]);
            const Columns* b2 = argumentColumns(st.alphaArg2, src, n, &scratch[3]);
            combineColumn(st.alphaOp, n, b1->a, b2->a, alphas, result.a);
        }
        current = &result;
        next ^= 1;
        perturb = false;
    }
    if (current != out) {
        for (int i = 0; i < n; ++i) {
            out->r[i] = current->r[i], out->g[i] = current->g[i], out->b[i] = current->b[i];
            out->a[i] = current->a[i];
        }
    }
}

}  // namespace gfx
