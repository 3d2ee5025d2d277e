#pragma once
// The fixed-function texture-stage cascade: each enabled stage combines its two arguments
// (texture, current, diffuse, specular, texture factor, with complement and alpha replicate)
// with its colour and alpha operations; a bump-environment stage perturbs the next stage's
// coordinates instead of producing colour.
#include <array>
#include <cstdint>

#include "gfx/sampler.h"
#include "gfx/state.h"

namespace gfx {

struct StageConfig {
    uint32_t colorOp = kTopDisable, colorArg1 = kTaTexture, colorArg2 = kTaCurrent;
    uint32_t alphaOp = kTopDisable, alphaArg1 = kTaTexture, alphaArg2 = kTaCurrent;
    bool hasTexture = false;
    bool samples = false;    // reads its texture (an argument, a blend op or bump map)
    uint32_t projected = 0;  // 0, or the 1-based coordinate component to divide by
    float bump[2][2] = {};   // BUMPENVMAT00/01/10/11 of this stage
    float luminanceScale = 0, luminanceOffset = 0;
    SamplerConfig sampler;
};

struct CascadeConfig {
    uint32_t stageCount = 0;  // stages before the first disabled one
    std::array<StageConfig, kMaxTextureStages> stages{};
    Texel factor{1, 1, 1, 1};  // TEXTUREFACTOR
    bool usesSpecular = false;
    bool usesDiffuse = true;  // false: no stage reads the vertex colour, so it need not be made
    bool usesDiffuseColour = true;  // false: of the vertex colour only its alpha is read
    // The stage that makes the result's colour: the stages after it select CURRENT's colour as
    // it is (not after a bump map) and so pass it on unchanged.
    uint32_t colourStage = 0;
};

// Decodes the cascade from `state`: stages up to the first DISABLE, where a stage whose colour
// operation reads a texture it does not have also counts as disabled.
void configureCascade(const State& state, CascadeConfig* config);

// The 1-based coordinate component that divides stage `stage`'s reads, or 0 for none. The
// coordinates of pre-transformed vertices are used as stored: PROJECTED is ignored for them
// like the rest of the texture transform.
uint32_t projectedComponent(const State& state, uint32_t stage);

// Per-pixel inputs of the cascade: colours and, per stage, the coordinates and their
// screen-space derivatives (u, v, du/dx, dv/dx, du/dy, dv/dy).
struct CascadeInputs {
    Texel diffuse, specular;
    float coords[kMaxTextureStages][6];
};

Texel runCascade(const CascadeConfig& config, const CascadeInputs& in);

// Pixels shaded together: the cascade runs a stage over all of them before the next stage, so
// its choices are made once per group rather than once per pixel. A full-screen layer's row
// then makes few groups; the show draws about 6 % faster than with 64.
inline constexpr int kColumnHeight = 256;

struct Columns {
    float r[kColumnHeight], g[kColumnHeight], b[kColumnHeight], a[kColumnHeight];
};

// CascadeInputs for up to kColumnHeight pixels: coords[stage][k][pixel] with k as in
// CascadeInputs::coords.
struct CascadeColumns {
    Columns diffuse, specular;
    float coords[kMaxTextureStages][6][kColumnHeight];
    // Per stage: every pixel has pixel 0's derivatives, and only those are set.
    bool sameDerivatives[kMaxTextureStages] = {};
};

// runCascade for pixels 0..n-1, each with the same result runCascade gives it.
void runCascadeColumns(const CascadeConfig& config, const CascadeColumns& in, int n, Columns* out);

}  // namespace gfx
