#pragma once
// Turns a stored song module into the playable song.
#include <cstddef>
#include <cstdint>

// The largest module accepted, far beyond any song this player can use (the built-in module is
// under 100 kB): the format's 32-bit counts would otherwise let a file claim terabytes.
inline constexpr size_t kMaxModuleBytes = size_t(16) << 20;

// `module` is the stored (scrambled) module; it is unscrambled in place and kept by the song.
// Throws platform::UserError (kExitBadInput) for a module that is not valid or is larger than
// kMaxModuleBytes.
void loadSong(uint8_t* module, size_t length);
