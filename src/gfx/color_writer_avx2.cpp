// The column writers built for AVX2: eight pixels a register.
#include "gfx/color_lanes.h"
#include "gfx/color_writer.h"

namespace gfx::avx2 {

ColumnWriter chooseWriter(const PixelConfig& c) {
    return pickWriter(c);
}

}  // namespace gfx::avx2
