#pragma once
// Songs made in code: the small test song the program embeds until the real soundtrack lands
// (four bars that use every machine type), and a dense song for measuring render speed.
#include "synth/module_builder.h"

namespace synth {

// Four looping bars at 125 bpm, 4 ticks per beat: two PolySynths, two DrumSynths and every
// effect type.
ModuleBuilder testSong();

// Every machine type at full load: a 16-voice pad with unison 8, a 16-voice lead, drums and
// the effect chain; the pad chord sounds all the time.
ModuleBuilder denseSong();

// Initial rows of the test song's instruments, reusable by tests.
Row leadRow(int unison);
Row padRow(int unison);
Row kickRow();
Row snareRow();

}  // namespace synth
