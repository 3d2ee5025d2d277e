#pragma once
// Every texture picture of the show, built in the order the show constructs them, and the
// option that writes them out as PNG files for artists and tests.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "texgen/texture_generator.h"

namespace texgen {

// One picture, 512 x 512 A8R8G8B8 with rows tightly packed; empty until its recipe runs.
class PixelBuffer {
  public:
    static constexpr size_t kPixels = size_t(kCanvasSize) * kCanvasSize;

    // Makes the picture black and returns its pixels.
    uint32_t* allocate();
    uint32_t* data() { return pixels_.get(); }
    const uint32_t* data() const { return pixels_.get(); }
    size_t size() const { return pixels_ ? kPixels : 0; }
    uint32_t operator[](size_t i) const { return pixels_[i]; }
    // The same pixels (or both empty).
    bool operator==(const PixelBuffer& other) const;

  private:
    struct Free {
        void operator()(uint32_t* pixels) const;
    };
    std::unique_ptr<uint32_t[], Free> pixels_;
};

struct ShowTextures {
    PixelBuffer revealMask;  // the reveal mask's own texture, made before the recipes run
    PixelBuffer streakTexture;
    PixelBuffer skyTextureA;
    PixelBuffer skyTextureB;
    PixelBuffer skyTextureC;
    PixelBuffer skyTextureD;
    PixelBuffer skyGradientTexture;
    PixelBuffer dissolveMask;
    PixelBuffer blackTexture;
    PixelBuffer discTexture;
    PixelBuffer cellStoneTexture;
    PixelBuffer cellBlueTexture;
    PixelBuffer fadeTexture;
    PixelBuffer horizonFadeTexture;
    PixelBuffer detailNoiseTexture;
    PixelBuffer reflectionTexture;
    PixelBuffer altReflectionTexture;
    PixelBuffer spikeBallTexture;
    PixelBuffer logoTexture;
    PixelBuffer groupNameTexture;
    PixelBuffer titleTexture;
    PixelBuffer creditsTexture;
    PixelBuffer flareTexture;
    PixelBuffer glowTexture;
};

// How the show holds each picture: its member name, whether the texture has mip levels and
// whether its alpha byte carries anything (the rest have alpha 0).
struct ShowTextureInfo {
    const char* name;
    PixelBuffer ShowTextures::*member;
    bool mipmapped;
    bool hasAlpha;
};
inline constexpr int kShowTextureCount = 24;
const std::array<ShowTextureInfo, kShowTextureCount>& showTextureTable();

// The reveal mask and every recipe, computed side by side on worker threads from the moment
// the build is made, so that the pictures come while the caller does other start-up work.
// Whatever the number of threads, the pictures and the runtime rand state that take() leaves
// are those of running every recipe in the show's order on the caller's thread (every noise
// fill seeds rand itself, and the state the last one leaves is carried back to the caller).
class ShowTextureBuild {
  public:
    // Starts `workers` threads (none: everything runs in take()).
    explicit ShowTextureBuild(int workers);
    ~ShowTextureBuild();
    ShowTextureBuild(const ShowTextureBuild&) = delete;
    ShowTextureBuild& operator=(const ShowTextureBuild&) = delete;

    // Runs on the calling thread the recipes no worker has started, waits for the rest and
    // hands over the pictures; call once.
    ShowTextures take();

    // After take(): how long after the build was made the last picture was done, how long
    // take() kept its caller (running recipes or waiting), and the threads that ran recipes.
    struct Timing {
        double readyMs = 0;
        double takeMs = 0;
        int threads = 0;
    };
    const Timing& timing() const { return timing_; }

  private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
    std::vector<std::thread> workers_;
    Timing timing_;
};

// The worker threads worth starting beside a caller that has other work of its own: one per
// further processor.
int backgroundTextureWorkers();

// Builds the set with `threads` threads in all, the caller's included.
ShowTextures buildShowTextures(int threads = 1);

// Builds the set and writes each picture to `dir`/<member>.png, with alpha where the texture
// has it. Creates `dir` if needed; throws platform::UserError when it cannot be written.
void writeShowTextures(const std::string& dir);

}  // namespace texgen
