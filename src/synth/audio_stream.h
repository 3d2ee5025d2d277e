#pragma once
// Plays the synthesizer through a looping ring of 256 blocks of 128 stereo frames. There is no
// audio thread: the ring is pre-filled when playback starts and topped up after every frame,
// keeping the writer just behind the moving play position.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/audio_device.h"

class AudioStream {
public:
    static constexpr int kBlockFrames = 128;
    static constexpr int kBlocks = 256;
    static constexpr int kRingFrames = kBlockFrames * kBlocks;
    static constexpr int kPrerenderBlocks = 129;

    // Renders `frames` interleaved stereo frames (the player's renderAudio).
    using Renderer = void (*)(int16_t* out, int frames);
    // Milliseconds of the clock the show runs on.
    using Clock = uint32_t (*)();

    AudioStream(platform::AudioDevice& device, Renderer render, Clock clock);

    // Opens the device, pre-renders the first blocks and starts looping playback; returns the
    // clock time at which playback started (or the time of failure: the show then runs silent).
    double audioStart();
    // Renders blocks until the writer is just behind the block being played.
    void audioTopUp();
    void audioStop();

    // 2: refused, a step is already running; 1: the ring still needs blocks; 0: caught up.
    int topUpStep(int playBlock);
    void renderBlock();

    int writeBlock() const { return writeBlock_; }
    // Top-ups that found the device playing a block not yet written (a stall longer than the
    // ring), and the blocks the song was moved on by to stay with the clock.
    uint64_t underruns() const { return underruns_; }
    uint64_t skippedBlocks() const { return skippedBlocks_; }
    bool started() const { return started_; }
    const int16_t* ring() const { return ring_.get(); }

private:
    static bool needsBlock(int write, int play) { return write > play || write < play - 2; }

    platform::AudioDevice& device_;
    Renderer render_;
    Clock clock_;
    std::unique_ptr<int16_t[]> ring_;
    int writeBlock_ = 0;
    uint64_t blocksRendered_ = 0;  // since audioStart; block n of the song plays at device block n
    uint64_t underruns_ = 0;
    uint64_t skippedBlocks_ = 0;
    bool busy_ = false;
    bool started_ = false;
};
