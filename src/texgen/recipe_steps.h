#pragma once
// Shorthands the recipes share.
#include "texgen/texture_generator.h"

namespace texgen {

// Every pixel becomes the grey level of its largest colour byte.
inline void grey(TextureGenerator& gen, int layer) {
    gen.adjustHsv(layer, 0, 256, 0, 0, 0, 256);
}

}  // namespace texgen
