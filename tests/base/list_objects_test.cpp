// Freeing the objects lists hold (small numbers are not objects), and the
// list of owned string lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/list_objects.h"
#include "platform/exceptions.h"

using namespace p3;

namespace {
// Counts destructions so that tests see which slots were freed.
struct Counted : TObject {
  // The count is shared by every instance and outlives each scenario, so it is set back to 0
  // before each one.
  static int destroyed;
  ~Counted() override { ++destroyed; }
};
int Counted::destroyed = 0;
}  // namespace

TEST(KFreeObjects, SmallNumbersAreNotObjects) {
  Counted::destroyed = 0;
  TStringList s;
  // The cast fixes the stored address as that of the TObject base before it goes into the untyped
  // slot.
  s.AddObject("a", static_cast<TObject*>(new Counted));
  s.AddObject("b", reinterpret_cast<void*>(uintptr_t(5)));
  s.AddObject("c", nullptr);
  s.AddObject("d", reinterpret_cast<void*>(uintptr_t(1000)));
  s.AddObject("e", static_cast<TObject*>(new Counted));
  // Only the two real objects are deleted. The numbers 5 and 1000 must never be followed as
  // pointers, yet their slots end up null like the others, and the strings stay.
  K_FreeTStringsObjects(&s);
  EXPECT_EQ(Counted::destroyed, 2);
  EXPECT_EQ(s.Count(), 5);
  for (int i = 0; i < s.Count(); ++i) EXPECT_EQ(s.Objects(i), nullptr) << i;
  K_FreeTStringsObjects(nullptr);

  Counted::destroyed = 0;
  TList l;
  l.Add(static_cast<TObject*>(new Counted));
  l.Add(reinterpret_cast<void*>(uintptr_t(999)));
  l.Add(static_cast<TObject*>(new Counted));
  K_FreeTListObjects(&l);
  EXPECT_EQ(Counted::destroyed, 2);
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l[1], nullptr);
  K_FreeTListObjects(nullptr);

  // Without clear the vector keeps its four slots, all null; with it the vector ends up empty. Two
  // objects are destroyed either way.
  for (bool clear : {false, true}) {
    Counted::destroyed = 0;
    std::vector<TObject*> a = {new Counted, reinterpret_cast<TObject*>(uintptr_t(7)), nullptr, new Counted};
    K_FreeTObjectsArray(a, clear);
    EXPECT_EQ(Counted::destroyed, 2);
    if (clear) {
      EXPECT_TRUE(a.empty());
    } else {
      ASSERT_EQ(a.size(), 4u);
      for (TObject* p : a) EXPECT_EQ(p, nullptr);
    }
  }
}

TEST(KStringsList, AddLinesAndObjects) {
  TK_TStringsList l;
  // The result is the index of the list written to: -1 starts a new list, while an existing index
  // appends to that list. The five lines thus end up as a, b then c, d then e.
  EXPECT_EQ(l.AddString(-1, "a"), 0);
  EXPECT_EQ(l.AddString(0, "b"), 0);
  EXPECT_EQ(l.AddString(-1, "c"), 1);
  int marker = 0;
  // The marker is a local int, so the lists may only carry its address and must not delete it on
  // Clear.
  EXPECT_EQ(l.AddStringObject(1, "d", &marker), 1);
  EXPECT_EQ(l.AddStringObject(-1, "e", &marker), 2);
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.GetTotalCount(), 5);
  EXPECT_EQ(l.Lists(0)->Text(), "a\r\nb\r\n");
  EXPECT_EQ(l.Lists(1)->Get(1), "d");
  EXPECT_EQ(l.Lists(1)->Objects(1), &marker);
  EXPECT_EQ(l.Lists(1)->Objects(0), nullptr);
  EXPECT_EQ(l.Lists(2)->Objects(0), &marker);
  EXPECT_THROW(l.AddString(5, "x"), EListError);
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.GetTotalCount(), 0);
  l.AddString(-1, "kept until destruction");  // the destructor frees it (checked under ASan)
}
