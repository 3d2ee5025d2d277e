/*
 * Turns small wedge tables into closed cages by rotating the wedge step by step. In each step
 * buildLatheShape first adds the rotated points that findVertex does not already know, then
 * translates the face templates from table point numbers to shape vertex numbers by searching for
 * the same rotated points. buildLatheShapes does this for all six shapes and needs the blocks
 * behind g_latheShapes to be allocated beforehand.
 */
#include "geometry/lathe.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

LatheShape* g_latheShapes[2] = {nullptr, nullptr};

namespace {

// A lathe table whose faces do not close up cannot be drawn; the program gives up.
constexpr int kBadTemplateExit = 60;

// Turns about the y axis and keeps the height: a quarter turn (c = 0, s = 1) takes (1, y, 0) to
// (0, y, 1).
Vec3 rotated(const float (&p)[3], float c, float s) {
    return {c * p[0] - s * p[2], p[1], s * p[0] + c * p[2]};
}

}  // namespace

int findVertex(const LatheShape& shape, Vec3 point) {
    for (int i = 0; i < shape.vertexCount; ++i) {
        const Vec3 v = shape.vertices[i];
        if (std::fabs(v.x - point.x) < 0.01f && std::fabs(v.y - point.y) < 0.01f &&
            std::fabs(v.z - point.z) < 0.01f) {
            return i;
        }
    }
    return -1;
}

void buildLatheShape(LatheShape& shape, const LatheTable& table, int steps, float stepDegrees) {
    shape.vertexCount = 0;
    shape.faceCount = 0;
    for (int i = 0; i < steps; ++i) {
        const float a = float(i) * stepDegrees * 0.017453292522222223f;
        const float c = std::cos(a), s = std::sin(a);
        for (int p = 0; p < table.pointCount; ++p) {
            const Vec3 r = rotated(table.points[p], c, s);
            // Points on the axis, and edges shared with an earlier wedge, reuse the vertex already
            // stored; this also joins the last step to the first.
            if (findVertex(shape, r) != -1) continue;
            if (shape.vertexCount == LatheShape::kMaxVertices) {
                throw std::length_error("lathe shape has too many vertices");
            }
            shape.vertices[shape.vertexCount++] = r;
        }
        for (int t = 0; t < table.templateCount; ++t) {
            if (shape.faceCount == LatheShape::kMaxFaces) {
                throw std::length_error("lathe shape has too many faces");
            }
            uint16_t* face = shape.faces[shape.faceCount];
            // Filling all slots first leaves the end mark behind a template that stops after three
            // points.
            for (int k = 0; k < LatheShape::kSlots; ++k) face[k] = kEndOfFace;
            for (int k = 0; k < LatheShape::kSlots; ++k) {
                const int point = table.templates[t][k];
                if (point == -1) break;
                // The range test comes first, so a bad table number is never used to index the
                // points.
                const int found = point >= 0 && point < table.pointCount
                                      ? findVertex(shape, rotated(table.points[point], c, s))
                                      : -1;
                if (found == -1) std::exit(kBadTemplateExit);
                face[k] = uint16_t(found);
            }
            ++shape.faceCount;
        }
    }
}

void buildLatheShapes() {
    for (int object = 0; object < 2; ++object) {
        // Both pairs make a full turn: 5 x 72 and 10 x 36 are 360 degrees.
        const int steps = object == 0 ? 5 : 10;
        const float angle = object == 0 ? 72.0f : 36.0f;
        for (int pose = 0; pose < kLatheShapesPerObject; ++pose) {
            // The tables lie object by object, so object 1, pose 2 reads table 1 * 3 + 2 = 5.
            buildLatheShape(g_latheShapes[object][pose],
                            g_latheTables[object * kLatheShapesPerObject + pose], steps, angle);
        }
    }
}
