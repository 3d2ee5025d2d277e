// Cellular stone, skies, streaks, spots and plain colours.
#include "texgen/recipe_steps.h"
#include "texgen/recipes.h"

namespace texgen {
namespace {

// A blue plasma pushed around by a cellular distance field, in layer 1.
void cellBlueBody(TextureGenerator& gen) {
    gen.setLayerCount(16);
    gen.plasma(0, 0, 8000);
    gen.adjustHsv(0, 155, 256, 0, 149, 63, 123);
    gen.cells(2, 0, 52, 100, 8000);
    gen.displace(0, 2, 0, 0.296875f, 2, 0, 0.367188f, 1);
}

// Writes the plasma in layer 0 as it is, then only its brightest blotches.
void plasmaPair(TextureGenerator& gen, uint32_t* plain, uint32_t* blotches) {
    gen.writePixels(0, plain, kPixelPitch);
    gen.addConstant(0, -192);
    gen.scaleBrightness(0, 6.0f);
    gen.writePixels(0, blotches, kPixelPitch);
}

void spot(TextureGenerator& gen) {
    gen.radialFalloff(0, 0, 512);
    gen.radialFalloff(0, 1, 512);
    gen.radialFalloff(0, 2, 512);
}

}  // namespace

void makeCellBlueTexture(uint32_t* pixels) {
    TextureGenerator gen;
    cellBlueBody(gen);
    gen.writePixels(1, pixels, kPixelPitch);
}

void makeCellStoneTexture(uint32_t* pixels) {
    TextureGenerator gen;
    cellBlueBody(gen);
    grey(gen, 1);
    gen.contrast(1, 2.0f);
    gen.writePixels(1, pixels, kPixelPitch);
}

void makeCellTextures(uint32_t* blue, uint32_t* stone) {
    TextureGenerator gen;
    cellBlueBody(gen);
    gen.writePixels(1, blue, kPixelPitch);
    grey(gen, 1);
    gen.contrast(1, 2.0f);
    gen.writePixels(1, stone, kPixelPitch);
}

void makeSkyTexture(uint32_t* pixels) {
    static const GradientKey keys[] = {{0, 0, 128, {0, 0, 0}},
                                       {64, 0, 128, {17, 34, 102}},
                                       {320, 0, 128, {41, 137, 204}},
                                       {511, 0, 128, {0, 0, 0}},
                                       {512, 0, -1, {0, 0, 0}}};
    TextureGenerator gen;
    gen.setLayerCount(16);
    gen.verticalGradient(1, keys, 5);
    gen.addConstant(1, 20);
    gen.plasma(0, 0, 432);
    gen.adjustHsv(0, 0, 256, 0, 0, 0, 100);  // grey at 100/256 strength
    gen.addLayer(1, 0);
    gen.writePixels(1, pixels, kPixelPitch);
}

void makePlasmaTextures(uint32_t* skyA, uint32_t* skyB, uint32_t* skyC, uint32_t* skyD) {
    TextureGenerator gen;
    gen.setLayerCount(16);
    gen.plasma(0, 2, 1);  // blue only
    plasmaPair(gen, skyA, skyB);
    gen.setLayerCount(16);
    gen.plasma(0, 2, 99002);
    gen.adjustHsv(0, 0, 229, 0, 256, 0, 256);  // blue turned towards cyan
    plasmaPair(gen, skyC, skyD);
}

void makeStreakTexture(uint32_t* pixels) {
    TextureGenerator gen;
    gen.setLayerCount(16);
    gen.noiseFill(5, 0, 8, 0);
    gen.noiseFill(6, 0, 8, 2000);
    gen.subtractLayer(5, 6);
    // Column warps of up to a whole canvas smear the noise into long vertical streaks.
    gen.sineWarp(5, 0, 0, 0.023438f, 15, 72, 1.0f, 6);
    gen.sineWarp(6, 4, 0, 0.011719f, 15, 109, 1.0f, 7);
    gen.sineWarp(7, 0, 0, 0.011719f, 32, 181, 0.742188f, 8);
    grey(gen, 8);
    gen.writePixels(8, pixels, kPixelPitch);
}

void makeDetailNoiseTexture(uint32_t* pixels) {
    TextureGenerator gen;
    gen.setLayerCount(4);
    gen.noiseFill(0, 0, 32, 1234);
    gen.displace(0, 0, 0, 0.5f, 0, 0, 0.5f, 1);
    gen.contrast(0, 1.7f);
    gen.adjustHsv(1, 163, 0, 0, 209, 0, 111);
    grey(gen, 1);
    // The grey noise prepared in layer 1 is not what the show used: it wrote layer 2, which
    // nothing draws into, so the additive detail stage of the morph meshes adds black. We keep
    // that look; the steps above still run because the noise fill leaves the runtime rand
    // state where later users of rand expect it.
    gen.writePixels(2, pixels, kPixelPitch);
}

void makeFadeTexture(uint32_t* pixels) {
    static const GradientKey keys[] = {{0, 0, 128, {255, 255, 255}},
                                       {64, 0, 128, {255, 255, 255}},
                                       {256, 0, 128, {64, 64, 64}},
                                       {512, 0, 128, {0, 0, 0}}};
    TextureGenerator gen;
    gen.setLayerCount(1);
    gen.verticalGradient(0, keys, 4);
    gen.writePixels(0, pixels, kPixelPitch);
}

void makeGlowTexture(uint32_t* pixels) {
    TextureGenerator gen;
    gen.setLayerCount(16);
    spot(gen);
    gen.writePixels(0, pixels, kPixelPitch);
}

void makeDiscTexture(uint32_t* pixels) {
    TextureGenerator gen;
    gen.setLayerCount(1);
    gen.radialFalloff(0, 0, 512);
    gen.scaleBrightness(0, 64.0f);
    gen.adjustHsv(0, 0, 0, 0, 0, 0, 256);
    gen.writePixels(0, pixels, kPixelPitch);
}

void makeBlackTexture(uint32_t* pixels) {
    TextureGenerator gen;
    gen.setLayerCount(16);
    gen.writePixels(0, pixels, kPixelPitch);
}

void makeWhiteTexture(uint32_t* pixels) {
    TextureGenerator gen;
    gen.setLayerCount(16);
    gen.invert(0);
    gen.writePixels(0, pixels, kPixelPitch);
}

void makeRevealMaskTexture(uint32_t* pixels) {
    TextureGenerator gen;
    spot(gen);
    gen.writePixelsGreenAlpha(0, pixels, kPixelPitch);
}

}  // namespace texgen
