#pragma once
// Bilinear and linear mipmap reads sixteen pixels at a time for processors with AVX-512, chosen at
// run time: the eight-pixel reads' integer steps in registers twice as wide, so the pictures are
// the same to the bit whichever runs.
#include "gfx/sampler.h"

namespace gfx::avx512 {

// Whether this processor runs the reads below.
bool available();

// avx2::linearColumns of one level for pixels 0..n-1, the same value for each.
void linearColumns(const SamplerLevel& level, bool clampU, bool clampV, bool opaque, bool grey,
                   int n, const float* u, const float* v, TexelColumns out);

// avx2::mixedColumns: one level and another at the same coordinates, mixed by `weight` of 32768.
void mixedColumns(const SamplerLevel& first, const SamplerLevel& second, int32_t weight,
                  bool clampU, bool clampV, bool opaque, bool grey, int n, const float* u,
                  const float* v, TexelColumns out);

// avx2::linearColumns of pixels 0..n-1 each from its own level, *levels[i].
void pixelLevelColumns(const SamplerLevel* const* levels, bool clampU, bool clampV, bool opaque,
                       bool grey, int n, const float* u, const float* v, TexelColumns out);

// avx2::trilinearColumns: pixel i read from *near[i] and *far[i], mixed by weight[i] of 32768.
void trilinearColumns(const SamplerLevel* const* near, const SamplerLevel* const* far,
                      const int32_t* weight, bool clampU, bool clampV, bool opaque, bool grey,
                      int n, const float* u, const float* v, TexelColumns out);

}  // namespace gfx::avx512
