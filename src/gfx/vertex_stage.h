#pragma once
// Vertex processing: reads vertices from the bound streams and produces clip-space positions,
// screen positions (where no clipping is needed) and the attributes the pixels interpolate:
// diffuse, specular, and per texture stage the final (u, v, w, q) after texture-coordinate
// generation and the texture transform. Fixed function, pre-transformed, or a vs.1.1 program.
#include <array>
#include <cstdint>

#include "gfx/matrix.h"
#include "gfx/state.h"
#include "gfx/vertex_format.h"

namespace gfx {

inline constexpr uint32_t kAttrDiffuse = 0;
inline constexpr uint32_t kAttrSpecular = 4;
inline constexpr uint32_t kAttrTexCoord0 = 8;
inline constexpr uint32_t kMaxAttributes = kAttrTexCoord0 + 4 * kMaxTextureStages;

// Outcode bits: which clip planes a vertex lies outside of.
enum ClipBit : uint32_t {
    kClipNear = 1,  // z < 0
    kClipFar = 2,   // z > w
    kClipW = 4,     // w too small to divide by
    kClipLeft = 8,  // beyond the guard band
    kClipRight = 16,
    kClipTop = 32,
    kClipBottom = 64,
    kClipInvalid = 128,  // not a finite position: anything touching it is dropped
};
inline constexpr uint32_t kClipPlaneCount = 7;

// Pixels farther than this from the origin are never visible, so clipping to it (in homogeneous
// space) keeps the fixed-point edge equations in range without changing the picture.
inline constexpr float kGuardBand = 8192.0f;

struct ClipVertex {
    float pos[4];     // homogeneous clip position
    float screen[4];  // sx, sy, sz, rhw; valid when `clip` is 0
    uint32_t clip;
    float pointSize;
    float attr[kMaxAttributes];
};

// Screen position = clip position / w, scaled and offset per axis (the viewport).
struct ScreenMapping {
    float scaleX = 1, offsetX = 0, scaleY = 1, offsetY = 0, scaleZ = 1, offsetZ = 0;
};

enum class VertexMode { FixedFunction, Pretransformed, Program };

struct StageCoordinates {
    uint32_t generate = 0;  // TEXCOORDINDEX flag >> 16
    uint32_t set = 0;       // vertex coordinate set for PASSTHRU
    uint32_t count = 0;     // texture transform component count, 0 = no transform
    Matrix matrix = Matrix::identity();
};

// Everything vertex processing needs for one draw, decoded once.
struct VertexConfig {
    VertexMode mode = VertexMode::FixedFunction;
    VertexLayout layout;
    std::array<const uint8_t*, kStreamCount> streams{};
    std::array<uint32_t, kStreamCount> strides{};
    std::array<uint32_t, kStreamCount> streamLengths{};  // bytes readable from each stream
    Matrix worldViewProjection = Matrix::identity();
    Matrix worldView = Matrix::identity();
    float normalMatrix[3][3] = {};
    bool needCameraSpace = false;
    bool normalizeNormals = false;
    bool localViewer = true;
    bool lighting = false;
    uint32_t ambient = 0;
    bool colorVertex = true;
    uint32_t ambientSource = 0, emissiveSource = 0, diffuseSource = 1;
    float pointSize = 1.0f;   // in device pixels
    float pointScale = 1.0f;  // device pixels per caller's pixel
    uint32_t stageCount = 0;  // texture stages whose coordinates are produced
    std::array<StageCoordinates, kMaxTextureStages> stages{};
    const VertexShaderProgram* program = nullptr;
    const std::array<std::array<float, 4>, kVertexConstantCount>* constants = nullptr;
    ScreenMapping mapping;
    bool clipDepth = true;  // pre-transformed vertices are not clipped to near and far
};

// Decodes the vertex side of `state` for a draw reading vertices from `streams` (stream 0 may be
// overridden by user memory). `stageCount` says how many stages need coordinates.
VertexConfig configureVertices(const State& state, uint32_t stageCount);

// The largest vertex index every stream the draw reads can supply, plus one.
uint32_t readableVertexCount(const VertexConfig& config);

// Processes vertices first..first+count-1 (indices into the streams) into `out`.
void processVertices(const VertexConfig& config, uint32_t first, uint32_t count, ClipVertex* out);

// Recomputes the screen position of a vertex made by clipping.
void projectToScreen(const ScreenMapping& mapping, ClipVertex& v);

// Distance of `v` to clip plane `plane` (bit index in ClipBit order): >= 0 inside.
float clipDistance(const ScreenMapping& mapping, const float pos[4], uint32_t plane);

}  // namespace gfx
