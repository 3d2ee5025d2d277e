#pragma once
// The display's gamma ramp: for each channel, the 16-bit output intensity of each 8-bit value.
#include <array>
#include <cstdint>

namespace platform {

struct GammaRamp {
    std::array<uint16_t, 256> red{};
    std::array<uint16_t, 256> green{};
    std::array<uint16_t, 256> blue{};

    static GammaRamp identity() {
        GammaRamp ramp;
        for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = uint16_t(i * 256);
        return ramp;
    }
    bool isIdentity() const { return *this == identity(); }
    bool operator==(const GammaRamp&) const = default;
};

}  // namespace platform
