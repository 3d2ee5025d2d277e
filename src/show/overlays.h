#pragma once
// The group name, title and credits: a texture cut into a 20 x 20 grid of tiles, each flipping
// in about its diagonal, lying flat for a while and flipping out again, as a diagonal wave
// across the grid.
class Texture;

// Draws one overlay for overlay time tau; nothing (and no state touched) before its start or
// after its end, about 8.57 s later.
void drawTileOverlay(Texture& texture, float tau, float zoom, float shiftX, float shiftY);
// The camera and render states for the tiles.
void beginOverlayPass(float zoom);
void drawOverlayTile(float angle, float spin, float centreX, float centreY, float halfSize,
                     float shiftX, float shiftY, float scale);
