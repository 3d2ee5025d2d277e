// The soundtrack the program embeds: it is a valid module, uses every machine type, keeps every
// voice below the aliasing limit of its wavetable, and plays from start to end without a
// clipped sample, in stereo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "compiler.h"
#include "machine_params.h"
#include "module_io.h"
#include "synth/embedded_song.h"
#include "synth/player.h"
#include "synth/song_loader.h"

namespace {

std::vector<uint8_t> embeddedModule() {
    return {g_songModule, g_songModule + g_songModuleSize};
}

songc::Song embeddedSong() {
    std::vector<uint8_t> bytes = embeddedModule();
    songc::descramble(bytes);
    return songc::readModule(bytes);
}

TEST(BuiltSong, UsesEveryMachineType) {
    std::set<int> types;
    for (const songc::Machine& m : embeddedSong().machines) types.insert(m.type);
    EXPECT_EQ(types, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 9, 11, 13}));
}

TEST(BuiltSong, DecompilesToASourceThatCompilesBackToTheSameBytes) {
    std::vector<uint8_t> module = embeddedModule();
    EXPECT_EQ(songc::compileSource(songc::decompileModule(module), "decompiled.song"), module);
}

TEST(BuiltSong, PlaysAtTheShowsTempo) {
    songc::Song song = embeddedSong();
    EXPECT_EQ(song.tempo(), 126);
    EXPECT_EQ(song.ticksPerBeat(), 4);
}

// Harmonics of a wavetable level: 255 at level 0, halving with each level.
int harmonics(int table) {
    return (256 >> (table / 4)) - 1;
}

// The highest note of every PolySynth, times the harmonics of the richest table its two main
// oscillators use anywhere in the song (with the fine and unison detune as headroom), must stay
// below 20 kHz. Sine tables have one harmonic whatever their level.
TEST(BuiltSong, EveryVoiceStaysBelowTheAliasingLimit) {
    for (const songc::Machine& m : embeddedSong().machines) {
        if (m.type != 1) continue;
        int highest = 0, richest = 1;
        auto scan = [&](const std::vector<uint8_t>& row) {
            for (int at : {0, 3}) {
                int table = row[at];
                if (table != 255 && table != 4 && table % 4 != 0)
                    richest = std::max(richest, harmonics(table));
            }
            for (int t = 0; t < 16; ++t) {
                int note = row[51 + 2 * t];
                if (note != 0 && note != 255) highest = std::max(highest, note);
            }
        };
        scan(m.initial);
        for (const songc::Pattern& p : m.patterns) {
            for (const auto& row : p.rows) scan(row);
        }
        if (highest == 0) continue;
        int semitone = (highest % 16) + (highest / 16) * 12 - 1;
        double hz = std::pow(2.0, semitone / 12.0) * 16.3516;
        EXPECT_LT(hz * 1.03 * richest, 20000.0) << m.name << " plays up to " << hz << " Hz";
    }
}

TEST(BuiltSong, PlaysToTheEndWithoutClippingAndInStereo) {
    // The song owns its module for good; a copy keeps the program's bytes untouched.
    static std::vector<uint8_t> module = embeddedModule();
    loadSong(module.data(), module.size());
    // Two pickup beats, 80 bars and a little more: 1288 ticks of 5250 frames, plus one second.
    const int frames = 1288 * 5250 + 44100;
    std::vector<int16_t> block(2 * 128);
    long clipped = 0;
    double mid = 0, side = 0, energy = 0;
    for (int done = 0; done < frames; done += 128) {
        renderAudio(block.data(), 128);
        for (int i = 0; i < 128; ++i) {
            double l = block[2 * i], r = block[2 * i + 1];
            clipped += (l == 32767 || l == -32768) + (r == 32767 || r == -32768);
            mid += (l + r) * (l + r);
            side += (l - r) * (l - r);
            energy += l * l + r * r;
        }
    }
    EXPECT_EQ(clipped, 0);
    double rmsDb = 20 * std::log10(std::sqrt(energy / (2.0 * frames)) / 32768);
    EXPECT_GT(rmsDb, -20.0);
    EXPECT_LT(rmsDb, -12.0);
    // Wider than mono: the difference of the channels carries a real share of the energy.
    EXPECT_GT(side / mid, 0.05);
}

}  // namespace
