#pragma once
// The loading screen: a small grey picture in the middle of the screen while content is built.
#include <cstdint>

// Clears the screen, draws the 32 x 32 picture as single points and presents it.
void drawLoadingPicture(const uint8_t* picture);
