/*
 * Builds two four-bar songs by driving a ModuleBuilder. Row helpers supply each machine's initial
 * settings, addEffects wires the shared effects, addDrums adds the beat, and the two song
 * functions join these with their own notes and master gains. The numbers returned by addMachine
 * and addPattern link the steps, so a machine must be added before an input, pattern or sequence
 * refers to it. Bars are 16 ticks long, and both songs loop over all 64.
 */
#include "synth/test_songs.h"

namespace synth {
namespace {

constexpr int kBarTicks = 16;
constexpr int kBars = 4;

// Note byte: octave in the high nibble, semitone 1-12 in the low one.
constexpr int note(int octave, int semitone) {
    // note(4, 12) is 76 but the next semitone, note(5, 1), is 81: adding to a note byte is only
    // valid within an octave.
    return octave * 16 + semitone;
}
// The low nibble is 15, outside 1-12, so this value cannot equal a pitch.
constexpr int kOff = 255;

// Fills four consecutive bytes from `at`. Offset 11 covers 11 to 14, which is why the callers' own
// set calls jump from 10 to 15.
Row& envelope(Row& row, int at, int attack, int decay, int sustain, int release) {
    return row.set(at, attack).set(at + 1, decay).set(at + 2, sustain).set(at + 3, release);
}

// Pattern numbers are offset by 16 in event values: pattern 0 gives {0, 16}, {16, 16}, {32, 16},
// {48, 16}.
std::vector<std::pair<int32_t, int32_t>> everyBar(int pattern) {
    std::vector<std::pair<int32_t, int32_t>> events;
    for (int bar = 0; bar < kBars; ++bar) events.push_back({bar * kBarTicks, 16 + pattern});
    return events;
}

Row shaperRow() {
    Row r(kShaperFilter);
    r.set(0, 70).set(1, 70).set(2, 50).set(3, 50).set(4, 1).set(5, 1).set(6, 32).set(7, 64);
    r.set(8, 4).set(9, 90).set(10, 30).set(15, 90).set(16, 1).set(17, 0);
    envelope(r, 11, 1, 40, 50, 40);
    return r;
}

// One tap per track; addEffects creates this machine with two tracks to match.
Row delayRow() {
    Row r(kMultiTapDelay);
    r.set(0, 1);
    r.tap(0, 3, 0, 88, 40);
    r.tap(1, 250, 1, 64, 30);
    return r;
}

Row chorusRow() {
    return Row(kChorus).set(0, 10).set(1, 4).set(2, 2).set(3, 70).set(4, 110).set(5, 100);
}
Row pannerRow() {
    return Row(kPanner).set(0, 44).set(1, 0);
}
Row reverbRow() {
    return Row(kReverb).set(0, 200).set(1, 100).set(2, 24).set(3, 110).set(4, 64);
}
Row equalizerRow() {
    return Row(kShelfEqualizer)
        .set16(0, 4700)
        .set16(2, 4096)
        .set16(4, 4400)
        .set16(6, 180)
        .set16(8, 4000);
}
Row repeaterRow() {
    return Row(kSlotRepeater).set(0, 1);
}

// The effect chain shared by both songs; returns the three machines the master mixes.
struct Chain {
    int delay, reverb, repeater;
};

// Three separate branches: lead through shaper to delay; pad through chorus and panner to reverb;
// kick and snare through equalizer to repeater. Only the branch ends are returned, and the caller
// sets their master gains.
Chain addEffects(ModuleBuilder& b, int lead, int pad, int kick, int snare) {
    const int shaper = b.addMachine(kShaperFilter, 0, shaperRow());
    b.addInput(shaper, lead, 1.0f);
    const int delay = b.addMachine(kMultiTapDelay, 2, delayRow());
    b.addInput(delay, shaper, 1.0f);
    const int chorus = b.addMachine(kChorus, 0, chorusRow());
    b.addInput(chorus, pad, 1.0f);
    const int panner = b.addMachine(kPanner, 0, pannerRow());
    b.addInput(panner, chorus, 1.0f);
    const int reverb = b.addMachine(kReverb, 0, reverbRow());
    b.addInput(reverb, panner, 1.0f);
    const int eq = b.addMachine(kShelfEqualizer, 0, equalizerRow());
    b.addInput(eq, kick, 1.0f);
    b.addInput(eq, snare, 0.8f);
    const int repeater = b.addMachine(kSlotRepeater, 0, repeaterRow());
    b.addInput(repeater, eq, 1.0f);

    // A one-row pattern sets byte 17, which shaperRow leaves at 0, to 1 at the start of each bar.
    b.addSequence(shaper, everyBar(b.addPattern(shaper, {Row(kShaperFilter).set(17, 1)})));
    // Record the first beat of every bar, play it back reversed and quieter on the last beat.
    std::vector<Row> repeat(kBarTicks, Row(kSlotRepeater));
    // A beat is four ticks, so row 12 opens the last beat. Row 15 puts byte 0 back to 1, its value
    // in repeaterRow, before the next bar begins.
    repeat[0].set(1, 0).set(2, 4);
    repeat[12].set(0, 0).set(3, 1).set(4, 0).set(5, 90);
    repeat[15].set(0, 1);
    b.addSequence(repeater, everyBar(b.addPattern(repeater, repeat)));
    return {delay, reverb, repeater};
}

// The kick falls on all four beats, with a lower value at tick 10. The snare falls on the second
// and fourth beats, with a lower value on the bar's last tick.
void addDrums(ModuleBuilder& b, int kick, int snare) {
    std::vector<Row> kicks(kBarTicks, Row(kDrumSynth));
    for (int t : {0, 4, 8, 10, 12}) kicks[size_t(t)].set(0, t == 10 ? 70 : 110);
    b.addSequence(kick, everyBar(b.addPattern(kick, kicks)));
    std::vector<Row> snares(kBarTicks, Row(kDrumSynth));
    for (int t : {4, 12}) snares[size_t(t)].set(0, 100);
    snares[15].set(0, 40);
    b.addSequence(snare, everyBar(b.addPattern(snare, snares)));
}

}  // namespace

// The set calls and the four envelopes, at 11, 20, 29 and 35, together write bytes 0 to 50 once
// each.
Row leadRow(int unison) {
    Row r(kPolySynth);
    r.set(0, 1).set(1, 0).set(2, 0).set(3, 2).set(4, 0).set(5, 0).set(6, 76).set(7, 66);
    r.set(8, 0).set(9, 0).set(10, 2).set(15, 80).set(16, 48).set(17, 0).set(18, 0).set(19, 40);
    envelope(r, 11, 10, 50, 40, 40);
    envelope(r, 20, 0, 20, 0, 20);
    r.set(24, 64).set(25, 0).set(26, 0).set(27, 60).set(28, 50).set(33, 96).set(34, 6);
    envelope(r, 29, 5, 45, 30, 40);
    envelope(r, 35, 2, 40, 80, 45);
    r.set(39, 0).set(40, 30).set(41, 0).set(42, 20).set(43, 7);
    r.set(44, 5).set(45, 25).set(46, 0).set(47, 12).set(48, 3);
    return r.set(49, unison).set(50, 6);
}

// Uses the same byte layout as leadRow. The envelopes at 29 and 35 have attacks of 60 and 55,
// against the lead's 5 and 2.
Row padRow(int unison) {
    Row r(kPolySynth);
    r.set(0, 5).set(1, 0).set(2, 0).set(3, 5).set(4, 0).set(5, 0).set(6, 64).set(7, 72);
    r.set(8, 0).set(9, 0).set(10, 0).set(15, 64).set(16, 64).set(17, 0).set(18, 4).set(19, 24);
    envelope(r, 11, 0, 0, 127, 0);
    envelope(r, 20, 0, 20, 0, 20);
    r.set(24, 64).set(25, 0).set(26, 7).set(27, 55).set(28, 35).set(33, 72).set(34, 7);
    envelope(r, 29, 60, 70, 60, 70);
    envelope(r, 35, 55, 70, 100, 70);
    r.set(39, 0).set(40, 10).set(41, 0).set(42, 3).set(43, 1);
    r.set(44, 3).set(45, 5).set(46, 0).set(47, 40).set(48, 6);
    return r.set(49, unison).set(50, 12);
}

// Byte 0 is not set here or in snareRow; the patterns in addDrums write it for each hit.
Row kickRow() {
    Row r(kDrumSynth);
    r.set16(1, 160).set16(3, 3000).set(7, 254).set(8, 200).set(9, 254).set(10, 45);
    r.set(18, 0).set(19, 200).set(20, 254).set(21, 20).set(29, 0).set(30, 200).set(31, 254).set(32,
                                                                                                20);
    return r.set(11, 0).set(22, 0).set(33, 0);
}

Row snareRow() {
    Row r(kDrumSynth);
    r.set(7, 150).set(8, 180).set(9, 254).set(10, 28).set(11, 1);
    r.set16(12, 220).set16(14, 400).set(18, 170).set(19, 200).set(20, 254).set(21, 25);
    r.set16(23, 330).set16(25, 600).set(29, 90).set(30, 200).set(31, 254).set(32, 18);
    return r.set(22, 3).set(33, 0);
}

ModuleBuilder testSong() {
    ModuleBuilder b(125, 4);
    const int lead = b.addMachine(kPolySynth, 4, leadRow(2));
    const int pad = b.addMachine(kPolySynth, 3, padRow(4));
    const int kick = b.addMachine(kDrumSynth, 0, kickRow());
    const int snare = b.addMachine(kDrumSynth, 0, snareRow());
    const Chain chain = addEffects(b, lead, pad, kick, snare);
    b.addMasterInput(chain.delay, 0.35f, 0.30f);
    b.addMasterInput(chain.reverb, 0.5f, 0.5f);
    b.addMasterInput(chain.repeater, 0.25f, 0.25f);

    // A minor arpeggio, then the same a fourth up in the third bar.
    for (int shift : {0, 5}) {
        std::vector<Row> rows(kBarTicks, Row(kPolySynth));
        const int steps[8] = {note(4, 10), note(5, 1), note(5, 5),  note(5, 10),
                              note(5, 5),  note(5, 1), note(4, 12), note(5, 3)};
        for (int i = 0; i < 8; ++i) {
            // The shift applies only where the semitone stays within 12. With shift 5, note(5, 1)
            // goes from 81 to 86, while note(4, 10) stays 74 because 15 is no semitone.
            const int n = steps[i] + (shift && (steps[i] % 16) + shift <= 12 ? shift : 0);
            // Steps rotate through the lead's four tracks, and each note-off goes to the same
            // track one tick later.
            rows[size_t(2 * i)].note(i % 4, n, 100);
            rows[size_t(2 * i + 1)].note(i % 4, kOff);
        }
        b.addPattern(lead, rows);
    }
    // The values 16 and 17 mean patterns 0 and 1, so they depend on the loop above adding the
    // unshifted pattern first.
    b.addSequence(lead, {{0, 16}, {16, 16}, {32, 17}, {48, 16}});

    std::vector<Row> chord(kBarTicks, Row(kPolySynth));
    // One note for each of the pad's three tracks, released at tick 14, two ticks before the next
    // bar strikes them again.
    chord[0].note(0, note(3, 10), 90).note(1, note(4, 1), 80).note(2, note(4, 5), 80);
    chord[14].note(0, kOff).note(1, kOff).note(2, kOff);
    b.addSequence(pad, everyBar(b.addPattern(pad, chord)));

    addDrums(b, kick, snare);
    // The last bar slows to 120 bpm for its first half, then takes the module's tempo again.
    std::vector<Row> tempo(kBarTicks, Row(kMaster));
    // At 120 bpm framesPerTick gives 2646000 / 480 = 5512 frames, against 5292 at 125. Row 8 is
    // the middle of the bar.
    tempo[0].tempo(120, 255);
    tempo[8].tempo(65535, 255);
    // Machine 0 is the master here, and tick 48 starts the fourth bar.
    b.addSequence(0, {{48, 16 + b.addPattern(0, tempo)}});
    b.setLoop(0, kBars * kBarTicks);
    return b;
}

ModuleBuilder denseSong() {
    // At this tempo framesPerTick gives 2646000 / 500 = 5292, so the 64-tick loop lasts 338688
    // frames.
    ModuleBuilder b(125, 4);
    const int lead = b.addMachine(kPolySynth, 16, leadRow(2));
    const int pad = b.addMachine(kPolySynth, 16, padRow(8));
    const int kick = b.addMachine(kDrumSynth, 0, kickRow());
    const int snare = b.addMachine(kDrumSynth, 0, snareRow());
    const Chain chain = addEffects(b, lead, pad, kick, snare);
    b.addMasterInput(chain.delay, 0.1f, 0.1f);
    b.addMasterInput(chain.reverb, 0.1f, 0.1f);
    b.addMasterInput(chain.repeater, 0.3f, 0.3f);

    std::vector<Row> chord(kBarTicks, Row(kPolySynth));
    // Sevenths steps modulo 12 spread the voices over octaves 2 to 5: v = 0, 1, 2 give semitones
    // 1, 8, 3. No track gets a note-off.
    for (int v = 0; v < 16; ++v) chord[0].note(v, note(2 + v / 4, 1 + (v * 7) % 12), 60);
    b.addSequence(pad, everyBar(b.addPattern(pad, chord)));
    std::vector<Row> notes(kBarTicks, Row(kPolySynth));
    // Each tick starts a note on its own track, so all 16 are used by the end of the bar.
    // Semitones wrap after 12: tick 12 plays semitone 1 again.
    for (int t = 0; t < kBarTicks; ++t) notes[size_t(t)].note(t, note(5, 1 + t % 12), 70);
    b.addSequence(lead, everyBar(b.addPattern(lead, notes)));
    addDrums(b, kick, snare);
    b.setLoop(0, kBars * kBarTicks);
    return b;
}

}  // namespace synth
