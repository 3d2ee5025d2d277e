/*
 * Checks a complete Song and throws a SongError at the first rule it breaks. checkSong runs in
 * stages that lean on one another: machine types and input indices first, then sequences, then the
 * search for cycles, and last a replay of the player's pull order to compare mono and stereo. The
 * later stages index and recurse without checks of their own, so the order must stay.
 * checkAllConnected is a separate walk from the master that relies on the same valid indices.
 */
#include "song_check.h"

#include <vector>

#include "machine_params.h"

namespace songc {
namespace {

std::string quoted(const std::string& name) {
    return "'" + name + "'";
}

// Two-byte values are stored low byte first: 0x34 followed by 0x12 gives 0x1234. The row's length
// is not tested, so callers must pass a full row of the machine's type.
int rowValue(const std::vector<uint8_t>& row, int at, const ParamSpec& spec) {
    return spec.width == 2 ? row[at + spec.offset] | row[at + spec.offset + 1] << 8
                           : row[at + spec.offset];
}

// The first parameter of `row` whose raw value is neither its no-change marker nor in range.
const ParamSpec* badParam(const TypeSpec& type, const std::vector<uint8_t>& row) {
    for (const ParamSpec& spec : type.global) {
        int v = rowValue(row, 0, spec);
        // The marker is compared first because it need not lie inside the parameter's range.
        if (v != spec.empty && (v < spec.minimum || v > spec.maximum)) return &spec;
    }
    // Every track slot of the row is examined, including those beyond the machine's own track
    // count, so unused slots must hold markers or valid values too. A trackSize of 0 means there
    // is nothing to look at.
    for (int t = 0; t < type.tracksPerRow && type.trackSize; ++t) {
        for (const ParamSpec& spec : type.track) {
            int v = rowValue(row, type.globalSize + t * type.trackSize, spec);
            if (v != spec.empty && (v < spec.minimum || v > spec.maximum)) return &spec;
        }
    }
    return nullptr;
}

void checkRows(const Machine& m, const TypeSpec& type) {
    if (const ParamSpec* bad = badParam(type, m.initial)) {
        throw SongError(m.line, "machine " + quoted(m.name) + ": initial value of " +
                                    quoted(std::string(bad->name)) + " out of range");
    }
    for (const Pattern& p : m.patterns) {
        for (size_t r = 0; r < p.rows.size(); ++r) {
            if (const ParamSpec* bad = badParam(type, p.rows[r])) {
                throw SongError(p.line, "pattern " + quoted(p.name) + " row " + std::to_string(r) +
                                            ": " + quoted(std::string(bad->name)) +
                                            " out of range");
            }
        }
    }
    // A marker passes badParam, but a required parameter needs a real starting value. The result
    // of findGlobal is used without a null test, so each name in `required` must exist in the
    // type's global table; the same holds for the track names below.
    for (std::string_view name : type.required) {
        const ParamSpec* spec = type.findGlobal(name);
        if (rowValue(m.initial, 0, *spec) == spec->empty) {
            throw SongError(m.line, "machine " + quoted(m.name) + " must set " +
                                        quoted(std::string(name)) + " in its initial row");
        }
    }
    // Only the tracks in use need starting values. checkMachines limits m.tracks before it calls
    // this function, which keeps the offset from growing without bound.
    for (int t = 0; t < m.tracks; ++t) {
        for (std::string_view name : type.trackRequired) {
            const ParamSpec* spec = type.findTrack(name);
            if (rowValue(m.initial, type.globalSize + t * type.trackSize, *spec) == spec->empty) {
                throw SongError(m.line, "machine " + quoted(m.name) + " must set " +
                                            std::string(name) + "." + std::to_string(t) +
                                            " in its initial row");
            }
        }
    }
}

void checkMaster(const Machine& master) {
    // The tempo occupies bytes 2 and 3, low byte first: 300 is stored as 44, 1. checkRows would
    // accept a no-change marker, while here both fields must hold numbers within their limits.
    int tempo = master.initial[2] | master.initial[3] << 8;
    int tpb = master.initial[4];
    if (tempo < 20 || tempo > 999 || tpb < 1 || tpb > 32) {
        throw SongError(master.line, "tempo " + std::to_string(tempo) + " with " +
                                         std::to_string(tpb) +
                                         " ticks per beat is outside 20..999 and 1..32");
    }
    checkRows(master, *findType(kMasterType));
}

void checkMachines(const Song& song) {
    int count = int(song.machines.size());
    for (int i = 0; i < count; ++i) {
        const Machine& m = song.machines[i];
        const TypeSpec* type = findType(m.type);
        if (!type || (i == 0) != (m.type == kMasterType)) {
            throw SongError(m.line, "machine " + std::to_string(i) + " has a bad type");
        }
        if (m.inputs.size() > 64)
            throw SongError(m.line, quoted(m.name) + " has more than 64 inputs");
        for (const Input& input : m.inputs) {
            // Index 0 is refused as well, since the master cannot feed another machine. With 3
            // machines the valid sources are 1 and 2. The later stages use these indices directly.
            if (input.machine <= 0 || input.machine >= count) {
                throw SongError(input.line, quoted(m.name) + " takes input from machine " +
                                                std::to_string(input.machine) +
                                                ", which does not exist");
            }
        }
        if (i == 0) {
            checkMaster(m);
            continue;
        }
        if (m.tracks < 0 || m.tracks > type->maxTracks) {
            throw SongError(m.line, quoted(m.name) + " has " + std::to_string(m.tracks) +
                                        " tracks; " + std::string(type->name) + " allows 0.." +
                                        std::to_string(type->maxTracks));
        }
        checkRows(m, *type);
    }
}

void checkSequence(const Song& song) {
    // Counts the lists of each machine, which may be spread anywhere in the sequence; the ninth is
    // refused.
    std::vector<int> lists(song.machines.size());
    for (const SequenceList& list : song.sequence) {
        if (list.machine < 0 || size_t(list.machine) >= song.machines.size()) {
            throw SongError(list.line, "sequence names machine " + std::to_string(list.machine) +
                                           ", which does not exist");
        }
        const Machine& m = song.machines[list.machine];
        if (++lists[list.machine] > 8)
            throw SongError(list.line, quoted(m.name) + " has more than 8 sequence lists");
        for (const Event& e : list.events) {
            // With 3 patterns the accepted values are 0, 1, 16, 17 and 18. The values 2 to 15 have
            // no meaning and are rejected.
            bool known = (e.value >= 0 && e.value <= 1) ||
                         (e.value >= 16 && e.value < 16 + int(m.patterns.size()));
            if (!known) {
                throw SongError(list.line, "sequence of " + quoted(m.name) + " at tick " +
                                               std::to_string(e.position) + ": value " +
                                               std::to_string(e.value) +
                                               " is neither mute, stop nor a pattern");
            }
        }
    }
}

// Depth-first search; an input reaching a machine that is still being visited closes a cycle.
void visitForCycle(const Song& song, int m, std::vector<int>& state,
                   std::vector<std::string>& path) {
    // 0 is unvisited, 1 is on the current path and 2 is finished. A finished machine that is met
    // again is merely shared by two consumers, which is allowed, and is not walked twice.
    state[m] = 1;
    path.push_back(song.machines[m].name);
    for (const Input& input : song.machines[m].inputs) {
        if (state[input.machine] == 1) {
            std::string cycle;
            bool on = false;
            // The path may begin before the cycle does, so names are printed only from the
            // repeated machine on. If the path is a, b, c and c takes b, the text becomes "b <- c
            // <- b".
            for (const std::string& name : path) {
                on = on || name == song.machines[input.machine].name;
                if (on) cycle += name + " <- ";
            }
            throw SongError(input.line, "the inputs form a cycle: " + cycle +
                                            song.machines[input.machine].name);
        }
        if (state[input.machine] == 0) visitForCycle(song, input.machine, state, path);
    }
    path.pop_back();
    state[m] = 2;
}

// A type that is not listed here is rejected by pull() when a stereo signal reaches it; type 11
// has a rule of its own there.
bool hasStereoWork(int type) {
    return type == 4 || type == 6 || type == 13;
}

// Replays the player's pull order, including its rule that a machine already worked in a chunk
// does not report its layout again, and checks that every consumer reads each input with the
// layout it really has.
class LayoutCheck {
  public:
    explicit LayoutCheck(const Song& song)
        : song_(song), worked_(song.machines.size()), stereo_(song.machines.size()) {}

