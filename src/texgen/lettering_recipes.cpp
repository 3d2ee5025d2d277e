// Lettering: the wobbly word, the title and credit plates, the ring and the group logo.
#include "texgen/recipe_steps.h"
#include "texgen/recipes.h"

namespace texgen {
namespace {

// clang-format off
// Outline shapes: contour count, then per contour its point count and per point
// (x, y, inX, inY, outX, outY); anchors in design units, handles in layer pixels.
const int16_t kTitleBars[] = {
    2,
    4, 312, 480, 0, 0, 0, 0, 712, 480, 0, 0, 0, 0, 712, 484, 0, 0, 0, 0, 312, 484, 0, 0, 0, 0,
    4, 312, 536, 0, 0, 0, 0, 712, 536, 0, 0, 0, 0, 712, 540, 0, 0, 0, 0, 312, 540, 0, 0, 0, 0,
};

const int16_t kCreditBars[] = {
    2,
    4, 292, 480, 0, 0, 0, 0, 732, 480, 0, 0, 0, 0, 732, 484, 0, 0, 0, 0, 292, 484, 0, 0, 0, 0,
    4, 292, 536, 0, 0, 0, 0, 732, 536, 0, 0, 0, 0, 732, 540, 0, 0, 0, 0, 292, 540, 0, 0, 0, 0,
};

// Two near-circles; the even-odd fill leaves a thin ring between them.
const int16_t kRing[] = {
    2,
    4, 265, 512, 0, 136, 0, -136,   512, 265, -136, 0, 136, 0,
       758, 512, 0, -136, 0, 136,   512, 758, 136, 0, -136, 0,
    4, 269, 512, 0, 134, 0, -134,   512, 268, -133, 0, 133, 0,
       754, 512, 0, -134, 0, 134,   512, 755, 133, 0, -133, 0,
};

// A rule along the top of the name with an arch over it, and one along the bottom with a
// swell hanging under it.
const int16_t kLogoRules[] = {
    2,
    8, 272, 464, 0, 0, 0, 0,        288, 464, -8, 0, 70, -2,
       432, 296, -13, 49, 80, 198,  640, 364, -28, 59, 2, 14,
       736, 464, -38, -2, 8, 0,     752, 464, 0, 0, 0, 0,
       752, 472, 0, 0, -40, 0,      272, 472, 40, 0, 0, 0,
    8, 272, 552, 0, 0, 48, 0,       752, 552, -83, 0, 0, 0,
       752, 560, 0, 0, 0, 0,        736, 560, 8, 0, -49, -5,
       593, 716, 17, -56, -105, -132, 376, 675, 87, -66, -20, -56,
       288, 560, 22, 3, -8, 0,      272, 560, 0, 0, 0, 0,
};
// clang-format on

void plate(uint32_t* pixels, int height, const char* text, int x, int y, const int16_t* bars) {
    TextureGenerator gen;
    gen.setLayerCount(4);
    gen.drawText(0, 0, height, text, "Verdana", x, y, 400, 0);
    grey(gen, 0);
    gen.fillOutline(1, 0, bars);
    grey(gen, 1);
    gen.addLayer(0, 1);
    gen.writePixels(0, pixels, kPixelPitch);
}

}  // namespace

void makeWobblyWordTexture(uint32_t* pixels) {
    TextureGenerator gen;
    gen.setLayerCount(16);
    gen.drawText(0, 0, 140, "bazu", "Times New Roman", 25, 130, 600, 0);
    gen.adjustHsv(0, 0, 0, 0, 0, 0, 256);
    gen.noiseFill(1, 0, 16, 0);
    gen.displace(0, 1, 0, 0.2f, 1, 0, 0.2f, 2);
    gen.writePixels(2, pixels, kPixelPitch);
}

void makeTitleTexture(uint32_t* pixels) {
    plate(pixels, 29, "K E S T R A N E", 123, 450, kTitleBars);
}

void makeCreditsTexture(uint32_t* pixels) {
    plate(pixels, 25, "v r 3 n & m a l v i k", 90, 456, kCreditBars);
}

void makeRingAndLogoTextures(uint32_t* pixels, uint32_t* secondary) {
    TextureGenerator gen;
    gen.setLayerCount(16);
    gen.fillOutline(1, 0, kRing);
    grey(gen, 1);
    gen.writePixels(1, pixels, kPixelPitch);
    gen.setLayerCount(4);
    gen.drawText(0, 0, 46, "T O R V E L", "Verdana", 50, 420, 400, 0);
    grey(gen, 0);
    gen.fillOutline(1, 0, kLogoRules);
    grey(gen, 1);
    gen.addLayer(0, 1);
    gen.writePixels(0, secondary, kPixelPitch);
}

}  // namespace texgen
