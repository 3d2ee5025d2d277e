#include "synth/audio_stream.h"

#include <cmath>
#include <cstring>

namespace {

// Scales `frames` stereo frames of the ring, starting at ring frame `at` (wrapping round the
// ring), by gains that step from first + step towards first + frames * step.
void rampRing(int16_t* ring, uint64_t at, int frames, float first, float step) {
    for (int i = 0; i < frames; ++i) {
        int16_t* frame = ring + 2 * ((at + uint64_t(i)) % AudioStream::kRingFrames);
        const float gain = first + float(i) * step;
        frame[0] = int16_t(float(frame[0]) * gain);
        frame[1] = int16_t(float(frame[1]) * gain);
    }
}

}  // namespace

AudioStream::AudioStream(platform::AudioDevice& device, Renderer render, Clock clock,
                         int64_t keptBlocks)
    : device_(device), tape_(render, keptBlocks), clock_(clock) {}

double AudioStream::audioStart(int64_t fromBlock) {
    // A late start renders the song up to there before the device opens, so that the device
    // does not wait, playing silence, meanwhile.
    if (fromBlock > 0) tape_.block(fromBlock - 1);
    busy_ = false;
    started_ = false;
    paused_ = false;
    writeBlock_ = 0;
    deviceBlock_ = 0;
    aheadMark_ = 0;
    songBlock_ = fromBlock;
    fadeInLeft_ = 0;
    underruns_ = 0;
    skippedBlocks_ = 0;
    cutOutput_ = 0;
    cutSong_ = fromBlock * kBlockFrames;
    uint32_t t = 0;
    if (!device_.open()) {
        t = clock_();
    } else {
        ring_.reset(new int16_t[kRingFrames * 2]());
        renderBlock();
        if (!device_.prepare(ring_.get(), kRingFrames)) {
            t = clock_();
        } else {
            for (int i = 1; i < kPrerenderBlocks; ++i) renderBlock();
            device_.reset();
            t = clock_();
            if (!device_.start()) {
                t = clock_();
            } else {
                started_ = true;
            }
        }
    }
    origin_ = originFor(t, fromBlock * kBlockFrames);
    // Without playback the song is never rendered: the show runs on the clock alone.
    if (!started_) songBlock_ = fromBlock;
    return t;
}

void AudioStream::audioTopUp() {
    // Without playback there is no ring to fill, and the song stays where it is.
    if (!started_) return;
    // After a stall longer than the ring the device has played blocks that were never written.
    // Render them anyway: the song moves on to the block being played and stays in step with
    // the clock the picture follows, instead of falling a whole ring behind for good. While
    // paused the device only missed silence, which is no underrun.
    const uint64_t playing = device_.positionFrames() / kBlockFrames;
    if (playing >= deviceBlock_) {
        if (!paused_) ++underruns_;
        while (deviceBlock_ <= playing) {
            if (!paused_) ++skippedBlocks_;
            renderBlock();
        }
    }
    fillRing();
}

void AudioStream::fillRing() {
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
    int16_t* out = ring_.get() + size_t(writeBlock_) * kBlockFrames * 2;
    if (paused_) {
        std::memset(out, 0, kBlockFrames * 2 * sizeof(int16_t));
    } else {
        std::memcpy(out, tape_.block(songBlock_), kBlockFrames * 2 * sizeof(int16_t));
        ++songBlock_;
        if (fadeInLeft_ > 0) {
            const int done = kFadeFrames - fadeInLeft_;
            const int frames = fadeInLeft_ < kBlockFrames ? fadeInLeft_ : kBlockFrames;
            rampRing(ring_.get(), uint64_t(writeBlock_) * kBlockFrames, frames,
                     float(done) / kFadeFrames, 1.0f / kFadeFrames);
            fadeInLeft_ -= frames;
        }
    }
    if (++writeBlock_ == kBlocks) writeBlock_ = 0;
    ++deviceBlock_;
}

