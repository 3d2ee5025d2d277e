#pragma once
// Playing the show in a window with sound, from start-up to shutdown.
#include "app/command_line.h"

// Returns the process exit code.
int runPlay(const Options& options);
