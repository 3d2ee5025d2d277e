#include "app/song_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <vector>

#include "app/interrupt.h"
#include "platform/error.h"
#include "synth/embedded_song.h"
#include "synth/module_check.h"
#include "synth/song_loader.h"
#include "synth/wave_bank.h"

namespace {

using platform::kExitBadInput;
using platform::UserError;

// The song points into its module for the whole run, so the bytes of a module file live on.
std::vector<uint8_t> g_fileModule;
std::string g_preparedFile;

// The oscillator tables depend on nothing and take a while to compute: they are made on a
// thread of their own from the moment a song is asked for (meanwhile the show is built), and
// loading the song waits for them.
std::future<void> g_waveTables;

void startWaveTables() {
    if (g_waveTables.valid()) return;
    g_waveTables = std::async(std::launch::async, [] {
        synth::buildDrumWaves();
        synth::buildWaveBank();
    });
}

void finishWaveTables() {
    if (g_waveTables.valid()) g_waveTables.get();
}

[[noreturn]] void cannotRead(const std::string& path, int error) {
    throw UserError(kExitBadInput, "cannot read song file " + path + ": " + std::strerror(error));
}

// Stops at one byte past the largest module, so that a device or an endless pipe cannot fill
// the memory.
std::vector<uint8_t> readModuleFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) cannotRead(path, errno);
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while (bytes.size() <= kMaxModuleBytes && (got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    const int error = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (error) cannotRead(path, error);
    if (bytes.size() > kMaxModuleBytes) {
        throw UserError(kExitBadInput, "song file " + path + " is larger than " +
                                           std::to_string(kMaxModuleBytes) +
                                           " bytes, more than any song module");
    }
    return bytes;
}

}  // namespace

void prepareShowSong(const std::string& songFile) {
    startWaveTables();
    if (songFile.empty()) return;
    std::vector<uint8_t> bytes = readModuleFile(songFile);
    stopIfInterrupted();
    try {
        synth::checkModule(bytes.data(), bytes.size());
    } catch (const UserError& e) {
        throw UserError(e.exitCode(), "song file " + songFile + ": " + e.what());
    }
    g_fileModule = std::move(bytes);
    g_preparedFile = songFile;
}

void loadShowSong(const std::string& songFile) {
    finishWaveTables();
    if (songFile.empty()) {
        loadSong(g_songModule, g_songModuleSize);
        return;
    }
    if (g_preparedFile != songFile) prepareShowSong(songFile);
    try {
        loadSong(g_fileModule.data(), g_fileModule.size());
    } catch (const UserError& e) {
        throw UserError(e.exitCode(), "song file " + songFile + ": " + e.what());
    }
}
