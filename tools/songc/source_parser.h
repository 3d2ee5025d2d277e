#pragma once
// Reads a song source (the text format of src/data/song/FORMAT.md) into a checked Song.
#include <string>

#include "song_model.h"

namespace songc {

// Throws platform::UserError with "file:line: message" for the first mistake found.
Song parseSource(const std::string& text, const std::string& fileName);

}  // namespace songc
