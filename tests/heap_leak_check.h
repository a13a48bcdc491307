// Shared test fixture: fails a test that leaves system-heap blocks behind
// (leaks inside the heap are invisible to the sanitizers).
#pragma once
#include <gtest/gtest.h>

#include "platform/heap.h"

struct HeapLeakCheck : ::testing::Test {
  p3::HeapStats before;
  void SetUp() override {
    p3::HeapInit();
    before = p3::HeapGetStats();
  }
  void TearDown() override {
    p3::HeapStats after = p3::HeapGetStats();
    EXPECT_EQ(after.liveBlocks, before.liveBlocks) << "system heap blocks leaked";
    EXPECT_EQ(after.liveBytes, before.liveBytes);
  }
};
