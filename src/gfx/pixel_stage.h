#pragma once
// Per-pixel work for one draw: attribute interpolation (perspective-correct), the texture-stage
// cascade or a ps.1.x program, alpha test, depth test, blending and the colour write.
#include <cstdint>

#include "gfx/clipper.h"
#include "gfx/setup.h"
#include "gfx/shaders/pixel_shader.h"
#include "gfx/state.h"
#include "gfx/texture_stages.h"

namespace gfx {

struct PixelConfig;
struct ShadedColumns;

// Blends and stores shaded pixels; chosen per draw by the blend state.
using ColumnWriter = void (*)(const PixelConfig& config, const ShadedColumns& shaded,
                              uint32_t* colorRow, uint32_t* depthRow);

struct PixelConfig {
    uint32_t* color = nullptr;  // render target, `colorPitch` words per row
    int colorPitch = 0;
    bool targetHasAlpha = true;
    uint32_t* depth = nullptr;  // null: no depth test or write
    int depthPitch = 0;
    uint8_t* farDepth = nullptr;  // the depth surface's farTiles()
    int farDepthPerRow = 0;
    uint32_t depthFunc = kCmpLessEqual;
    bool depthWrite = true;
    bool alphaTest = false;
    uint32_t alphaFunc = kCmpAlways, alphaRef = 0;
    bool blend = false;
    uint32_t srcBlend = kBlendOne, destBlend = kBlendZero, blendOp = kBlendOpAdd;
    uint32_t writeMask = 0xF;
    bool specularAdd = false;
    // Nothing the draw shades can change a stored colour (a ZERO, ONE blend or an empty write
    // mask, and no alpha test that could drop a pixel): its pixels test and write depth only.
    bool colorKept = false;
    // A program whose alpha is the texel component `alphaComponent` of stage `alphaStage`
    // (else -1), under a blend that keeps a pixel of alpha 0 as it was (SRCALPHA with
    // INVSRCALPHA or ONE, nothing else tested or written): a run of pixels whose texels there
    // are all 0 is passed over before anything else is read.
    int alphaStage = -1;
    uint32_t alphaComponent = 0;
    CascadeConfig cascade;
    const PixelShaderProgram* program = nullptr;
    PixelShaderEnvironment programEnvironment;  // constants and bump matrices; sampler per span
    uint32_t coordStages = 0;                   // stages whose coordinates are interpolated
    AttributeSet attributes;
    bool interpolateSpecular = false;
    // The colour is the first and only stage's texel as it is, its alpha the texel's or the
    // vertex colour's, and it is stored unblended or added (ONE, ONE), under no test but depth:
    // the texels then go to the writer as words (ShadedColumns::words), the byte each channel
    // would be stored as unblended. `wordAlpha`: the alpha is in them too, else in the alpha
    // column.
    bool texelWords = false;
    bool wordAlpha = false;
    ColumnWriter write = nullptr;
};

// Shaded pixels of one row waiting for the blend and the write: columns x, depth and colour.
struct ShadedColumns {
    int n = 0;
    int x[kColumnHeight];
    uint32_t z24[kColumnHeight];
    Columns color;
    uint32_t words[kColumnHeight];  // PixelConfig::texelWords: the colour as A8R8G8B8 words
};

// Decodes the pixel side of `state` once per draw.
void configurePixels(const State& state, PixelConfig* config);

// Pixels x0..x1 (inclusive) of row y.
struct Span {
    int y, x0, x1;
};

// Shades spans of one set-up triangle; they share no pixel, so pixels of several rows may be
// shaded together.
void shadeSpans(const PixelConfig& config, const TriangleSetup& t, const Span* spans, int count);

// Asks for the colour and depth memory of pixels x0..x1 of row y ahead of shadeSpans; a hint
// that changes nothing drawn.
void prefetchSpan(const PixelConfig& config, int y, int x0, int x1);

// Asks for the attribute planes of `t` the draw reads, ahead of its first span; a hint too.
void prefetchPlanes(const PixelConfig& config, const TriangleSetup& t);
// Asks for all of `t` the fill reads (edges, box and planes), a triangle or two ahead.
void prefetchTriangle(const PixelConfig& config, const TriangleSetup& t);

}  // namespace gfx
