#pragma once
// The sound a slot repeater's buffer starts with: a short falling blip of 651 signed 8-bit
// values (magnitudes up to 109 early on, below 3 at the end), scaled by 256 when loaded.
#include <cstdint>

namespace synth {

inline constexpr int kRepeaterSoundLength = 651;
extern const int8_t kRepeaterSound[kRepeaterSoundLength];

}  // namespace synth
