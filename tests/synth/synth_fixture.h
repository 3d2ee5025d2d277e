#pragma once
// Drives one machine directly: parameter rows made with Row, ticks and work calls.
#include <vector>

#include "synth/machine.h"
#include "synth/module_builder.h"
#include "synth/multi_filter.h"
#include "synth/song.h"
#include "synth/wave_bank.h"

namespace synth::testing {

template <typename M>
struct Driven {
    explicit Driven(int trackCount = 0) {
        buildDrumWaves();
        buildWaveBank();
        buildFilterTables();
        machine.init();
        if (trackCount) machine.setTrackCount(trackCount);
    }
    // Keeps the row alive: the machine reads it through its pointers during tick only.
    void tick(const Row& row) {
        rows.push_back(row.bytes());
        const int global = globalBlockSize(row.type());
        machine.globals = rows.back().data();
        machine.tracks = rows.back().data() + global;
        machine.tick();
    }
    M machine;
    std::vector<std::vector<uint8_t>> rows;
};

// The runtime generator's sequence, written out independently of the platform's.
struct Lcg {
    uint32_t state;
    int next() {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7fff);
    }
};

}  // namespace synth::testing
