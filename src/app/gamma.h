#pragma once
// The display gamma: the ramp for a gamma value, set on the device when a gamma key is pressed.
#include "platform/gamma_ramp.h"

extern float g_gamma;

// Entry i is trunc(pow(i / 256, 1 / gamma) * 65536) for red, green and blue alike.
platform::GammaRamp buildGammaRamp(float gamma);

// Builds the ramp and sets it on g_device.
void applyGammaRamp(float gamma);
