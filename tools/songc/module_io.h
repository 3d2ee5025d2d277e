#pragma once
// The song module in bytes: writing a Song out, and reading a module back with every length,
// count and index checked against the buffer. Both work on the unscrambled layout; the stored
// form adds one to every byte.
#include <cstdint>
#include <vector>

#include "song_model.h"

namespace songc {

std::vector<uint8_t> writeModule(const Song& song);
// Throws platform::UserError naming the problem and its byte offset.
Song readModule(const std::vector<uint8_t>& bytes);

void scramble(std::vector<uint8_t>& bytes);
void descramble(std::vector<uint8_t>& bytes);

}  // namespace songc
