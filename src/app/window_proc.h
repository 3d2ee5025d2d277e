#pragma once
// The window procedure: the keys the show reacts to and the end of the window.
#include "platform/messages.h"

void windowProc(const platform::Message& message);
