#pragma once
// Binning: the set-up triangles of a draw are gathered, sorted into horizontal bands of the
// target, and the bands are filled in parallel. Each band is filled by one thread in the order
// the triangles came, and no two bands share a pixel, so the picture is the same whatever the
// number of threads.
#include <cstdint>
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

    // The slot the next triangle is set up in; keep() adds it to the batch.
    TriangleSetup& slot() { return setups_[count_]; }
    void keep() { ++count_; }
    bool full() const { return count_ == kCapacity; }

    // Fills every kept triangle inside `clip` and empties the batch.
    void flush(const PixelConfig& pixels, const Rect& clip, WorkerPool& pool);

  private:
    struct Job;
    static void fillBand(void* job, uint32_t band);

    std::vector<TriangleSetup> setups_;
    uint32_t count_ = 0;
    std::vector<std::vector<uint32_t>> bands_;  // triangle numbers per band, in order
};

}  // namespace gfx
