#pragma once
// Start-up preparation of the mesh builders' data.

// Allocates the builders' scratch arrays; the first thing the program does.
void allocateBuilderScratch();

// Builds the lathe shapes, the start-up cage and the random tables; makes the program's first
// runtime-rand calls.
void prepareStartupMeshes();
