#include "gfx/tiles.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "gfx/pixel_stage.h"
#include "gfx/rasterizer.h"
#include "gfx/worker_pool.h"

namespace gfx {

namespace {

// Below this many candidate pixels a batch is filled on the calling thread: waking the pool
// would cost more than it saves.
constexpr int64_t kParallelPixels = 4096;

// The spans of a triangle are gathered before they are shaded, so the pixel stage can shade
// small triangles many rows at a time; the memory of each span is asked for as it is found.
class SpanPipe {
  public:
    explicit SpanPipe(const PixelConfig& pixels) : pixels_(pixels) {}

    void fill(const TriangleSetup& t, const Rect& clip) {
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
    static constexpr int kSpans = 32;
    const PixelConfig& pixels_;
    Span spans_[kSpans];
};

}  // namespace

struct TriangleBins::Job {
    TriangleBins* bins;
    const PixelConfig* pixels;
    Rect clip;
    int firstBand;
};

TriangleBins::TriangleBins() : setups_(kCapacity), pixels_(std::make_unique<PixelConfig>()) {
    // Bands are grown to the tallest target seen, once; frames then reuse them.
    for (auto& band : bands_) band.reserve(kCapacity);
}

TriangleBins::~TriangleBins() = default;

void TriangleBins::begin(const PixelConfig& pixels, const Rect& clip, WorkerPool& pool) {
    static_assert(std::is_trivially_copyable_v<PixelConfig>);
    if (count_ != 0) {
        // Padding compares too, so a configuration equal in value but built differently only
        // costs an early flush.
        if (std::memcmp(&pixels, pixels_.get(), sizeof(PixelConfig)) == 0 &&
            clip.left == clip_.left && clip.top == clip_.top && clip.right == clip_.right &&
            clip.bottom == clip_.bottom) {
            return;
        }
        flush(pool);
    }
    std::memcpy(static_cast<void*>(pixels_.get()), &pixels, sizeof(PixelConfig));
    clip_ = clip;
}

void TriangleBins::fillBand(void* context, uint32_t index) {
    const Job& job = *static_cast<const Job*>(context);
    const int band = job.firstBand + int(index);
    Rect clip = job.clip;
    clip.top = std::max(clip.top, band * kBandHeight);
    clip.bottom = std::min(clip.bottom, (band + 1) * kBandHeight);
    SpanPipe pipe(*job.pixels);
    for (uint32_t k : job.bins->bands_[size_t(band)]) pipe.fill(job.bins->setups_[k], clip);
}

void TriangleBins::flush(WorkerPool& pool) {
    const uint32_t count = count_;
    count_ = 0;
    if (count == 0) return;
    const PixelConfig& pixels = *pixels_;
    const Rect& clip = clip_;
    int64_t area = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const TriangleSetup& t = setups_[k];
        area += int64_t(t.maxX - t.minX + 1) * (t.maxY - t.minY + 1);
    }
    if (pool.threadCount() == 1 || area < kParallelPixels) {
        SpanPipe pipe(pixels);
        for (uint32_t k = 0; k < count; ++k) pipe.fill(setups_[k], clip);
        return;
    }
    const int firstBand = clip.top / kBandHeight;
    const int lastBand = (clip.bottom - 1) / kBandHeight;
    if (bands_.size() < size_t(lastBand + 1)) {
        bands_.resize(size_t(lastBand + 1));
        for (auto& band : bands_) band.reserve(kCapacity);
    }
    for (int b = firstBand; b <= lastBand; ++b) bands_[size_t(b)].clear();
    for (uint32_t k = 0; k < count; ++k) {
        const TriangleSetup& t = setups_[k];
        const int b0 = std::max(t.minY / kBandHeight, firstBand);
        const int b1 = std::min(t.maxY / kBandHeight, lastBand);
        for (int b = b0; b <= b1; ++b) bands_[size_t(b)].push_back(k);
    }
    Job job{this, &pixels, clip, firstBand};
    pool.run(uint32_t(lastBand - firstBand + 1), &TriangleBins::fillBand, &job);
}

}  // namespace gfx
