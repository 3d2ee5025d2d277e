#pragma once
// The second scene's tile squares, clipped at the screen's left and right edges.
#include "show/screen_layers.h"

// Corners 0 top left, 1 top right, 2 bottom left, 3 bottom right. Only x is clipped: a corner
// beyond x = 0 or x = 800 moves to the edge and its u follows, so the texture keeps its
// proportions.
void clipTileQuad(ScreenQuad& quad);
