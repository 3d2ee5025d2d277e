/*
 * Builds reverberation from parallel comb filters followed by all-pass filters in series, with
 * even indexes for the left side and odd ones for the right. tick() derives the gains and the tail
 * length, and both work methods first ask runTail() whether anything can still sound. They share
 * the same lines and positions, so mono and stereo calls continue each other's state.
 */
#include "synth/machines/reverb.h"

#include <cmath>

namespace synth {
namespace {

// Each odd entry is 23 samples longer than the even one before it, here and in the all-pass table,
// so the two sides differ.
constexpr int32_t kCombLengths[Reverb::kCombs] = {1116, 1139, 1188, 1211, 1277, 1300, 1356, 1379,
                                                  1422, 1445, 1491, 1514, 1557, 1580, 1617, 1640};
constexpr int32_t kAllPassLengths[Reverb::kAllPasses] = {556, 579, 441, 464, 341, 364, 225, 248};
constexpr float kInputScale = 0.015f;

}  // namespace

void Reverb::init() {
    tailCountdown_ = 0;
    for (int j = 0; j < kCombs; ++j) {
        combLength_[j] = kCombLengths[j];
        combPosition_[j] = 0;
        combStore_[j] = 0.0f;
        for (float& s : combLines_[j]) s = 0.0f;
    }
    for (int j = 0; j < kAllPasses; ++j) {
        allPassLength_[j] = kAllPassLengths[j];
        allPassPosition_[j] = 0;
        for (float& s : allPassLines_[j]) s = 0.0f;
    }
}

void Reverb::tick() {
    const uint8_t* g = globals;
    if (g[0] != 0) {
        feedback_ = float(g[0]) * (1.0f / 255.0f) * 0.28f + 0.7f;
        // The feedback ranges from about 0.701 to 0.98, so the logarithm is negative and the tail
        // positive. Byte 255 gives about 346,600 samples, nearly 8 seconds at 44100 Hz.
        tailLength_ = int32_t(-7002.0f / std::log(feedback_));
    }
    if (g[1] != 0) {
        // Zero means no change here, so 1 stands for no damping and 255 for the maximum of 0.4.
        damp1_ = float(g[1] - 1) * (1.0f / 254.0f) * 0.4f;
        damp2_ = 1.0f - damp1_;
    }
    if (g[2] != 255) wet_ = float(g[2]) / 128.0f * 3.0f;
    if (g[3] != 255) dry_ = float(g[3]) / 128.0f * 2.0f;
    if (g[4] != 255) {
        width_ = g[4];
        // Bit 0 enables the left bank and bit 1 the right. At widths 0 and 128 the other side's
        // mono gain is zero, so its filters are skipped.
        bankMode_ = g[4] == 0 ? 1 : (g[4] == 128 ? 2 : 3);
    }
    if (g[2] != 255 || g[4] != 255) {
        wet1_ = float(128 - width_) * wet_ / 128.0f;
        wet2_ = float(width_) * wet_ / 128.0f;
    }
}

float Reverb::comb(int j, float x) {
    int32_t& position = combPosition_[j];
    const float out = combLines_[j][position];
    // A one-pole low-pass in the feedback path: the more of the previous store is kept, the faster
    // high frequencies fade.
    combStore_[j] = out * damp2_ + combStore_[j] * damp1_;
    combLines_[j][position] = x + combStore_[j] * feedback_;
    if (++position >= combLength_[j]) position = 0;
    return out;
}

float Reverb::allPass(int j, float x) {
    int32_t& position = allPassPosition_[j];
    const float b = allPassLines_[j][position];
    allPassLines_[j][position] = x + b * 0.5f;
    if (++position >= allPassLength_[j]) position = 0;
    return b - x;
}

bool Reverb::runTail(int n, int noInput) {
    if (noInput == 0) {
        // Any block with input restarts the full countdown; blocks without input use it up until
        // it drops below zero.
        tailCountdown_ = tailLength_;
        return true;
    }
    if (tailCountdown_ < 0) return false;
    tailCountdown_ -= n;
    return true;
}

bool Reverb::workMono(float* buffer, int n, int noInput) {
    if (!runTail(n, noInput)) return false;
    for (int i = 0; i < n; ++i) {
        // Without input the buffer holds no signal, so zeros are fed in while the tail rings out.
        const float x = noInput ? 0.0f : buffer[i];
        const float g = x * kInputScale;
        float left = 0.0f, right = 0.0f;
        if (bankMode_ & 1) {
            for (int j = 0; j < kCombs; j += 2) left += comb(j, g);
            for (int j = 0; j < kAllPasses; j += 2) left = allPass(j, left);
        }
        if (bankMode_ & 2) {
            for (int j = 1; j < kCombs; j += 2) right += comb(j, g);
            for (int j = 1; j < kAllPasses; j += 2) right = allPass(j, right);
        }
        buffer[i] = x * dry_ + right * wet2_ + left * wet1_;
    }
    return true;
}

bool Reverb::workStereo(float* buffer, int n, int noInput) {
    if (!runTail(n, noInput)) return false;
    for (int i = 0; i < n; ++i) {
        const float l = noInput ? 0.0f : buffer[2 * i];
        const float r = noInput ? 0.0f : buffer[2 * i + 1];
        const float g = (l + r) * kInputScale;
        float left = 0.0f, right = 0.0f;
        // Stereo runs only the first eight combs, four per side, and uses wet_ directly, so the
        // width has no effect here.
        for (int j = 0; j < 8; j += 2) left += comb(j, g);
        for (int j = 0; j < kAllPasses; j += 2) left = allPass(j, left);
        for (int j = 1; j < 8; j += 2) right += comb(j, g);
        for (int j = 1; j < kAllPasses; j += 2) right = allPass(j, right);
        buffer[2 * i] = l * dry_ + left * wet_;
        buffer[2 * i + 1] = r * dry_ + right * wet_;
    }
    return true;
}

}  // namespace synth
