/*
 * Feeds the renderer's forward-only output into a store for the first blocks, then into one reused
 * buffer, and serves requests from either.
 */
#include "synth/song_tape.h"

const int16_t SongTape::kSilence[kBlockFrames * 2] = {};

SongTape::SongTape(Renderer render, int64_t keptBlocks)
    : render_(render),
      kept_(keptBlocks > 0 ? keptBlocks : 0),
      // Not cleared: a page is touched only when the player first reaches it.
      store_(kept_ > 0 ? new int16_t[size_t(kept_) * kBlockFrames * 2] : nullptr) {}

void SongTape::renderNext() {
    // With two kept blocks, blocks 0 and 1 go to the store and later ones overwrite latest_.
    int16_t* out =
        rendered_ < kept_ ? store_.get() + size_t(rendered_) * kBlockFrames * 2 : latest_;
    render_(out, kBlockFrames);
    ++rendered_;
}

const int16_t* SongTape::block(int64_t block) {
    if (block < 0) return kSilence;
    while (rendered_ <= block) renderNext();
    if (block < kept_) return store_.get() + size_t(block) * kBlockFrames * 2;
    // Samples behind a latest_ pointer change when the next unkept block is rendered.
    return block == rendered_ - 1 ? latest_ : kSilence;
}

void SongTape::renderAhead(int64_t upTo, int count) {
    for (; count > 0 && rendered_ < upTo; --count) renderNext();
}
