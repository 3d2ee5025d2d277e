/*
 * Records and plays through one buffer whose positions count frames, so a float index is the
 * position times the channel count. tick turns slot numbers into start positions and remaining
 * frames at the current samplesPerTick, and the work calls use those up over as many blocks as it
 * takes. Recording comes first in each block, so playback can already read what that block wrote.
 */
#include "synth/machines/slot_repeater.h"

#include <algorithm>

#include "synth/machines/repeater_sound.h"
#include "synth/song.h"

namespace synth {

// Two floats per frame leave room for stereo. make_unique zeroes the array, so the part past the
// built-in sound is silent until recorded.
SlotRepeater::SlotRepeater() : buffer_(std::make_unique<float[]>(2 * size_t(kCapacity))) {
    for (int i = 0; i < kRepeaterSoundLength; ++i)
        buffer_[size_t(i)] = float(kRepeaterSound[i]) * 256.0f;
}

void SlotRepeater::tick() {
    const uint8_t* g = globals;
    const int32_t spt = g_song.samplesPerTick;
    if (g[0] != 255) mix_ = g[0] == 1;
    if (g[1] != 255) {
        recordPosition_ = g[1] * spt;
        recordRemaining_ = spt * (g[2] == 255 ? 1 : g[2]);
        // A slot that starts beyond the buffer records nothing (the plain limit would leave a
        // negative length).
        if (recordPosition_ >= capacity_)
            recordRemaining_ = 0;
        else if (recordPosition_ + recordRemaining_ > capacity_)
            recordRemaining_ = capacity_ - recordPosition_;
    }
    if (g[4] != 255) {
        reverse_ = g[3] == 1 ? 1 : 0;
        // Squared volume: 128 is unity, 64 gives 0.25.
        gain_ = g[5] == 255 ? 1.0f : (float(g[5]) / 128.0f) * (float(g[5]) / 128.0f);
        // Reverse play starts on the last frame of the slot: slot 2 at 1000 samples per tick
        // starts at 3 * 1000 - 1 = 2999.
        const int32_t slot = g[4] + reverse_;
        playPosition_ = slot * spt - (slot > 0 ? 1 : 0);
        if (playPosition_ > capacity_) {
            playRemaining_ = 0;
        } else {
            playRemaining_ = spt;
            if (playPosition_ + spt > capacity_) playRemaining_ = capacity_ - playPosition_;
        }
    }
}

void SlotRepeater::record(const float* block, int n, bool input, int channels) {
    if (recordRemaining_ == 0) return;
    const int c = std::min(n, recordRemaining_);
    float* to = buffer_.get() + size_t(recordPosition_) * size_t(channels);
    // Without input the slot is overwritten with zeros and does not keep its old sound.
    if (input)
        std::copy(block, block + c * channels, to);
    else
        std::fill(to, to + c * channels, 0.0f);
    recordPosition_ += c;
    recordRemaining_ -= c;
}

bool SlotRepeater::work(float* block, int n, bool input, int channels) {
    record(block, n, input, channels);
    // With nothing to play the block is left as it is, and the result tells whether it holds
    // input.
    if (playRemaining_ == 0) return input;
    const float* source = buffer_.get();
    const int step = reverse_ ? -1 : 1;
    const int c = std::min(n, playRemaining_);
    // Frames after the end of the slot keep the plain input here, while the replacing path below
    // clears them.
    if (mix_ && input) {
        for (int j = 0; j < c; ++j) {
            for (int ch = 0; ch < channels; ++ch)
                block[j * channels + ch] +=
                    source[size_t(playPosition_) * size_t(channels) + size_t(ch)] * gain_;
            playPosition_ += step;
            playRemaining_ -= 1;
        }
        return true;
    }
    if (reverse_) {
        for (int j = 0; j < c; ++j) {
            for (int ch = 0; ch < channels; ++ch)
                block[j * channels + ch] =
                    source[size_t(playPosition_) * size_t(channels) + size_t(ch)] * gain_;
            playPosition_ -= 1;
        }
    } else {
        const float* from = source + size_t(playPosition_) * size_t(channels);
        if (gain_ == 1.0f)
            std::copy(from, from + c * channels, block);
        else
            for (int j = 0; j < c * channels; ++j) block[j] = from[j] * gain_;
        playPosition_ += c;
    }
    playRemaining_ -= c;
    std::fill(block + c * channels, block + n * channels, 0.0f);
    return true;
}

bool SlotRepeater::workMono(float* buffer, int n, int noInput) {
    return work(buffer, n, noInput == 0, 1);
}

bool SlotRepeater::workStereo(float* buffer, int n, int noInput) {
    return work(buffer, n, noInput == 0, 2);
}

}  // namespace synth
