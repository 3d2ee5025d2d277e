// The draw calls: primitive assembly over the processed vertices, then clipping, setup,
// rasterization and pixel work per triangle or point.
#include <algorithm>
#include <cstring>
#include <new>

#include "gfx/device.h"
#include "gfx/pixel_stage.h"
#include "gfx/rasterizer.h"
#include "gfx/setup.h"
#include "gfx/tiles.h"
#include "gfx/vertex_stage.h"
#include "gfx/worker_pool.h"

namespace gfx {

namespace {

// Each draw entry packs its arguments into a DrawCall for draw(), which decodes the device state,
// processes the vertices into vertices_, opens the bins and then loops over triangles or points to
// fill them. Vertices and indices are read before the call returns, so vertices_ and a caller's
// own arrays can be reused straight away. Binned primitives may be filled later on the pool's
// threads; finishDrawing() is what waits for them.
constexpr uint32_t kNoVertex = UINT32_MAX;

// Counts the indices or vertices a draw consumes: four triangles take 12 as a list but 6 as a
// strip or fan. A result of 0 makes draw() return early.
uint32_t elementCount(PrimitiveType type, uint32_t primitives) {
    if (primitives == 0) return 0;
    switch (type) {
        case PrimitiveType::PointList:
            return primitives;
        case PrimitiveType::TriangleList:
            return 3 * primitives;
        case PrimitiveType::TriangleStrip:
        case PrimitiveType::TriangleFan:
            return primitives + 2;
        default:
            return 0;  // lines are not drawn
    }
}

Rect scissorRect(const State& state) {
    // Everything is drawn inside viewport and render target alike.
    const Viewport& vp = state.viewport;
    const Surface& t = *state.renderTarget;
    // The viewport is in the caller's pixels while width() and height() are the held size, so only
    // the viewport is scaled: at scale 2, x 10 and width 100 give 20 to 220. The 64-bit sums
    // cannot wrap before the clamp.
    const uint64_t k = state.resolutionScale;
    return {int32_t(std::min<uint64_t>(k * vp.x, t.width())),
            int32_t(std::min<uint64_t>(k * vp.y, t.height())),
            int32_t(std::min<uint64_t>(k * (uint64_t(vp.x) + vp.width), t.width())),
            int32_t(std::min<uint64_t>(k * (uint64_t(vp.y) + vp.height), t.height()))};
}

// The vertices of a large draw are processed on every thread, a chunk a job. Each vertex depends
// on its own inputs alone, so the split changes nothing; fills of earlier draws go on meanwhile.
constexpr uint32_t kVertexChunk = 1024;
constexpr uint32_t kMostVertexJobs = 64;  // within the room the pool keeps for a task's jobs

struct VertexWork {
    const VertexConfig* config;
    uint32_t first, count, chunk;
    ClipVertex* out;
};

// Jobs write disjoint ranges of the output and so need no locking. The last job takes what is
// left: 5000 vertices in chunks of 1024 make five jobs, the last of 904.
void processChunk(void* context, uint32_t job) {
    const VertexWork& w = *static_cast<const VertexWork*>(context);
    const uint32_t begin = job * w.chunk;
    processVertices(*w.config, w.first + begin, std::min(w.chunk, w.count - begin), w.out + begin);
}

void processOnThreads(WorkerPool& pool, const VertexConfig& vc, uint32_t first, uint32_t count,
                      ClipVertex* out) {
    if (pool.threadCount() == 1 || count < 2 * kVertexChunk) {
        processVertices(vc, first, count, out);
        return;
    }
    // Whole groups of eight, as the vertex program runs them.
    const uint32_t chunk =
        std::max(kVertexChunk, ((count + kMostVertexJobs - 1) / kMostVertexJobs + 7) & ~7u);
    // The chunk grows with the draw to keep within the job limit: 65536 vertices give chunks of
    // 1024 and exactly 64 jobs.
    VertexWork work{&vc, first, count, chunk, out};
    // The wait is required: the jobs point at `work` on this stack, and the caller reads the
    // output next.
    pool.waitForJobsOf(pool.submit({&processChunk, &work, (count + chunk - 1) / chunk, nullptr}));
}

}  // namespace

void Device::drawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
    draw({type, primitiveCount, nullptr, 0, nullptr, 0, startVertex, 0, 0});
}

