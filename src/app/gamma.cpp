#include "app/gamma.h"

#include <cmath>

#include "gfx/device.h"

float g_gamma = 1.0f;

platform::GammaRamp buildGammaRamp(float gamma) {
    const float e = 1.0f / gamma;
    platform::GammaRamp ramp;
    for (int i = 0; i < 256; ++i) {
        double v = std::trunc(std::pow(i * 0.00390625, double(e)) * 65536.0);
        // A positive gamma keeps every entry below 65536. Zero, negative or NaN gammas (the keys
        // can step there) would overflow the conversion, so those entries are held in range.
        if (!(v >= 0.0)) v = 0.0;
        if (v > 65535.0) v = 65535.0;
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = uint16_t(v);
    }
    return ramp;
}

void applyGammaRamp(float gamma) {
    // Flags 1 asks for calibration, which without a calibrator sets the ramp as given.
    g_device->setGammaRamp(1, buildGammaRamp(gamma));
}
