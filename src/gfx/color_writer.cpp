/*
 * Picks a draw's column writer, from the AVX2 build if a check made once on first use allows it,
 * and blends single pixels directly.
 */
#include "gfx/color_writer.h"

#include "gfx/color_lanes.h"
#include "gfx/sampler_avx2.h"

namespace gfx {

ColumnWriter chooseWriter(const PixelConfig& c) {
    static const bool wide = avx2::available();
    return wide ? avx2::chooseWriter(c) : pickWriter(c);
}

uint32_t writePixel(const PixelConfig& c, const Texel& src, uint32_t stored) {
    return c.blend ? writePixelFixed<true, 0, 0, 0>(c, src, stored)
                   : writePixelFixed<false, 0, 0, 0>(c, src, stored);
}

}  // namespace gfx
