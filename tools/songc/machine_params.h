#pragma once
// The parameters of every machine type by name: where each lives in a parameter row, which raw
// values it accepts, and how a musician writes it. Both the compiler and the decompiler use it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace songc {

enum class ValueKind {
    Integer,  // written as raw - bias
    Choice,   // written by name (choices[raw]); a plain number is accepted too
    Wave,     // oscillator table "saw/2", "noise" selects the noise code
    Table,    // oscillator table without the noise code
    Decibel,  // equaliser gains: raw = 4096 + 128 * dB
    Note,     // "C-4", "Eb3", "off"
};

struct ParamSpec {
    std::string_view name;
    int offset;   // byte offset within the global block or within one track block
    int width;    // 1 or 2 bytes (little-endian)
    int minimum;  // accepted raw values
    int maximum;
    int empty;  // the raw value that leaves the setting unchanged
    ValueKind kind = ValueKind::Integer;
    int bias = 0;
    std::span<const std::string_view> choices = {};
};

struct TypeSpec {
    int type;
    std::string_view name;
    int globalSize;
    int trackSize;
    int tracksPerRow;
    int maxTracks;  // 0 for types without tracks
    std::span<const ParamSpec> global;
    std::span<const ParamSpec> track;
    // Global parameters the machine has no starting value for: the initial row must give them.
    std::span<const std::string_view> required;
    // Track parameters the initial row must give for every track the machine has.
    std::span<const std::string_view> trackRequired;

    int rowSize() const { return globalSize + trackSize * tracksPerRow; }
    const ParamSpec* findGlobal(std::string_view name) const;
    const ParamSpec* findTrack(std::string_view name) const;
};

constexpr int kMasterType = 0;
constexpr int kMasterBlockSize = 5;

// nullptr when `type` names no machine (types 7, 8, 10, 12 and above 13).
const TypeSpec* findType(int type);
const TypeSpec* findType(std::string_view name);
std::span<const TypeSpec> allTypes();

// Writes and reads a parameter value in its source notation. parseValue returns the raw value or
// an error message.
struct ParsedValue {
    int raw = 0;
    std::string error;
};
ParsedValue parseValue(const ParamSpec& spec, std::string_view text);
std::string formatValue(const ParamSpec& spec, int raw);

// Note bytes: octave in the high nibble, semitone 1..12 in the low one; 255 is a note off.
std::optional<int> parseNote(std::string_view text);
std::string formatNote(int raw);

}  // namespace songc
