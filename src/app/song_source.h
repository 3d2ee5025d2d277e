#pragma once
// Chooses the song module the show plays: the built-in one or a module file.
#include <string>

// Loads the song (`songFile` empty: the built-in module); throws platform::UserError for a file
// that cannot be read or is not a valid module.
void loadShowSong(const std::string& songFile);
