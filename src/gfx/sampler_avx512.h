#pragma once
// Linear mipmap reads sixteen pixels at a time for processors with AVX-512, chosen at run time:
// the eight-pixel reads' integer steps in registers twice as wide, so the pictures are the same
// to the bit whichever runs.
#include "gfx/sampler.h"

namespace gfx::avx512 {

// Whether this processor runs mixedQuads.
bool available();

// The two reads of a linear mipmap when every pixel shares its levels, both levels kept as
// wrapped 2 x 2 blocks (SamplerLevel::quads): avx2::mixedColumns of pixels 0..n-1, the same
// value for each.
void mixedQuads(const SamplerLevel& first, const SamplerLevel& second, int32_t weight, bool opaque,
                bool grey, int n, const float* u, const float* v, TexelColumns out);

}  // namespace gfx::avx512
