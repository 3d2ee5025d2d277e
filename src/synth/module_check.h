#pragma once
// The contract of a valid song module, checked before anything is built from it. A module can
// come from a file, so every count, index and length is compared with the bytes that exist.
#include <cstddef>
#include <cstdint>

namespace synth {

// Throws platform::UserError(kExitBadInput, "<problem> at byte <offset>") unless the stored
// (scrambled) module is valid. Reads only; the bytes stay as they are.
void checkModule(const uint8_t* stored, size_t length);

}  // namespace synth
