/*
 * Renders up to sixteen voices into one mono buffer under the control of two LFOs. tick() stores
 * parameter bytes as settings in c_ and passes notes to the voices. workMono() splits the buffer
 * into control blocks, and for each one modulate() derives fresh working values from the settings
 * before the voices render with them. init() must come before sound is made, since it sets the
 * wave tables and builds the pitch table.
 */
#include "synth/machines/poly_synth.h"

#include <cmath>

#include "platform/crt_random.h"
#include "synth/pitch_table.h"
#include "synth/wave_bank.h"

namespace synth {
namespace {

constexpr float kIncrementPerHz = 97391.546875f;  // 2^32 / 44100
constexpr float kLfoToUnit = 2.4029589e-7f;       // 1 / (32768 * 127)
constexpr float kLfoToOctaves = 1.2014794e-7f;    // 1 / (65536 * 127)

// Choosing noise leaves the table pointer as it was, so it still points at the last wave.
void setOscillatorWave(int v, const int16_t*& table, bool& noise) {
    if (v == 4) {
        noise = true;
    } else {
        table = waveBankTable(v);
        noise = false;
    }
}

void applyLfoBytes(const uint8_t* g, PolySynth::Lfo& lfo) {
    if (g[0] != 255) {
        lfo.wave = g[0];
        if (g[0] < 4) lfo.table = waveBankTable(g[0]);
    }
    if (g[1] != 255) lfo.rate = uint32_t(envelopeTime(2 * g[1]) * kIncrementPerHz);
    // The phase is a 32-bit fraction of a cycle, so the shift makes 128 steps a full turn: 64
    // gives 2^31, half a cycle.
    if (g[2] != 255) lfo.phase = uint32_t(g[2]) << 25;
    if (g[3] != 255) lfo.amount = g[3];
    if (g[4] != 255) lfo.destination = g[4];
}

}  // namespace

PolySynth::PolySynth() {
    // The voices are given the address of this object's c_, which ties them to this instance.
    for (Voice& v : voices_) v.setOwner(&c_);
}

void PolySynth::init() {
    c_.osc1Table = c_.osc2Table = c_.osc3Table = waveBankTable(1);
    c_.noise1 = c_.noise2 = false;
    for (Lfo& lfo : lfo_) lfo = Lfo{0, 0, waveBankTable(0), 0, 0, 0, 0, 0, 0};
    noise_.seed();
    for (Voice& v : voices_) v.initState();
    buildPitchTable();
}

void PolySynth::setTrackCount(int count) {
    voiceCount_ = count;
}

void PolySynth::stop() {
    for (int i = 0; i < voiceCount_; ++i) voices_[i].releaseAll();
}

void PolySynth::applySpread(int v) {
    for (Voice& voice : voices_) {
        // Reseeding inside the loop restarts the random sequence, so every voice gets the same set
        // of detune factors.
        crt::srand(0);  // the voice's spread seed, always 0
        for (float& d : voice.detune)
            d = std::pow(1.0009173f, float(crt::rand() * v) * 0.00006103702f - 1.0f);
    }
}

void PolySynth::applyGlobals(const uint8_t* g) {
    auto given = [g](int i) { return g[i] != 255; };
    if (given(0)) setOscillatorWave(g[0], c_.osc1Table, c_.noise1);
    if (given(1)) c_.shift1Setting = uint32_t(g[1]) << 25;
    if (given(2)) c_.shape1 = g[2];
    if (given(3)) setOscillatorWave(g[3], c_.osc2Table, c_.noise2);
    if (given(4)) c_.shift2Setting = uint32_t(g[4]) << 25;
    if (given(5)) c_.shape2 = g[5];
    // Byte 64 is neutral for both ratios. 76 gives 1.0594631^12, about 2 or one octave up, and 63
    // fine steps make about one semitone.
    if (given(6)) c_.semitoneRatio = std::pow(1.0594631f, float(g[6] - 64));
    if (given(7)) c_.fineRatio = std::pow(1.0009173f, float(g[7] - 64));
    if (given(8)) c_.resetMode = g[8];
    if (given(9)) c_.modMode = g[9];
    if (given(10)) c_.modAmountSetting = g[10] * 4096;
    c_.modEnv.apply(g + 11);
    if (given(15)) c_.modEnvDepth = (g[15] - 64) * 2048;
    if (given(16)) c_.balanceSetting = g[16];
    if (given(17)) c_.combine = g[17];
    if (given(18)) c_.osc3Table = waveBankTable(g[18]);
    if (given(19)) c_.osc3Level = float(g[19]) / 128.0f;
    c_.pitchEnv.apply(g + 20);
    // The depth is a ratio minus one, so 64 gives 0 and 76, an octave up, gives 1.
    if (given(24)) c_.pitchEnvDepth = std::pow(2.0f, float(g[24] - 64) / 12.0f) - 1.0f;
    if (given(25)) c_.glideLength = 220 * g[25];
    if (given(26)) c_.filterMode = g[26];
    if (given(27)) c_.cutoffSetting = float(g[27]) / 127.0f;
    if (given(28)) c_.resonanceSetting = float(g[28]) / 127.0f;
    c_.filterEnv.apply(g + 29);
    if (given(33)) c_.filterEnvDepthSetting = float(g[33] - 64) / 64.0f;
    if (given(34)) c_.controlBlock = 1 << (g[34] % 32);
    c_.ampEnv.apply(g + 35);
    applyLfoBytes(g + 39, lfo_[0]);
    applyLfoBytes(g + 44, lfo_[1]);
    if (given(49))
        for (Voice& v : voices_) v.unison = g[49];
    if (given(50)) applySpread(g[50]);
}

void PolySynth::tick() {
    applyGlobals(globals);
    for (int i = 0; i < voiceCount_; ++i) {
        const int note = tracks[2 * i], volume = tracks[2 * i + 1];
        if (note != 0) {
            voices_[i].noteEvent(note, volume);
            active_ = true;
        } else if (volume != 255) {
            // A volume without a note reaches the voice as note 0. It does not set active_, so it
            // cannot wake a silent machine.
            voices_[i].noteEvent(0, volume);
        }
    }
}

void PolySynth::updateLfo(Lfo& lfo, bool wrapped) {
    if (lfo.wave < 4) {
        // The top 11 bits of the phase index the table, from 0 to 2047.
        lfo.value = lfo.table[lfo.phase >> 21];
    } else if (lfo.wave == 4) {
        if (wrapped) lfo.value = noise_.next();
    } else if (lfo.wave == 5) {
        if (wrapped) {
            // On a wrap the old target becomes the new start, so the line between random values
            // has no jump. Halfway through a cycle, a start of 0 and a step of 1000 give (16384 *
            // 1000) >> 15 = 500.
            lfo.smoothStart = int16_t(lfo.smoothStart + lfo.smoothStep);
            const int32_t target = noise_.next();
            lfo.smoothStep = target - lfo.smoothStart;
        }
        lfo.value = int16_t(lfo.smoothStart + ((int32_t(lfo.phase >> 17) * lfo.smoothStep) >> 15));
    }
}

void PolySynth::modulate(int block) {
    bool wrapped[2];
    for (int i = 0; i < 2; ++i) {
        const uint32_t before = lfo_[i].phase;
        lfo_[i].phase += lfo_[i].rate * uint32_t(block);
        // The unsigned phase overflows at the end of a cycle, which shows as a value smaller than
        // before.
        wrapped[i] = lfo_[i].phase < before;
    }
    // The working copies restart from the settings in every control block; otherwise the
    // modulation would pile up from block to block.
    c_.shift1 = c_.shift1Setting;
    c_.shift2 = c_.shift2Setting;
    c_.modAmount = c_.modAmountSetting;
    c_.cutoff = c_.cutoffSetting;
    c_.resonance = c_.resonanceSetting;
    c_.filterEnvDepth = c_.filterEnvDepthSetting;
    c_.pitch1 = c_.pitch2 = c_.amplitude = 1.0f;
    int32_t balance = c_.balanceSetting;
    updateLfo(lfo_[0], wrapped[0]);
    updateLfo(lfo_[1], wrapped[1]);
    for (int i = 0; i < 2; ++i) {
        const bool first = i == 0;
        const int32_t w = lfo_[i].value * lfo_[i].amount;
        const float unit = float(w) * kLfoToUnit;
        switch (lfo_[i].destination) {
            case 1:
            case 2: {
                float& pitch = lfo_[i].destination == 1 ? c_.pitch1 : c_.pitch2;
                if (first) {
                    // Amounts above 128 would index past the table; they stop at its ends.
                    int index = (w >> 7) + 32768;
                    index =
                        index < 0 ? 0 : (index >= kPitchTableSize ? kPitchTableSize - 1 : index);
                    pitch = g_pitchTable[index];
                } else {
                    // The second LFO multiplies, so both can bend the same pitch. At full swing
                    // and amount 127 it shifts by half an octave.
                    pitch *= std::exp2(float(w) * kLfoToOctaves);
                }
                break;
            }
            case 3:
                // Unsigned arithmetic lets negative modulation wrap around the cycle. Value 16384
                // at amount 128 adds 2^29, an eighth of a turn.
                c_.shift1 = (first ? c_.shift1Setting : c_.shift1) + uint32_t(w) * 256u;
                break;
            case 4:
                c_.shift2 = (first ? c_.shift2Setting : c_.shift2) + uint32_t(w) * 256u;
                break;
            case 5: {
                const int32_t amount = (first ? c_.modAmountSetting : c_.modAmount) + (w >> 6);
                c_.modAmount = amount < 0 ? 0 : amount;
                break;
            }
            case 6:
                // A value of 32767 at amount 127 moves the balance by 63, about half its range of
                // 0 to 128.
                balance += w >> 16;
                break;
            case 7:
                c_.cutoff = (first ? c_.cutoffSetting : c_.cutoff) + unit;
                break;
            case 8:
                c_.resonance = (first ? c_.resonanceSetting : c_.resonance) + unit;
                break;
            case 9:
                c_.filterEnvDepth = (first ? c_.filterEnvDepthSetting : c_.filterEnvDepth) + unit;
                break;
            case 10:
                c_.amplitude = (first ? 1.0f : c_.amplitude) + unit;
                break;
            default:
                break;
        }
    }
    balance = balance < 0 ? 0 : (balance > 128 ? 128 : balance);
    // The two gains add up to the amplitude: a balance of 32 gives 0.75 and 0.25 of it.
    c_.osc1Gain = (1.0f - float(balance) / 128.0f) * c_.amplitude;
    c_.osc2Gain = float(balance) / 128.0f * c_.amplitude;
}

bool PolySynth::workMono(float* buffer, int n, int /*noInput*/) {
    if (!active_) return false;
    for (int j = 0; j < n; ++j) buffer[j] = 0.0f;
    bool anyActive = false;
    int done = 0;
    while (done < n) {
        const int b = n - done < c_.controlBlock ? n - done : c_.controlBlock;
        modulate(b);
        // The |= has no short circuit, so each voice renders even after an earlier one has
        // reported sound.
        for (int i = 0; i < voiceCount_; ++i) anyActive |= voices_[i].render(buffer + done, b);
        done += b;
        // anyActive is not reset between blocks, so this exit is taken only when the first block
        // was silent. active_ then turns false, and later calls return at once until a note
        // arrives.
        if (!anyActive) break;
    }
    active_ = anyActive;
    return anyActive;
}

}  // namespace synth
