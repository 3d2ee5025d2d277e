#pragma once
// Binning: the set-up triangles of a draw are gathered, sorted into horizontal bands of the
// target, and the bands are filled in parallel. Each band is filled by one thread in the order
// the triangles came, and no two bands share a pixel, so the picture is the same whatever the
// number of threads. Consecutive draws with the same pixel configuration share one batch, so a
// run of small draws is handed to the threads once rather than draw by draw.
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
    static constexpr int kBandHeight = 16;

    TriangleBins();
    ~TriangleBins();

    // The triangles kept from now on are filled with `pixels` inside `clip`. The batch waiting
    // is filled first unless it was gathered with the very same configuration.
    void begin(const PixelConfig& pixels, const Rect& clip, WorkerPool& pool);

    // The slot the next triangle is set up in; keep() adds it to the batch.
    TriangleSetup& slot() { return setups_[count_]; }
    void keep() { ++count_; }
    bool full() const { return count_ == kCapacity; }

    // Fills every kept triangle and empties the batch.
    void flush(WorkerPool& pool);

  private:
    struct Job;
    static void fillBand(void* job, uint32_t band);

    std::vector<TriangleSetup> setups_;
    uint32_t count_ = 0;
    // What the batch is filled with: compared byte for byte, so it is cleared in full before
    // each configuration is copied in.
    std::unique_ptr<PixelConfig> pixels_;
    Rect clip_{};
    std::vector<std::vector<uint32_t>> bands_;  // triangle numbers per band, in order
};

}  // namespace gfx
