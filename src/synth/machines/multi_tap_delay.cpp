/*
 * Feeds one mono block through independent delay lines and sums their outputs into it. Call init()
 * before setTrackCount(), as the first zeroes trackCount and the second allocates the lines and
 * sets it again. tick() then reads five bytes per tap, and workMono() saves the input before
 * runTap() adds the echoes to the buffer.
 */
#include "synth/machines/multi_tap_delay.h"

#include <algorithm>

#include "synth/module_format.h"
#include "synth/song.h"

namespace synth {

// The copy of the input has room for kSampleRate samples, which is the upper limit for a block
// passed to workMono().
MultiTapDelay::MultiTapDelay() : input_(std::make_unique<float[]>(kSampleRate)) {}

void MultiTapDelay::init() {
    trackCount = 0;
    inputCleared_ = false;
    dry_ = true;
}

void MultiTapDelay::setTrackCount(int count) {
    for (int i = 0; i < count && i < kMaxTaps; ++i) {
        taps_[i].line = std::make_unique<float[]>(kLineLength);
        taps_[i].length = kLineLength;
        taps_[i].position = 0;
    }
    trackCount = std::min(count, kMaxTaps);
}

void MultiTapDelay::applyTap(const uint8_t* block, Tap& tap) {
    if (block[2] != 255) tap.unit = block[2];
    const int time = loadU16(block);
    if (time != 65535) {
        // 64 bits: a long time in ticks at a slow tempo exceeds 32 bits before the limit applies.
        const int64_t spt = g_song.samplesPerTick;
        int64_t length = tap.length;
        switch (tap.unit) {
            case 0:
                length = time * spt;
                break;
            case 1:
                length = int64_t(time * 0.001 * 44100.0);
                break;
            case 2:
                length = time;
                break;
            case 3:
                // The time is in 1/256 ticks: 128 at 5000 samples per tick gives 640000 >> 8 =
                // 2500 samples.
                length = (time * spt) >> 8;
                break;
            default:
                break;
        }
        if (length < 1) length = 1;
        tap.length = int32_t(std::min<int64_t>(length, kLineLength));
    }
    tap.length = std::min(tap.length, kLineLength);
    // A shortened line can leave the position beyond its new end. runTap() needs position <
    // length, or its chunk size would not be positive.
    if (tap.position >= tap.length) tap.position = 0;
    if (block[3] != 255) tap.feedback = float(block[3] - 64) / 64.0f;
    if (block[4] != 255) tap.level = float(block[4]) / 128.0f;
}

void MultiTapDelay::tick() {
    for (int i = 0; i < trackCount; ++i) applyTap(tracks + 5 * i, taps_[i]);
    if (globals[0] != 255) dry_ = globals[0] != 0;
}

void MultiTapDelay::runTap(Tap& tap, float* buffer, int n, bool input) {
    const float* in = input_.get();
    float* line = tap.line.get();
    int remaining = n;
    while (remaining > 0) {
        // Each chunk stops at the end of the line, so a tap may wrap several times per block:
        // length 100 from position 0 splits 256 samples into 100, 100 and 56.
        const int c = std::min(remaining, tap.length - tap.position);
        float* at = line + tap.position;
        for (int j = 0; j < c; ++j) {
            const float v = at[j];
            at[j] = input ? v * tap.feedback + in[j] : v * tap.feedback;
            buffer[j] += v * tap.level;
        }
        tap.position += c;
        in += c;
        buffer += c;
        remaining -= c;
        if (tap.position == tap.length) tap.position = 0;
    }
}

bool MultiTapDelay::workMono(float* buffer, int n, int noInput) {
    const bool input = noInput == 0;
    if (input) {
        std::copy(buffer, buffer + n, input_.get());
        inputCleared_ = false;
    } else if (!inputCleared_) {
        std::fill(input_.get(), input_.get() + n, 0.0f);
        inputCleared_ = true;
    }
    // The taps only add to the buffer, so it must start at zero when the dry signal is off or no
    // input was mixed in.
    if (!dry_ || !input) std::fill(buffer, buffer + n, 0.0f);
    for (int i = 0; i < trackCount; ++i) runTap(taps_[i], buffer, n, input);
    return true;
}

}  // namespace synth