    void run() {
        // Shared by all the master's inputs and deliberately not reset between them, because
        // pull() leaves it alone for a machine that has already worked. Suppose the first input is
        // stereo and the second is a mono machine pulled earlier: the flag is still true, and
        // expect() reports the mismatch.
        bool mixFlag = false;
        for (const Input& input : song_.machines[0].inputs) {
            pull(input.machine, mixFlag);
            expect(input, mixFlag, "the master");
        }
    }

  private:
    // Works out whether machine m delivers stereo and reports it through the caller's flag. The
    // graph must be free of cycles: worked_ is set only at the end, so a cycle would recurse
    // forever.
    void pull(int m, bool& callerFlag) {
        if (worked_[m]) return;
        const Machine& machine = song_.machines[m];
        callerFlag = false;
        bool inFlag = false;
        for (const Input& input : machine.inputs) {
            pull(input.machine, inFlag);
            if (input.channel == 0) {
                // Each input overwrites the flag, so the last one decides the layout the machine
                // works in. Taking a single channel always gives mono, and that is possible only
                // if the source is stereo.
                callerFlag = inFlag;
                expect(input, inFlag, quoted(machine.name));
            } else {
                callerFlag = false;
                if (!stereo_[input.machine]) {
                    throw SongError(input.line, quoted(machine.name) + " takes one channel of " +
                                                    quoted(song_.machines[input.machine].name) +
                                                    ", which is mono");
                }
            }
        }
        // Type 11 turns a mono signal into a stereo one, so its flag is raised only after its
        // input has been found to be mono.
        if (machine.type == 11) {
            if (callerFlag)
                throw SongError(machine.line,
                                "Panner " + quoted(machine.name) + " receives a stereo signal");
            callerFlag = true;
        } else if (callerFlag && !hasStereoWork(machine.type)) {
            throw SongError(machine.line, quoted(machine.name) +
                                              " works in mono only but receives a stereo signal");
        }
        stereo_[m] = callerFlag;
        worked_[m] = true;
    }

