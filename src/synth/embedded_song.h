#pragma once
// The song module compiled into the program, in its stored (scrambled) form. Writable: the
// loader unscrambles it in place and the song keeps pointing into it.
#include <cstddef>
#include <cstdint>

extern uint8_t g_songModule[];
extern const size_t g_songModuleSize;
