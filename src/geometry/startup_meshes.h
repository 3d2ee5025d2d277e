#pragma once
// Start-up preparation of the mesh builders' data.
#include "data/base_cage.h"
#include "geometry/subdiv_builder.h"

inline constexpr int kRandomTableSize = 20;

// The horned body the twist mesh is built from: the stored base cage, centred, with twelve
// faces extruded by random lengths and every vertex jittered.
extern BaseCage g_baseCage;
// Each 0.75 + 0.5 r, r uniform in [0, 1]; read by the scenes and overlays.
extern float randomFactors[kRandomTableSize];
// Each uniform in [0, 1].
extern float randomFractions[kRandomTableSize];

// Allocates the builders' scratch arrays; the first thing the program does.
void allocateBuilderScratch();

// Builds the lathe shapes, the start-up cage and the random tables; makes the program's first
// runtime-rand calls, so it runs once, before anything else draws random numbers.
void prepareStartupMeshes();

// The prepared cage as the twist mesh takes it.
CageView baseCageView();
