#pragma once
// The fixed recipes that compute every texture of the show. Each fills 512 x 512 A8R8G8B8
// pixel buffers (rows tightly packed) from its own generator; all randomness is seeded inside,
// so a recipe gives the same pixels whenever it runs. Recipes with two pictures write the
// second into `secondary`.
#include <cstdint>

#include "texgen/texture_generator.h"

namespace texgen {

inline constexpr int kPixelCount = kCanvasSize * kCanvasSize;
inline constexpr int kPixelPitch = kCanvasSize * 4;

void makeTintedMarble(uint32_t* pixels, uint32_t* secondary, const GradientKey* keys, int keyCount);
void makeBlueMarbleTextures(uint32_t* pixels, uint32_t* secondary);
void makeBrightMarbleTexture(uint32_t* pixels);
void makeMarbleAlphaTexture(uint32_t* pixels);
// The blue marble pair and the bright marble from one computation of the marble they share.
void makeBlueAndBrightMarbleTextures(uint32_t* pixels, uint32_t* secondary, uint32_t* bright);

void makeCellBlueTexture(uint32_t* pixels);
void makeCellStoneTexture(uint32_t* pixels);
// Both cell textures from one computation of the body they share.
void makeCellTextures(uint32_t* blue, uint32_t* stone);

void makeSkyTexture(uint32_t* pixels);
// The four sky layers: a blue plasma, its brightest blotches, and the same for a cyan plasma.
void makePlasmaTextures(uint32_t* skyA, uint32_t* skyB, uint32_t* skyC, uint32_t* skyD);
void makeStreakTexture(uint32_t* pixels);
void makeDetailNoiseTexture(uint32_t* pixels);
void makeFadeTexture(uint32_t* pixels);

void makeGlowTexture(uint32_t* pixels);
void makeDiscTexture(uint32_t* pixels);
void makeBlackTexture(uint32_t* pixels);
void makeWhiteTexture(uint32_t* pixels);
// The reveal mask's picture: the glow spot with the spot also in alpha.
void makeRevealMaskTexture(uint32_t* pixels);

void makeWobblyWordTexture(uint32_t* pixels);
void makeTitleTexture(uint32_t* pixels);
void makeCreditsTexture(uint32_t* pixels);
void makeRingAndLogoTextures(uint32_t* pixels, uint32_t* secondary);

}  // namespace texgen
