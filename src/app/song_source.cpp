#include "app/song_source.h"

#include "synth/song_loader.h"

void loadShowSong(const std::string& /*songFile*/) {
    // No module is built in until the synthesizer arrives.
    loadSong(nullptr, 0);
}
