#include "geometry/startup_meshes.h"

// The mesh builders arrive with the geometry subsystem; until then there is nothing to prepare.
void allocateBuilderScratch() {}
void prepareStartupMeshes() {}
