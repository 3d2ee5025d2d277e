/*
 * Renders the loaded song as interleaved 16-bit stereo. renderAudio cuts each request into chunks
 * that never cross a tick, and at a tick boundary it applies sequence events and the tempo row.
 * For each chunk it pulls the master's inputs through workMachine, which recurses into their own
 * inputs, then sums them in g_mixBuffer and clips the result. All state lives in g_song, so
 * createMachines must have run on a filled song before a loaded one is rendered.
 */
#include "synth/player.h"

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#define KESTRANE_FLUSH_DENORMALS 1
#endif

#include "synth/machine.h"
#include "synth/player_internal.h"

namespace synth {

float g_mixBuffer[2 * kMixFrames];

namespace {

constexpr uint32_t kMute = 0;
constexpr uint32_t kStop = 1;
constexpr uint32_t kFirstPattern = 16;

// Starting a pattern also lifts a mute. The slot keeps a pointer into the record's patterns, so
// these must not move while it plays.
void startPattern(MachineRecord& record, int slot, uint32_t pattern) {
    record.slotPattern[size_t(slot)] = &record.patterns[pattern];
    record.slotRow[size_t(slot)] = 0;
    record.muted = 0;
}

void applyEvents(Song& song) {
    for (const SequenceEntry& list : song.sequences) {
        MachineRecord& record = song.records[list.machineIndex];
        for (int32_t e = 0; e < list.eventCount; ++e) {
            const uint8_t* event = list.events + 8 * e;
            // The whole list is scanned at every tick, so events need not be sorted; those sharing
            // a position take effect in list order. Values 2 to 15 do nothing.
            if (loadI32(event) != song.songPosition) continue;
            uint32_t value = uint32_t(loadI32(event + 4));
            if (value == kMute)
                record.muted = 1;
            else if (value == kStop)
                record.slotPattern[size_t(list.slot)] = nullptr;
            else if (value >= kFirstPattern)
                startPattern(record, list.slot, value - kFirstPattern);
        }
    }
}

// Only the master's slot 0 carries tempo rows; a no-value field falls back to the module's
// initial value, not to the previous row's.
void applyTempoRow(Song& song) {
    MachineRecord& master = song.records[0];
    const Pattern* pattern = master.slotPattern[0];
    if (!pattern) return;
    const uint8_t* row = pattern->rows[master.slotRow[0]].global;
    int tempo = loadU16(row + 2);
    if (tempo == 65535) tempo = loadU16(song.masterBlock + 2);
    int ticks = row[4];
    if (ticks == 255) ticks = song.masterBlock[4];
    song.samplesPerTick = framesPerTick(tempo, ticks);
    // The row is consumed once per tick. After the last one the slot empties and the tempo stays
    // as that row left it.
    if (++master.slotRow[0] >= pattern->rowCount) master.slotPattern[0] = nullptr;
}

void startTick(Song& song) {
    // The unsigned comparison sends a negative position back to the loop start as well.
    if (uint32_t(song.songPosition) >= uint32_t(song.loopEnd)) song.songPosition = song.loopStart;
    // Events come before the tempo row so that a master pattern started at this position already
    // supplies its first row to this tick.
    applyEvents(song);
    applyTempoRow(song);
    for (size_t i = 1; i < song.records.size(); ++i) song.records[i].ticked = 0;
    song.songPosition += 1;
}

void mixInputs(Song& song, int d) {
    int stereo = 0;
    for (int i = 0; i < song.masterInputCount; ++i) {
        MachineRecord* input = song.masterInputs[size_t(i)];
        // Pulled before the mute test, so a muted machine keeps advancing its patterns and sound
        // while its output is dropped.
        const float* buffer = workMachine(input, d, &stereo);
        if (input->muted == 1 || !buffer) continue;
        const float left = loadF32(song.masterLeft + 4 * i);
        const float right = loadF32(song.masterRight + 4 * i);
        if (stereo) {
            for (int j = 0; j < d; ++j) {
                g_mixBuffer[2 * j] += buffer[2 * j] * left;
                g_mixBuffer[2 * j + 1] += buffer[2 * j + 1] * right;
            }
        } else {
            for (int j = 0; j < d; ++j) {
                g_mixBuffer[2 * j] += buffer[j] * left;
                g_mixBuffer[2 * j + 1] += buffer[j] * right;
            }
        }
    }
}

// Applies the pattern rows of every slot that plays, in slot order, so a later slot overrides
// fields of an earlier one.
void tickRecord(MachineRecord& record) {
    Machine& machine = *record.machine;
    const bool hasTracks = trackBlockSize(record.type) != 0;
    for (int s = 0; s < kSequenceSlots; ++s) {
        const Pattern* pattern = record.slotPattern[size_t(s)];
        if (!pattern) continue;
        const Pattern::Row& row = pattern->rows[record.slotRow[size_t(s)]];
        // The machine reads its parameters through these pointers, so they must be set before
        // tick().
        machine.globals = row.global;
        if (hasTracks) machine.tracks = row.tracks;
        machine.tick();
        if (++record.slotRow[size_t(s)] >= pattern->rowCount)
            record.slotPattern[size_t(s)] = nullptr;
    }
    // Stays set until the next tick starts, so a tick split over several chunks applies its rows
    // just once.
    record.ticked = 1;
}

// Adds one input to the record's output buffer. Channel 0 takes the source as it is, while 1 and 2
// pick the left or right side of interleaved stereo by starting at sample 0 or 1 and stepping by
// 2. The first input overwrites the buffer instead of adding, so it needs no clearing beforehand.
void mixInput(MachineRecord& record, int k, const float* source, int n, bool mixed) {
    const int channel = record.inputChannels[k];
    const float gain = loadF32(record.inputGains + 4 * k);
    float* out = record.output.get();
    if (channel == 0) {
        // n is already the sample count of the input's layout.
        if (mixed)
            for (int j = 0; j < n; ++j) out[j] += source[j] * gain;
        else
            for (int j = 0; j < n; ++j) out[j] = source[j] * gain;
    } else if (channel == 1 || channel == 2) {
        const float* side = source + (channel - 1);
        if (mixed)
            for (int j = 0; j < n; ++j) out[j] += side[2 * j] * gain;
        else
            for (int j = 0; j < n; ++j) out[j] = side[2 * j] * gain;
    }
}

}  // namespace

int16_t clipSample(float x) {
    // Both range tests are false for a NaN, which therefore reaches its own test; infinities are
    // caught here. The final conversion drops the fraction.
    if (x < -32768.0f) return -32768;
    if (x > 32767.0f) return 32767;
    if (x != x) return 0;  // a NaN has no integer value
    return int16_t(x);
}

// Needs the records and master block of g_song filled in. Record 0 gets no machine, because the
// master is mixed by the player itself.
void createMachines() {
    Song& song = g_song;
    song.samplesPerTick = framesPerTick(loadU16(song.masterBlock + 2), song.masterBlock[4]);
    for (size_t i = 1; i < song.records.size(); ++i) {
        MachineRecord& record = song.records[i];
        record.index = int32_t(i);
        record.machine = createMachineOfType(record.type);
        Machine& machine = *record.machine;
        machine.init();
        if (trackBlockSize(record.type) != 0) {
            machine.setTrackCount(record.trackCount);
            machine.tracks = record.initialTracks;
        }
        machine.globals = record.initialGlobal;
        // Applies the initial row, so each machine has its starting parameters before any pattern
        // plays.
        machine.tick();
        record.slotPattern.fill(nullptr);
        record.muted = 0;
    }
    song.records[0].slotPattern.fill(nullptr);
    song.songPosition = 0;
    // Zero makes the first render call begin with a new tick.
    song.tickOffset = 0;
}

// Renders one machine for the current chunk after pulling its inputs, and returns null when it is
// silent. workState is 0 when not yet rendered, 1 when the output is ready and 2 when silent, so a
// machine feeding several others runs once per chunk. The state is set only after the recursion,
// so the input graph must have no loops.
float* workMachine(MachineRecord* record, int n, int* stereo) {
    if (record->workState == 2) return nullptr;
    if (record->workState == 1) return record->output.get();
    *stereo = 0;
    bool mixed = false;
    int inStereo = 0;
    for (int k = 0; k < record->inputCount; ++k) {
        MachineRecord* input = record->inputs[size_t(k)];
        const float* source = workMachine(input, n, &inStereo);
        const bool whole = record->inputChannels[k] == 0;
        // The layout that counts in the end is the one of the last input in the list.
        *stereo = (whole && inStereo) ? 1 : 0;
        if (input->muted == 1 || !source) continue;
        // A whole stereo input holds two samples per frame, so 64 frames are mixed as 128 samples.
        mixInput(*record, k, source, (whole && inStereo) ? 2 * n : n, mixed);
        mixed = true;
    }
    if (!record->ticked) tickRecord(*record);
    const int noInput = mixed ? 0 : 1;
    record->workState = 1;
    Machine& machine = *record->machine;
    bool sounding;
    // The panner takes a mono buffer but leaves stereo in it, so its consumers are told so
    // whatever its inputs were.
    if (record->type == kPanner) {
        *stereo = 1;
        sounding = machine.workMono(record->output.get(), n, noInput);
    } else if (*stereo) {
        sounding = machine.workStereo(record->output.get(), n, noInput);
    } else {
        sounding = machine.workMono(record->output.get(), n, noInput);
    }
    if (!sounding) {
        record->workState = 2;
        return nullptr;
    }
    return record->output.get();
}

}  // namespace synth

