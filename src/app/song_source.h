#pragma once
// Chooses the song module the show plays: the built-in one or a module file.
#include <string>

// Reads and checks a module file now, before any output exists, so that a bad one is refused
// before any work; loadShowSong then uses these bytes. Throws platform::UserError for a file
// that cannot be read, is larger than any module, or is not a valid module.
void prepareShowSong(const std::string& songFile);

// Loads the song (`songFile` empty: the built-in module); throws platform::UserError as
// prepareShowSong does.
void loadShowSong(const std::string& songFile);
