// Parsing a module into the song: pointers, counts, slots and the master gains.
#include "synth/song_loader.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/error.h"
#include "synth/module_builder.h"
#include "synth/song.h"
#include "synth/test_songs.h"

namespace synth {
namespace {

using Bytes = std::vector<uint8_t>;

// Each test loads its own module; the song keeps pointing into it, so it lives in the fixture.
class SongLoader : public ::testing::Test {
  protected:
    void load(const ModuleBuilder& b) {
        module_ = b.stored();
        loadSong(module_.data(), module_.size());
    }
    Bytes module_;
};

TEST_F(SongLoader, StoredZeroBecomesTheNoValueMarker) {
    ModuleBuilder b(125, 4);
    const int r = b.addMachine(kSlotRepeater, 0, Row(kSlotRepeater).set(0, 0));
    b.addPattern(r, {Row(kSlotRepeater)});
    const Bytes stored = b.stored();
    load(b);
    const uint8_t* row = g_song.records[1].patterns[0].rows[0].global;
    EXPECT_EQ(stored[size_t(row - module_.data())], 0x00);
    EXPECT_EQ(row[0], 0xFF);
}

TEST_F(SongLoader, ReadsInputsSlotsAndTrackCounts) {
    ModuleBuilder b(125, 4);
    const int gen = b.addMachine(kSlotRepeater, 0, Row(kSlotRepeater).set(0, 0));
    const int synth = b.addMachine(kPolySynth, 65539, leadRow(1));
    const int delay = b.addMachine(kMultiTapDelay, 1, Row(kMultiTapDelay));
    b.addInput(delay, gen, 0.5f, 2);
    b.addInput(delay, synth, 0.25f, 0);
    b.addPattern(synth, {Row(kPolySynth), Row(kPolySynth)});
    b.addPattern(delay, {Row(kMultiTapDelay), Row(kMultiTapDelay)});
    for (int i = 0; i < 3; ++i) b.addSequence(synth, {});
    b.addSequence(gen, {});
    load(b);

    const Song& s = g_song;
    ASSERT_EQ(s.machineCount, 4);
    EXPECT_EQ(s.records[1].inputCount, 0);
    EXPECT_EQ(s.records[2].trackCount, 3);  // only the low 16 bits of 65539 count
    ASSERT_EQ(s.records[3].inputCount, 2);
    EXPECT_EQ(s.records[3].inputs[0], &s.records[1]);
    EXPECT_EQ(s.records[3].inputs[1], &s.records[2]);
    EXPECT_EQ(s.records[3].inputChannels[0], 2);
    // A PolySynth row always carries 16 track blocks and a delay row 4, whatever the tracks.
    const auto& synthRows = s.records[2].patterns[0].rows;
    EXPECT_EQ(synthRows[1].global - synthRows[0].global, 51 + 16 * 2);
    EXPECT_EQ(synthRows[0].tracks - synthRows[0].global, 51);
    const auto& delayRows = s.records[3].patterns[0].rows;
    EXPECT_EQ(delayRows[1].global - delayRows[0].global, 1 + 4 * 5);
    EXPECT_EQ(s.records[1].patterns.size(), 0u);
    // Lists naming one machine get its slots in list order.
    ASSERT_EQ(s.sequenceCount, 4);
    EXPECT_EQ(s.sequences[0].slot, 0);
    EXPECT_EQ(s.sequences[1].slot, 1);
    EXPECT_EQ(s.sequences[2].slot, 2);
    EXPECT_EQ(s.sequences[3].slot, 0);
    EXPECT_EQ(s.records[2].slotCounter, 3);
    EXPECT_EQ(s.records[2].index, 2);
}

TEST_F(SongLoader, MasterGainsAreScaledByNineTenths) {
    ModuleBuilder b(125, 4);
    const int r = b.addMachine(kSlotRepeater, 0, Row(kSlotRepeater).set(0, 0));
    b.addMasterInput(r, 1.0f, 0.5f);
    load(b);
    EXPECT_EQ(loadF32(g_song.masterLeft), float(1.0 * 0.9));
    EXPECT_EQ(loadF32(g_song.masterRight), float(0.5 * 0.9));
    EXPECT_EQ(g_song.masterInputs[0], &g_song.records[1]);
    EXPECT_EQ(g_song.samplesPerTick, 5292);
}

TEST_F(SongLoader, ABadModuleChangesNothing) {
    load(testSong());
    const Song* before = &g_song;
    const size_t machines = g_song.records.size();
    const MachineRecord* first = &g_song.records[0];

    Bytes bad = testSong().stored();
    bad.pop_back();
    const Bytes copy = bad;
    EXPECT_THROW(loadSong(bad.data(), bad.size()), platform::UserError);
    EXPECT_EQ(bad, copy);  // still scrambled, not a byte changed
    EXPECT_EQ(&g_song, before);
    EXPECT_EQ(g_song.records.size(), machines);
    EXPECT_EQ(&g_song.records[0], first);
}

}  // namespace
}  // namespace synth
