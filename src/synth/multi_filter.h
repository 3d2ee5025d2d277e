#pragma once
// A filter with ten modes sharing one state: four table-driven biquads (low-pass, high-pass,
// band-pass, notch), a state-variable filter (low, high, band), a four-pole ladder and a
// two-pole resonant filter (low-pass, high-pass). Coefficients are taken once per call.
#include <cstdint>

namespace synth {

// 4 modes x 128 cutoff indices x 128 resonance indices, 8 floats per entry (5 used).
extern float g_biquadTable[4 * 128 * 128 * 8];
// 128 entries of {scale, k, p, unused}.
extern float g_ladderTable[128 * 4];

// Builds both tables on the first call.
void buildFilterTables();

class MultiFilter {
  public:
    enum Mode : int32_t {
        kLowPass = 0,
        kHighPass = 1,
        kBandPass = 2,
        kNotch = 3,
        kStateLow = 4,
        kStateHigh = 5,
        kStateBand = 6,
        kLadder = 7,
        kTwoPoleLow = 8,
        kTwoPoleHigh = 9,
    };

    // Mode 0 with a clear state; builds the shared tables on first use.
    void initialise();
    void setMode(int mode);
    void process(float* buffer, int n, float cutoff, float resonance);
    int mode() const { return mode_; }

  private:
    void biquad(float* buffer, int n, float cutoff, float resonance);
    void stateVariable(float* buffer, int n, float cutoff, float resonance);
    void ladder(float* buffer, int n, float cutoff, float resonance);
    void twoPole(float* buffer, int n, float cutoff, float resonance);

    const float* table_ = nullptr;
    int32_t mode_ = 0;
    float s_[13] = {};
};

// trunc(x * 127) clamped to 0..127 (a NaN gives 0).
int tableIndex(float x);

}  // namespace synth
