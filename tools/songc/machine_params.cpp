/*
 * Translates machine parameters between the notation used in song sources and the raw numbers
 * stored in parameter rows, driven by constant tables. A caller picks a machine by number or name,
 * looks a parameter up in its global or track list, and passes that entry to parseValue or
 * formatValue, which choose the notation from the entry's kind. Parsing checks the range and
 * reports problems as text, while formatting trusts the raw value it is given. Nothing here
 * changes at run time, so the calls need no order and the returned pointers stay valid for the
 * whole program.
 */
#include "machine_params.h"

#include <array>
#include <charconv>
#include <cmath>

namespace songc {
namespace {

using Names = std::string_view;
// In this and the following choice lists the position of a name is its raw value, so "product" is
// stored as 2. Reordering or inserting names changes what existing sources compile to and how
// stored modules read back. The maximum in each table row that uses a list must stay at its length
// minus one.
constexpr Names kShapeModes[] = {"plain", "diff", "product"};
constexpr Names kResetModes[] = {"free", "restart", "sync"};
constexpr Names kModModes[] = {"pm", "pm_inverted", "fm"};
constexpr Names kCombine[] = {"add", "sub", "mul", "max", "min"};
constexpr Names kFilters[] = {"lp",    "hp",    "bp",     "notch", "sv_lp",
                              "sv_hp", "sv_bp", "ladder", "lp2",   "hp2"};
constexpr Names kLfoWaves[] = {"sine", "saw", "square", "tri", "random", "smooth"};
constexpr Names kLfoDest[] = {"none",    "pitch1", "pitch2",    "shift1",    "shift2", "mod",
                              "balance", "cutoff", "resonance", "flt_depth", "amp"};
constexpr Names kDrumWaves[] = {"sine", "saw", "square", "tri"};
constexpr Names kDrumModes[] = {"add", "sub", "pm", "ring"};
constexpr Names kOnOff[] = {"off", "on"};
constexpr Names kUnits[] = {"ticks", "ms", "samples", "tick256"};
constexpr Names kEnvCommand[] = {"none", "trigger", "release"};
constexpr Names kPolarity[] = {"normal", "inverted"};
constexpr Names kMix[] = {"replace", "mix"};
constexpr Names kDirection[] = {"forward", "reverse"};

// Short forms that keep the table rows on one line. A row must spell out the kind, even for a
// plain integer, whenever it goes on to give a bias or a choice list.
constexpr ValueKind I = ValueKind::Integer;
constexpr ValueKind C = ValueKind::Choice;

// An envelope group: attack, decay and release are times (0..254), sustain a level (0..127).
// clang-format off
#define ENVELOPE(prefix, at)                            \
    ParamSpec{prefix "_a", at, 1, 0, 254, 255},         \
    ParamSpec{prefix "_d", at + 1, 1, 0, 254, 255},     \
    ParamSpec{prefix "_s", at + 2, 1, 0, 127, 255},     \
    ParamSpec{prefix "_r", at + 3, 1, 0, 254, 255}

// Five consecutive bytes, so a second group may start at `at` + 5 at the earliest, as with lfo1 at
// 39 and lfo2 at 44. The limits 5 and 10 are the last positions in kLfoWaves and kLfoDest.
#define LFO(prefix, at)                                             \
    ParamSpec{prefix "_wave", at, 1, 0, 5, 255, C, 0, kLfoWaves},   \
    ParamSpec{prefix "_rate", at + 1, 1, 0, 254, 255},              \
    ParamSpec{prefix "_phase", at + 2, 1, 0, 127, 255},             \
    ParamSpec{prefix "_amount", at + 3, 1, 0, 254, 255},            \
    ParamSpec{prefix "_dest", at + 4, 1, 0, 10, 255, C, 0, kLfoDest}
// clang-format on

constexpr ParamSpec kMasterParams[] = {
    {"tempo", 2, 2, 20, 999, 65535},
    {"tpb", 4, 1, 1, 32, 255},
};

// The entries cover bytes 0 to 50 without gaps, which is the global size of 51 given in kTypes.
// Wavetable numbers end at 31 because there are 4 shapes with 8 levels each. A bias of 64 lets a
// setting be written with a sign: osc2_semi accepts raw 0..127, written as -64..63.
constexpr ParamSpec kPolyGlobal[] = {
    {"osc1", 0, 1, 0, 31, 255, ValueKind::Wave},
    {"osc1_shift", 1, 1, 0, 127, 255},
    {"osc1_shape", 2, 1, 0, 2, 255, C, 0, kShapeModes},
    {"osc2", 3, 1, 0, 31, 255, ValueKind::Wave},
    {"osc2_shift", 4, 1, 0, 127, 255},
    {"osc2_shape", 5, 1, 0, 2, 255, C, 0, kShapeModes},
    {"osc2_semi", 6, 1, 0, 127, 255, I, 64},
    {"osc2_fine", 7, 1, 0, 127, 255, I, 64},
    {"reset", 8, 1, 0, 2, 255, C, 0, kResetModes},
    {"mod_mode", 9, 1, 0, 2, 255, C, 0, kModModes},
    {"mod_amount", 10, 1, 0, 254, 255},
    ENVELOPE("mod", 11),
    {"mod_depth", 15, 1, 0, 254, 255, I, 64},
    {"balance", 16, 1, 0, 128, 255},
    {"combine", 17, 1, 0, 4, 255, C, 0, kCombine},
    {"osc3", 18, 1, 0, 31, 255, ValueKind::Table},
    {"osc3_level", 19, 1, 0, 254, 255},
    ENVELOPE("pitch", 20),
    {"pitch_depth", 24, 1, 0, 254, 255, I, 64},
    {"glide", 25, 1, 0, 254, 255},
    {"filter", 26, 1, 0, 9, 255, C, 0, kFilters},
    {"cutoff", 27, 1, 0, 254, 255},
    {"resonance", 28, 1, 0, 254, 255},
    ENVELOPE("flt", 29),
    {"flt_depth", 33, 1, 0, 128, 255, I, 64},
    {"block", 34, 1, 0, 9, 255},
    ENVELOPE("amp", 35),
    LFO("lfo1", 39),
    LFO("lfo2", 44),
    {"unison", 49, 1, 1, 16, 255},
    {"spread", 50, 1, 0, 254, 255},
};
// Offsets here count from the start of one track's block, not from the start of the row. Note uses
// 0 as its empty value because 255 is taken by the note off, while vol uses 255 because 0 is a
// real level.
constexpr ParamSpec kPolyTrack[] = {
    {"note", 0, 1, 1, 255, 0, ValueKind::Note},
    {"vol", 1, 1, 0, 254, 255},
};
// Everything the machine's reset leaves undefined: the envelope templates above all, whose zero
// attack would divide by zero on the first note.
constexpr Names kPolyRequired[] = {
    "osc1_shift",  "osc1_shape", "osc2_shift", "osc2_shape", "osc2_semi", "osc2_fine", "reset",
    "mod_mode",    "mod_amount", "mod_a",      "mod_d",      "mod_s",     "mod_r",     "mod_depth",
    "balance",     "combine",    "osc3_level", "pitch_a",    "pitch_d",   "pitch_s",   "pitch_r",
    "pitch_depth", "glide",      "filter",     "cutoff",     "resonance", "flt_a",     "flt_d",
    "flt_s",       "flt_r",      "flt_depth",  "block",      "amp_a",     "amp_d",     "amp_s",
    "amp_r",       "unison",     "spread"};

constexpr ParamSpec kDelayGlobal[] = {{"dry", 0, 1, 0, 1, 255, C, 0, kOnOff}};
// A delay time takes two bytes, so unit sits at offset 2 and the block is 5 bytes long. Feedback
// is signed through its bias: raw 0..128 is written as -64..64.
constexpr ParamSpec kDelayTrack[] = {
    {"time", 0, 2, 0, 65534, 65535},
    {"unit", 2, 1, 0, 3, 255, C, 0, kUnits},
    {"feedback", 3, 1, 0, 128, 255, I, 64},
    {"level", 4, 1, 0, 254, 255},
};
// These go into the trackRequired slot of kTypes, unlike the other lists, because they must be
// given for each track rather than once for the machine.
constexpr Names kDelayTrackRequired[] = {"time", "unit", "feedback", "level"};

// "env" at byte 17 is a command, separate from the env_a to env_r times and level that the macro
// places at bytes 11 to 14.
constexpr ParamSpec kShaperGlobal[] = {
    {"knee_pos", 0, 1, 0, 254, 255},
    {"knee_neg", 1, 1, 0, 254, 255},
    {"target_pos", 2, 1, 0, 254, 255},
    {"target_neg", 3, 1, 0, 254, 255},
    {"gate_pos", 4, 1, 0, 254, 255},
    {"gate_neg", 5, 1, 0, 254, 255},
    {"amount", 6, 1, 0, 254, 255},
    {"volume", 7, 1, 0, 254, 255, I, 64},
    {"filter", 8, 1, 0, 9, 255, C, 0, kFilters},
    {"cutoff", 9, 1, 0, 254, 255},
    {"resonance", 10, 1, 0, 254, 255},
    ENVELOPE("env", 11),
    {"env_depth", 15, 1, 0, 128, 255, I, 64},
    {"passes", 16, 1, 0, 3, 255},
    {"env", 17, 1, 0, 2, 255, C, 0, kEnvCommand},
};
constexpr Names kShaperRequired[] = {"gate_pos", "gate_neg", "filter", "cutoff", "resonance",
                                     "env_a",    "env_d",    "env_s",  "env_r",  "env_depth"};

// The gain limits are raw values around 4096, which is 0 dB: 1024 is (1024 - 4096) / 128 = -24 dB
// and 7168 is +24 dB. Each field is two bytes wide, hence the even offsets.
constexpr ParamSpec kEqGlobal[] = {
    {"low", 0, 2, 1024, 7168, 65535, ValueKind::Decibel},
    {"mid", 2, 2, 1024, 7168, 65535, ValueKind::Decibel},
    {"high", 4, 2, 1024, 7168, 65535, ValueKind::Decibel},
    {"low_hz", 6, 2, 1, 20000, 65535},
    {"high_hz", 8, 2, 1, 20000, 65535},
};
constexpr Names kEqRequired[] = {"low", "mid", "high"};

// One of the three sound components: bytes at, at + 2 and at + 4 are 16-bit, 0 meaning no change.
// clang-format off
#define COMPONENT(k, at)                                \
    ParamSpec{"freq" #k, at, 2, 1, 65535, 0},           \
    ParamSpec{"sweep" #k, at + 2, 2, 1, 65535, 0},      \
    ParamSpec{"curve" #k, at + 4, 2, 1, 65535, 0},      \
    ParamSpec{"level" #k, at + 6, 1, 0, 254, 255},      \
    ParamSpec{"start" #k, at + 7, 1, 0, 254, 255},      \
    ParamSpec{"end" #k, at + 8, 1, 0, 254, 255},        \
    ParamSpec{"len" #k, at + 9, 1, 0, 254, 255}
// clang-format on
constexpr ParamSpec kDrumGlobal[] = {
    {"trigger", 0, 1, 1, 255, 0},
    COMPONENT(0, 1),
    {"noise", 11, 1, 0, 254, 255},
    COMPONENT(1, 12),
    {"wave1", 22, 1, 0, 3, 255, C, 0, kDrumWaves},
    COMPONENT(2, 23),
    {"mode", 33, 1, 0, 3, 255, C, 0, kDrumModes},
};
#undef COMPONENT
// Names in the required lists are plain text matched against the parameter tables, so renaming a
// parameter means renaming it here as well.
constexpr Names kDrumRequired[] = {"start0", "end0", "len0", "start1", "end1", "len1",
                                   "start2", "end2", "len2", "noise",  "mode"};

// Room and damp use 0 as the empty value and accept 1..255. The other three use 255 as empty and
// accept 0..254, so a zero level can still be written.
constexpr ParamSpec kReverbGlobal[] = {
    {"room", 0, 1, 1, 255, 0},  {"damp", 1, 1, 1, 255, 0},    {"wet", 2, 1, 0, 254, 255},
    {"dry", 3, 1, 0, 254, 255}, {"width", 4, 1, 0, 254, 255},
};
constexpr Names kReverbRequired[] = {"room", "damp", "wet", "dry", "width"};

constexpr ParamSpec kChorusGlobal[] = {
    {"rate", 0, 1, 0, 254, 255}, {"depth", 1, 1, 0, 254, 255},
    {"base", 2, 1, 0, 254, 255}, {"feedback", 3, 1, 0, 128, 255, I, 64},
    {"dry", 4, 1, 0, 254, 255},  {"wet", 5, 1, 0, 128, 255, I, 64},
};

constexpr ParamSpec kPannerGlobal[] = {
    {"pan", 0, 1, 0, 128, 255},
    {"polarity", 1, 1, 0, 1, 255, C, 0, kPolarity},
};
constexpr Names kPannerRequired[] = {"pan", "polarity"};

constexpr ParamSpec kRepeaterGlobal[] = {
    {"mix", 0, 1, 0, 1, 255, C, 0, kMix}, {"rec", 1, 1, 0, 254, 255},
    {"rec_len", 2, 1, 1, 254, 255},       {"reverse", 3, 1, 0, 1, 255, C, 0, kDirection},
    {"play", 4, 1, 0, 254, 255},          {"gain", 5, 1, 0, 254, 255},
};
constexpr Names kRepeaterRequired[] = {"mix"};

// Each row gives the type number, name, global size, track size, tracks per row and maximum
// tracks, then the global and track tables and the two required lists. The sizes are entered by
// hand and must agree with the offsets and widths in the tables. A PolySynth row, for example,
// takes 51 + 2 * 16 = 83 bytes. Type numbers have gaps, so a number is not an index into this
// array.
constexpr TypeSpec kTypes[] = {
    {0, "master", kMasterBlockSize, 0, 0, 0, kMasterParams, {}, {}, {}},
    {1, "PolySynth", 51, 2, 16, 16, kPolyGlobal, kPolyTrack, kPolyRequired, {}},
    {2, "MultiTapDelay", 1, 5, 4, 4, kDelayGlobal, kDelayTrack, {}, kDelayTrackRequired},
    {3, "ShaperFilter", 18, 0, 1, 0, kShaperGlobal, {}, kShaperRequired, {}},
    {4, "ShelfEqualizer", 10, 0, 1, 0, kEqGlobal, {}, kEqRequired, {}},
    {5, "DrumSynth", 34, 0, 1, 0, kDrumGlobal, {}, kDrumRequired, {}},
    {6, "Reverb", 5, 0, 1, 0, kReverbGlobal, {}, kReverbRequired, {}},
    {9, "Chorus", 6, 0, 1, 0, kChorusGlobal, {}, {}, {}},
    {11, "Panner", 2, 0, 1, 0, kPannerGlobal, {}, kPannerRequired, {}},
    {13, "SlotRepeater", 6, 0, 1, 0, kRepeaterGlobal, {}, kRepeaterRequired, {}},
};

// Names are compared exactly, including case, and the first match wins. The result points into the
// constant table, so callers do not own it; an unknown name gives nullptr.
const ParamSpec* findIn(std::span<const ParamSpec> specs, std::string_view name) {
    for (const ParamSpec& spec : specs) {
        if (spec.name == name) return &spec;
    }
    return nullptr;
}

std::optional<int> parseInteger(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be consumed, so "12x", an empty string, a leading plus sign or a space
    // is refused, as is a number too large for int.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

constexpr Names kShapeNames[] = {"sine", "saw", "square", "tri"};

// "saw/2": shape and band-limit level of a wavetable (level 0 holds the most harmonics).
std::optional<int> parseTable(std::string_view text) {
    size_t slash = text.find('/');
    // Without a slash, find returns npos and substr takes the whole text, so "saw" means the same
    // as "saw/0".
    std::string_view shape = text.substr(0, slash);
    int level = 0;
    if (slash != std::string_view::npos) {
        auto parsed = parseInteger(text.substr(slash + 1));
        if (!parsed || *parsed < 0 || *parsed > 7) return std::nullopt;
        level = *parsed;
    }
    for (int s = 0; s < 4; ++s) {
        // The shape occupies the low two bits and the level the bits above: "saw/2" becomes 2 * 4
        // + 1 = 9, and the highest table, "tri/7", becomes 31.
        if (kShapeNames[s] == shape) return level * 4 + s;
    }
    return std::nullopt;
}

// Inverse of parseTable: 9 gives 9 % 4 = 1 for saw and 9 / 4 = 2, so "saw/2". The level is always
// written, even when it is 0.
std::string formatTable(int raw) {
    return std::string(kShapeNames[raw % 4]) + "/" + std::to_string(raw / 4);
}

// Gives the limits in the notation the user types, so an error for osc2_semi says "-64..63"
// instead of the raw 0..127.
std::string rangeText(const ParamSpec& spec) {
    ParamSpec limits = spec;
    return formatValue(limits, spec.minimum) + ".." + formatValue(limits, spec.maximum);
}

}  // namespace

const ParamSpec* TypeSpec::findGlobal(std::string_view name) const {
    return findIn(global, name);
}
const ParamSpec* TypeSpec::findTrack(std::string_view name) const {
    return findIn(track, name);
}

const TypeSpec* findType(int type) {
    for (const TypeSpec& spec : kTypes) {
        if (spec.type == type) return &spec;
    }
    return nullptr;
}

const TypeSpec* findType(std::string_view name) {
    for (const TypeSpec& spec : kTypes) {
        // The master is excluded by name, so it can be reached only through its number. The text
        // "master" finds no machine here.
        if (spec.name == name && spec.type != kMasterType) return &spec;
    }
    return nullptr;
}

std::span<const TypeSpec> allTypes() {
    return kTypes;
}

ParsedValue parseValue(const ParamSpec& spec, std::string_view text) {
    std::optional<int> raw;
    switch (spec.kind) {
        case ValueKind::Integer:
            // The bias is added before the range check, which therefore works on raw values: "-12"
            // with a bias of 64 becomes 52.
            if (auto v = parseInteger(text)) raw = *v + spec.bias;
            break;
        case ValueKind::Choice:
            for (size_t i = 0; i < spec.choices.size(); ++i) {
                if (spec.choices[i] == text) raw = int(i);
            }
            // Names are tried first. The number fallback takes the raw value directly and is what
            // lets a choice printed as a number by formatValue be read again, still subject to the
            // range check below.
            if (!raw) raw = parseInteger(text);
            break;
        case ValueKind::Wave:
            // Returns at once because raw 4 is refused a few lines down when it comes from a table
            // name.
            if (text == "noise") return {4, {}};
            raw = parseTable(text);
            // Table 4 doubles as the noise code in an oscillator's wave byte.
            if (raw == 4)
                return {0, "'sine/1' cannot be chosen here (it is the noise code); use sine/0"};
            break;
        case ValueKind::Table:
            raw = parseTable(text);
            break;
        case ValueKind::Decibel: {
            double db = 0;
            const char* end = text.data() + text.size();
            auto [ptr, ec] = std::from_chars(text.data(), end, db);
            // Rounds to the nearest 1/128 dB: "-3.5" becomes 4096 - 448 = 3648.
            if (ec == std::errc() && ptr == end) raw = int(std::lround(4096 + db * 128));
            break;
        }
        case ValueKind::Note:
            raw = parseNote(text);
            // formatNote prints bytes that have no note name as numbers, so numbers must be
            // readable here too.
            if (!raw) raw = parseInteger(text);
            break;
    }
    if (!raw)
        return {0, "cannot read '" + std::string(text) + "' as a value of '" +
                       std::string(spec.name) + "'"};
    // The empty value is refused explicitly, because storing it would mean "leave unchanged"
    // instead of a setting. In the present tables it already lies outside every range, so this
    // matters only if a new row places it inside.
    if (*raw < spec.minimum || *raw > spec.maximum || *raw == spec.empty) {
        return {0, "value " + std::string(text) + " out of range " + rangeText(spec) + " for '" +
                       std::string(spec.name) + "'"};
    }
    return {*raw, {}};
}

std::string formatValue(const ParamSpec& spec, int raw) {
    switch (spec.kind) {
        case ValueKind::Integer:
            return std::to_string(raw - spec.bias);
        case ValueKind::Choice:
            // A raw value beyond the list is printed as a number instead of indexing past the
            // names.
            if (raw >= 0 && size_t(raw) < spec.choices.size())
                return std::string(spec.choices[raw]);
            return std::to_string(raw);
        case ValueKind::Wave:
            if (raw == 4) return "noise";
            return formatTable(raw);
        case ValueKind::Table:
            return formatTable(raw);
        case ValueKind::Decibel: {
            // Steps of 1/128 dB are exact binary fractions; the shortest form reads back exactly.
            char text[32];
            // The shortest form of a double fits easily in 32 characters, so the error code is not
            // examined.
            auto [ptr, ec] = std::to_chars(text, text + sizeof text, (raw - 4096) / 128.0);
            return std::string(text, ptr);
        }
        case ValueKind::Note:
            return formatNote(raw);
    }
    return std::to_string(raw);
}

constexpr Names kNoteNames[] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                "F#", "G-", "G#", "A-", "A#", "B-"};

std::optional<int> parseNote(std::string_view text) {
    if (text == "off") return 255;
    if (text.size() != 3) return std::nullopt;
    // Semitones above C, indexed from the letter A, because octaves start at C while the letters
    // start at A.
    static constexpr int kNatural[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    char letter = text[0];
    if (letter < 'A' || letter > 'G') return std::nullopt;
    int semitone = kNatural[letter - 'A'];
    if (text[1] == '#') {
        ++semitone;
    } else if (text[1] == 'b') {
        --semitone;
    } else if (text[1] != '-') {
        return std::nullopt;
    }
    if (text[2] < '0' || text[2] > '9') return std::nullopt;
    int octave = text[2] - '0';
    // An accidental may cross an octave boundary: "Cb4" becomes semitone 11 of octave 3, and "B#4"
    // becomes semitone 0 of octave 5. The octave is therefore checked after this step, which
    // refuses "Cb0" and "B#9".
    if (semitone < 0) semitone += 12, --octave;
    if (semitone > 11) semitone -= 12, ++octave;
    if (octave < 0 || octave > 9) return std::nullopt;
    // The added 1 keeps the low nibble at 1..12, so no note is ever 0, the empty value. "C-4" is 4
    // * 16 + 0 + 1 = 65.
    return octave * 16 + semitone + 1;
}

std::string formatNote(int raw) {
    if (raw == 255) return "off";
    int semitone = raw & 15;
    // Low nibbles 0 and 13 to 15 name no semitone, so such bytes are shown as numbers. The note
    // off, 255, also has nibble 15 and must be handled before this test.
    if (semitone < 1 || semitone > 12) return std::to_string(raw);
    // Accidentals are always printed as sharps, so "Eb3" is stored as 52 and comes back as "D#3".
    return std::string(kNoteNames[semitone - 1]) + char('0' + raw / 16);
}

}  // namespace songc
