#include "synth/song_loader.h"

// The song and its machines arrive with the synthesizer; until then there is nothing to load.
void loadSong(uint8_t* /*module*/, size_t /*length*/) {}
