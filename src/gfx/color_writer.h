#pragma once
// The end of the pixel pipeline: blending shaded pixels with the target and storing them under
// the colour write mask, a pixel at a time or a row's columns at a time.
#include <cstdint>

#include "gfx/pixel_stage.h"

namespace gfx {

// The stored word for `src` over `stored` under the blend state and write mask of `config`.
uint32_t writePixel(const PixelConfig& config, const Texel& src, uint32_t stored);

// The column writer for the blend state of `config`.
ColumnWriter chooseWriter(const PixelConfig& config);

namespace avx2 {
// chooseWriter's writers built for AVX2, for processors that have it.
ColumnWriter chooseWriter(const PixelConfig& config);
}  // namespace avx2

}  // namespace gfx