namespace {

// Decaying filters, feedback lines and reverb tails sink into denormal floats, which the
// processor handles dozens of times slower. They lie far below the 16-bit output's smallest
// step, so rendering treats them as zero.
class FlushDenormals {
  public:
#ifdef KESTRANE_FLUSH_DENORMALS
    static constexpr unsigned kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040;
    // Saves the thread's floating-point control state so that the destructor can give the caller
    // back its own mode. Builds without SSE get an empty class.
    FlushDenormals() : saved_(_mm_getcsr()) {
        _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
    }
    ~FlushDenormals() {
        _mm_setcsr(saved_);
    }

  private:
    unsigned saved_;
#endif
};

}  // namespace

void renderAudio(int16_t* output, int frames) {
    using namespace synth;
    Song& song = g_song;
    if (frames <= 0) return;
    const FlushDenormals flush;
    // Must precede the loop, since startTick reads record 0.
    if (song.records.empty()) {
        // Nothing loaded: silence.
        for (int i = 0; i < 2 * frames; ++i) output[i] = 0;
        return;
    }
    int remaining = frames;
    while (remaining > 0) {
        if (song.tickOffset == 0) startTick(song);
        int d = remaining;
        // With 5250 samples per tick, an offset of 5000 and 1000 frames wanted, this chunk is at
        // most 250 frames; the rest follows after the next tick has started.
        if (song.tickOffset + remaining > song.samplesPerTick)
            d = song.samplesPerTick - song.tickOffset;
        // Requests above the mix buffer's capacity are split rather than overrun it.
        if (d > kMixFrames) d = kMixFrames;
        song.tickOffset += d;
        if (song.tickOffset == song.samplesPerTick) song.tickOffset = 0;
        // mixInputs only adds, so every chunk must start from silence.
        for (int i = 0; i < 2 * d; ++i) g_mixBuffer[i] = 0.0f;
        // Reset for each chunk, unlike ticked, so that machines render again without repeating
        // their pattern rows.
        for (size_t i = 1; i < song.records.size(); ++i) song.records[i].workState = 0;
        mixInputs(song, d);
        for (int i = 0; i < 2 * d; ++i) output[i] = clipSample(g_mixBuffer[i]);
        output += 2 * d;
        remaining -= d;
    }
}
