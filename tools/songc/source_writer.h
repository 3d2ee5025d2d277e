#pragma once
// Writes a Song back as source text (the decompiler). Machines and patterns get names made from
// their types and numbers, since a module keeps no names; positions are written in ticks.
#include <string>

#include "song_model.h"

namespace songc {

std::string writeSource(const Song& song);

}  // namespace songc
