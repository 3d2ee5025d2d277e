/*
 * Compiles the text form of a song into a Song. The text is cut into numbered lines of words;
 * Parser's constructor applies the header settings at once and gathers the other lines into
 * blocks, and build() goes over those blocks several times so that names may be used before they
 * are defined. Parameter rows start as no-change markers and are filled by RowFiller. The finished
 * song passes the shared checks, and any SongError leaves parseSource as a UserError with the file
 * name and line.
 */
#include "source_parser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>

#include "machine_params.h"
#include "platform/error.h"
#include "song_check.h"

namespace songc {
namespace {

// The largest position an int32_t event can hold. It is 64 bits wide so that sums and products
// near the limit can be compared with it before they are narrowed.
constexpr int64_t kLastTick = 0x7fffffff;
// Far beyond any song, but a range of positions cannot make the compiler run out of memory.
constexpr size_t kMaxEvents = 65536;

// splitLines drops lines without words, so words[0] exists in every line the parser sees.
struct Line {
    int number = 0;
    std::vector<std::string> words;
};

struct Block {
    Line head;
    std::vector<Line> body;
};

[[noreturn]] void fail(int line, const std::string& message) {
    throw SongError(line, message);
}

std::optional<int> toInt(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be used up, so "12x" fails, as do an empty text and a number too large
    // for an int. A leading minus is accepted and callers test the sign where it matters.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

int needInt(const Line& line, size_t index, const char* what) {
    if (index >= line.words.size()) fail(line.number, std::string("missing ") + what);
    auto v = toInt(line.words[index]);
    if (!v) fail(line.number, std::string("cannot read '") + line.words[index] + "' as " + what);
    return *v;
}

float needGain(int line, std::string_view text) {
    float value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars also reads "inf" and "nan", and a comparison with NaN is always false, so the
    // limit alone would let NaN through. Exactly 16 and -16 are allowed.
    if (ec != std::errc() || ptr != end || !std::isfinite(value) || std::fabs(value) > 16) {
        fail(line, "cannot read '" + std::string(text) + "' as a gain between -16 and 16");
    }
    return value;
}

std::vector<Line> splitLines(const std::string& text) {
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string raw;
    // Numbers count every line of the text, blank and comment lines included, so that messages
    // match what an editor shows.
    for (int number = 1; std::getline(in, raw); ++number) {
        // A comment starts with a word that begins with '#' (so "C#4" stays a note).
        for (size_t at = raw.find('#'); at != std::string::npos; at = raw.find('#', at + 1)) {
            if (at == 0 || std::isspace(static_cast<unsigned char>(raw[at - 1]))) {
                raw.resize(at);
                break;
            }
        }
        Line line{number, {}};
        std::istringstream words(raw);
        for (std::string word; words >> word;) line.words.push_back(word);
        if (!line.words.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

bool isBlockKeyword(const std::string& w) {
    return w == "master" || w == "machine" || w == "pattern" || w == "sequence";
}

// Splits at the first c only, so "a=b=c" gives "a" and "b=c". A missing separator and an empty
// second part look the same to the caller: "x" and "x=" both give an empty second string.
std::pair<std::string, std::string> splitAt(const std::string& word, char c) {
    size_t at = word.find(c);
    if (at == std::string::npos) return {word, {}};
    return {word.substr(0, at), word.substr(at + 1)};
}

// Fills one parameter row from a line's items, refusing a field that the row already holds.
class RowFiller {
  public:
    RowFiller(const TypeSpec& type, const Machine& machine, std::vector<uint8_t>& row,
              std::vector<char>& set)
        : type_(type), machine_(machine), row_(row), set_(set) {}

    // `first` skips the row list that opens a pattern line; machine blocks have none and pass 0.
    // Only words in note form advance the track number, so a name=value item may stand between two
    // notes without shifting the second one. The count starts again at track 0 on each line.
    void apply(const Line& line, size_t first) {
        int nextTrack = 0;
        for (size_t i = first; i < line.words.size(); ++i) {
            const std::string& word = line.words[i];
            if (word.find('=') != std::string::npos) {
                assign(line.number, word);
            } else if (type_.type == 1) {
                note(line.number, word, nextTrack++);
            } else if (type_.type == 5 && word[0] == '@') {
                put(line.number, *type_.findGlobal("trigger"), 0, word.substr(1));
            } else {
                fail(line.number, "cannot read '" + word + "' (expected name=value)");
            }
        }
    }

  private:
    void assign(int line, const std::string& word) {
        // "vol.1=40" splits into the key "vol.1" and the value "40", and the key into "vol" and
        // track "1". Without a track number the name is looked up among the global parameters.
        auto [key, value] = splitAt(word, '=');
        auto [name, track] = splitAt(key, '.');
        if (track.empty()) {
            const ParamSpec* spec = type_.findGlobal(name);
            if (!spec)
                fail(line, "unknown parameter '" + name + "' for " + std::string(type_.name));
            put(line, *spec, 0, value);
            return;
        }
        const ParamSpec* spec = type_.findTrack(name);
        if (!spec)
            fail(line, "unknown track parameter '" + name + "' for " + std::string(type_.name));
        auto t = toInt(track);
        if (!t || *t < 0) fail(line, "cannot read track number '" + track + "'");
        put(line, *spec, trackOffset(line, *t), value);
    }

    // NOTE[@VOL], @VOL (volume only), or _ (leave this track alone).
    void note(int line, const std::string& word, int track) {
        // Returns before the track is checked, so surplus underscores do no harm. The caller has
        // already counted this track, which is how "_" skips one.
        if (word == "_") return;
        auto [noteText, volume] = splitAt(word, '@');
        int at = trackOffset(line, track);
        if (!noteText.empty()) put(line, *type_.findTrack("note"), at, noteText);
        if (!volume.empty()) put(line, *type_.findTrack("vol"), at, volume);
        if (noteText.empty() && volume.empty()) fail(line, "cannot read '" + word + "'");
    }

    int trackOffset(int line, int track) {
        if (track >= machine_.tracks) {
            fail(line, "track " + std::to_string(track) + " is beyond the " +
                           std::to_string(machine_.tracks) + " tracks of '" + machine_.name + "'");
        }
        // Tracks follow the global bytes one after another: with 2 global bytes and 5 per track,
        // track 1 starts at byte 7. `track` must not be negative, which assign() checks and
        // note()'s count from 0 ensures.
        return type_.globalSize + track * type_.trackSize;
    }

    void put(int line, const ParamSpec& spec, int base, const std::string& text) {
        ParsedValue v = parseValue(spec, text);
        if (!v.error.empty()) fail(line, v.error);
        int at = base + spec.offset;
        // Looking at the first byte is enough, because all bytes of a field are marked together.
        // The marks live outside this object, as a new RowFiller is made for each line while a
        // repeated field may come from an earlier one.
        if (set_[at])
            fail(line, "'" + std::string(spec.name) + "' is given twice for the same row");
        for (int b = 0; b < spec.width; ++b) {
            set_[at + b] = 1;
            // Low byte first, as rowValue() in the checks reads it: a raw 300 in two bytes becomes
            // 44, 1.
            row_[at + b] = uint8_t(v.raw >> (8 * b));
        }
    }

    const TypeSpec& type_;
    const Machine& machine_;
    std::vector<uint8_t>& row_;
    std::vector<char>& set_;
};

// A row of "no change" markers.
std::vector<uint8_t> emptyRow(const TypeSpec& type) {
    std::vector<uint8_t> row(type.rowSize(), 0);
    auto mark = [&](const ParamSpec& spec, int base) {
        for (int b = 0; b < spec.width; ++b)
            row[base + spec.offset + b] = uint8_t(spec.empty >> (8 * b));
    };
    for (const ParamSpec& spec : type.global) mark(spec, 0);
    // All track slots are marked, not just those the machine uses. The range check looks at the
    // unused ones too and would take a leftover 0 for a value.
    for (int t = 0; type.trackSize && t < type.tracksPerRow; ++t) {
        for (const ParamSpec& spec : type.track) mark(spec, type.globalSize + t * type.trackSize);
    }
    return row;
}

// A parser serves one text and one call of build(), which moves the song out.
class Parser {
  public:
    explicit Parser(const std::string& text) {
        Block* current = nullptr;
        for (Line& line : splitLines(text)) {
            if (isBlockKeyword(line.words[0])) {
                blocks_.push_back({std::move(line), {}});
                // Adding a block may move the whole vector, so the pointer is taken anew after
                // each one. A header line clears it: after a header, parameters or inputs need a
                // new block keyword first.
                current = &blocks_.back();
            } else if (header(line)) {
                current = nullptr;
            } else if (current) {
                current->body.push_back(std::move(line));
            } else {
                fail(line.number, "unexpected '" + line.words[0] + "'");
            }
        }
    }

    Song build() {
        const TypeSpec& master = *findType(kMasterType);
        // The master goes in first so that it becomes machine 0 even if the text has no master
        // block.
        song_.machines.push_back({"master", kMasterType, 0, emptyRow(master), {}, {}, 0});
        // This reference is good only until declareMachine adds to the machines, which may move
        // them all.
        auto& block = song_.machines[0].initial;
        block[0] = block[1] = 0;
        block[2] = uint8_t(tempo_), block[3] = uint8_t(tempo_ >> 8), block[4] = uint8_t(tpb_);
        // All machines are declared before any is defined, so an input may name a machine that
        // appears further down. Patterns come before sequences for the same reason: action() needs
        // their final numbers.
        for (Block& b : blocks_) {
            if (b.head.words[0] == "machine") declareMachine(b);
        }
        for (Block& b : blocks_) {
            if (b.head.words[0] == "machine" || b.head.words[0] == "master") defineMachine(b);
        }
        for (Block& b : blocks_) {
            if (b.head.words[0] == "pattern") definePattern(b);
        }
        for (Block& b : blocks_) {
            if (b.head.words[0] == "sequence") defineSequence(b);
        }
        song_.loopStart = loop_[0] ? position(*loop_[0], 0) : 0;
        // "end" and a missing loop line both give the largest tick.
        song_.loopEnd = loop_[1]
                            ? (*loop_[1] == "end" ? 0x7fffffff : position(*loop_[1], loopLine_))
                            : 0x7fffffff;
        // This must come first, because checkAllConnected uses input indices without testing them.
        checkSong(song_);
        checkAllConnected(song_);
        return std::move(song_);
    }

  private:
    bool header(const Line& line) {
        const std::string& w = line.words[0];
        auto single = [&](int& field) {
            if (line.words.size() != 2) fail(line.number, "'" + w + "' takes one number");
            field = needInt(line, 1, "a number");
        };
        if (w == "tempo") {
            single(tempo_);
        } else if (w == "tpb") {
            single(tpb_);
        } else if (w == "beats_per_bar") {
            single(song_.beatsPerBar);
            if (song_.beatsPerBar < 1) fail(line.number, "beats_per_bar must be at least 1");
        } else if (w == "pickup") {
            single(song_.pickupBeats);
            if (song_.pickupBeats < 0) fail(line.number, "pickup must not be negative");
        } else if (w == "loop") {
            if (line.words.size() != 3)
                fail(line.number, "'loop' takes a start and an end position");
            // Kept as text, since a later beats_per_bar, pickup or tpb line would change the tick
            // it stands for. build() converts it once all headers are known.
            loop_[0] = line.words[1], loop_[1] = line.words[2], loopLine_ = line.number;
        } else {
            return false;
        }
        // Both are tested after every header line. The defaults are valid, so a failure can only
        // come from the line just read. A repeated setting simply replaces the earlier one.
        if (tempo_ < 20 || tempo_ > 999) fail(line.number, "tempo must be 20..999");
        if (tpb_ < 1 || tpb_ > 32) fail(line.number, "tpb must be 1..32");
        return true;
    }

    void declareMachine(const Block& b) {
        const Line& h = b.head;
        if (h.words.size() < 3 || h.words.size() > 4)
            fail(h.number, "expected: machine NAME TYPE [tracks=N]");
        const std::string& name = h.words[1];
        if (name == "master" || index_.count(name))
            fail(h.number, "machine '" + name + "' is defined twice");
        const TypeSpec* type = findType(h.words[2]);
        if (!type) fail(h.number, "unknown machine type '" + h.words[2] + "'");
        // A type with tracks gets one unless told otherwise. For a type without tracks the maximum
        // is 0, so every tracks=N is refused below.
        int tracks = type->maxTracks ? 1 : 0;
        if (h.words.size() == 4) {
            auto [key, value] = splitAt(h.words[3], '=');
            auto n = toInt(value);
            if (key != "tracks" || !n)
                fail(h.number, "expected tracks=N, found '" + h.words[3] + "'");
            if (*n < 1 || *n > type->maxTracks) {
                fail(h.number, std::string(type->name) + " takes 1.." +
                                   std::to_string(type->maxTracks) + " tracks");
            }
            tracks = *n;
        }
        // The size before the push is the new machine's index, so machines are numbered in source
        // order from 1.
        index_[name] = int(song_.machines.size());
        song_.machines.push_back({name, type->type, tracks, emptyRow(*type), {}, {}, h.number});
    }

    int machineIndex(int line, const std::string& name) {
        if (name == "master") return 0;
        auto it = index_.find(name);
        if (it == index_.end()) fail(line, "unknown machine '" + name + "'");
        return it->second;
    }

    void defineMachine(const Block& b) {
        bool master = b.head.words[0] == "master";
        if (master && b.head.words.size() != 1)
            fail(b.head.number, "'master' takes nothing on its line");
        // at() finds every name here because the declaring pass has already entered all machine
        // blocks.
        Machine& m = song_.machines[master ? 0 : index_.at(b.head.words[1])];
        if (master) m.line = b.head.number;
        const TypeSpec& type = *findType(m.type);
        std::vector<char> set(m.initial.size());
        for (const Line& line : b.body) {
            if (line.words[0] == "input") {
                // Inputs keep their source order, and this matters: the layout check pulls them in
                // that order, so moving one can change the result.
                m.inputs.push_back(input(line, master));
            } else if (master) {
                fail(line.number, "the master block holds only inputs");
            } else {
                RowFiller(type, m, m.initial, set).apply(line, 0);
            }
        }
        if (m.inputs.size() > 64) fail(b.head.number, "'" + m.name + "' has more than 64 inputs");
    }

    Input input(const Line& line, bool master) {
        if (line.words.size() < 2) fail(line.number, "expected: input MACHINE ...");
        Input in;
        in.line = line.number;
        in.machine = machineIndex(line.number, line.words[1]);
        for (size_t i = 2; i < line.words.size(); ++i) {
            auto [key, value] = splitAt(line.words[i], '=');
            if (key == "gain") {
                // Settings apply from left to right. For a master input, "gain=1 left=2" gives 2
                // on the left and 1 on the right, while "left=2 gain=1" gives 1 on both.
                in.gain = in.right = needGain(line.number, value);
            } else if (master && key == "left") {
                in.gain = needGain(line.number, value);
            } else if (master && key == "right") {
                in.right = needGain(line.number, value);
            } else if (!master && key == "channel") {
                // The order must match the numbers in Input::channel: 0 all, 1 left, 2 right.
                static const char* kChannels[] = {"all", "left", "right"};
                auto it = std::find(std::begin(kChannels), std::end(kChannels), value);
                if (it == std::end(kChannels))
                    fail(line.number, "channel must be all, left or right");
                in.channel = int(it - std::begin(kChannels));
            } else {
                fail(line.number, "unknown input setting '" + line.words[i] + "'");
            }
        }
        return in;
    }

    void definePattern(const Block& b) {
        const Line& h = b.head;
        if (h.words.size() != 4) fail(h.number, "expected: pattern MACHINE NAME ROWS");
        Machine& m = song_.machines[machineIndex(h.number, h.words[1])];
        for (const Pattern& p : m.patterns) {
            if (p.name == h.words[2])
                fail(h.number, "pattern '" + p.name + "' of '" + m.name + "' is defined twice");
        }
        int rows = needInt(h, 3, "a row count");
        if (rows < 1 || rows > 4096) fail(h.number, "a pattern has 1..4096 rows");
        const TypeSpec& type = *findType(m.type);
        Pattern pattern{h.words[2], std::vector<std::vector<uint8_t>>(rows, emptyRow(type)),
                        h.number};
        // One set of marks per row, shared by all lines of the block. Two lines may fill different
        // fields of the same row, but a field given twice is refused, even when a list such as
        // "0,0" names the row twice on one line.
        std::vector<std::vector<char>> set(rows, std::vector<char>(type.rowSize()));
        for (const Line& line : b.body) {
            for (int r : rowList(line, rows, pattern.name))
                RowFiller(type, m, pattern.rows[r], set[r]).apply(line, 1);
        }
        m.patterns.push_back(std::move(pattern));
    }

    // "0", "0,4,8", "0-15", "0-15/2" and combinations separated by commas.
    std::vector<int> rowList(const Line& line, int rows, const std::string& pattern) {
        std::vector<int> list;
        std::stringstream items(line.words[0]);
        for (std::string item; std::getline(items, item, ',');) {
            auto [range, step] = splitAt(item, '/');
            auto [from, to] = splitAt(range, '-');
            // A single row counts as a range of one, so "8" and "8/2" both give row 8, while
            // "0-15/4" gives 0, 4, 8 and 12.
            auto a = toInt(from), b = to.empty() ? a : toInt(to),
                 s = step.empty() ? 1 : toInt(step);
            if (!a || !b || !s || *s < 1 || *b < *a)
                fail(line.number, "cannot read rows '" + line.words[0] + "'");
            // The counter is 64 bits wide because the step may be as large as an int, and adding
            // it to a row number would overflow one.
            for (int64_t r = *a; r <= *b; r += *s) {
                if (r >= rows) {
                    fail(line.number, "row " + std::to_string(r) + " is outside pattern '" +
                                          pattern + "' of " + std::to_string(rows) + " rows");
                }
                list.push_back(int(r));
            }
        }
        return list;
    }

    // "t120" (ticks), or "BAR[.BEAT[.TICK]]" counted from 1, bar 1 starting after the pickup.
    int position(const std::string& text, int line) {
        if (text.size() > 1 && text[0] == 't') {
            auto t = toInt(std::string_view(text).substr(1));
            if (!t || *t < 0) fail(line, "cannot read position '" + text + "'");
            return *t;
        }
        // Beat and tick default to 1, so "3" means "3.1.1". With 4 beats per bar, 4 ticks per beat
        // and no pickup, "3.2" is beat 2 * 4 + 2 - 1 = 9 and tick 36.
        int parts[3] = {0, 1, 1};
        std::stringstream items(text);
        int n = 0;
        for (std::string item; std::getline(items, item, '.'); ++n) {
            auto v = toInt(item);
            if (n == 3 || !v) fail(line, "cannot read position '" + text + "'");
            parts[n] = *v;
        }
        // The bar is not limited here. Bar 0 reaches into the pickup: with a pickup of 1 beat and
        // 4 beats per bar, "0.4" is tick 0 and "1" starts at beat 1.
        if (n == 0 || parts[1] < 1 || parts[1] > song_.beatsPerBar || parts[2] < 1 ||
            parts[2] > tpb_) {
            fail(line, "cannot read position '" + text + "'");
        }
        // Bars, beats per bar and pickup are each as large as an int; their sum is not.
        int64_t beat =
            song_.pickupBeats + (int64_t(parts[0]) - 1) * song_.beatsPerBar + parts[1] - 1;
        // Clamping keeps the product within 64 bits without hiding an error: beat -1 still gives a
        // negative tick for every allowed tick part, and the upper bound still gives one past the
        // last tick.
        int64_t tick = std::clamp(beat, int64_t(-1), kLastTick + 1) * tpb_ + parts[2] - 1;
        if (tick < 0) fail(line, "position '" + text + "' lies before the start of the song");
        if (tick > kLastTick) fail(line, "position '" + text + "' lies beyond tick 2147483647");
        return int(tick);
    }

    void defineSequence(const Block& b) {
        const Line& h = b.head;
        if (h.words.size() != 2) fail(h.number, "expected: sequence MACHINE");
        SequenceList list;
        list.machine = machineIndex(h.number, h.words[1]);
        list.line = h.number;
        const Machine& m = song_.machines[list.machine];
        for (const Line& line : b.body) {
            int value = action(line, m);
            auto [range, step] = splitAt(line.words[0], '/');
            // The step counts bars, even if the ends name beats or ticks. With 4 beats per bar and
            // 4 ticks per beat, "1-8/2" runs from tick 0 to 112 in strides of 32 and gives events
            // at 0, 32, 64 and 96.
            auto [from, to] = splitAt(range, '-');
            int first = position(from, line.number);
            int last = to.empty() ? first : position(to, line.number);
            auto bars = step.empty() ? 1 : toInt(step);
            if (!bars || *bars < 1 || last < first)
                fail(line.number, "cannot read positions '" + line.words[0] + "'");
            // A stride past the last tick gives one event whatever its size.
            int64_t stride = std::min(int64_t(*bars) * song_.beatsPerBar, kLastTick + 1) * tpb_;
            // The number of events is computed before any is added: for the range above, 112 / 32
            // + 1 = 4. The list never exceeds kMaxEvents, so the subtraction cannot wrap.
            if ((last - first) / stride + 1 > int64_t(kMaxEvents - list.events.size())) {
                fail(line.number,
                     "a sequence list holds at most " + std::to_string(kMaxEvents) + " events");
            }
            for (int64_t p = first; p <= last; p += stride) list.events.push_back({int(p), value});
        }
        // Lines may come in any order in the source. A stable sort keeps events on the same tick
        // in the order they were written.
        std::stable_sort(list.events.begin(), list.events.end(),
                         [](const Event& a, const Event& b) { return a.position < b.position; });
        song_.sequence.push_back(std::move(list));
    }

    int action(const Line& line, const Machine& m) {
        const std::vector<std::string>& w = line.words;
        if (w.size() == 2 && w[1] == "stop") return 1;
        if (w.size() == 2 && w[1] == "mute") return 0;
        if (w.size() == 3 && w[1] == "play") {
            for (size_t p = 0; p < m.patterns.size(); ++p) {
                // Pattern numbers follow the order of definition within this machine, so its
                // second pattern plays as 17.
                if (m.patterns[p].name == w[2]) return 16 + int(p);
            }
            fail(line.number, "'" + m.name + "' has no pattern '" + w[2] + "'");
        }
        fail(line.number, "expected: POSITION play PATTERN, POSITION stop or POSITION mute");
    }

    std::vector<Block> blocks_;
    // Machine names to their indices; the master is not entered, and machineIndex() handles its
    // name separately.
    std::map<std::string, int> index_;
    Song song_;
    int tempo_ = 125;
    int tpb_ = 4;
    std::optional<std::string> loop_[2];
    int loopLine_ = 0;
};

}  // namespace

Song parseSource(const std::string& text, const std::string& fileName) {
    try {
        return Parser(text).build();
    } catch (const SongError& error) {
        std::string where =
            fileName + ":" + (error.line() ? std::to_string(error.line()) + ":" : "");
        throw platform::UserError(platform::kExitBadInput, where + " " + error.what());
    }
}

}  // namespace songc
