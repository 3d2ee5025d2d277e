#include "gfx/vertex_stage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/buffers.h"
#include "gfx/shaders/vertex_shader.h"

namespace gfx {

namespace {

void unpackColor(uint32_t c, float* out) {
    out[0] = float((c >> 16) & 0xff) * (1.0f / 255.0f);
    out[1] = float((c >> 8) & 0xff) * (1.0f / 255.0f);
    out[2] = float(c & 0xff) * (1.0f / 255.0f);
    out[3] = float(c >> 24) * (1.0f / 255.0f);
}

float readFloat(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

uint32_t readWord(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// The caller's pixel coordinates along one axis of the viewport, in the device's pixels:
// x * scale + offset.
struct FineAxis {
    double scale = 1.0, offset = 0.0;
};

// Integer coordinates are pixel centres. Drawn `k` times finer, the centres of the viewport's
// first and last pixels stay the centres of its first and last pixels, and those between are
// spread evenly: geometry whose edge lies on a border pixel's centre covers that pixel at any
// scale, the way the fill rule covers it at the caller's size (quads from 0 to 800 and from
// -0.5 to 799.5 both fill the screen). Inside, a finer picture averaged back down lies within a
// quarter of the caller's pixel of the one drawn at its size.
FineAxis fineAxis(uint32_t origin, uint32_t size, uint32_t k) {
    if (k == 1) return {};
    if (size < 2) return {double(k), double(k - 1) * 0.5};
    const double scale = double(k * size - 1) / double(size - 1);
    return {scale, double(k * origin) - double(origin) * scale};
}

ScreenMapping viewportMapping(const Viewport& vp, uint32_t k) {
    // Clip-space x = -1 lands on the centre of the viewport's first pixel column.
    const FineAxis ax = fineAxis(vp.x, vp.width, k), ay = fineAxis(vp.y, vp.height, k);
    ScreenMapping m;
    m.scaleX = float(ax.scale * (double(vp.width) * 0.5));
    m.offsetX = float(ax.scale * (double(vp.x) + double(vp.width) * 0.5) + ax.offset);
    m.scaleY = -float(ay.scale * (double(vp.height) * 0.5));
    m.offsetY = float(ay.scale * (double(vp.y) + double(vp.height) * 0.5) + ay.offset);
    m.scaleZ = vp.maxZ - vp.minZ;
    m.offsetZ = vp.minZ;
    return m;
}

// Pre-transformed positions are the caller's pixel coordinates, spread like those of the
// viewport; depth is used as it is.
ScreenMapping pretransformedMapping(const Viewport& vp, uint32_t k) {
    const FineAxis ax = fineAxis(vp.x, vp.width, k), ay = fineAxis(vp.y, vp.height, k);
    ScreenMapping m;
    m.scaleX = float(ax.scale);
    m.offsetX = float(ax.offset);
    m.scaleY = float(ay.scale);
    m.offsetY = float(ay.offset);
    return m;
}

uint32_t guardOutcode(float sx, float sy) {
    uint32_t c = 0;
    if (sx < -kGuardBand) c |= kClipLeft;
    if (sx > kGuardBand) c |= kClipRight;
    if (sy < -kGuardBand) c |= kClipTop;
    if (sy > kGuardBand) c |= kClipBottom;
    return c;
}

// A point is at least one of the caller's pixels wide, drawn `pointScale` times finer.
float screenPointSize(const VertexConfig& c, float size) {
    return std::max(size, 1.0f) * c.pointScale;
}

bool finite4(const float* p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && std::isfinite(p[3]);
}

// Sets clip bits and, for a vertex inside every plane, its screen position.
void classify(const ScreenMapping& m, bool clipDepth, ClipVertex& v) {
    const float* p = v.pos;
    if (!finite4(p)) {
        v.clip = kClipInvalid;
        return;
    }
    uint32_t c = 0;
    if (clipDepth) {
        if (p[2] < 0.0f) c |= kClipNear;
        if (p[2] > p[3]) c |= kClipFar;
    }
    if (p[3] < 1e-6f) {
        c |= kClipW;
        v.clip = c;
        return;
    }
    v.clip = c;
    projectToScreen(m, v);
    v.clip |= guardOutcode(v.screen[0], v.screen[1]);
}

// Pads a vertex coordinate set of `size` components for the 4 x 4 texture transform: a
// two-component set enters as (u, v, 1, 0), so a 2D translation belongs in the third row.
void padCoordinates(const float* in, uint32_t size, float out[4]) {
    switch (size) {
        case 1:
            out[0] = in[0], out[1] = 1, out[2] = 0, out[3] = 0;
            break;
        case 2:
            out[0] = in[0], out[1] = in[1], out[2] = 1, out[3] = 0;
            break;
        case 3:
            out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 1;
            break;
        default:
            out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = in[3];
            break;
    }
}

void fixedFunctionCoordinates(const VertexConfig& c, const uint8_t* v, const float camPos[3],
                              const float normal[3], float* attr) {
    for (uint32_t s = 0; s < c.stageCount; ++s) {
        const StageCoordinates& st = c.stages[s];
        float in[4] = {0, 0, 1, 0};
        if (st.generate == 0) {
            if (st.set < c.layout.texCoordSets) {
                float raw[4];
                uint32_t size = c.layout.texCoordSize[st.set];
                for (uint32_t k = 0; k < size; ++k)
                    raw[k] = readFloat(v + c.layout.texCoord[st.set] + 4 * k);
                padCoordinates(raw, size, in);
            }
            // A missing set reads as (0, 0).
        } else {
            // Generated vectors enter the texture matrix as (x, y, z, 1).
            in[3] = 1.0f;
            if (st.generate == 1) {
                std::copy(normal, normal + 3, in);
            } else if (st.generate == 2) {
                std::copy(camPos, camPos + 3, in);
            } else {
                // Reflection of the eye vector about the normal, eye at the camera-space origin:
                // E = -P/|P| with a local viewer, else (0, 0, -1); R = 2(N.E)N - E.
                float e[3] = {0.0f, 0.0f, -1.0f};
                if (c.localViewer) {
                    float len = std::sqrt(camPos[0] * camPos[0] + camPos[1] * camPos[1] +
                                          camPos[2] * camPos[2]);
                    float inv = len > 0.0f ? -1.0f / len : 0.0f;
                    for (int k = 0; k < 3; ++k) e[k] = camPos[k] * inv;
                }
                float ne = normal[0] * e[0] + normal[1] * e[1] + normal[2] * e[2];
                for (int k = 0; k < 3; ++k) in[k] = 2.0f * ne * normal[k] - e[k];
            }
        }
        float* out = attr + kAttrTexCoord0 + 4 * s;
        if (st.count != 0) {
            transformRow(in, st.matrix, out);
        } else {
            std::copy(in, in + 4, out);
        }
    }
}

void litColors(const VertexConfig& c, const float* vertexDiffuse, const float* vertexSpecular,
               float* attr) {
    // No lights can be set and the material is all zeros, so lighting leaves
    // emissive + ambient * AMBIENT for colour and the diffuse source's alpha.
    auto source = [&](uint32_t which, int channel) {
        if (!c.colorVertex) return 0.0f;
        if (which == kMaterialSourceColor1 && vertexDiffuse) return vertexDiffuse[channel];
        if (which == kMaterialSourceColor2 && vertexSpecular) return vertexSpecular[channel];
        return 0.0f;
    };
    float ambient[4];
    unpackColor(c.ambient, ambient);
    for (int k = 0; k < 3; ++k) {
        attr[kAttrDiffuse + k] =
            source(c.emissiveSource, k) + source(c.ambientSource, k) * ambient[k];
        attr[kAttrSpecular + k] = 0.0f;
    }
    attr[kAttrDiffuse + 3] = source(c.diffuseSource, 3);
    attr[kAttrSpecular + 3] = 0.0f;
}

void processFixed(const VertexConfig& c, const uint8_t* v, ClipVertex& out) {
    const VertexLayout& l = c.layout;
    float p[4] = {readFloat(v), readFloat(v + 4), readFloat(v + 8), 1.0f};
    transformRow(p, c.worldViewProjection, out.pos);
    float vd[4], vs[4];
    if (l.diffuse >= 0) unpackColor(readWord(v + l.diffuse), vd);
    if (l.specular >= 0) unpackColor(readWord(v + l.specular), vs);
    if (c.lighting) {
        litColors(c, l.diffuse >= 0 ? vd : nullptr, l.specular >= 0 ? vs : nullptr, out.attr);
    } else {
        // Unlit: a vertex without a colour reads as opaque white.
        for (int k = 0; k < 4; ++k) {
            out.attr[kAttrDiffuse + k] = l.diffuse >= 0 ? vd[k] : 1.0f;
            out.attr[kAttrSpecular + k] = l.specular >= 0 ? vs[k] : 1.0f;
        }
    }
    out.pointSize = l.pointSize >= 0 ? screenPointSize(c, readFloat(v + l.pointSize)) : c.pointSize;
    float cam[4] = {0, 0, 0, 0}, n[3] = {0, 0, 0};
    if (c.needCameraSpace) {
        transformRow(p, c.worldView, cam);
        if (l.normal >= 0) {
            float in[3] = {readFloat(v + l.normal), readFloat(v + l.normal + 4),
                           readFloat(v + l.normal + 8)};
            for (int j = 0; j < 3; ++j) {
                n[j] = in[0] * c.normalMatrix[0][j] + in[1] * c.normalMatrix[1][j] +
                       in[2] * c.normalMatrix[2][j];
            }
            if (c.normalizeNormals) {
                float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                if (len > 0.0f) n[0] /= len, n[1] /= len, n[2] /= len;
            }
        }
    }
    fixedFunctionCoordinates(c, v, cam, n, out.attr);
    classify(c.mapping, true, out);
}

void processPretransformed(const VertexConfig& c, const uint8_t* v, ClipVertex& out) {
    const VertexLayout& l = c.layout;
    float sx = readFloat(v), sy = readFloat(v + 4), sz = readFloat(v + 8), rhw = readFloat(v + 12);
    const ScreenMapping& m = c.mapping;
    out.screen[0] = sx * m.scaleX + m.offsetX, out.screen[1] = sy * m.scaleY + m.offsetY;
    out.screen[2] = sz, out.screen[3] = rhw;
    out.pointSize = l.pointSize >= 0 ? screenPointSize(c, readFloat(v + l.pointSize)) : c.pointSize;
    // Pre-transformed vertices are never lit; a missing colour reads as opaque white.
    for (int k = 0; k < 4; ++k) out.attr[kAttrDiffuse + k] = out.attr[kAttrSpecular + k] = 1.0f;
    if (l.diffuse >= 0) unpackColor(readWord(v + l.diffuse), out.attr + kAttrDiffuse);
    if (l.specular >= 0) unpackColor(readWord(v + l.specular), out.attr + kAttrSpecular);
    // Texture coordinates are used exactly as stored: no generation and no transform.
    for (uint32_t s = 0; s < c.stageCount; ++s) {
        float* t = out.attr + kAttrTexCoord0 + 4 * s;
        t[0] = 0, t[1] = 0, t[2] = 0, t[3] = 1;
        uint32_t set = c.stages[s].set;
        if (set < l.texCoordSets) {
            for (uint32_t k = 0; k < l.texCoordSize[set]; ++k)
                t[k] = readFloat(v + l.texCoord[set] + 4 * k);
        }
    }
    float w = rhw != 0.0f ? 1.0f / rhw : 0.0f;
    out.pos[0] = sx * w, out.pos[1] = sy * w, out.pos[2] = sz * w, out.pos[3] = w;
    if (!finite4(out.screen) || !(rhw > 0.0f) || !std::isfinite(w)) {
        out.clip = kClipInvalid;
        return;
    }
    out.clip = guardOutcode(out.screen[0], out.screen[1]);
}

// Vertices first..first+count-1 through the program, kVertexLanes at a time.
void processProgram(const VertexConfig& c, uint32_t first, uint32_t count, ClipVertex* out) {
    const VertexShaderProgram& program = *c.program;
    const auto* constants = reinterpret_cast<const Float4*>(c.constants->data());
    VertexInputLanes in;
    VertexOutputLanes o;
    for (uint32_t done = 0; done < count; done += kVertexLanes) {
        const uint32_t n = std::min(kVertexLanes, count - done);
        program.declaration().fetchLanes(c.streams.data(), c.strides.data(), first + done, n, in);
        program.runLanes(in, constants, o);
        for (uint32_t l = 0; l < n; ++l) {
            ClipVertex& v = out[done + l];
            auto lane = [&](uint32_t reg, float* to) {
                for (uint32_t k = 0; k < 4; ++k) to[k] = o.o[reg][k][l];
            };
            lane(VertexOutputs::kPosition, v.pos);
            lane(VertexOutputs::kColour0, v.attr + kAttrDiffuse);
            lane(VertexOutputs::kColour0 + 1, v.attr + kAttrSpecular);
            // oTn goes straight to stage n; the texture transform is not applied.
            for (uint32_t s = 0; s < c.stageCount; ++s)
                lane(VertexOutputs::kTexCoord0 + s, v.attr + kAttrTexCoord0 + 4 * s);
            v.pointSize = c.pointSize;
            classify(c.mapping, true, v);
        }
    }
}

}  // namespace

void projectToScreen(const ScreenMapping& m, ClipVertex& v) {
    float rhw = 1.0f / v.pos[3];
    v.screen[0] = v.pos[0] * rhw * m.scaleX + m.offsetX;
    v.screen[1] = v.pos[1] * rhw * m.scaleY + m.offsetY;
    v.screen[2] = v.pos[2] * rhw * m.scaleZ + m.offsetZ;
    v.screen[3] = rhw;
}

float clipDistance(const ScreenMapping& m, const float p[4], uint32_t plane) {
    switch (plane) {
        case 0:
            return p[2];
        case 1:
            return p[3] - p[2];
        case 2:
            return p[3] - 1e-6f;
        // sx >= -G  <=>  x * scaleX + (offsetX + G) * w >= 0 for w > 0; likewise the others.
        case 3:
            return p[0] * m.scaleX + (m.offsetX + kGuardBand) * p[3];
        case 4:
            return -p[0] * m.scaleX + (kGuardBand - m.offsetX) * p[3];
        case 5:
            return p[1] * m.scaleY + (m.offsetY + kGuardBand) * p[3];
        default:
            return -p[1] * m.scaleY + (kGuardBand - m.offsetY) * p[3];
    }
}

VertexConfig configureVertices(const State& state, uint32_t stageCount) {
    VertexConfig c;
    for (uint32_t s = 0; s < kStreamCount; ++s) {
        const StreamBinding& b = state.streams[s];
        c.streams[s] = b.buffer ? b.buffer->data() : nullptr;
        c.streamLengths[s] = b.buffer ? b.buffer->length() : 0;
        c.strides[s] = b.stride;
    }
    c.stageCount = stageCount;
    c.pointScale = float(state.resolutionScale);
    c.pointSize = screenPointSize(c, state.getFloat(RenderState::PointSize));
    c.mapping = viewportMapping(state.viewport, state.resolutionScale);
    for (uint32_t s = 0; s < stageCount; ++s) {
        uint32_t tci = state.get(s, TextureStageState::TexCoordIndex);
        c.stages[s].set = tci & 0xffff;
        c.stages[s].generate = (tci >> 16) & 3;
    }
    if (state.vertexProgram) {
        c.mode = VertexMode::Program;
        c.program = state.vertexProgram;
        c.constants = &state.vertexConstants;
        return c;
    }
    VertexLayout::decode(state.vertexShader, &c.layout);
    if (c.layout.pretransformed) {
        c.mode = VertexMode::Pretransformed;
        c.mapping = pretransformedMapping(state.viewport, state.resolutionScale);
        c.clipDepth = false;
        return c;
    }
    const Matrix& world = state.transforms[kSlotWorld];
    c.worldView = world * state.transforms[kSlotView];
    c.worldViewProjection = c.worldView * state.transforms[kSlotProjection];
    normalMatrix(c.worldView, c.normalMatrix);
    c.normalizeNormals = state.get(RenderState::NormalizeNormals) != 0;
    c.localViewer = state.get(RenderState::LocalViewer) != 0;
    c.lighting = state.get(RenderState::Lighting) != 0;
    c.ambient = state.get(RenderState::Ambient);
    c.colorVertex = state.get(RenderState::ColorVertex) != 0;
    c.ambientSource = state.get(RenderState::AmbientMaterialSource);
    c.emissiveSource = state.get(RenderState::EmissiveMaterialSource);
    c.diffuseSource = state.get(RenderState::DiffuseMaterialSource);
    for (uint32_t s = 0; s < stageCount; ++s) {
        StageCoordinates& st = c.stages[s];
        if (st.generate != 0) c.needCameraSpace = true;
        st.count = state.get(s, TextureStageState::TextureTransformFlags) & 7;
        if (st.count > 4) st.count = 4;
        st.matrix = state.transforms[kSlotTexture0 + s];
    }
    return c;
}

uint32_t readableVertexCount(const VertexConfig& c) {
    auto fit = [](uint32_t length, uint32_t stride, uint32_t size) -> uint32_t {
        if (length < size) return 0;
        if (stride == 0) return UINT32_MAX;
        return (length - size) / stride + 1;
    };
    if (c.mode != VertexMode::Program) {
        if (!c.streams[0]) return 0;
        return fit(c.streamLengths[0], c.strides[0], c.layout.stride);
    }
    uint32_t n = UINT32_MAX;
    const VertexDeclaration& d = c.program->declaration();
    for (uint32_t s = 0; s < kStreamCount && s < kMaxVertexStreams; ++s) {
        if (!(d.streamMask() & (1u << s))) continue;
        if (!c.streams[s]) return 0;
        n = std::min(n, fit(c.streamLengths[s], c.strides[s], d.streamSize(s)));
    }
    return n;
}

void processVertices(const VertexConfig& c, uint32_t first, uint32_t count, ClipVertex* out) {
    switch (c.mode) {
        case VertexMode::FixedFunction:
            for (uint32_t i = 0; i < count; ++i) {
                processFixed(c, c.streams[0] + size_t(first + i) * c.strides[0], out[i]);
            }
            break;
        case VertexMode::Pretransformed:
            for (uint32_t i = 0; i < count; ++i) {
                processPretransformed(c, c.streams[0] + size_t(first + i) * c.strides[0], out[i]);
            }
            break;
        case VertexMode::Program:
            processProgram(c, first, count, out);
            break;
    }
}

}  // namespace gfx
