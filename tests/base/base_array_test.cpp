// The growable array of fixed-size raw elements: capacity rules, ordered Add
// and Find with and without duplicates, no-op indexes, byte-count errors that
// reach the caller, and the map of pointer pairs the data tree keeps in it.
#include <gtest/gtest.h>

#include "heap_leak_check.h"

#include <cstring>
#include <vector>

#include "base/base_array.h"

using namespace p3;

namespace {
using BaseArray = HeapLeakCheck;

// The stored element comes first and the key second. The bytes are copied out because raw elements
// carry no type or alignment, and the values are compared, not subtracted, since a difference
// could overflow.
int32_t CompareInt(const void* e, const void* k) {
  int32_t a, b;
  std::memcpy(&a, e, 4);
  std::memcpy(&b, k, 4);
  return a < b ? -1 : a > b ? 1 : 0;
}

// Works for 4-byte elements only, as GetItem copies a whole element into each int.
std::vector<int32_t> Items(const TK_BaseArray& a) {
  std::vector<int32_t> r(size_t(a.Count()));
  for (int32_t i = 0; i < a.Count(); ++i) a.GetItem(i, &r[size_t(i)]);
  return r;
}

// Records FreeItems calls; can make the next reallocation fail.
struct Recording : TK_BaseArray {
  using TK_BaseArray::TK_BaseArray;
  // Start index and number of elements, in the order of the calls.
  std::vector<std::pair<int32_t, int32_t>> freed;
  bool failRealloc = false;
  void FreeItems(int32_t i, int32_t n) override { freed.push_back({i, n}); }
  void SetCapacity(int32_t c) override {
    // Thrown before the base class is called, so the array's buffer is untouched, as when an
    // allocation fails.
    if (failRealloc) throw EIntOverflow();
    TK_BaseArray::SetCapacity(c);
  }
  // Clear must run here: once the base destructor starts, virtual calls no longer reach this
  // class's FreeItems.
  ~Recording() override { Clear(); }
};
}  // namespace

TEST_F(BaseArray, CreateDefaults) {
  TK_BaseArray a(10, 8);
  EXPECT_EQ(a.Capacity(), 10);
  EXPECT_EQ(a.ElemSize(), 8);
  EXPECT_EQ(a.Count(), 0);
  EXPECT_FALSE(a.Sorted);
  // The value 3 is bits 0 and 1, which is why TestOption below is true for those two only.
  EXPECT_EQ(a.Options, 3);
  EXPECT_EQ(a.Duplicates, 0);
  EXPECT_EQ(a.Compare, nullptr);
  // New slots are zero-filled.
  auto* p = static_cast<uint8_t*>(a.Buffer());
  for (int i = 0; i < 80; ++i) ASSERT_EQ(p[i], 0);
  for (int b = 0; b < 8; ++b) EXPECT_EQ(a.TestOption(b), b < 2) << b;
  EXPECT_FALSE(a.TestOption(8));
  EXPECT_FALSE(a.TestOption(-1));
}

TEST_F(BaseArray, GrowTable) {
  // Grow adds 4 up to a capacity of 8, 16 up to 64 and a quarter beyond: 65 + 16 = 81, 100 + 25 =
  // 125.
  struct Case { int32_t from, to; } cases[] = {{0, 4}, {8, 12}, {9, 25}, {64, 80}, {65, 81}, {100, 125}};
  for (const Case& c : cases) {
    TK_BaseArray a(c.from, 4);
    a.Grow();
    EXPECT_EQ(a.Capacity(), c.to) << c.from;
  }
}

