/*
 * Filters a sample buffer in place with one of several recursive filters, chosen by the current
 * mode. The biquad and ladder modes look up precomputed coefficients by quantised cutoff and
 * resonance, while the other two compute theirs directly. initialise() must come before process(),
 * because it builds the tables and sets the table pointer. All the filters keep their history in
 * s_, partly in the same slots, and a mode change does not clear it.
 */
#include "synth/multi_filter.h"

#include <cmath>

namespace synth {

float g_biquadTable[4 * 128 * 128 * 8];
float g_ladderTable[128 * 4];

namespace {

bool g_tablesBuilt = false;

void buildBiquadEntry(int mode, int ci, int ri, float* entry) {
    // The exponent packs more of the indices into low frequencies: index 63 gives about 4030, not
    // half of the 13030 reached at index 127.
    const double fc = 30.0 + 13000.0 * std::pow((ci + 1) / 128.0, 1.7);
    const double w = fc * double(0.00014247587f);
    const double sn = std::sin(w), cs = std::cos(w);
    double alpha;
    // For low-pass and high-pass a smaller alpha means a sharper peak. Resonance index 0 gives sn
    // / 0.1; index 127 gives sn / 150.1 at the top cutoff but only about sn / 2.5 at the lowest,
    // because x shrinks with ci.
    if (mode < 2) {
        const double x = (ri * (ci + 70)) / 197.0 / 127.0;
        alpha = sn / (150.0 * x * x * x * x + 0.1);
    } else {
        const double r = ri / 127.0;
        // For band-pass and notch alpha grows with the resonance index, so a higher index widens
        // the band. The division is defined because w stays between 0 and pi, where the sine is
        // positive.
        alpha = sn * std::sinh(w * (4.0 * r * r * r * r + 0.1) / sn);
    }
    double b0, b1, b2;
    switch (mode) {
        case 0:
            b0 = (1 - cs) / 2;
            b1 = 1 - cs;
            b2 = (1 - cs) / 2;
            break;
        case 1:
            b0 = (1 + cs) / 2;
            b1 = -(1 + cs);
            b2 = (1 + cs) / 2;
            break;
        case 2:
            b0 = alpha;
            b1 = 0;
            b2 = -alpha;
            break;
        default:
            b0 = 1;
            b1 = -2 * cs;
            b2 = 1;
            break;
    }
    const double a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
    entry[0] = float(b0 / a0);
    entry[1] = float(b1 / a0);
    entry[2] = float(b2 / a0);
    // Feedback terms are stored negated and divided by a0, so the filter loop only has to add five
    // products.
    entry[3] = float(-a1 / a0);
    entry[4] = float(-a2 / a0);
}

float clamp01(float x) {
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

}  // namespace

int tableIndex(float x) {
    const float scaled = x * 127.0f;
    // Written as a negated test so that a NaN lands here too; clamping first keeps the conversion
    // to int within range.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 127.0f) return 127;
    return int(scaled);
}

void buildFilterTables() {
    if (g_tablesBuilt) return;
    for (int mode = 0; mode < 4; ++mode)
        for (int ci = 0; ci < 128; ++ci)
            for (int ri = 0; ri < 128; ++ri)
                buildBiquadEntry(mode, ci, ri, g_biquadTable + ((mode * 128 + ci) * 128 + ri) * 8);
    for (int i = 0; i < 128; ++i) {
        const double f = i * 125.98425 * 0.000045351473;
        const double k = 3.6 * f - 1.6 * f * f - 1.0;
        const double p = (k + 1.0) * 0.5;
        // Scales the ladder's feedback, falling from about 4 at index 0 to about 1.17 at index
        // 127.
        g_ladderTable[4 * i] = float(std::pow(2.7182817459106445, (1.0 - p) * 1.386249));
        g_ladderTable[4 * i + 1] = float(k);
        g_ladderTable[4 * i + 2] = float(p);
    }
    g_tablesBuilt = true;
}

void MultiFilter::initialise() {
    buildFilterTables();
    table_ = g_biquadTable;
    mode_ = 0;
    for (float& s : s_) s = 0.0f;
}

void MultiFilter::setMode(int mode) {
    if (mode == mode_) return;
    // Must match the index order used in buildFilterTables, with mode outermost. The modes that
    // use no biquad table leave the pointer alone.
    if (mode < 4 && mode >= 0) table_ = g_biquadTable + mode * 128 * 128 * 8;
    mode_ = mode;
}

void MultiFilter::process(float* buffer, int n, float cutoff, float resonance) {
    if (mode_ < 4)
        biquad(buffer, n, cutoff, resonance);
    else if (mode_ < 7)
        stateVariable(buffer, n, cutoff, resonance);
    else if (mode_ == 7)
        ladder(buffer, n, cutoff, resonance);
    else
        twoPole(buffer, n, cutoff, resonance);
}

void MultiFilter::biquad(float* buffer, int n, float cutoff, float resonance) {
    const float* c = table_ + (tableIndex(cutoff) * 128 + tableIndex(resonance)) * 8;
    float x1 = s_[0], x2 = s_[1], y1 = s_[2], y2 = s_[3];
    for (int i = 0; i < n; ++i) {
        const float x = buffer[i];
        const float y = c[0] * x + c[1] * x1 + c[2] * x2 + c[3] * y1 + c[4] * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        buffer[i] = y;
    }
    s_[0] = x1;
    s_[1] = x2;
    s_[2] = y1;
    s_[3] = y2;
}

void MultiFilter::stateVariable(float* buffer, int n, float cutoff, float resonance) {
    const float f = clamp01(cutoff);
    // Damping runs from 1.8 without resonance down to 0.2 at full resonance.
    const float d = 1.8f - 1.6f * clamp01(resonance);
    float low = s_[10], band = s_[11], high = s_[12];
    for (int i = 0; i < n; ++i) {
        const float x = buffer[i];
        // Uses the band value of the previous sample, and high below still needs the old low, so
        // low is replaced only at the end.
        const float nextLow = low + f * band;
        high = x - low - d * band;
        band = band + f * high;
        low = nextLow < -32768.0f ? -32768.0f : (nextLow > 32768.0f ? 32768.0f : nextLow);
        buffer[i] = mode_ == kStateLow ? low : (mode_ == kStateHigh ? high : band);
    }
    s_[10] = low;
    s_[11] = band;
    s_[12] = high;
}

void MultiFilter::ladder(float* buffer, int n, float cutoff, float resonance) {
    const float* t = g_ladderTable + 4 * tableIndex(cutoff);
    const float k = t[1], p = t[2];
    const float rr = clamp01(resonance) * t[0] * 0.8246753f;
    float y1 = s_[2], y2 = s_[3], y3 = s_[4], y4 = s_[5];
    float oldIn = s_[6], old1 = s_[7], old2 = s_[8], old3 = s_[9];
    for (int i = 0; i < n; ++i) {
        // Samples are scaled to about -1..1 so that the cubic below bends at the right level; the
        // feedback is the fourth stage's output from the previous sample.
        const float in = buffer[i] / 32768.0f - rr * y4;
        // Since p is (k + 1) / 2, each stage passes a constant signal at unit gain.
        y1 = (in + oldIn) * p - k * y1;
        y2 = (y1 + old1) * p - k * y2;
        y3 = (y2 + old2) * p - k * y3;
        y4 = (y3 + old3) * p - k * y4;
        // Soft saturation: a y4 of 1 comes out as 0.8333, about 27307 after scaling.
        buffer[i] = (y4 - y4 * y4 * y4 * 0.16666667f) * 32768.0f;
        oldIn = in;
        old1 = y1;
        old2 = y2;
        old3 = y3;
    }
    // The ladder itself reloads this value from slot 6; slot 0 is the one biquad reads as its
    // previous input.
    s_[0] = oldIn;
    s_[2] = y1;
    s_[3] = y2;
    s_[4] = y3;
    s_[5] = y4;
    s_[6] = oldIn;
    s_[7] = old1;
    s_[8] = old2;
    s_[9] = old3;
}

void MultiFilter::twoPole(float* buffer, int n, float cutoff, float resonance) {
    const float f = clamp01(cutoff * 0.49f);
    const float q = clamp01(resonance);
    // Feedback rises with both resonance and cutoff: q = 0.5 and f = 0.49 give 0.5 + 0.5 / 0.51,
    // about 1.48.
    const float fb = q + q / (1.0f - f);
    float a = s_[2], b = s_[3];
    for (int i = 0; i < n; ++i) {
        const float x = buffer[i];
        a = a + f * ((x - a) + fb * (a - b));
        b = b + f * (a - b);
        buffer[i] = mode_ == kTwoPoleLow ? b : x - b;
    }
    s_[2] = a;
    s_[3] = b;
}

}  // namespace synth
