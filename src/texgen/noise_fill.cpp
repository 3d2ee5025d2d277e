// Tileable smooth noise from a small lattice seeded through the runtime rand.
#include <algorithm>
#include <array>
#include <cmath>

#include "iso/noise_lattice.h"
#include "platform/crt_random.h"
#include "texgen/texture_generator.h"

namespace texgen {
namespace {

// The lattice cell and position in it of a layer coordinate, as the lattice itself splits
// its arguments.
struct Split {
    int cell;
    float fraction;
};

Split split(int pixel, int cells) {
    const float c = float(pixel) * float(cells) / 512.0f;
    const float floor = std::floor(c);
    return {int(floor), c - floor};
}

}  // namespace

// The value at (x, y) is the lattice's two-dimensional noise: four cubics along x, one per
// lattice row around y, and a cubic along y through them. The four along x depend on the row
// of cells only, so they are computed once per row of cells and reused for every pixel row in
// it; the arithmetic of each value is unchanged.
void TextureGenerator::noiseFill(int layer, int channel, int cellSize, int seed) {
    crt::srand(unsigned(seed));
    const int n = kCanvasSize / cellSize;
    const iso::NoiseLattice lattice(n, n, 1);
    std::array<Split, kCanvasSize> columns;
    for (int x = 0; x < kCanvasSize; ++x) columns[x] = split(x, n);
    std::array<std::array<float, 4>, kCanvasSize> alongX;
    int cachedRow = 0;
    bool cached = false;
    uint8_t* p = target(layer) + channel;
    for (int y = 0; y < kCanvasSize; ++y) {
        const Split row = split(y, n);
        if (!cached || row.cell != cachedRow) {
            for (int x = 0; x < kCanvasSize; ++x) {
                const Split& sx = columns[x];
                for (int j = 0; j < 4; ++j) {
                    const int yy = row.cell + j - 1;
                    alongX[x][j] = iso::cubicInterpolate(
                        sx.fraction, lattice.value(sx.cell - 1, yy, 0),
                        lattice.value(sx.cell, yy, 0), lattice.value(sx.cell + 1, yy, 0),
                        lattice.value(sx.cell + 2, yy, 0));
                }
            }
            cachedRow = row.cell;
            cached = true;
        }
        for (int x = 0; x < kCanvasSize; ++x, p += 4) {
            const std::array<float, 4>& r = alongX[x];
            const float v = iso::cubicInterpolate(row.fraction, r[0], r[1], r[2], r[3]);
            *p = uint8_t(std::clamp(int((v + 1.0f) * 127.5f), 0, 255));
        }
    }
}

}  // namespace texgen
