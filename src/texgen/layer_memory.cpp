#include "texgen/layer_memory.h"

#include <sys/mman.h>

#include <new>
#include <vector>

namespace texgen {
namespace {

constexpr size_t kHugePage = size_t(2) << 20;

struct KeptBlock {
    uint8_t* block;
    bool zeroed;
};

struct KeptBlocks {
    std::vector<KeptBlock> blocks;
    ~KeptBlocks() { release(); }
    void release() {
        for (const KeptBlock& kept : blocks) freeBlock(kept.block);
        blocks.clear();
    }
};
thread_local KeptBlocks t_kept;

// One huge page's worth, aligned to it, so that the kernel can back it with one page. Its
// second block goes to the kept ones.
uint8_t* mapFreshBlocks() {
    void* mapped =
        mmap(nullptr, 2 * kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    auto* start = static_cast<uint8_t*>(mapped);
    const uintptr_t misalignment = reinterpret_cast<uintptr_t>(start) & (kHugePage - 1);
    uint8_t* aligned = start + (misalignment ? kHugePage - misalignment : 0);
    if (aligned > start) munmap(start, size_t(aligned - start));
    const uint8_t* end = start + 2 * kHugePage;
    if (end > aligned + kHugePage) munmap(aligned + kHugePage, size_t(end - aligned - kHugePage));
    // Advice only: without huge pages the memory works the same, page by page.
    (void)madvise(aligned, kHugePage, MADV_HUGEPAGE);
    t_kept.blocks.push_back({aligned + kBlockBytes, true});
    return aligned;
}

}  // namespace

uint8_t* takeBlock(bool& zeroed) {
    if (t_kept.blocks.empty()) {
        zeroed = true;
        return mapFreshBlocks();
    }
    const KeptBlock kept = t_kept.blocks.back();
    t_kept.blocks.pop_back();
    zeroed = kept.zeroed;
    return kept.block;
}

void keepBlock(uint8_t* block) {
    t_kept.blocks.push_back({block, false});
}

void freeBlock(uint8_t* block) {
    munmap(block, kBlockBytes);
}

void releaseKeptBlocks() {
    t_kept.release();
}

}  // namespace texgen
