// Oscillator tables, the pitch table and note frequencies against their closed forms.
#include "synth/wave_bank.h"

#include <gtest/gtest.h>

#include <cmath>

#include "synth/machines/voice.h"
#include "synth/pitch_table.h"

namespace synth {
namespace {

// The literal is slightly larger than the nearest double to 2 pi / 2048. Some checks below
// truncate to int and compare exactly, so changing its last digits can change an expected value.
constexpr double kStep = 0.003067961576171875;  // 2 pi / 2048

class WaveTables : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        buildWaveBank();
        buildDrumWaves();
    }
    static int at(const int16_t* table, int k) { return table[k]; }
};

TEST_F(WaveTables, EverySineTableHasItsQuarterPoints) {
    // The bank holds four tables per level, so table 4 * level + shape is the one wanted, with the
    // sine as shape 0. A cycle has 2048 entries, which puts the quarter points at multiples of
    // 512.
    for (int level = 0; level < 8; ++level) {
        const int16_t* sine = waveBankTable(4 * level);
        EXPECT_EQ(at(sine, 0), 0);
        EXPECT_EQ(at(sine, 512), 32767);
        EXPECT_EQ(at(sine, 1024), 0);
        EXPECT_EQ(at(sine, 1536), -32767);
    }
    EXPECT_EQ(at(drumWave(0), 512), 32767);
}

TEST_F(WaveTables, LevelZeroShapes) {
    // Peaks get a wide tolerance because a finite sum of harmonics only approaches the ideal
    // shape. Zero crossings are held to 2. The square reads 0 at k 1024 because that entry is the
    // middle of its jump.
    const struct {
        int table, k, expected, tolerance;
    } cases[] = {
        {1, 512, 8174, 40},   {1, 1536, -8174, 40}, {1, 1024, 0, 2},
        {2, 1024, 0, 2},      {2, 256, -16324, 80}, {2, 1280, 16324, 80},
        {3, 512, -16300, 60}, {3, 1536, 16300, 60}, {3, 0, 0, 2},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(at(waveBankTable(c.table), c.k), c.expected, c.tolerance)
            << "table " << c.table << " k " << c.k;
}

TEST_F(WaveTables, LevelSevenHoldsOnlyTheFundamental) {
    // Tables 29 and 30 are 4 * 7 + 1 and 4 * 7 + 2. The cosine shifted by 512 equals minus the
    // sine, so the square starts its cycle downwards.
    const int16_t* saw = waveBankTable(29);
    const int16_t* square = waveBankTable(30);
    for (int k = 0; k < 2048; k += 37) {
        EXPECT_EQ(at(saw, k), int(32767.0 / 3.141592654 * std::sin(k * kStep))) << k;
        EXPECT_NEAR(at(square, k), int(65534.0 / 3.141592654 * std::cos((512 + k) * kStep)), 1)
            << k;
    }
}

TEST_F(WaveTables, TableFiveIsTheLevelOneSawtooth) {
    // Harmonics 1..127, each term truncated on its own.
    for (int k : {100, 512, 900}) {
        int sum = 0;
        // Truncating the finished sum instead would give other values. At k 512 the first three
        // terms are 10430, 0 and -3476.
        for (int j = 1; j < 128; ++j)
            sum += int(32767.0 / (j * 3.141592654) * std::sin(double(j * k) * kStep));
        EXPECT_EQ(at(waveBankTable(5), k), int16_t(sum)) << k;
    }
}

TEST(PitchTable, SpansTwoOctavesEachWay) {
    buildPitchTable();
    // Index 32768 is the unchanged pitch and 16384 steps make an octave. Index 65535 is one step
    // short of the full factor 4, well inside the tolerance.
    const struct {
        int index;
        double factor;
    } cases[] = {{32768, 1.0}, {49152, 2.0}, {16384, 0.5}, {0, 0.25}, {65535, 4.0}};
    for (const auto& c : cases)  // 1.0000423 is 2^(1/16384) rounded, so the ends drift by a few
                                 // hundredths of a percent.
        EXPECT_NEAR(g_pitchTable[c.index], c.factor, c.factor * 5e-4) << c.index;
}

TEST(NoteFrequency, FollowsEqualTemperamentFromC0) {
    // The high nibble is the octave and the low nibble the semitone counted from 1, so 0x41 is C4,
    // 0x4A is A4 and 0x4C is B4. Adding 0x10 doubles the frequency.
    const struct {
        int note;
        double hz;
    } cases[] = {{0x4A, 440.0}, {0x41, 261.63}, {0x01, 16.3516}, {0x5A, 880.0}, {0x4C, 493.88}};
    for (const auto& c : cases)
        EXPECT_NEAR(Voice::noteFrequency(c.note), c.hz, c.hz * 1e-4) << c.note;
}

}  // namespace
}  // namespace synth