TEST_F(BaseArray, InsertGrowsToExactCountAndMovesTail) {
  TK_BaseArray a(0, 4);
  // Inserting at Count appends.
  for (int32_t v : {10, 30}) a.Insert(a.Count(), &v);
  int32_t v = 20;
  a.Insert(1, &v);
  EXPECT_EQ(Items(a), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(a.Capacity(), 3);  // exactly the needed count
  v = 5;
  a.Insert(0, &v);
  EXPECT_EQ(Items(a), (std::vector<int32_t>{5, 10, 20, 30}));
  // Out-of-range positions do nothing.
  a.Insert(-1, &v);
  // With four elements, 4 would still be valid as the append position; 6 is beyond it.
  a.Insert(6, &v);
  EXPECT_EQ(a.Count(), 4);
  // The source may be an element of the array itself.
  a.Insert(2, a.GetItemPtr(3));
  // The source, 30 at index 3, moves when the buffer grows and the tail shifts, yet its old value
  // must arrive at index 2.
  EXPECT_EQ(Items(a), (std::vector<int32_t>{5, 10, 30, 20, 30}));
}

TEST_F(BaseArray, IndexRangesAreNoOps) {
  TK_BaseArray a(0, 4);
  for (int32_t v : {1, 2, 3}) a.Insert(a.Count(), &v);
  // A marker value: it survives only if GetItem writes nothing for a bad index.
  int32_t dest = 77;
  a.GetItem(3, &dest);
  a.GetItem(-1, &dest);
  EXPECT_EQ(dest, 77);
  a.Delete(3);
  a.Delete(-1);
  EXPECT_EQ(a.Count(), 3);
  // GetItemPtr and CheckIndex accept 0..Count, so that the end can serve as an insert position,
  // while GetItem and Delete stop at Count - 1.
  EXPECT_EQ(a.GetItemPtr(3), static_cast<uint8_t*>(a.GetItemPtr(0)) + 12);  // just past the last
  EXPECT_EQ(a.GetItemPtr(-1), nullptr);
  EXPECT_EQ(a.GetItemPtr(4), nullptr);
  EXPECT_TRUE(a.CheckIndex(0));
  EXPECT_TRUE(a.CheckIndex(3));
  EXPECT_FALSE(a.CheckIndex(4));
  EXPECT_FALSE(a.CheckIndex(-1));
  int32_t src[] = {8, 9};
  // Starting at Count leaves no element to overwrite, and a number of zero asks for none.
  a.PutItems(3, 1, src);
  a.PutItems(0, 0, src);
  EXPECT_EQ(Items(a), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(BaseArray, PutItemsClipsAndFreesFirst) {
  Recording a(0, 4);
  for (int32_t v : {1, 2, 3, 4}) a.Insert(a.Count(), &v);
  int32_t src[] = {7, 8, 9};
  a.PutItems(2, 3, src);  // only two fit
  EXPECT_EQ(Items(a), (std::vector<int32_t>{1, 2, 7, 8}));
  ASSERT_EQ(a.freed.size(), 1u);
  // FreeItems gets the clipped range, two elements from index 2, not the three asked for.
  EXPECT_EQ(a.freed[0], std::make_pair(2, 2));
  a.Delete(0);
  EXPECT_EQ(a.freed.back(), std::make_pair(0, 1));
  EXPECT_EQ(Items(a), (std::vector<int32_t>{2, 7, 8}));
  a.Clear();
  // The remaining elements are freed in one call before the buffer is released.
  EXPECT_EQ(a.freed.back(), std::make_pair(0, 3));
  EXPECT_EQ(a.Capacity(), 0);
  EXPECT_EQ(a.Buffer(), nullptr);
}

TEST_F(BaseArray, SetCountZeroFillsAndShrinksWithoutFreeing) {
  Recording a(0, 4);
  for (int32_t v : {5, 6}) a.Insert(a.Count(), &v);
  a.SetCount(5);
  EXPECT_EQ(a.Capacity(), 5);
  EXPECT_EQ(Items(a), (std::vector<int32_t>{5, 6, 0, 0, 0}));
  // Shrinking by SetCount makes no FreeItems call, so elements that own something must be released
  // by other means, such as Delete or Clear.
  a.SetCount(1);
  EXPECT_TRUE(a.freed.empty());
  // Stale bytes past a shrunk count are cleared when the count grows again.
  a.SetCount(2);
  EXPECT_EQ(Items(a), (std::vector<int32_t>{5, 0}));
  // Two elements are in use, so a capacity of 1 would cut one off.
  EXPECT_THROW(a.SetCapacity(1), ERangeError);  // below count
  EXPECT_EQ(a.Capacity(), 5);
}

TEST_F(BaseArray, FindWithAndWithoutDuplicates) {
  TK_BaseArray a(0, 4);
  a.Compare = CompareInt;
  a.Duplicates = 2;  // equal elements are added like others
  for (int32_t v : {5, 5, 5}) a.Add(&v);
  ASSERT_EQ(a.Count(), 3);
  int32_t key = 5, pos = -7;
  // Among three equal elements Duplicates 1 gives the first, index 0; the other modes give the one
  // the binary search meets, (0 + 2) / 2 = 1. For a missing key pos is where it would be inserted:
  // 4 goes to 0, 6 to the end at 3.
  struct Case { uint8_t dup; int32_t key; bool found; int32_t pos; } cases[] = {
      {1, 5, true, 0}, {0, 5, true, 1}, {2, 5, true, 1}, {0, 4, false, 0}, {1, 6, false, 3},
  };
  for (const Case& c : cases) {
    a.Duplicates = c.dup;
    key = c.key;
    EXPECT_EQ(a.Find(&key, pos), c.found) << int(c.dup) << " " << c.key;
    EXPECT_EQ(pos, c.pos) << int(c.dup) << " " << c.key;
  }
  TK_BaseArray empty(0, 4);
  empty.Compare = CompareInt;
  EXPECT_FALSE(empty.Find(&key, pos));
  // The last case left pos at 3, so the zero was written by this call.
  EXPECT_EQ(pos, 0);
}

TEST_F(BaseArray, AddKeepsOrderAndSkipsDuplicates) {
  TK_BaseArray a(0, 4);
  a.Compare = CompareInt;
  // Sorted is still false: having Compare is enough for Add to place values in order. Duplicates
  // is 0 by default, so the second 3 and the second 9 are dropped.
  for (int32_t v : {9, 3, 7, 3, 1, 9, 5}) a.Add(&v);
  EXPECT_EQ(Items(a), (std::vector<int32_t>{1, 3, 5, 7, 9}));
  a.Duplicates = 2;
  int32_t v = 3;
  a.Add(&v);
  EXPECT_EQ(Items(a), (std::vector<int32_t>{1, 3, 3, 5, 7, 9}));
  // Without option bit 1 neither Add nor Insert adds anything.
  a.Options = 1;
  v = 4;
  a.Add(&v);
  a.Insert(0, &v);
  EXPECT_EQ(a.Count(), 6);
}

TEST_F(BaseArray, IndexOfLinearAndSorted) {
  TK_BaseArray a(0, 4);
  a.Compare = CompareInt;
  // Insert takes the given position and does not consult Compare, so the order stays 4, 2, 8, 2.
  // The linear search then gives the first 2, at index 1.
  for (int32_t v : {4, 2, 8, 2}) a.Insert(a.Count(), &v);  // unsorted
  struct Case { int32_t key, expected; } unsorted[] = {{2, 1}, {8, 2}, {4, 0}, {5, -1}};
  for (const Case& c : unsorted) EXPECT_EQ(a.IndexOf(&c.key), c.expected) << c.key;

  TK_BaseArray s(0, 4);
  s.Compare = CompareInt;
  // With this set IndexOf relies on the order, so the elements go in through Add. The missing keys
  // lie between elements, below the first and above the last.
  s.Sorted = true;
  for (int32_t v : {40, 10, 30, 20}) s.Add(&v);
  struct Case2 { int32_t key, expected; } sorted[] = {{10, 0}, {20, 1}, {40, 3}, {25, -1}, {0, -1}, {50, -1}};
  for (const Case2& c : sorted) EXPECT_EQ(s.IndexOf(&c.key), c.expected) << c.key;
}

TEST_F(BaseArray, FailedReallocationReachesCallerAndKeepsData) {
  Recording a(0, 4);
  for (int32_t v : {1, 2}) a.Insert(a.Count(), &v);
  a.failRealloc = true;
  int32_t v = 3;
  // Capacity equals the count of 2, so this insert has to reallocate. Failing at index 1 also
  // shows that no element is shifted before the memory is secured.
  EXPECT_THROW(a.Insert(1, &v), EIntOverflow);
  a.failRealloc = false;
  EXPECT_EQ(Items(a), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(a.Capacity(), 2);
}

TEST_F(BaseArray, ByteCountOverflowRaisesBeforeAnyChange) {
  const int32_t big = 0x01000000;  // 16 MiB elements: 128 of them exceed 2 GiB
  EXPECT_THROW(TK_BaseArray(200, big), EIntOverflow);
  TK_BaseArray a(0, big);
  // 200 elements would take 3200 MiB, beyond what a signed 32-bit byte count can hold; the count
  // must not change before that is checked.
  EXPECT_THROW(a.SetCount(200), EIntOverflow);
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Capacity(), 0);
  EXPECT_THROW(TK_BaseArray(0, -1), ERangeError);
}

TEST_F(BaseArray, PointerPairMapAsTheDataTreeKeepsIt) {
  struct Pair { uint32_t oldRef, newRef; };
  TK_BaseArray map(10, 8);
  // Only oldRef is compared, so a search key may carry any newRef.
  map.Compare = [](const void* e, const void* k) -> int32_t {
    uint32_t a = static_cast<const Pair*>(e)->oldRef, b = static_cast<const Pair*>(k)->oldRef;
    return a < b ? -1 : a > b ? 1 : 0;
  };
  map.Sorted = true;
  for (uint32_t i = 0; i < 50; ++i) {
    // 37 shares no factor with 101, so the 50 keys are distinct, lie in 1..101 and arrive out of
    // order: i = 3 gives 111 % 101 + 1 = 12 - 1 = 11.
    Pair p{(i * 37) % 101 + 1, i};
    map.Add(&p);
  }
  EXPECT_EQ(map.Count(), 50);
  // Repeats the key of i = 5, 185 % 101 + 1 = 85; the loop below would meet 999 there if the entry
  // were replaced.
  Pair again{(5 * 37) % 101 + 1, 999};
  map.Add(&again);  // already present: kept as it was
  EXPECT_EQ(map.Count(), 50);
  for (uint32_t i = 0; i < 50; ++i) {
    Pair key{(i * 37) % 101 + 1, 0}, got{};
    int32_t pos;
    ASSERT_TRUE(map.Find(&key, pos));
    map.GetItem(pos, &got);
    EXPECT_EQ(got.newRef, i);
  }
  Pair missing{0, 0};
  int32_t pos;
  EXPECT_FALSE(map.Find(&missing, pos));
  // Keys start at 1, so 0 belongs in front of them all.
  EXPECT_EQ(pos, 0);
}

TEST_F(BaseArray, DestroyReleasesBuffer) {
  // The fixture's leak check confirms the buffers are gone.
  { TK_BaseArray a(16, 12); }
  {
    auto* a = new TK_BaseArray(0, 4);
    // Inserting at the front shifts the whole content each time, and growth to the exact count
    // means a reallocation per insert.
    for (int32_t v = 0; v < 100; ++v) a->Insert(0, &v);
    delete a;
  }
}

namespace {
// source stands for the caller's live parameters and own for the copy taken by FreezeParams, which
// is what BuildUserInfo shows.
struct CountingContext : TK_PrepCompContext {
  int prepared = 0;
  TN_SArray source;
  TN_SArray own;
  void PrepareComp() override { ++prepared; }
  // Copy gives own its elements, so a later write to source does not reach it; plain assignment
  // could share them.
  void FreezeParams() override { own = source.Copy(); }
  void BuildUserInfo(TN_SArray& info) override {
    info.SetLength(own.Length());
    for (int32_t i = 0; i < own.Length(); ++i) info[i] = own[i];
  }
};
}  // namespace

TEST_F(BaseArray, PrepCompContextBaseOperations) {
  // Overrides PrepareComp alone, so the calls below run the base versions of the other two
  // methods.
  struct Plain : TK_PrepCompContext {
    void PrepareComp() override {}
  } p;
  EXPECT_FALSE(p.Frozen);
  TN_SArray info{HString("x")};
  p.BuildUserInfo(info);  // the base leaves the array alone
  EXPECT_EQ(info.Length(), 1);
  p.FreezeParams();

  CountingContext c;
  c.source = TN_SArray{HString("a"), HString("b")};
  c.FreezeParams();
  // FreezeParams of this class only copies; the flag is set by the caller.
  c.Frozen = true;
  c.source[0] = HString("changed");
  TN_SArray shown;
  c.BuildUserInfo(shown);
  ASSERT_EQ(shown.Length(), 2);
  EXPECT_EQ(shown[0], "a");
}
