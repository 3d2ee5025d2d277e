/*
 * Resamples a picture in two passes with weights that are worked out once. The constructor places
 * the picture in the frame and has makeAxis build a tap table for each axis; fit() then applies
 * both tables to each picture it is given. The first pass turns each source row into floats and
 * resamples it across into rows_, and the second blends those rows down into frame_. Values are
 * clamped and rounded to bytes only at the end of the second pass. Both passes write to member
 * buffers, so calls to fit() on one object must not overlap.
 */
#include "app/frame_resampler.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kBlack = 0xFF000000u;

// The Catmull-Rom cubic: passes through the samples and reproduces straight lines.
double catmullRom(double x) {
    x = std::fabs(x);
    if (x < 1.0) return (1.5 * x - 2.5) * x * x + 1.0;
    if (x < 2.0) return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
    return 0.0;
}

}  // namespace

// The weights of all output pixels lie end to end in one table, and each Taps holds its own start
// index. Equal sizes take the cubic branch, where c equals o and the weights come out as 0, 1, 0,
// 0: a plain copy.
FrameResampler::Axis FrameResampler::makeAxis(int sourceSize, int outputSize) {
    Axis axis;
    axis.taps.resize(size_t(outputSize));
    std::vector<double> w;
    for (int o = 0; o < outputSize; ++o) {
        Taps& t = axis.taps[size_t(o)];
        w.clear();
        if (outputSize < sourceSize) {
            // In units of 1 / outputSize of a source pixel, source pixel i spans
            // [i * outputSize, (i + 1) * outputSize) and output pixel o spans
            // [o * sourceSize, (o + 1) * sourceSize): the overlaps are exact integers.
            const int64_t lo = int64_t(o) * sourceSize, hi = lo + sourceSize;
            t.first = int(lo / outputSize);
            // The span excludes hi, hence the - 1: without it the last output pixel would reach
            // index sourceSize, past the end. Going from 5 pixels to 2, output 0 spans 0 to 5 and
            // takes pixels 0, 1 and 2 with overlaps 2, 2 and 1.
            const int last = int((hi - 1) / outputSize);
            for (int i = t.first; i <= last; ++i) {
                const int64_t from = std::max<int64_t>(lo, int64_t(i) * outputSize);
                const int64_t to = std::min<int64_t>(hi, int64_t(i + 1) * outputSize);
                w.push_back(double(to - from));
            }
        } else {
            // Output pixel centres in source coordinates, where integers are pixel centres.
            const double c = (o + 0.5) * sourceSize / outputSize - 0.5;
            const int i0 = int(std::floor(c));
            t.first = std::max(i0 - 1, 0);
            const int last = std::min(i0 + 2, sourceSize - 1);
            w.assign(size_t(last - t.first + 1), 0.0);
            // Taps beyond the edge read the edge pixel.
            for (int i = i0 - 1; i <= i0 + 2; ++i) {
                // Going from 4 pixels to 8, output 0 has c = -0.25 and i0 = -1, so indices -2, -1
                // and 0 all add into pixel 0's weight and index 1 keeps its own.
                w[size_t(std::clamp(i, t.first, last) - t.first)] += catmullRom(c - i);
            }
        }
        double sum = 0.0;
        for (double x : w) sum += x;
        t.count = int(w.size());
        t.weights = axis.weights.size();
        // Dividing by the sum makes the weights total 1, so a flat area keeps its brightness.
        for (double x : w) axis.weights.push_back(float(x / sum));
    }
    return axis;
}

FrameResampler::FrameResampler(int sourceWidth, int sourceHeight, int frameWidth, int frameHeight)
    : sourceWidth_(sourceWidth),
      sourceHeight_(sourceHeight),
      frameWidth_(frameWidth),
      frameHeight_(frameHeight) {
    Placement& p = placement_;
    // Compares the aspect ratios by cross-multiplying in 64 bits. For 1024 x 768 into 1920 x 1080
    // the frame is wider, so the height is 1080, the width 1440 and the left bar 240.
    if (int64_t(frameWidth) * sourceHeight >= int64_t(frameHeight) * sourceWidth) {
        p.height = frameHeight;
        p.width = int(std::lround(double(frameHeight) * sourceWidth / sourceHeight));
    } else {
        p.width = frameWidth;
        p.height = int(std::lround(double(frameWidth) * sourceHeight / sourceWidth));
    }
    // A very thin picture could round to 0 pixels; it keeps at least one.
    p.width = std::clamp(p.width, 1, frameWidth);
    p.height = std::clamp(p.height, 1, frameHeight);
    p.x = (frameWidth - p.width) / 2;
    p.y = (frameHeight - p.height) / 2;
    horizontal_ = makeAxis(sourceWidth, p.width);
    vertical_ = makeAxis(sourceHeight, p.height);
    sourceLine_.resize(size_t(sourceWidth) * 4);
    rows_.resize(size_t(sourceHeight) * p.width * 4);
    outputLine_.resize(size_t(p.width) * 4);
    // The bars never change: only the picture's area is written per frame.
    frame_.assign(size_t(frameWidth) * frameHeight, kBlack);
}

const uint32_t* FrameResampler::fit(const uint32_t* picture, int pitchPixels) {
    const int outWidth = placement_.width;
    for (int y = 0; y < sourceHeight_; ++y) {
        const uint32_t* in = picture + size_t(y) * pitchPixels;
        float* line = sourceLine_.data();
        for (int x = 0; x < sourceWidth_; ++x) {
            for (int c = 0; c < 4; ++c) line[4 * x + c] = float((in[x] >> (8 * c)) & 0xff);
        }
        float* row = rows_.data() + size_t(y) * outWidth * 4;
        for (int x = 0; x < outWidth; ++x) {
            const Taps& t = horizontal_.taps[size_t(x)];
            const float* w = horizontal_.weights.data() + t.weights;
            const float* from = line + 4 * t.first;
            float acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < t.count; ++k) {
                for (int c = 0; c < 4; ++c) acc[c] += w[k] * from[4 * k + c];
            }
            for (int c = 0; c < 4; ++c) row[4 * x + c] = acc[c];
        }
    }
    const size_t rowLength = size_t(outWidth) * 4;
    for (int y = 0; y < placement_.height; ++y) {
        const Taps& t = vertical_.taps[size_t(y)];
        const float* w = vertical_.weights.data() + t.weights;
        float* acc = outputLine_.data();
        std::fill(acc, acc + rowLength, 0.0f);
        for (int k = 0; k < t.count; ++k) {
            const float* from = rows_.data() + size_t(t.first + k) * rowLength;
            const float wk = w[k];
            for (size_t i = 0; i < rowLength; ++i) acc[i] += wk * from[i];
        }
        uint32_t* out = frame_.data() + size_t(placement_.y + y) * frameWidth_ + placement_.x;
        for (int x = 0; x < outWidth; ++x) {
            uint32_t word = 0;
            for (int c = 0; c < 4; ++c) {
                // The cubic has negative weights and can overshoot at hard edges. Clamping keeps
                // the conversion defined and stops one channel spilling into the next: at most
                // 255.5 truncates to 255.
                const float v = std::clamp(acc[4 * x + c], 0.0f, 255.0f);
                word |= uint32_t(v + 0.5f) << (8 * c);
            }
            out[x] = word;
        }
    }
    return frame_.data();
}
