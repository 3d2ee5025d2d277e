#pragma once
// Fits a rendered picture into a frame of another size for video sites: the picture keeps its
// aspect, is centred, and the rest of the frame is black. Reduction averages the area each
// frame pixel covers; enlargement is a separable Catmull-Rom cubic, which stays sharp without
// the ringing of longer kernels around the show's hard-edged text. Every buffer is made by the
// constructor, so fitting a frame allocates nothing, and the result is the same on every run.
#include <cstddef>
#include <cstdint>
#include <vector>

class FrameResampler {
  public:
    // Where the picture lands inside the frame.
    struct Placement {
        int x = 0, y = 0, width = 0, height = 0;
    };

    // For pictures of sourceWidth x sourceHeight into frames of frameWidth x frameHeight.
    FrameResampler(int sourceWidth, int sourceHeight, int frameWidth, int frameHeight);

    // Fits a picture whose rows are `pitchPixels` words apart; the frame stays valid until the
    // next call. Pixels are A8R8G8B8 words; every channel is resampled alike.
    const uint32_t* fit(const uint32_t* picture, int pitchPixels);

    int frameWidth() const { return frameWidth_; }
    int frameHeight() const { return frameHeight_; }
    const Placement& placement() const { return placement_; }

  private:
    // One output pixel along an axis: the weighted sum of `count` source pixels from `first`.
    struct Taps {
        int first = 0;
        int count = 0;
        size_t weights = 0;  // index of the first weight in the axis's weight table
    };
    struct Axis {
        std::vector<Taps> taps;
        std::vector<float> weights;
    };
    static Axis makeAxis(int sourceSize, int outputSize);

    int sourceWidth_, sourceHeight_;
    int frameWidth_, frameHeight_;
    Placement placement_;
    Axis horizontal_, vertical_;
    std::vector<float> sourceLine_;  // one picture row, 4 channels
    std::vector<float> rows_;        // the picture resampled across: sourceHeight rows
    std::vector<float> outputLine_;  // one frame row of the picture, before rounding
    std::vector<uint32_t> frame_;
};
