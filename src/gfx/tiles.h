#pragma once
// Binning: the set-up triangles of a draw are gathered, sorted into horizontal bands of the
// target, and the bands are filled in parallel. Each band is filled by one thread in the order
// the triangles came, and no two bands share a pixel, so the picture is the same whatever the
// number of threads. Consecutive draws with the same pixel configuration share one batch, so a
// run of small draws is handed to the threads once rather than draw by draw. A full batch is
// handed over while the next is gathered: a band of a later batch is filled after the same band
// of every earlier one.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/setup.h"
#include "gfx/surface.h"

namespace gfx {

struct PixelConfig;
class WorkerPool;

class TriangleBins {
  public:
    static constexpr uint32_t kCapacity = 1024;  // triangles held before they are filled
    // Rows per band. A triangle crossing bands is rasterised and shaded once in each, so
    // short bands cost small triangles (sprites) much; tall ones leave threads fewer jobs.
    static constexpr int kBandHeight = 64;
    // Batches that exist at once: one gathered, the rest handed over and not yet filled. Three
    // in flight let the main thread run far enough ahead of a long batch; more cost cache.
    static constexpr uint32_t kBatches = 4;

    TriangleBins();
    ~TriangleBins();

    // The triangles kept from now on are filled with `pixels` inside `clip`. The batch being
    // gathered is handed over first unless it was gathered with the very same configuration.
    void begin(const PixelConfig& pixels, const Rect& clip, WorkerPool& pool);

    // The slot the next triangle is set up in; keep() adds it to the batch.
    TriangleSetup& slot() { return openSetups_[count_]; }
    void keep() { ++count_; }
    bool full() const { return count_ == kCapacity; }

    // Hands the gathered batch to the threads and returns, as soon as a batch is free to
    // gather the next in.
    void submit(WorkerPool& pool);

    // Whether a kept triangle is not yet in memory.
    bool busy(WorkerPool& pool) const;

    // Fills every kept triangle, of the gathered batch and of those handed over, and returns
    // when all are in memory.
    void finish(WorkerPool& pool);

  private:
    struct Batch;
    static void fillBand(void* batch, uint32_t job);

    std::array<std::unique_ptr<Batch>, kBatches> batches_;
    uint32_t openIndex_ = 0;
    Batch* open_;  // the batch being gathered
    TriangleSetup* openSetups_;
    uint32_t count_ = 0;  // triangles kept in it
};

}  // namespace gfx
