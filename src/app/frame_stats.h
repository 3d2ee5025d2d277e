#pragma once
// How long the show took to draw its frames, per part of the show, for the summary that a
// capture prints (the writing of pictures excluded).
#include <cstddef>
#include <string>
#include <vector>

class FrameStats {
  public:
    // Room for `frames` samples, so that recording allocates nothing.
    explicit FrameStats(size_t frames);
    void add(float showTime, double milliseconds);
    // One line per part that had frames: count, mean, 99th percentile and slowest, in ms.
    std::string report() const;

  private:
    static constexpr int kParts = 4;  // black frames, then the three scenes
    std::vector<double> times_[kParts];
};
