#include "synth/audio_stream.h"

AudioStream::AudioStream(platform::AudioDevice& device, Renderer render, Clock clock)
    : device_(device), render_(render), clock_(clock) {}

double AudioStream::audioStart() {
    busy_ = false;
    started_ = false;
    writeBlock_ = 0;
    blocksRendered_ = 0;
    underruns_ = 0;
    skippedBlocks_ = 0;
    if (!device_.open()) return clock_();
    ring_.reset(new int16_t[kRingFrames * 2]());
    renderBlock();
    if (!device_.prepare(ring_.get(), kRingFrames)) return clock_();
    for (int i = 1; i < kPrerenderBlocks; ++i) renderBlock();
    device_.reset();
    uint32_t t = clock_();
    if (!device_.start()) return clock_();
    started_ = true;
    return t;
}

void AudioStream::audioTopUp() {
    // Without playback there is no ring to fill, and the song stays where it is.
    if (!started_) return;
    // After a stall longer than the ring the device has played blocks that were never written.
    // Render them anyway: the song moves on to the block being played and stays in step with
    // the clock the picture follows, instead of falling a whole ring behind for good.
    const uint64_t playing = device_.positionFrames() / kBlockFrames;
    if (playing >= blocksRendered_) {
        ++underruns_;
        while (blocksRendered_ <= playing) {
            renderBlock();
            ++skippedBlocks_;
        }
    }
    int result;
    do {
        int playBlock = int((device_.positionFrames() >> 7) & 255);
        result = topUpStep(playBlock);
    } while (result == 1);
}

void AudioStream::audioStop() {
    if (started_) device_.reset();
}

int AudioStream::topUpStep(int playBlock) {
    if (busy_) return 2;
    busy_ = true;
    // Plain comparisons on block numbers, no wrap-around: the writer stops on the block being
    // played or one of the two before it (cut at block 0 when the play block is 0 or 1).
    if (needsBlock(writeBlock_, playBlock)) renderBlock();
    busy_ = false;
    return needsBlock(writeBlock_, playBlock) ? 1 : 0;
}

void AudioStream::renderBlock() {
    render_(ring_.get() + size_t(writeBlock_) * kBlockFrames * 2, kBlockFrames);
    if (++writeBlock_ == kBlocks) writeBlock_ = 0;
    ++blocksRendered_;
}
