/*
 * Turns a machine type number into a newly constructed object that the caller owns.
 */
#include "synth/machine.h"
#include "synth/machines/chorus.h"
#include "synth/machines/drum_synth.h"
#include "synth/machines/multi_tap_delay.h"
#include "synth/machines/panner.h"
#include "synth/machines/poly_synth.h"
#include "synth/machines/reverb.h"
#include "synth/machines/shaper_filter.h"
#include "synth/machines/shelf_equalizer.h"
#include "synth/machines/slot_repeater.h"
#include "synth/module_format.h"

namespace synth {

// The object is constructed but not initialised: PolySynth, for one, has null wave tables until
// its init() runs, so callers must do that before ticking it or asking for sound.
std::unique_ptr<Machine> createMachineOfType(int type) {
    switch (type) {
        case kPolySynth:
            return std::make_unique<PolySynth>();
        case kMultiTapDelay:
            return std::make_unique<MultiTapDelay>();
        case kShaperFilter:
            return std::make_unique<ShaperFilter>();
        case kShelfEqualizer:
            return std::make_unique<ShelfEqualizer>();
        case kDrumSynth:
            return std::make_unique<DrumSynth>();
        case kReverb:
            return std::make_unique<Reverb>();
        case kChorus:
            return std::make_unique<Chorus>();
        case kPanner:
            return std::make_unique<Panner>();
        case kSlotRepeater:
            return std::make_unique<SlotRepeater>();
        default:
            // Every type number without a case ends here, so callers have to test the result
            // before using it.
            return nullptr;
    }
}

}  // namespace synth
