#include "app/song_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/error.h"
#include "synth/embedded_song.h"
#include "synth/song_loader.h"

namespace {

// The song points into its module for the whole run, so the bytes of a module file live on.
std::vector<uint8_t> g_fileModule;

std::vector<uint8_t> readModuleFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        throw platform::UserError(platform::kExitBadInput,
                                  "cannot read song file " + path + ": " + std::strerror(errno));
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    const int error = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (error)
        throw platform::UserError(platform::kExitBadInput,
                                  "cannot read song file " + path + ": " + std::strerror(error));
    return bytes;
}

}  // namespace

void loadShowSong(const std::string& songFile) {
    if (songFile.empty()) {
        loadSong(g_songModule, g_songModuleSize);
        return;
    }
    std::vector<uint8_t> bytes = readModuleFile(songFile);
    try {
        loadSong(bytes.data(), bytes.size());
    } catch (const platform::UserError& e) {
        throw platform::UserError(e.exitCode(), "song file " + songFile + ": " + e.what());
    }
    g_fileModule = std::move(bytes);
}
