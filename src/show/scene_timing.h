#pragma once
// The scenes' pure functions of time: how the cameras, flares, tiles and fades move. Kept
// apart from the drawing so that their timing can be checked on its own.

// Which scene owns show time t (0 for the black frames before and after the scenes) and the
// local time it is given.
struct SceneChoice {
    int scene;
    float localTime;
};
SceneChoice chooseScene(float t);

// An overlay tile's fold for e = overlay time × 1.7: false while the tile is not drawn,
// otherwise the angle it is turned out of the screen's plane (0 while it lies flat).
bool overlayTileAngle(double e, int column, int row, float& angle);

// Scene 1, show time t: the camera's orbit angle (a steady turn with an extra half-turn eased
// in between 15.2 and 24 s), and the flares' displacement (blown out to 420, pulled in to 2 by
// 20 s, growing to 12 by 24.84 s, jumping to 42 there and bursting out to about 498.7 at 32 s).
float orbitAngle(float t);
float flareVectorScale(float t);

// Scene 2, local time t: the camera target's height (down from 110 in the first second, 0, up
// from 29 s), and a tile's pulsing half size at row position r and column j.
float cameraHeight(float t);
float tileSize(float r, float j);

// Scene 3, local time t: which camera path flies and at what parameter, and the fade-out alpha
// for scene time s (0 outside the fade).
struct PathChoice {
    int path;
    float parameter;
};
PathChoice cameraPathAt(float t);
int fadeOutAlpha(float s);
