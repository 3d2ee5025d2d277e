#pragma once
// Plays the synthesizer through a looping ring of 256 blocks of 128 stereo frames. There is no
// audio thread: the ring is pre-filled when playback starts and topped up after every frame,
// keeping the writer just behind the moving play position.
//
// The viewer can pause and move play to another moment of the song. Both cut the ring just ahead
// of the play position, after a short fade out, and continue there with silence or, after a fade
// in, with the song from the new moment; the device itself never stops, so the show clock and the
// device's frame count stay tied together.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/audio_device.h"
#include "synth/song_tape.h"

class AudioStream {
public:
    static constexpr int kBlockFrames = 128;
    static constexpr int kBlocks = 256;
    static constexpr int kRingFrames = kBlockFrames * kBlocks;
    static constexpr int kPrerenderBlocks = 129;
    static constexpr int kSampleRate = 44100;
    // Length of the fades on either side of a cut (5.8 ms).
    static constexpr int kFadeFrames = 256;

    // Renders `frames` interleaved stereo frames (the player's renderAudio).
    using Renderer = void (*)(int16_t* out, int frames);
    // Milliseconds of the clock the show runs on.
    using Clock = uint32_t (*)();

    // `keptBlocks`: how much of the song, from its start, stays available for jumps back.
    AudioStream(platform::AudioDevice& device, Renderer render, Clock clock,
                int64_t keptBlocks = 0);

    // Opens the device, pre-renders the first blocks and starts looping playback with song block
    // `fromBlock`; returns the clock time at which playback started (or the time of failure: the
    // show then runs silent).
    double audioStart(int64_t fromBlock = 0);
    // Renders blocks until the writer is just behind the block being played.
    void audioTopUp();
    void audioStop();

    // Fades the song out just ahead of the play position and plays silence from there on.
    void pause();
    // Continues the song where it was paused (or where a seek during the pause put it).
    void resume();
    // Moves play to song block `block`: it follows the fade out just ahead of the play position,
    // fading in. While paused, it only changes where play will resume.
    void seek(int64_t block);
    bool paused() const { return paused_; }

    // Renders at most `count` blocks of the song beyond the ring, plus four times the blocks played
    // since the last call, while fewer than `ahead` blocks past the writer are ready, so that a
    // jump forward finds them.
    void renderAhead(int64_t ahead, int count);

    // The clock time at which the song's frame 0 played, or would have played had play gone on
    // uninterrupted to the present song position: the origin of the show clock.
    uint32_t songOrigin() const { return origin_; }
    // The song frame at the device's play position (while paused: where play will resume).
    int64_t songFrameNow() const;
    // Where the last cut was made: output frame (frames played since start) and song frame.
    uint64_t cutOutputFrame() const { return cutOutput_; }
    int64_t cutSongFrame() const { return cutSong_; }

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
    const SongTape& tape() const { return tape_; }

private:
    static bool needsBlock(int write, int play) { return write > play || write < play - 2; }
    void fillRing();
    uint64_t cut();
    void restartWriter(uint64_t at, int64_t songBlock);
    void playFrom(int64_t block);
    uint32_t originFor(uint32_t now, int64_t songFrameNow) const;

    platform::AudioDevice& device_;
    SongTape tape_;
    Clock clock_;
    std::unique_ptr<int16_t[]> ring_;
    int writeBlock_ = 0;
    // The device block that the next written block plays at (device block n: frames 128 n ..
    // 128 n + 127 since start), and the song block it holds; they move on together while playing.
    uint64_t deviceBlock_ = 0;
    int64_t songBlock_ = 0;
    uint64_t aheadMark_ = 0;  // deviceBlock_ at the last renderAhead
    int fadeInLeft_ = 0;  // frames of the next written blocks still to fade in
    bool paused_ = false;
    uint32_t origin_ = 0;
    uint64_t cutOutput_ = 0;
    int64_t cutSong_ = 0;
    uint64_t underruns_ = 0;
    uint64_t skippedBlocks_ = 0;
    bool busy_ = false;
    bool started_ = false;
};
