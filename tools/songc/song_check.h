#pragma once
// Everything a song must satisfy before it may become a module: indices, counts, parameter
// ranges, required starting values, an acyclic input graph and a consistent channel layout.
#include <stdexcept>
#include <string>

#include "song_model.h"

namespace songc {

// A problem in a song; `line` is its source line, 0 when the song came from a module.
class SongError : public std::runtime_error {
  public:
    SongError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
    int line() const { return line_; }

  private:
    int line_;
};

void checkSong(const Song& song);

// Machines that no chain of inputs joins to the master are never played: in a source this is a
// mistake (a forgotten input), so the compiler rejects it.
void checkAllConnected(const Song& song);

}  // namespace songc
