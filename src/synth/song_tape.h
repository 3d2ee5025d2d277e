#pragma once
// The player's output kept block by block as it is rendered, so that play can jump back and
// forth in the song. The player itself only ever runs forward from the start, once: a jump
// back replays what it rendered, a jump ahead renders the blocks in between first.
#include <cstdint>
#include <memory>

class SongTape {
  public:
    static constexpr int kBlockFrames = 128;
    // Renders `frames` interleaved stereo frames, continuing where the last call stopped.
    using Renderer = void (*)(int16_t* out, int frames);

    // Keeps the first `keptBlocks` blocks of the song; blocks beyond them are rendered as they
    // are asked for and only the latest is kept.
    SongTape(Renderer render, int64_t keptBlocks);

    // Song block `block` (128 stereo frames), rendering the blocks up to it first. A block beyond
    // the kept ones that the player has already left behind reads as silence.
    const int16_t* block(int64_t block);

    // Renders up to `count` more blocks while fewer than `upTo` have been rendered.
    void renderAhead(int64_t upTo, int count);

    // Blocks the player has rendered so far: the song's frames 0 .. 128 * rendered() - 1.
    int64_t rendered() const { return rendered_; }
    int64_t keptBlocks() const { return kept_; }

  private:
    void renderNext();

    Renderer render_;
    int64_t kept_;
    int64_t rendered_ = 0;
    std::unique_ptr<int16_t[]> store_;       // kept_ blocks
    int16_t latest_[kBlockFrames * 2] = {};  // the last block past the kept ones
    static const int16_t kSilence[kBlockFrames * 2];
};
