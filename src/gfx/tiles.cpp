#include "gfx/tiles.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "gfx/pixel_stage.h"
#include "gfx/rasterizer.h"
#include "gfx/worker_pool.h"

namespace gfx {

namespace {

// The spans of a triangle are gathered before they are shaded, so the pixel stage can shade
// small triangles many rows at a time; the memory of each span is asked for as it is found.
class SpanPipe {
  public:
    explicit SpanPipe(const PixelConfig& pixels) : pixels_(pixels) {}

    void fill(const TriangleSetup& t, const Rect& clip) {
        if (pixels_.depthWrite && pixels_.farDepth) markDepthWritten(t, clip);
        prefetchPlanes(pixels_, t);
        int count = 0;
        rasterize(t, clip, [&](int y, int x0, int x1) {
            prefetchSpan(pixels_, y, x0, x1);
            spans_[count++] = {y, x0, x1};
            if (count == kSpans) shadeSpans(pixels_, t, spans_, count), count = 0;
        });
        if (count) shadeSpans(pixels_, t, spans_, count);
    }

  private:
    // The depth tiles the triangle may write no longer hold the farthest depth; marked before
    // its first pixel, so none of its pixels is let through on that account.
    void markDepthWritten(const TriangleSetup& t, const Rect& clip) {
        const int x0 = std::max(t.minX, clip.left), x1 = std::min(t.maxX, clip.right - 1);
        const int y0 = std::max(t.minY, clip.top), y1 = std::min(t.maxY, clip.bottom - 1);
        if (x0 <= x1 && y0 <= y1) {
            markNearTiles(pixels_.farDepth, pixels_.farDepthPerRow, x0, y0, x1, y1);
        }
    }

    static constexpr int kSpans = 32;
    const PixelConfig& pixels_;
    Span spans_[kSpans];
};

}  // namespace

struct TriangleBins::Batch {
    std::vector<TriangleSetup> setups = std::vector<TriangleSetup>(kCapacity);
    // What the batch is filled with: compared byte for byte, so it is cleared in full before
    // each configuration is copied in. Owned by the batch, as the state it was made from moves
    // on while it is filled.
    std::unique_ptr<PixelConfig> pixels = std::make_unique<PixelConfig>();
    Rect clip{};
    std::vector<std::vector<uint32_t>> bands;  // triangle numbers per band, in order
    std::vector<uint32_t> jobs;                // the bands with a triangle, one job each
    uint64_t task = kNoTask;                   // the pool's number while handed over

    static constexpr uint64_t kNoTask = UINT64_MAX;
};

TriangleBins::TriangleBins() {
    for (auto& b : batches_) b = std::make_unique<Batch>();
    open_ = batches_[0].get();
    openSetups_ = open_->setups.data();
}

TriangleBins::~TriangleBins() = default;

void TriangleBins::begin(const PixelConfig& pixels, const Rect& clip, WorkerPool& pool) {
    static_assert(std::is_trivially_copyable_v<PixelConfig>);
    if (count_ != 0) {
        // Padding compares too, so a configuration equal in value but built differently only
        // costs an early hand-over.
        const Rect& c = open_->clip;
        if (std::memcmp(&pixels, open_->pixels.get(), sizeof(PixelConfig)) == 0 &&
            clip.left == c.left && clip.top == c.top && clip.right == c.right &&
            clip.bottom == c.bottom) {
            return;
        }
        submit(pool);
    }
    std::memcpy(static_cast<void*>(open_->pixels.get()), &pixels, sizeof(PixelConfig));
    open_->clip = clip;
}

// A band's thread alone reads and writes the depth tiles of its rows.
static_assert(TriangleBins::kBandHeight % Surface::kFarTileHeight == 0);

void TriangleBins::fillBand(void* context, uint32_t job) {
    const Batch& batch = *static_cast<const Batch*>(context);
    const int band = int(batch.jobs[job]);
    Rect clip = batch.clip;
    clip.top = std::max(clip.top, band * kBandHeight);
    clip.bottom = std::min(clip.bottom, (band + 1) * kBandHeight);
    SpanPipe pipe(*batch.pixels);
    // The set-ups were written on the thread that gathered them, so each is asked for a couple
    // of triangles ahead of its fill.
    constexpr size_t kAhead = 2;
    const std::vector<uint32_t>& triangles = batch.bands[size_t(band)];
    for (size_t i = 0; i < triangles.size(); ++i) {
        if (i + kAhead < triangles.size()) {
            prefetchTriangle(*batch.pixels, batch.setups[triangles[i + kAhead]]);
        }
        pipe.fill(batch.setups[triangles[i]], clip);
    }
}

void TriangleBins::submit(WorkerPool& pool) {
    Batch& batch = *open_;
    const uint32_t count = count_;
    if (count == 0) return;
    count_ = 0;
    if (pool.threadCount() == 1) {
        // Nothing else is in flight: the batch is filled here whole, without banding.
        SpanPipe pipe(*batch.pixels);
        for (uint32_t k = 0; k < count; ++k) pipe.fill(batch.setups[k], batch.clip);
        return;
    }
    const Rect& clip = batch.clip;
    const int firstBand = clip.top / kBandHeight;
    const int lastBand = (clip.bottom - 1) / kBandHeight;
    if (batch.bands.size() < size_t(lastBand + 1)) {
        // Bands are grown to the tallest target seen, once; frames then reuse them.
        batch.bands.resize(size_t(lastBand + 1));
        for (auto& band : batch.bands) band.reserve(kCapacity);
        batch.jobs.reserve(batch.bands.size());
    }
    for (int b = firstBand; b <= lastBand; ++b) batch.bands[size_t(b)].clear();
    for (uint32_t k = 0; k < count; ++k) {
        const TriangleSetup& t = batch.setups[k];
        const int b0 = std::max(t.minY / kBandHeight, firstBand);
        const int b1 = std::min(t.maxY / kBandHeight, lastBand);
        for (int b = b0; b <= b1; ++b) batch.bands[size_t(b)].push_back(k);
    }
    batch.jobs.clear();
    for (int b = firstBand; b <= lastBand; ++b) {
        if (!batch.bands[size_t(b)].empty()) batch.jobs.push_back(uint32_t(b));
    }
    batch.task = pool.submit(
        {&TriangleBins::fillBand, &batch, uint32_t(batch.jobs.size()), batch.jobs.data()});
    // The next batch to gather in may still be being filled.
    openIndex_ = (openIndex_ + 1) % kBatches;
    open_ = batches_[openIndex_].get();
    openSetups_ = open_->setups.data();
    if (open_->task != Batch::kNoTask) pool.waitFor(open_->task);
    open_->task = Batch::kNoTask;
    // A draw that filled the batch goes on in the next with the same configuration.
    std::memcpy(static_cast<void*>(open_->pixels.get()), batch.pixels.get(), sizeof(PixelConfig));
    open_->clip = clip;
}

bool TriangleBins::busy(WorkerPool& pool) const {
    if (count_ != 0) return true;
    for (const auto& b : batches_) {
        if (b->task != Batch::kNoTask && !pool.done(b->task)) return true;
    }
    return false;
}

void TriangleBins::finish(WorkerPool& pool) {
    submit(pool);
    pool.waitAll();
    for (auto& b : batches_) b->task = Batch::kNoTask;
}

}  // namespace gfx
