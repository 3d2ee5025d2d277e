#pragma once
// Every texture picture of the show, built in the order the show constructs them, and the
// option that writes them out as PNG files for artists and tests.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace texgen {

using PixelBuffer = std::vector<uint32_t>;  // 512 x 512 A8R8G8B8, rows tightly packed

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

// Runs the reveal mask and every recipe in the show's order. With more than one thread the
// recipes run side by side; the pictures and the runtime rand state left behind are the same
// as with one thread (every noise fill seeds rand itself, and the state the last one leaves is
// carried back to the caller).
ShowTextures buildShowTextures(int threads = 1);

// Builds the set and writes each picture to `dir`/<member>.png, with alpha where the texture
// has it. Creates `dir` if needed; throws platform::UserError when it cannot be written.
void writeShowTextures(const std::string& dir);

}  // namespace texgen
