#pragma once
// The window procedure: the keys the show reacts to (the show's own and the viewer's play
// controls) and the end of the window.
#include "platform/messages.h"

void windowProc(const platform::Message& message);
