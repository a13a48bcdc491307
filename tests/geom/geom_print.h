// Readable failure output for the geometry records in GoogleTest messages,
// and a fixture that checks a test leaves no system-heap blocks behind.
#pragma once
#include <gtest/gtest.h>

#include <ostream>

#include "base/n_types.h"
#include "platform/heap.h"

// GoogleTest finds these overloads by argument-dependent lookup, so they must stay in the
// namespace of the types they print; inline lets several test files include them.
inline void PrintTo(const TPoint& p, std::ostream* os) { *os << "(" << p.X << ", " << p.Y << ")"; }
inline void PrintTo(const TFPoint& p, std::ostream* os) { *os << "(" << p.X << ", " << p.Y << ")"; }
inline void PrintTo(const TDPoint& p, std::ostream* os) { *os << "(" << p.X << ", " << p.Y << ")"; }
inline void PrintTo(const TRect& r, std::ostream* os) {
  *os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}
inline void PrintTo(const TFRect& r, std::ostream* os) {
  *os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}
inline void PrintTo(const TDRect& r, std::ostream* os) {
  *os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

struct GeomHeapTest : ::testing::Test {
  p3::HeapStats before;
  // HeapInit comes before the snapshot, so blocks it may leave live are not counted against the
  // test.
  void SetUp() override { p3::HeapInit(); before = p3::HeapGetStats(); }
  void TearDown() override {
    // The locals of the test body are destroyed by now, so their arrays must have given their
    // blocks back.
    p3::HeapStats after = p3::HeapGetStats();
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.liveBytes, before.liveBytes);
  }
};
