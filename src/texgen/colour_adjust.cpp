// Colour-space operations of the generator: HSV adjustment and YIQ recombination.
#include <algorithm>
#include <array>
#include <cmath>

#include "texgen/texture_generator.h"

namespace texgen {

Hsv rgbToHsv(float r, float g, float b) {
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    Hsv hsv{-1.0f, max != 0.0f ? (max - min) / max : 0.0f, max};
    if (hsv.saturation == 0.0f) return hsv;
    const float delta = max - min;
    // The order of the tests decides ties: red first, then green.
    float hue;
    if (r == max) {
        hue = (g - b) / delta;
    } else if (g == max) {
        hue = 2.0f + (b - r) / delta;
    } else {
        hue = 4.0f + (r - g) / delta;
    }
    hue *= 60.0f;
    while (hue < 0.0f) hue += 360.0f;
    while (hue >= 360.0f) hue -= 360.0f;
    hsv.hue = hue;
    return hsv;
}

uint32_t hsvToRgb(float hue, float saturation, float value) {
    while (hue < 0.0f) hue += 360.0f;
    while (hue >= 360.0f) hue -= 360.0f;
    float r = value, g = value, b = value;
    if (saturation != 0.0f) {
        const float h = hue / 60.0f;
        // A hue a hair below 360 can round up to 6 in the division.
        const int i = std::min(5, int(std::floor(h)));
        const float f = h - float(i);
        const float p = value * (1.0f - saturation);
        const float q = value * (1.0f - saturation * f);
        const float t = value * (1.0f - saturation * (1.0f - f));
        switch (i) {
            case 0:
                r = value, g = t, b = p;
                break;
            case 1:
                r = q, g = value, b = p;
                break;
            case 2:
                r = p, g = value, b = t;
                break;
            case 3:
                r = p, g = q, b = value;
                break;
            case 4:
                r = t, g = p, b = value;
                break;
            default:
                r = value, g = p, b = q;
                break;
        }
    }
    // Negative components would spill into the neighbouring bytes, so they stop at 0.
    auto byte = [](float c) { return uint32_t(std::clamp(int(c), 0, 255)); };
    return byte(r) | byte(g) << 8 | byte(b) << 16;
}

void TextureGenerator::adjustHsv(int layer, float hueAdd, float hueScale, float satAdd,
                                 float satScale, float valAdd, float valScale) {
    const float hueOffset = hueAdd * 1.40625f;  // hueAdd counts 1/256 of a turn
    const float satOffset = satAdd / 256.0f;
    auto adjustValue = [&](float value) {
        return std::min(255.0f, value * valScale / 256.0f + valAdd);
    };
    auto adjust = [&](uint32_t rgb) {
        const Hsv hsv = rgbToHsv(float(rgb & 0xff), float((rgb >> 8) & 0xff), float(rgb >> 16));
        const float h = hsv.hue * hueScale / 256.0f + hueOffset;
        const float s = std::min(1.0f, hsv.saturation * satScale / 256.0f + satOffset);
        return hsvToRgb(h, s, adjustValue(hsv.value));
    };
    uint8_t* p = target(layer);
    if (satScale == 0.0f && satAdd == 0.0f) {
        // No saturation is left: every channel becomes the scaled value, and the value is the
        // largest channel, so the result depends on that byte alone.
        std::array<uint8_t, 256> grey;
        for (int b = 0; b < 256; ++b) grey[b] = uint8_t(hsvToRgb(0.0f, 0.0f, adjustValue(b)));
        for (int i = 0; i < kLayerBytes; i += 4) {
            const uint8_t g = grey[std::max({p[i], p[i + 1], p[i + 2]})];
            p[i] = p[i + 1] = p[i + 2] = g;
            p[i + 3] = 0;
        }
        return;
    }
    // The result depends on the colour alone and layers hold few distinct colours, so a small
    // direct-mapped memo of colour -> result saves most of the conversions.
    constexpr int kMemoBits = 12;
    constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    std::array<uint32_t, 1 << kMemoBits> memoKey, memoValue;
    memoKey.fill(kEmpty);
    for (int i = 0; i < kLayerBytes; i += 4) {
        const uint32_t rgb = uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16;
        const uint32_t slot = (rgb * 2654435761u) >> (32 - kMemoBits);
        if (memoKey[slot] != rgb) {
            memoKey[slot] = rgb;
            memoValue[slot] = adjust(rgb);
        }
        const uint32_t out = memoValue[slot];
        p[i] = uint8_t(out);
        p[i + 1] = uint8_t(out >> 8);
        p[i + 2] = uint8_t(out >> 16);
        p[i + 3] = 0;
    }
}

void TextureGenerator::mixYiq(int dst, int src, int flags) {
    struct Yiq {
        float y, i, q;
    };
    auto toYiq = [](const uint8_t* p) {
        const float r = p[0], g = p[1], b = p[2];
        return Yiq{0.299f * r + 0.587f * g + 0.114f * b, 0.596f * r - 0.275f * g - 0.321f * b,
                   0.212f * r - 0.523f * g + 0.311f * b};
    };
    uint8_t* d = target(dst);
    const uint8_t* s = source(src);
    for (int i = 0; i < kLayerBytes; i += 4) {
        Yiq c = toYiq(d + i);
        if (flags & 0x111) {
            const Yiq other = toYiq(s + i);
            if (flags & 0x100) c.y = other.y;
            if (flags & 0x10) c.i = other.i;
            if (flags & 0x1) c.q = other.q;
        }
        const uint32_t rgb =
            packRgb(c.y + 0.956f * c.i + 0.62f * c.q, c.y - 0.272f * c.i - 0.647f * c.q,
                    c.y - 1.108f * c.i + 1.705f * c.q);
        d[i] = uint8_t(rgb);
        d[i + 1] = uint8_t(rgb >> 8);
        d[i + 2] = uint8_t(rgb >> 16);
        d[i + 3] = 0;
    }
}

}  // namespace texgen
