#pragma once
// Megabyte blocks for generator layers and finished pictures, backed by huge pages where the
// system offers them: a fresh block then costs one page fault instead of 256, and first
// touches of fresh memory are most of what building the textures would otherwise cost.
#include <cstddef>
#include <cstdint>

namespace texgen {

inline constexpr size_t kBlockBytes = size_t(1) << 20;

// A block this thread gave back, or fresh memory; `zeroed` tells whether it reads as zeros.
uint8_t* takeBlock(bool& zeroed);
// Keeps a block for this thread's next takeBlock.
void keepBlock(uint8_t* block);
// Returns a block to the system; any thread may free any block.
void freeBlock(uint8_t* block);
// Returns the blocks this thread keeps to the system.
void releaseKeptBlocks();

}  // namespace texgen
