// A handful of frames of the show, reduced to 200 x 150 thumbnails and compared with the stored
// ones within a tolerance, so that work on the device underneath cannot change the picture
// unnoticed. The frames are drawn in order after the warm-up frames, as playing draws them.
// tools/update-goldens rewrites the stored thumbnails (only on purpose).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/png_writer.h"
#include "show_fixture.h"

namespace {

constexpr int kReduce = 4;
constexpr int kThumbWidth = 800 / kReduce;
constexpr int kThumbHeight = 600 / kReduce;

// One moment of each part of the show.
const float kGoldenTimes[] = {1.0f, 16.0f, 23.5f, 30.0f, 45.5f, 47.5f,
                              62.0f, 75.0f, 92.0f, 120.0f, 138.0f, 142.0f};

std::vector<uint32_t> thumbnail(const gfx::Surface& frame) {
    std::vector<uint32_t> thumb(kThumbWidth * kThumbHeight);
    for (int ty = 0; ty < kThumbHeight; ++ty) {
        for (int tx = 0; tx < kThumbWidth; ++tx) {
            uint32_t sum[3] = {0, 0, 0};
            for (int y = 0; y < kReduce; ++y) {
                for (int x = 0; x < kReduce; ++x) {
                    const uint32_t p = frame.at(tx * kReduce + x, ty * kReduce + y);
                    for (int c = 0; c < 3; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
                }
            }
            uint32_t out = 0xFF000000;
            for (int c = 0; c < 3; ++c) out |= ((sum[c] + 8) / 16) << (8 * c);
            thumb[ty * kThumbWidth + tx] = out;
        }
    }
    return thumb;
}

std::string goldenPath(float t) {
    char name[64];
    std::snprintf(name, sizeof name, "/t%06.2f.png", double(t));
    return std::string(KESTRANE_GOLDEN_DIR) + name;
}

struct Difference {
    double meanAbs;       // over all channels
    double shareOver16;   // channel values more than 16 apart
};

Difference compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    double total = 0;
    int over = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(int((a[i] >> (8 * c)) & 0xFF) - int((b[i] >> (8 * c)) & 0xFF));
            total += d;
            over += d > 16;
        }
    }
    return {total / (3.0 * a.size()), double(over) / (3.0 * a.size())};
}

TEST(GoldenFrames, ThumbnailsMatchTheStoredOnes) {
    BuiltShow::get();
    const bool update = std::getenv("KESTRANE_UPDATE_GOLDENS") != nullptr;
    for (float t : kGoldenTimes) {
        g_show->render(t);
        const std::vector<uint32_t> thumb = thumbnail(g_device->backBuffer());
        if (update) {
            platform::writePng(goldenPath(t), thumb.data(), kThumbWidth, kThumbHeight,
                               kThumbWidth * 4, false);
            continue;
        }
        int width = 0, height = 0;
        const std::vector<uint32_t> golden = platform::readPng(goldenPath(t), width, height);
        ASSERT_EQ(width, kThumbWidth) << t;
        ASSERT_EQ(height, kThumbHeight) << t;
        const Difference d = compare(thumb, golden);
        // Small rounding changes in the device move a few values by a step or two; a changed
        // picture moves many by much more.
        EXPECT_LT(d.meanAbs, 1.5) << "frame at " << t;
        EXPECT_LT(d.shareOver16, 0.01) << "frame at " << t;
    }
}

}  // namespace
