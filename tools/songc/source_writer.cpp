/*
 * Turns a Song into source text held in one string: tempo and loop settings first, then each
 * machine with its inputs and patterns, then the sequences. Machine parameters and pattern rows
 * are both packed bytes, and rowItems decodes both by looking up offsets, widths and empty values
 * in the machine's TypeSpec. Values equal to their empty marker are left out, so the text holds
 * just what a row sets. Inputs and sequences refer to machines by index, and these indexes are
 * resolved to names on output.
 */
#include "source_writer.h"

#include <charconv>
#include <sstream>

#include "machine_params.h"

namespace songc {
namespace {

// to_chars gives the shortest digits that read back as the same float, and ignores the locale, so
// the decimal mark is always a point.
std::string number(float v) {
    char text[32];
    auto [ptr, ec] = std::to_chars(text, text + sizeof text, v);
    return std::string(text, ptr);
}

// Two-byte values are stored low byte first: bytes 0x34, 0x12 give 0x1234. `at` is the start of
// the global or track block, to which the spec's offset is added.
int rowValue(const std::vector<uint8_t>& row, int at, const ParamSpec& spec) {
    return spec.width == 2 ? row[at + spec.offset] | row[at + spec.offset + 1] << 8
                           : row[at + spec.offset];
}

// The row must hold globalSize + tracksPerRow * trackSize bytes, as every track is read whatever
// number the machine uses.
std::vector<std::string> rowItems(const TypeSpec& type, const std::vector<uint8_t>& row) {
    std::vector<std::string> items;
    for (const ParamSpec& spec : type.global) {
        int v = rowValue(row, 0, spec);
        if (v != spec.empty) items.push_back(std::string(spec.name) + "=" + formatValue(spec, v));
    }
    if (!type.trackSize) return items;
    if (type.type == 1) {
        // Notes as a tracker shows them: one word per track, "_" for a track left alone.
        const ParamSpec& note = *type.findTrack("note");
        const ParamSpec& vol = *type.findTrack("vol");
        std::vector<std::string> words;
        size_t used = 0;
        for (int t = 0; t < type.tracksPerRow; ++t) {
            int at = type.globalSize + t * type.trackSize;
            int n = rowValue(row, at, note), v = rowValue(row, at, vol);
            std::string word = n != note.empty ? formatValue(note, n) : "";
            if (v != vol.empty) {
                word += '@';
                word += formatValue(vol, v);
            }
            words.push_back(word.empty() ? "_" : word);
            // Remembers the length up to the last track with content, so trailing "_" words are
            // dropped but inner ones stay to keep later tracks in position. With tracks 0 and 2
            // set out of 4, used ends at 3.
            if (!word.empty()) used = words.size();
        }
        items.insert(items.end(), words.begin(), words.begin() + used);
        return items;
    }
    for (int t = 0; t < type.tracksPerRow; ++t) {
        for (const ParamSpec& spec : type.track) {
            int v = rowValue(row, type.globalSize + t * type.trackSize, spec);
            if (v != spec.empty) {
                items.push_back(std::string(spec.name) + "." + std::to_string(t) + "=" +
                                formatValue(spec, v));
            }
        }
    }
    return items;
}

void writeItems(std::ostream& out, const std::string& indent,
                const std::vector<std::string>& items) {
    // Eight items go on a line, so ten items give lines of eight and two; an empty list writes
    // nothing.
    for (size_t i = 0; i < items.size(); i += 8) {
        out << indent;
        for (size_t j = i; j < items.size() && j < i + 8; ++j)
            out << (j > i ? " " : "") << items[j];
        out << "\n";
    }
}

void writeMachine(std::ostream& out, const Song& song, const Machine& m) {
    const TypeSpec& type = *findType(m.type);
    if (m.type == kMasterType) {
        out << "master\n";
        for (const Input& in : m.inputs) {
            // For the master, gain holds the left level and right the other side; other machines
            // have one gain and a channel index from 0 to 2.
            out << "  input " << song.machines[in.machine].name << " left=" << number(in.gain)
                << " right=" << number(in.right) << "\n";
        }
    } else {
        out << "machine " << m.name << " " << type.name;
        if (type.maxTracks) out << " tracks=" << m.tracks;
        out << "\n";
        writeItems(out, "  ", rowItems(type, m.initial));
        static const char* kChannels[] = {"all", "left", "right"};
        for (const Input& in : m.inputs) {
            out << "  input " << song.machines[in.machine].name << " gain=" << number(in.gain)
                << " channel=" << kChannels[in.channel] << "\n";
        }
    }
    out << "\n";
    for (const Pattern& p : m.patterns) {
        out << "pattern " << m.name << " " << p.name << " " << p.rows.size() << "\n";
        for (size_t r = 0; r < p.rows.size(); ++r) {
            std::vector<std::string> items = rowItems(type, p.rows[r]);
            // Empty rows can be skipped because each written row carries its number and the header
            // gives the full row count.
            if (items.empty()) continue;
            out << "  " << r;
            for (const std::string& item : items) out << " " << item;
            out << "\n";
        }
        out << "\n";
    }
}

}  // namespace

std::string writeSource(const Song& song) {
    std::ostringstream out;
    out << "# written by songc from a module\n";
    out << "tempo " << song.tempo() << "\ntpb " << song.ticksPerBeat() << "\n";
    out << "loop t" << song.loopStart << " ";
    // The largest 32-bit signed value marks a loop that runs to the end, written as a word instead
    // of a tick.
    if (song.loopEnd == 0x7fffffff) {
        out << "end\n\n";
    } else {
        out << "t" << song.loopEnd << "\n\n";
    }
    for (const Machine& m : song.machines) writeMachine(out, song, m);
    for (const SequenceList& list : song.sequence) {
        const Machine& m = song.machines[list.machine];
        out << "sequence " << m.name << "\n";
        for (const Event& e : list.events) {
            out << "  t" << e.position << " ";
            // Values 0 and 1 are commands; pattern indexes start at 16, so 18 plays m.patterns[2].
            if (e.value == 0)
                out << "mute";
            else if (e.value == 1)
                out << "stop";
            else
                out << "play " << m.patterns[e.value - 16].name;
            out << "\n";
        }
        out << "\n";
    }
    return out.str();
}

}  // namespace songc
