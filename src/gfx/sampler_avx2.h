#pragma once
// Bilinear reads eight pixels at a time for processors with AVX2, chosen at run time; the same
// integer steps per value as the four- and one-pixel reads, so pictures do not depend on the
// processor.
#include "gfx/sampler.h"

namespace gfx::avx2 {

// Whether this processor runs linearColumns.
bool available();

// Bilinear reads of pixels 0..n-1: pixel i from level *lv[i], or from *lv[0] for all of them
// when `oneLevel`; each direction clamped or wrapped (power-of-two sizes) as `clampU`/`clampV`
// say. `grey`: red and blue are green in every texel, so only green and alpha are filtered.
void linearColumns(const SamplerLevel* const* lv, bool oneLevel, bool clampU, bool clampV,
                   bool opaque, bool grey, int n, const float* u, const float* v, TexelColumns out);

// linearColumns of one level and of another at the same coordinates, mixed in the filter's
// fixed point by `weight` of 32768 (0..32767): the two reads of a linear mipmap when every pixel
// shares its levels.
void mixedColumns(const SamplerLevel* first, const SamplerLevel* second, int32_t weight,
                  bool clampU, bool clampV, bool opaque, bool grey, int n, const float* u,
                  const float* v, TexelColumns out);

// Per-pixel linear mipmapping: pixel i read from *near[i] and *far[i] and mixed as the other
// paths mix, by weight[i] of 32768 (0..32767).
void trilinearColumns(const SamplerLevel* const* near, const SamplerLevel* const* far,
                      const int32_t* weight, bool clampU, bool clampV, bool opaque, bool grey,
                      int n, const float* u, const float* v, TexelColumns out);

}  // namespace gfx::avx2
