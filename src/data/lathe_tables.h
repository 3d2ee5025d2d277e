#pragma once
// The modelled wedges the start-up preparation sweeps round the y axis into the third scene's
// two morphing objects: a five-petalled cup on a hollow stem (30 points, 37 templates, swept
// 5 x 72°) and a ring round it (16 points, 12 templates, swept 10 x 36°), three poses each.
#include <cstdint>

struct LatheTable {
    uint16_t pointCount;
    uint16_t templateCount;
    uint32_t reserved;  // always 4
    // x, y, z of each wedge point.
    const float (*points)[3];
    // Wedge point numbers of one face; -1 ends a triangle.
    const int8_t (*templates)[4];
};

inline constexpr int kLatheTableCount = 6;
// The cup's three poses, then the ring's.
extern const LatheTable g_latheTables[kLatheTableCount];