void Device::drawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                             uint32_t stride) {
    if (!vertices) return;
    draw(
        {type, primitiveCount, static_cast<const uint8_t*>(vertices), stride, nullptr, 0, 0, 0, 0});
}

void Device::drawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                  uint32_t startIndex, uint32_t primitiveCount) {
    const IndexBuffer* ib = state_.indices;
    if (!ib) return;
    // The length is in bytes and an index takes two. A 600-byte buffer holds 300 indices, so
    // starting at 100 leaves 200 readable.
    uint32_t available = ib->length() / 2;
    if (startIndex >= available) return;
    draw({type, primitiveCount, nullptr, 0, ib->data() + startIndex, available - startIndex,
          state_.baseVertexIndex, minIndex, numVertices});
}

void Device::drawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                    uint32_t primitiveCount, const void* indices,
                                    Format indexFormat, const void* vertices, uint32_t stride) {
    if (!indices || !vertices || indexFormat != Format::Index16) return;
    // The length of the caller's index array is unknown, so the limit is simply what the draw
    // needs; the array must hold that many.
    draw({type, primitiveCount, static_cast<const uint8_t*>(vertices), stride,
          static_cast<const uint16_t*>(indices), elementCount(type, primitiveCount), 0, minIndex,
          numVertices});
}

void Device::draw(const DrawCall& call) {
    if (!drawingEnabled_) return;
    uint32_t elements = elementCount(call.type, call.primitiveCount);
    if (elements == 0 || !state_.renderTarget) return;
    // A draw that would run past the readable indices is dropped whole, not shortened.
    if (call.indices && elements > call.indexLimit) return;
    // Zeroed first so the padding is too: the bins compare configurations byte for byte.
    alignas(PixelConfig) unsigned char pixelBytes[sizeof(PixelConfig)];
    std::memset(pixelBytes, 0, sizeof pixelBytes);
    PixelConfig& pc = *new (pixelBytes) PixelConfig;
    configurePixels(state_, &pc);
    // This needs coordStages, so the pixel configuration has to be made first.
    VertexConfig vc = configureVertices(state_, pc.coordStages);
    if (call.userVertices) {
        vc.streams[0] = call.userVertices;
        vc.strides[0] = call.userStride;
        vc.streamLengths[0] = UINT32_MAX;
    }
    if (vc.mode != VertexMode::Program && vc.layout.stride == 0) return;
    SetupConfig sc;
    sc.cullMode = state_.get(RenderState::CullMode);
    sc.flat = state_.get(RenderState::ShadeMode) == kShadeFlat;
    sc.attributes = pc.attributes;
    sc.scissor = scissorRect(state_);
    if (sc.scissor.left >= sc.scissor.right || sc.scissor.top >= sc.scissor.bottom) return;

    // An indexed draw processes only its declared range, and vertices_[0] holds vertex firstVertex
    // + minIndex. With base 100, minIndex 20 and numVertices 50, vertices 120 to 169 are processed
    // and index 25 is found at slot 5.
    uint64_t first = uint64_t(call.firstVertex) + (call.indices ? call.minIndex : 0);
    uint64_t count = call.indices ? call.numVertices : elements;
    uint64_t readable = readableVertexCount(vc);
    if (first >= readable) return;
    // Elements beyond this reduced count are skipped later, one primitive at a time.
    count = std::min({count, readable - first, uint64_t(vertices_.size())});
    processOnThreads(*pool_, vc, uint32_t(first), uint32_t(count), vertices_.data());
    bins_->begin(pc, sc.scissor, *pool_);
    if (call.type == PrimitiveType::PointList) {
        drawPoints(call, sc, uint32_t(count));
    } else {
        drawTriangles(call, vc, sc, uint32_t(count));
    }
}

