// The marble family: two warped plasmas added, tone-curved and coloured by a gradient.
#include "texgen/recipe_steps.h"
#include "texgen/recipes.h"

namespace texgen {
namespace {

const CurvePoint kMarbleCurve[] = {{0, 0}, {56, 25}, {170, 240}, {255, 255}};
// Bright only where the marble is darkest.
const CurvePoint kDarkVeinCurve[] = {{0, 60}, {10, 15}, {30, 0}, {255, 0}};
const GradientKey kBlueMarbleKeys[] = {{0, 0, 128, {41, 137, 204}}, {512, 0, -1, {255, 255, 255}}};

// The two warped plasmas, added into layer 2 (layer 5 keeps the second).
void marbleBase(TextureGenerator& gen) {
    gen.setLayerCount(16);
    gen.plasma(0, 1, 32000);
    gen.scaleBrightness(0, 0.5f);
    gen.sineWarp(0, 3, 20, 0.257813f, 2, 69, 0.324219f, 2);
    gen.adjustHsv(2, 0, 255, 0, 256, 0, 183);
    gen.plasma(1, 1, 38008);
    gen.scaleBrightness(1, 0.5f);
    gen.sineWarp(1, 1, 20, 0.246094f, 1, 69, 0.324219f, 3);
    gen.sineWarp(3, 1, 121, 0.257813f, 1, 69, 0.324219f, 5);
    gen.addLayer(2, 5);
}

// The coloured marble in layer 2, darkest veins cut out.
void tintedMarbleBody(TextureGenerator& gen, const GradientKey* keys, int keyCount) {
    marbleBase(gen);
    gen.applyCurve(2, kMarbleCurve, 4);
    grey(gen, 2);
    gen.addLayer(6, 2);  // layer 6 is still empty: a copy of the grey marble
    gen.verticalGradient(4, keys, keyCount);
    gen.mixYiq(2, 4, 0x11);
    grey(gen, 6);
    gen.applyCurve(6, kDarkVeinCurve, 4);
    gen.subtractLayer(2, 6);
}

}  // namespace

void makeTintedMarble(uint32_t* pixels, uint32_t* secondary, const GradientKey* keys,
                      int keyCount) {
    TextureGenerator gen;
    tintedMarbleBody(gen, keys, keyCount);
    gen.writePixels(2, pixels, kPixelPitch);
    gen.adjustHsv(2, 13, 256, 0, 180, 0, 256);
    gen.writePixels(2, secondary, kPixelPitch);
}

void makeBlueMarbleTextures(uint32_t* pixels, uint32_t* secondary) {
    makeTintedMarble(pixels, secondary, kBlueMarbleKeys, 2);
}

void makeBrightMarbleTexture(uint32_t* pixels) {
    TextureGenerator gen;
    tintedMarbleBody(gen, kBlueMarbleKeys, 2);
    gen.scaleBrightness(2, 1.5f);
    gen.writePixels(2, pixels, kPixelPitch);
}

void makeBlueAndBrightMarbleTextures(uint32_t* pixels, uint32_t* secondary, uint32_t* bright) {
    TextureGenerator gen;
    tintedMarbleBody(gen, kBlueMarbleKeys, 2);
    gen.addLayer(7, 2);  // layer 7 is still empty: a copy for the bright marble
    gen.writePixels(2, pixels, kPixelPitch);
    gen.adjustHsv(2, 13, 256, 0, 180, 0, 256);
    gen.writePixels(2, secondary, kPixelPitch);
    gen.scaleBrightness(7, 1.5f);
    gen.writePixels(7, bright, kPixelPitch);
}

void makeMarbleAlphaTexture(uint32_t* pixels) {
    TextureGenerator gen;
    marbleBase(gen);
    gen.applyCurve(2, kMarbleCurve, 4);
    grey(gen, 2);
    grey(gen, 5);
    gen.addLayer(2, 5);
    // A bright centre, dimmer towards the edge.
    gen.radialFalloff(10, 0, 512);
    grey(gen, 10);
    gen.scaleBrightness(10, 0.9f);
    gen.addConstant(10, 41);
    gen.multiplyLayer(2, 10);
    // Fine noise in the red byte only.
    gen.noiseFill(4, 0, 4, 123);
    gen.scaleBrightness(4, 0.2f);
    gen.addLayer(2, 4);
    gen.invert(2);
    gen.writePixelsGreenAlpha(2, pixels, kPixelPitch);
}

}  // namespace texgen
