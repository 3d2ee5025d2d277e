/*
 * Keeps a stack of byte layers and the whole-layer arithmetic on them. Operations get their
 * destination from target(), which gives a layer memory on its first write, and their input from
 * source(), which shows an unwritten layer as shared black. Blocks of discarded layers are kept
 * for reuse until releaseLayerMemory() is called. Finished layers leave through the two
 * writePixels methods, which repack the bytes into 32-bit pixels.
 */
#include "texgen/texture_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "texgen/layer_memory.h"

namespace texgen {
int clampByte(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

uint32_t packRgb(float r, float g, float b) {
    // Clamping comes before the cast because converting a negative float to unsigned is undefined.
    // (300, 127.9, -4) gives bytes 255, 127 and 0, or 0x007fff. Red is the low byte here, unlike
    // in writePixels.
    auto byte = [](float c) { return uint32_t(std::clamp(c, 0.0f, 255.0f)); };
    return byte(r) | byte(g) << 8 | byte(b) << 16;
}

int lerpInt(int a, int b, int num, int den) {
    // Multiplying first keeps the fraction until the division, which truncates towards zero: from
    // 0 to 10 at 1/3 gives 3, from 10 to 0 gives 7. `den` must not be 0, and the product must fit
    // an int.
    return a + (b - a) * num / den;
}

float nextRandom(int32_t& state) {
    // The step is done in unsigned arithmetic, where overflow wraps; in signed arithmetic it would
    // be undefined. State 0 becomes 1385314731, which returns about 0.645.
    state = int32_t(uint32_t(state) * 83129521u + 1385314731u);
    return float(state) * 4.656612873077393e-10f;  // 2^-31
}

float nextRandomUnit(int32_t& state) {
    return (nextRandom(state) + 1.0f) * 0.5f;
}

namespace {

static_assert(kLayerBytes == kBlockBytes);

// What every layer reads as before it is first written.
alignas(64) const uint8_t kBlackLayer[kLayerBytes] = {};

}  // namespace

void releaseLayerMemory() {
    releaseKeptBlocks();
}

TextureGenerator::TextureGenerator() {
    setLayerCount(4);
}

TextureGenerator::~TextureGenerator() {
    releaseLayers();
}

void TextureGenerator::releaseLayers() {
    for (uint8_t*& p : layers_) {
        // The block goes back for reuse, and clearing the pointer stops this generator from
        // writing to it or returning it again.
        if (p) keepBlock(p);
        p = nullptr;
    }
}

void TextureGenerator::setLayerCount(int n) {
    releaseLayers();
    // `n` may be at most kMaxLayers, because target() and source() check an index only against
    // this count.
    count_ = n;
}

uint8_t* TextureGenerator::target(int index) {
    // The operations below use the result without a null check, so their layer numbers must lie
    // below the count.
    if (index >= count_) return nullptr;
    uint8_t*& p = layers_[index];
    if (!p) {
        bool zeroed;
        p = takeBlock(zeroed);
        if (!zeroed) std::memset(p, 0, kLayerBytes);
    }
    return p;
}

const uint8_t* TextureGenerator::source(int index) const {
    if (index >= count_) return nullptr;
    return layers_[index] ? layers_[index] : kBlackLayer;
}

void TextureGenerator::writePixels(int layer, uint32_t* destination, int pitchBytes) const {
    const uint8_t* p = source(layer);
    for (int y = 0; y < kCanvasSize; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(destination) +
                                                size_t(y) * pitchBytes);
        for (int x = 0; x < kCanvasSize; ++x, p += 4) {
            // Red 0x12, green 0x34 and blue 0x56 become 0x00123456. The pitch is in bytes and may
            // exceed the 2048 of a row, while the layer itself has no gaps.
            row[x] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    }
}

void TextureGenerator::writePixelsGreenAlpha(int layer, uint32_t* destination,
                                             int pitchBytes) const {
    const uint8_t* p = source(layer);
    for (int y = 0; y < kCanvasSize; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(destination) +
                                                size_t(y) * pitchBytes);
        for (int x = 0; x < kCanvasSize; ++x, p += 4) {
            // Green is also copied into the alpha byte, so the same pixel becomes 0x34123456.
            row[x] = uint32_t(p[1]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    }
}

void TextureGenerator::addLayer(int dst, int src) {
    uint8_t* d = target(dst);
    const uint8_t* s = source(src);
    // The sum is formed as an int, so 200 + 100 is cut to 255 instead of wrapping to 44. The spare
    // byte is added too.
    for (int i = 0; i < kLayerBytes; ++i) d[i] = uint8_t(std::min(255, d[i] + s[i]));
}

void TextureGenerator::subtractLayer(int dst, int src) {
    uint8_t* d = target(dst);
    const uint8_t* s = source(src);
    for (int i = 0; i < kLayerBytes; ++i) d[i] = uint8_t(std::max(0, d[i] - s[i]));
}

void TextureGenerator::multiplyLayer(int dst, int src) {
    uint8_t* d = target(dst);
    const uint8_t* s = source(src);
    // Dividing by 256 darkens slightly: 255 times 255 gives 254, so a white layer is not quite
    // neutral.
    for (int i = 0; i < kLayerBytes; ++i) d[i] = uint8_t((d[i] * s[i]) >> 8);
}

void TextureGenerator::addConstant(int layer, int v) {
    std::array<uint8_t, 256> table;
    for (int b = 0; b < 256; ++b) table[b] = uint8_t(clampByte(b + v));
    uint8_t* d = target(layer);
    for (int i = 0; i < kLayerBytes; ++i) d[i] = table[d[i]];
}

void TextureGenerator::invert(int layer) {
    uint8_t* d = target(layer);
    for (int i = 0; i < kLayerBytes; i += 4) {
        // Only the colours are flipped; the spare byte keeps its value.
        d[i] ^= 0xff;
        d[i + 1] ^= 0xff;
        d[i + 2] ^= 0xff;
    }
}

namespace {

// The colour bytes of every pixel through `table`; the spare byte becomes 0.
void mapColourBytes(uint8_t* d, const std::array<uint8_t, 256>& table) {
    for (int i = 0; i < kLayerBytes; i += 4) {
        d[i] = table[d[i]];
        d[i + 1] = table[d[i + 1]];
        d[i + 2] = table[d[i + 2]];
        d[i + 3] = 0;
    }
}

}  // namespace

// Both depend on the byte alone, so each of the 256 results is computed once.
void TextureGenerator::scaleBrightness(int layer, float factor) {
    std::array<uint8_t, 256> table;
    // Only the upper end is limited, so `factor` must not be negative. At 1.5, 200 becomes 255; at
    // 0.5, 101 becomes 50.
    for (int b = 0; b < 256; ++b) table[b] = uint8_t(std::min(255.0f, float(b) * factor));
    mapColourBytes(target(layer), table);
}

void TextureGenerator::contrast(int layer, float factor) {
    std::array<uint8_t, 256> table;
    for (int b = 0; b < 256; ++b) {
        // Stretches about 128, which stays fixed: at factor 2, 100 becomes 72 and 200 would be
        // 272, so it is cut to 255.
        table[b] = uint8_t(clampByte(int(float(b - 128) * factor) + 128));
    }
    mapColourBytes(target(layer), table);
}

}  // namespace texgen