void Device::drawTriangles(const DrawCall& call, const VertexConfig& vc, const SetupConfig& sc,
                           uint32_t count) {
    // Element k of the primitive stream, as an index into the processed vertices.
    auto vertexAt = [&](uint32_t k) -> uint32_t {
        // An index below minIndex wraps to a huge unsigned value, so the one comparison below
        // rejects both ends of the range.
        uint32_t local = call.indices ? uint32_t(call.indices[k]) - call.minIndex : k;
        return local < count ? local : kNoVertex;
    };
    for (uint32_t i = 0; i < call.primitiveCount; ++i) {
        uint32_t k0, k1, k2;
        switch (call.type) {
            case PrimitiveType::TriangleList:
                k0 = 3 * i, k1 = 3 * i + 1, k2 = 3 * i + 2;
                break;
            case PrimitiveType::TriangleStrip:
                // Odd triangles of a strip swap their first two vertices to keep the winding.
                if (i & 1) {
                    // Triangle 1 takes elements 2, 1, 3.
                    k0 = i + 1, k1 = i, k2 = i + 2;
                } else {
                    k0 = i, k1 = i + 1, k2 = i + 2;
                }
                break;
            // Only fans get here, since draw() turns lines away and sends points elsewhere.
            // Triangle 2 takes elements 0, 3, 4.
            default:
                k0 = 0, k1 = i + 1, k2 = i + 2;
                break;
        }
        uint32_t a = vertexAt(k0), b = vertexAt(k1), c = vertexAt(k2);
        if (a == kNoVertex || b == kNoVertex || c == kNoVertex) continue;
        drawTriangle(&vertices_[a], &vertices_[b], &vertices_[c], vc, sc);
    }
}

void Device::drawTriangle(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c,
                          const VertexConfig& vc, const SetupConfig& sc) {
    uint32_t any = a->clip | b->clip | c->clip;
    // A clip bit shared by all three corners puts the whole triangle outside one boundary, so
    // nothing of it can show. A single invalid corner is enough to drop it.
    if ((any & kClipInvalid) || (a->clip & b->clip & c->clip)) return;
    auto add = [&](const ClipVertex* v0, const ClipVertex* v1, const ClipVertex* v2) {
        // Setup writes straight into the next free slot, which counts only once keep() is called;
        // a rejected triangle leaves it for reuse. The original `a` goes along with every clipped
        // piece, whose own first vertex may be a different one.
        if (!setupTriangle(sc, v0, v1, v2, a, &bins_->slot())) return;
        bins_->keep();
        // Submitting as soon as the bins fill leaves room for the next slot().
        if (bins_->full()) bins_->submit(*pool_);
    };
    if (any == 0) {
        add(a, b, c);
        return;
    }
    const ClipVertex* in[3] = {a, b, c};
    const ClipVertex* polygon[kMaxClippedVertices];
    uint32_t n = clipper_->clipTriangle(in, any, vc.mapping, sc.attributes, polygon);
    // The clipped polygon is cut into a fan: five corners give 0-1-2, 0-2-3 and 0-3-4. Writing i +
    // 1 < n keeps an empty polygon from wrapping the unsigned bound.
    for (uint32_t i = 1; i + 1 < n; ++i) add(polygon[0], polygon[i], polygon[i + 1]);
}

void Device::drawPoints(const DrawCall& call, const SetupConfig& sc, uint32_t count) {
    for (uint32_t i = 0; i < call.primitiveCount; ++i) {
        uint32_t local = call.indices ? uint32_t(call.indices[i]) - call.minIndex : i;
        // As with triangles, an index below minIndex wraps and is skipped here.
        if (local >= count) continue;
        const ClipVertex& v = vertices_[local];
        // A point outside the depth range or the guard band is not drawn.
        if (v.clip != 0) continue;
        if (!setupPoint(sc, &v, &bins_->slot())) continue;
        bins_->keep();
        if (bins_->full()) bins_->submit(*pool_);
    }
}

void Device::finishDrawing() {
    // The fills must end before the unbound textures are released, as a release may delete a
    // texture they still read.
    bins_->finish(*pool_);
    releaseUnbound();
}

}  // namespace gfx
