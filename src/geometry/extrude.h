#pragma once
// Cage editing: pushing a face out along its normal into a prism.
#include <cstdint>

#include "geometry/vec3.h"

// Appends a copy of face `face`'s corners moved `length` along the face's unit normal and
// scaled by `scale` about their centre, as vertices vertexCount ... vertexCount + n - 1.
// No face is created or changed.
void extrudeCap(float length, float scale, int face, Vec3* vertices, const uint16_t* faces,
                int slots, int& vertexCount);

// Extrudes face `face` into a prism: the new cap ring as above, one side quad per corner
// appended as faces faceCount ..., and the face itself moved onto the cap.
void extrudeFace(float length, float scale, int face, Vec3* vertices, uint16_t* faces, int slots,
                 int& vertexCount, int& faceCount);
