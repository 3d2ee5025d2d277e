/*
 * Holds the one song and defines the record's special members where Machine is a complete type.
 */
#include "synth/song.h"

#include "synth/machine.h"

namespace synth {

Song g_song;

MachineRecord::MachineRecord() = default;
MachineRecord::~MachineRecord() = default;
MachineRecord::MachineRecord(MachineRecord&&) noexcept = default;
MachineRecord& MachineRecord::operator=(MachineRecord&&) noexcept = default;

}  // namespace synth
