#pragma once
// Turns a stored song module into the playable song.
#include <cstddef>
#include <cstdint>

// `module` is the stored (scrambled) module; it is unscrambled in place and kept by the song.
void loadSong(uint8_t* module, size_t length);
