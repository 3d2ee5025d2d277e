// The show drawn two times finer and averaged back down 2:1 is the picture drawn at 800 x 600:
// the same geometry in the same places, only with smoother edges and finer texture levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "geometry/startup_meshes.h"
#include "gfx/device.h"
#include "platform/crt_random.h"
#include "platform/messages.h"
#include "show/show.h"
#include "support/allocation_counter.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

// Moments of each scene, drawn in this order after the warm-up as play draws them: the title
// and the twist mesh, the spike ball, the metaballs, the tiled floor and the greeting, the
// morphing shapes, the funnel of flares, the bumped picture.
const float kTimes[] = {4.0f, 20.0f, 50.0f, 65.0f, 80.0f, 100.0f, 120.0f, 138.0f};

using Frame = std::vector<uint32_t>;

// Builds the show on a device drawing `scale` times finer, as start-up does from one rand
// state, and draws kTimes; every frame comes back averaged down to 800 x 600. `allocations`
// counts what the frames after the warm-up allocated.
std::vector<Frame> drawShow(int scale, long* allocations) {
    g_device = new gfx::Device(kWidth, kHeight, scale);
    crt::srand(1);
    prepareStartupMeshes();
    g_show = new Show();
    for (float t : {10.0f, 70.0f, 130.0f}) g_show->render(t);
    std::vector<Frame> frames;
    *allocations = 0;
    for (float t : kTimes) {
        allocation_counter::allocations = 0;
        allocation_counter::counting = true;
        g_show->render(t);
        allocation_counter::counting = false;
        *allocations += allocation_counter::allocations;
        const gfx::Surface& b = g_device->backBuffer();
        Frame f(size_t(kWidth) * kHeight);
        const int n = scale * scale;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                std::array<int, 3> sum{};
                for (int j = 0; j < scale; ++j) {
                    for (int i = 0; i < scale; ++i) {
                        const uint32_t p = b.at(x * scale + i, y * scale + j);
                        for (int c = 0; c < 3; ++c) sum[size_t(c)] += (p >> (8 * c)) & 0xff;
                    }
                }
                uint32_t word = 0;
                for (int c = 0; c < 3; ++c)
                    word |= uint32_t((sum[size_t(c)] + n / 2) / n) << (8 * c);
                f[size_t(y) * kWidth + x] = word;
            }
        }
        frames.push_back(std::move(f));
    }
    platform::clearMessages();
    delete g_show;
    g_show = nullptr;
    delete g_device;
    g_device = nullptr;
    return frames;
}

struct Difference {
    double meanAbs;    // over every colour channel of every pixel
    int percentile99;  // of the largest channel difference per pixel
    int percentile99_9;
};

Difference compare(const Frame& a, const Frame& b) {
    std::array<int, 256> histogram{};
    double total = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int largest = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(int((a[i] >> (8 * c)) & 0xff) - int((b[i] >> (8 * c)) & 0xff));
            total += d;
            largest = std::max(largest, d);
        }
        ++histogram[size_t(largest)];
    }
    auto percentile = [&](double share) {
        const double wanted = share * double(a.size());
        double seen = 0;
        for (int d = 0; d < 256; ++d) {
            seen += histogram[size_t(d)];
            if (seen >= wanted) return d;
        }
        return 255;
    };
    return {total / (3.0 * double(a.size())), percentile(0.99), percentile(0.999)};
}

// What may differ: edges, which the finer picture averages over four samples (an edge pixel
// can move by half its contrast, but edges are well under 1% of the pixels); minified textures,
// which sample one mip level finer and so come out a little sharper (many pixels, a few steps
// each); and positions, spread by up to a quarter pixel towards the borders so that border
// pixels stay covered. Measured: means 0.8 to 1.9, 99th percentiles 14 to 50. A picture drawn
// a quarter pixel off throughout already shows means up to 3.1; one drawn at the wrong size or
// place is far beyond.
TEST(ShowAtScale, TwiceFinerAveragedDownIsThePictureAtItsOwnSize) {
    allocateBuilderScratch();
    long plainAllocations = 0, fineAllocations = 0;
    const std::vector<Frame> plain = drawShow(1, &plainAllocations);
    const std::vector<Frame> fine = drawShow(2, &fineAllocations);
    for (size_t k = 0; k < std::size(kTimes); ++k) {
        const Difference d = compare(plain[k], fine[k]);
        std::printf("t %6.2f: mean %.3f, 99%% %d, 99.9%% %d\n", double(kTimes[k]), d.meanAbs,
                    d.percentile99, d.percentile99_9);
        EXPECT_LT(d.meanAbs, 2.5) << "frame at " << kTimes[k];
        EXPECT_LT(d.percentile99, 64) << "frame at " << kTimes[k];
    }
    // Frames allocate nothing after start-up, at any scale.
    EXPECT_EQ(plainAllocations, 0);
    EXPECT_EQ(fineAllocations, 0);
}

}  // namespace
