#pragma once
// A device and the builders' scratch arrays, as start-up provides them before meshes are made.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "geometry/startup_meshes.h"
#include "gfx/device.h"

class GeometryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        allocateBuilderScratch();
        g_device = &device_;
    }
    void TearDown() override { g_device = nullptr; }

  private:
    gfx::Device device_{8, 8};
};

// True when every directed edge of the triangles is matched by exactly one opposite edge, that
// is the triangles form a closed, consistently wound surface.
inline bool isClosedAndConsistent(const int32_t* indices, int triangleCount) {
    std::map<std::pair<int, int>, int> edges;
    for (int t = 0; t < triangleCount; ++t) {
        for (int k = 0; k < 3; ++k) ++edges[{indices[3 * t + k], indices[3 * t + (k + 1) % 3]}];
    }
    for (const auto& [edge, count] : edges) {
        if (count != 1) return false;
        auto opposite = edges.find({edge.second, edge.first});
        if (opposite == edges.end() || opposite->second != 1) return false;
    }
    return true;
}
