// Scale services of the atlas: equal-count class bounds, sorted distinct
// values and colours spread along a colour path.
#include <gtest/gtest.h>

#include <vector>

#include "base/class_breaks.h"
#include "base/color_paths.h"
#include "heap_leak_check.h"

namespace {

TN_DArray Arr(const std::vector<double>& v) {
  TN_DArray a;
  a.SetLength(int64_t(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a.data()[i] = v[i];
  return a;
}
std::vector<double> Vec(const TN_DArray& a) { return std::vector<double>(a.data(), a.data() + a.Length()); }

using ScaleServicesTest = HeapLeakCheck;

TEST_F(ScaleServicesTest, EqualCountBreaksSplitSortedValuesEvenlyAndLeaveTheInputAlone) {
  std::vector<double> v;
  for (int i = 100; i >= 1; --i) v.push_back(i);  // descending: sorting is the routine's job
  TN_DArray values = Arr(v), bounds;
  K_EqualCountBreaks(values, 4, 0, bounds);
  ASSERT_EQ(bounds.Length(), 3);
  EXPECT_EQ(Vec(values), v);
  // every class holds 25 values: bound k sits on the 25k + 1st value
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(bounds.data()[k], 25.0 * (k + 1) + 1, 1.0) << k;
  // fewer distinct values than classes: one bound per gap
  TN_DArray few = Arr({3, 1, 3, 1, 2}), fb;
  K_EqualCountBreaks(few, 5, 0, fb);
  EXPECT_EQ(Vec(fb), (std::vector<double>{2, 3}));
}

TEST_F(ScaleServicesTest, SortedUniqueValuesMergesNeighboursWithinTheTolerances) {
  TN_DArray values = Arr({5, 1, 3, 1, 5, 3.0000001, -2}), r;
  K_SortedUniqueValues(values, r);
  EXPECT_EQ(Vec(r), (std::vector<double>{-2, 1, 3, 3.0000001, 5}));
  K_SortedUniqueValues(values, r, 1e-3, 0);
  EXPECT_EQ(Vec(r), (std::vector<double>{-2, 1, 3, 5}));
  K_SortedUniqueValues(Arr({1000, 1001, 1100}), r, 0, 0.01);  // relative: 1001 is 1000
  EXPECT_EQ(Vec(r), (std::vector<double>{1000, 1100}));
  K_SortedUniqueValues(TN_DArray(), r);
  EXPECT_EQ(r.Length(), 0);
}

TEST_F(ScaleServicesTest, InterpolateColorPathSpreadsThePathOverTheClasses) {
  const int32_t path[3] = {0x000000, 0x0000FF, 0x00FFFF};  // black, red, yellow (red in the low byte)
  int32_t out[5];
  K_InterpolateColorPath(path, 3, out, 3, true);
  EXPECT_EQ(std::vector<int32_t>(out, out + 3), std::vector<int32_t>(path, path + 3));
  K_InterpolateColorPath(path, 3, out, 5, true);
  EXPECT_EQ(std::vector<int32_t>(out, out + 5),
            (std::vector<int32_t>{0x000000, 0x00007F, 0x0000FF, 0x007FFF, 0x00FFFF}));
  K_InterpolateColorPath(path, 1, out, 2, true);
  EXPECT_EQ(out[0], 0);
  const int32_t one = 0x123456;
  K_InterpolateColorPath(&one, 1, out, 3, false);
  EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{one, one, one}));
  const int32_t two[2] = {0x0000FF, 0xFF0000};
  K_InterpolateColorPath(two, 2, out, 1, false);
  EXPECT_EQ(out[0], 0x0000FF);
}

}  // namespace
