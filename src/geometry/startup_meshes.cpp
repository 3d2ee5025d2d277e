/*
 * Turns the stored base cage into the start-up body: a copy in g_baseCage is centred on the mean
 * of its vertices, extruded and jittered in place, and baseCageView then hands out pointers into
 * that same global, so it is useful only after prepareStartupMeshes. Horn lengths, jitter and
 * random tables draw in turn from crt::rand, so adding or reordering a draw shifts the values that
 * follow.
 */
#include "geometry/startup_meshes.h"

#include "geometry/extrude.h"
#include "geometry/lathe.h"
#include "platform/crt_random.h"

BaseCage g_baseCage;
float randomFactors[kRandomTableSize];
float randomFractions[kRandomTableSize];

namespace {

void centreCage(BaseCage& cage) {
    Vec3 sum{};
    for (int i = 0; i < cage.vertexCount; ++i) sum += cage.vertices[i];
    const float n = float(cage.vertexCount);
    const Vec3 mean{sum.x / n, sum.y / n, sum.z / n};
    for (int i = 0; i < cage.vertexCount; ++i) cage.vertices[i] = cage.vertices[i] - mean;
}

// The faces of the three nodes that grow horns.
constexpr int kHornFaces[] = {9, 10, 11, 12, 21, 22, 23, 24, 32, 33, 34, 35};

void growHorns(BaseCage& cage) {
    int vertexCount = cage.vertexCount, faceCount = cage.faceCount;
    for (int face : kHornFaces) {
        // Lengths run from 60 to 179: a draw of 250 gives 250 % 120 + 60 = 70.
        float length = float(crt::rand() % 120 + 60);
        extrudeFace(length, 3.1f, face, cage.vertices, &cage.faces[0][0], BaseCage::kSlots,
                    vertexCount, faceCount);
    }
    cage.vertexCount = vertexCount;
    cage.faceCount = faceCount;
}

void jitter(BaseCage& cage) {
    for (int i = 0; i < cage.vertexCount; ++i) {
        // Values in [-12.5, 12.475].
        cage.vertices[i].x += float(crt::rand() % 1000) * 0.025f - 12.5f;
        cage.vertices[i].y += float(crt::rand() % 1000) * 0.025f - 12.5f;
        cage.vertices[i].z += float(crt::rand() % 1000) * 0.025f - 12.5f;
    }
}

void fillRandomTables() {
    constexpr float kUnit = 1.0f / 32767.0f;
    for (int i = 0; i < kRandomTableSize; ++i) {
        randomFactors[i] = float(crt::rand()) * kUnit * 0.5f + 0.75f;
        randomFractions[i] = float(crt::rand()) * kUnit;
    }
}

}  // namespace

void allocateBuilderScratch() {
    // g_subdivBuilder is assigned last, so once it is set the lathe arrays exist too and a repeat
    // call does nothing.
    if (g_subdivBuilder) return;
    g_latheShapes[0] = new LatheShape[kLatheShapesPerObject];
    g_latheShapes[1] = new LatheShape[kLatheShapesPerObject];
    g_subdivBuilder = new SubdivBuilder();
}

void prepareStartupMeshes() {
    buildLatheShapes();
    g_baseCage = g_baseCageData;
    centreCage(g_baseCage);
    // Horns come after centring, so they do not pull the origin towards themselves, and before the
    // jitter, which runs over the vertex count they leave behind.
    growHorns(g_baseCage);
    jitter(g_baseCage);
    fillRandomTables();
}

CageView baseCageView() {
    return {g_baseCage.vertexCount, g_baseCage.faceCount, g_baseCage.slotsPerFace,
            g_baseCage.vertices, &g_baseCage.faces[0][0]};
}
