// The tree views' entry helpers: effective visual flags and the order of
// entries by sort mode.
#include <gtest/gtest.h>

#include "shared_fixture.h"
#include "tree/memory_blocks.h"
#include "tree/view_entries.h"

TEST_F(TreeTest, EntryVFlagsTable) {
  struct { uint16_t def, entry, obj, expect; } rows[] = {
      {0x4001, 0x8002, 0x8004, 0x4001},  // a final default
      {0x0001, 0xC002, 0x8004, 0xC002},  // a final entry word
      {0x0001, 0x8002, 0x8004, 0x8004},  // the object's word wins
      {0x0001, 0x8002, 0x0004, 0x8002},
      {0x0001, 0x0002, 0x0004, 0x0001},
      {0x0001, 0x0002, 0x8004, 0x8004},
  };
  TN_UDBase* o = NewObj("o");
  for (auto& r : rows) {
    for (int idx : {0, 1}) {
      TN_DirEntryPar e;
      e.Child = o;
      e.DEVFlags = idx == 0 ? r.entry : uint32_t(r.entry) << 16;
      o->ObjVFlags[idx] = r.obj;
      o->ObjVFlags[1 - idx] = 0;
      EXPECT_EQ(K_GetEntryVFlags(e, r.def, idx), r.expect) << std::hex << r.def << " " << r.entry << " " << idx;
    }
  }
  FreeRoot(o);
}

TEST_F(TreeTest, CompareEntriesTable) {
  TN_UDBase* x = NewObj("a");
  auto* y = new TN_UDMem;
  y->ObjName = "B";
  x->ObjDateTime = 2;
  y->ObjDateTime = 1;
  TN_DirEntryPar ex, ey;
  ex.Child = x;
  ex.DEName = "z";
  ex.DECode = 1;
  ey.Child = y;
  ey.DEName = "Z";
  ey.DECode = 2;
  struct { int mode; bool xAfterY; } rows[] = {
      {1, true},  {1 | 8, false},  // "a" after "B" by character codes
      {2, false}, {2 | 8, true},   {3, true}, {4, true}, {5, false}, {5 | 8, true},
      {0, false}, {6 | 8, true},
  };
  for (auto& r : rows) EXPECT_EQ(K_CompareEntries(ex, ey, r.mode), r.xAfterY) << r.mode;
  FreeRoot(x);
  FreeRoot(y);
}