// Called with the device locked, so the play position holds still and no frame after it has
// been taken yet. Returns the device block of the cut: the first block at least a fade's length
// past the play position, whose preceding frames now fade out.
uint64_t AudioStream::cut() {
    const uint64_t position = device_.positionFrames();
    const uint64_t block = (position + kFadeFrames + kBlockFrames - 1) / kBlockFrames;
    // Normally the writer is far ahead; after a stall it first catches up to the cut.
    while (deviceBlock_ < block) renderBlock();
    rampRing(ring_.get(), block * kBlockFrames - kFadeFrames, kFadeFrames,
             float(kFadeFrames - 1) / kFadeFrames, -1.0f / kFadeFrames);
    return block;
}

// Moves the writer back to the cut at device block `at`, to write song block `songBlock` (or
// silence) there, and refills the ring from it.
void AudioStream::restartWriter(uint64_t at, int64_t songBlock) {
    deviceBlock_ = at;
    aheadMark_ = at;
    songBlock_ = songBlock;
    writeBlock_ = int(at % kBlocks);
    cutOutput_ = at * kBlockFrames;
    cutSong_ = songBlock * kBlockFrames;
    fillRing();
}

void AudioStream::pause() {
    if (paused_) return;
    if (!started_) {
        const uint32_t elapsed = clock_() - origin_;
        songBlock_ = std::llround(double(elapsed) * (kSampleRate / 1000.0) / kBlockFrames);
        paused_ = true;
        return;
    }
    device_.lock();
    const uint64_t at = cut();
    // The song block that would have played at the cut is where play resumes.
    const int64_t resumeAt = songBlock_ - int64_t(deviceBlock_ - at);
    paused_ = true;
    restartWriter(at, resumeAt);
    device_.unlock();
}

void AudioStream::resume() {
    if (!paused_) return;
    paused_ = false;
    playFrom(songBlock_);
}

void AudioStream::seek(int64_t block) {
    if (block < 0) block = 0;
    if (paused_) {
        songBlock_ = block;
        return;
    }
    playFrom(block);
}

void AudioStream::playFrom(int64_t block) {
    if (!started_) {
        songBlock_ = block;
        cutSong_ = block * kBlockFrames;
        origin_ = originFor(clock_(), cutSong_);
        return;
    }
    // Whatever the player still has to render happens now, while the device plays on; under the
    // lock the refill only copies.
    tape_.block(block + kBlocks);
    device_.lock();
    const uint64_t at = cut();
    fadeInLeft_ = kFadeFrames;
    restartWriter(at, block);
    const uint32_t now = clock_();
    const uint64_t position = device_.positionFrames();
    device_.unlock();
    // The device is `cutOutput_ - position` frames short of the cut: that much before the new
    // song position is what plays now, as far as the picture is concerned.
    origin_ = originFor(now, cutSong_ - int64_t(cutOutput_ - position));
}

void AudioStream::renderAhead(int64_t ahead, int count) {
    if (!started_) return;
    // Four times what was played since the last call on top: the song gets ahead as fast when
    // frames are slow as when they are quick.
    const uint64_t played = deviceBlock_ - aheadMark_;
    aheadMark_ = deviceBlock_;
    tape_.renderAhead(songBlock_ + ahead, count + int(played < 4096 ? 4 * played : 16384));
}

int64_t AudioStream::songFrameNow() const {
    if (paused_) return songBlock_ * kBlockFrames;
    if (!started_) {
        const uint32_t elapsed = clock_() - origin_;
        return std::llround(double(elapsed) * (kSampleRate / 1000.0));
    }
    const int64_t ahead = int64_t(deviceBlock_ * kBlockFrames - device_.positionFrames());
    return songBlock_ * kBlockFrames - ahead;
}

uint32_t AudioStream::originFor(uint32_t now, int64_t songFrameNow) const {
    // Modular: the millisecond clock wraps, and the origin may lie before its zero.
    const int64_t ms = std::llround(double(songFrameNow) * 1000.0 / kSampleRate);
    return uint32_t(int64_t(now) - ms);
}