    void expect(const Input& input, bool readsStereo, const std::string& consumer) {
        if (readsStereo == bool(stereo_[input.machine])) return;
        const char* layout[] = {"mono", "stereo"};
        throw SongError(
            input.line,
            consumer + " would read " + quoted(song_.machines[input.machine].name) + " as " +
                layout[readsStereo] + " but it is " + layout[!readsStereo] +
                " (a machine pulled a second time reports no layout; reorder the inputs)");
    }

    const Song& song_;
    std::vector<char> worked_;
    std::vector<char> stereo_;
};

}  // namespace

void checkSong(const Song& song) {
    if (song.machines.empty()) throw SongError(0, "the song has no master");
    checkMachines(song);
    checkSequence(song);
    std::vector<int> state(song.machines.size());
    std::vector<std::string> path;
    // The search starts from every machine, because a cycle may lie among machines that the master
    // never reaches.
    for (size_t m = 0; m < song.machines.size(); ++m) {
        if (state[m] == 0) visitForCycle(song, int(m), state, path);
    }
    LayoutCheck(song).run();
}

// Call this after checkSong, which guarantees a machine 0 and valid input indices. Machines are
// marked when pushed, so each enters the stack at most once even if several others take input from
// it.
void checkAllConnected(const Song& song) {
    std::vector<char> reached(song.machines.size());
    std::vector<int> stack{0};
    reached[0] = 1;
    while (!stack.empty()) {
        int m = stack.back();
        stack.pop_back();
        for (const Input& input : song.machines[m].inputs) {
            if (!reached[input.machine]) {
                reached[input.machine] = 1;
                stack.push_back(input.machine);
            }
        }
    }
    for (size_t m = 0; m < song.machines.size(); ++m) {
        if (!reached[m]) {
            throw SongError(song.machines[m].line, "machine '" + song.machines[m].name +
                                                       "' is not connected to the master");
        }
    }
}

}  // namespace songc
