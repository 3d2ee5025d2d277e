#pragma once
// The two loading pictures: 32 x 32 grey levels each, rows from the top, the second directly
// after the first.
#include <cstdint>

inline constexpr int kLoadingPictureSize = 32;
extern const uint8_t g_loadingPictures[2 * 1024];
