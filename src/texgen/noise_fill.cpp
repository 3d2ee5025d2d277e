// Tileable smooth noise from a small lattice seeded through the runtime rand.
#include <algorithm>

#include "iso/noise_lattice.h"
#include "platform/crt_random.h"
#include "texgen/texture_generator.h"

namespace texgen {

void TextureGenerator::noiseFill(int layer, int channel, int cellSize, int seed) {
    crt::srand(unsigned(seed));
    const int n = kCanvasSize / cellSize;
    const iso::NoiseLattice lattice(n, n, 1);
    uint8_t* p = target(layer) + channel;
    for (int y = 0; y < kCanvasSize; ++y) {
        const float ly = float(y) * float(n) / 512.0f;
        for (int x = 0; x < kCanvasSize; ++x, p += 4) {
            const float v = lattice.noise2(float(x) * float(n) / 512.0f, ly);
            *p = uint8_t(std::clamp(int((v + 1.0f) * 127.5f), 0, 255));
        }
    }
}

}  // namespace texgen
