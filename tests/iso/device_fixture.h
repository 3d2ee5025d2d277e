#pragma once
// A small software device installed as the global one, for meshes that create buffers.
#include <gtest/gtest.h>

#include "gfx/device.h"

class DeviceTest : public ::testing::Test {
  protected:
    void SetUp() override { g_device = &device_; }
    void TearDown() override { g_device = nullptr; }

  private:
    gfx::Device device_{8, 8};
};
