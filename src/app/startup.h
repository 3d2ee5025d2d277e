#pragma once
// The start-up sequence shared by playing and by offline rendering.
#include <memory>

#include "app/command_line.h"
#include "platform/window.h"

extern platform::Window* g_window;

// Opens the window and the device that presents into it.
void createWindowAndDevice(bool windowed);

// A device whose presented pictures go nowhere (offline rendering reads the back buffer),
// drawing `scale` times finer each way.
void createHeadlessDevice(int scale);

// Builds every mesh and texture behind the two loading pictures, then runs the warm-up frames.
void buildShow();

// Destroys the show.
void destroyShow();
