#pragma once
// Direct pixel access to generator layers for tests.
#include <array>
#include <cstdint>

#include "texgen/texture_generator.h"

namespace texgen_test {

using Bytes = std::array<int, 4>;

inline uint8_t* pixelAt(texgen::TextureGenerator& gen, int layer, int x, int y) {
    return gen.layer(layer) + (y * texgen::kCanvasSize + x) * 4;
}

inline void setPixel(texgen::TextureGenerator& gen, int layer, int x, int y, Bytes b) {
    uint8_t* p = pixelAt(gen, layer, x, y);
    for (int c = 0; c < 4; ++c) p[c] = uint8_t(b[c]);
}

inline Bytes getPixel(texgen::TextureGenerator& gen, int layer, int x, int y) {
    const uint8_t* p = pixelAt(gen, layer, x, y);
    return {p[0], p[1], p[2], p[3]};
}

// Sets every pixel of a layer to the same four bytes.
inline void fillLayer(texgen::TextureGenerator& gen, int layer, Bytes b) {
    for (int y = 0; y < texgen::kCanvasSize; ++y) {
        for (int x = 0; x < texgen::kCanvasSize; ++x) setPixel(gen, layer, x, y, b);
    }
}

}  // namespace texgen_test
