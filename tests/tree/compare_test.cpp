// Tree comparison with its bounded log and texts, the object dump and the
// memory-block object.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/datetime.h"
#include "platform/format.h"
#include "tree/compare.h"
#include "shared_fixture.h"
#include "tree/memory_blocks.h"

namespace {
// Only the direct children get the alias; the root and the leaves keep theirs as created. With two
// children the result is r holding c0 and c1, each with one leaf. The caller owns the root and
// must pass it to FreeRoot.
TN_UDBase* MakeTree(int children, const char* alias) {
  TN_UDBase* r = NewObj("r");
  for (int i = 0; i < children; ++i) {
    TN_UDBase* c = r->AddOneChild(NewObj("c" + std::to_string(i)));
    c->ObjAliase = p3::HString(alias);
    c->AddOneChild(NewObj("leaf"));
  }
  return r;
}
// Returns a copy, because the next comparison with K_cmfNewLog refills the shared list.
std::vector<std::string> Log() {
  std::vector<std::string> v;
  for (int i = 0; i < K_CompareLogList->Count(); ++i) v.push_back((*K_CompareLogList)[i]);
  return v;
}
}  // namespace

using Compare = TreeTest;

TEST_F(Compare, DifferenceTexts) {
  TN_UDBase* a = MakeTree(2, "x");
  TN_UDBase* b = MakeTree(2, "y");
  EXPECT_TRUE(TN_UDBase::CompareTree(a, a, K_cmfNewLog | K_cmfObjAliase));
  EXPECT_EQ(K_CompareLogCount, 0);
  EXPECT_TRUE(TN_UDBase::CompareTree(a, b, K_cmfNewLog | K_cmfObjName));
  // The last argument is put before each reported path, and the value shown is taken from the
  // second tree: y, not x.
  EXPECT_FALSE(TN_UDBase::CompareTree(a, b, K_cmfNewLog | K_cmfObjAliase, "P\\"));
  EXPECT_EQ(Log(), (std::vector<std::string>{"\"P\\c0\\\" ObjAliase=\"y\"", "\"P\\c1\\\" ObjAliase=\"y\""}));
  // entry fields, a missing object on either side, other field bits
  b->PutDEName(0, "n");
  b->PutDEField(1, 3, K_DEFieldCode);
  b->DirChild(1)->DirChild(0)->ObjFlags = 1;
  // The entry stays in the directory without an object, so its entry fields are still compared
  // before the missing child is reported.
  a->DirChild(0)->PutDirChild(0, nullptr);
  b->DirChild(1)->ObjUFlags[0] = 1;
  // Entry names and codes are compared although the mask names only object fields. At each index
  // the entry comes first, then the child, then what lies below it, hence c1 before c1\leaf.
  EXPECT_FALSE(TN_UDBase::CompareTree(a, b, K_cmfNewLog | K_cmfObjFlags | K_cmfObjUFlags));
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Entries at \"%0\\\" have not equal DEName",
                       "\"c0\\\" Self is empty",
                       "Entries at \"%1\\\" have not equal DECode",
                       "\"c1\\\" ObjUFlags",
                       "\"c1\\leaf\\\" ObjFlags",
                   }));
  // Swapping the trees moves the gap to the other side and changes the text; the path still takes
  // its name from the child that exists.
  EXPECT_FALSE(TN_UDBase::CompareTree(b, a, K_cmfNewLog));
  EXPECT_EQ(Log().at(1), "\"c0\\\" compared object is empty");
  EXPECT_THROW(TN_UDBase::CompareTree(a, b, -1), p3::ERangeError);
  FreeRoot(a);
  FreeRoot(b);
}

TEST_F(Compare, LogLimitStopsTheComparison) {
  TN_UDBase* a = MakeTree(20, "");
  TN_UDBase* b = MakeTree(20, "");
  // Twenty differing entries are twice the limit of ten, so the walk has to stop after index 9.
  for (int i = 0; i < 20; ++i) b->PutDEName(i, "e" + std::to_string(i));
  EXPECT_FALSE(TN_UDBase::CompareTree(a, b, K_cmfNewLog));
  EXPECT_EQ(K_CompareLogList->Count(), 10);
  EXPECT_TRUE(K_CompareLogFull);
  EXPECT_EQ(Log().back(), "Entries at \"%9\\\" have not equal DEName");
  // The limit is global and must be put back below, or later comparisons in the same run would
  // stop at three texts.
  K_CompareLogLimit = 3;
  EXPECT_FALSE(TN_UDBase::CompareTree(a, b, K_cmfNewLog));
  EXPECT_EQ(K_CompareLogList->Count(), 3);
  K_CompareLogLimit = 10;
  FreeRoot(a);
  FreeRoot(b);
}

TEST_F(Compare, TransientClassFlagsAndFieldMasks) {
  TN_UDBase* a = NewObj("o");
  TN_UDBase* b = NewObj("o");
  // New objects normally take the current time, so two made in a row can differ in date unless it
  // is copied.
  b->ObjDateTime = a->ObjDateTime;
  b->ClassFlags |= K_ChangedSubTreeBit;
  // SameFields sees the differing class flags even with an empty mask, while CompareFields below
  // lets this bit pass.
  EXPECT_FALSE(a->SameFields(b, 0));
  K_CompareLog();
  EXPECT_TRUE(a->CompareFields(b, 0xFFFE & ~K_cmfRefCounter, "p"));
  b->ClassFlags = a->ClassFlags;
  struct { int mask; void (*change)(TN_UDBase*); } rows[] = {
      {K_cmfObjName, [](TN_UDBase* o) { o->ObjName = "z"; }},
      {K_cmfObjAliase, [](TN_UDBase* o) { o->ObjAliase = p3::HString("z"); }},
      {K_cmfObjFlags, [](TN_UDBase* o) { o->ObjFlags = 4; }},
      {K_cmfObjUFlags, [](TN_UDBase* o) { o->ObjUFlags[1] = 4; }},
      {K_cmfObjVFlags, [](TN_UDBase* o) { o->ObjVFlags[1] = 4; }},
      {K_cmfRefCounter, [](TN_UDBase* o) { o->RefCounter = 4; }},
      {K_cmfMarker, [](TN_UDBase* o) { o->Marker = 4; }},
      {K_cmfObjDateTime, [](TN_UDBase* o) { o->ObjDateTime += 1; }},
  };
  for (auto& r : rows) {
    TN_UDBase* c = a->Clone(true);
    c->ObjDateTime = a->ObjDateTime;
    r.change(c);
    // The row's own bit has to decide alone: with it taken out the changed copy counts as equal,
    // and with only it set the copy differs.
    EXPECT_TRUE(a->SameFields(c, 0x1FF & ~r.mask)) << r.mask;
    EXPECT_FALSE(a->SameFields(c, r.mask)) << r.mask;
    K_CompareLog();
    EXPECT_FALSE(a->CompareFields(c, r.mask, "q")) << r.mask;
    EXPECT_EQ(K_CompareLogCount, 1);
    // The K_cmfRefCounter row leaves 4 here although no entry holds the copy, so the counter goes
    // back to 0 before freeing.
    c->RefCounter = 0;
    FreeRoot(c);
  }
  FreeRoot(a);
  FreeRoot(b);
}

TEST_F(Compare, DumpLinesAndChildrenGrid) {
  TN_UDBase* R = NewObj("GRoot");
  R->RefPath = p3::HString("@:");
  TN_UDBase* o = R->AddOneChild(NewObj("obj"));
  o->ObjAliase = p3::HString("al");
  o->ObjDateTime = p3::EncodeDate(2021, 3, 4) + p3::EncodeTime(5, 6, 7, 0);
  std::vector<TN_UDBase*> kids;
  for (int i = 0; i < 7; ++i) kids.push_back(o->AddOneChild(NewObj("k")));
  p3::TStringList l;
  o->AddDumpToStrings(l);
  ASSERT_EQ(l.Count(), 7);
  EXPECT_EQ(l[0], " Name:obj   Aliase:\"al\"");
  EXPECT_EQ(l[1], p3::Format(" Type=TN_UDBase  SelfAdr=$%.8X", o->Identity()));
  EXPECT_EQ(l[2], p3::Format(" RefC=1 Owner=$%.8X ClassFlags=$00000001 ObjFlags=$00000000", R->Identity()));
  EXPECT_EQ(l[3], " Path:@:obj");
  EXPECT_EQ(l[4], " Date: 04.03.2021 05:06:07,  7 Children:");
  std::string row0, row1;
  // The grid is filled column by column: seven children in six columns need two rows, so column c
  // shows children 2c and 2c+1. Places past the last child (7, 9 and 11) keep their number with a
  // zero address.
  for (int c = 0; c < 6; ++c) {
    int i0 = c * 2, i1 = c * 2 + 1;
    row0 += p3::Format("  %.2d $%.8X", i0, i0 < 7 ? kids[size_t(i0)]->Identity() : 0u);
    row1 += p3::Format("  %.2d $%.8X", i1, i1 < 7 ? kids[size_t(i1)]->Identity() : 0u);
  }
  EXPECT_EQ(l[5], row0);
  EXPECT_EQ(l[6], row1);
  EXPECT_NE(l[6].find("  07 $00000000  09 $00000000  11 $00000000"), std::string::npos);
  p3::TStringList l2;
  kids[0]->BuildRefPath();
  kids[0]->AddDumpToStrings(l2);
  EXPECT_EQ(l2[0], " Name:k   Aliase:\"\"   RefPath:@:\\obj\\k");
  EXPECT_EQ(l2[4], " Date: " + p3::DateTimeToStr(kids[0]->ObjDateTime) + ",  No Children");
  kids[0]->AddDumpToStrings(l2, 1);  // other modes write nothing in the base
  EXPECT_EQ(l2.Count(), 5);
  FreeRoot(R);
}

TEST_F(TreeTest, MemoryBlocks) {
  auto* m = new TN_UDMem;
  EXPECT_EQ(m->CI(), 2);
  EXPECT_EQ(m->ImgInd, 39);
  m->ObjName = "m";
  const char text[] = "one\r\ntwo\nthree";
  // The closing zero counted by sizeof is left out, so the block holds only the text.
  m->SelfMem.SetLength(sizeof(text) - 1);
  std::memcpy(m->SelfMem.data(), text, sizeof(text) - 1);
  TN_UDBase* copy = m->Clone(true);
  auto* mc = static_cast<TN_UDMem*>(copy);
  EXPECT_NE(mc->SelfMem.data(), m->SelfMem.data());  // a separate copy
  EXPECT_TRUE(m->SameFields(copy, K_cmfObjName));
  K_CompareLog();
  EXPECT_TRUE(m->CompareFields(copy, K_cmfObjName, "p"));
  // The block is compared even with mask 0, so one changed byte makes the objects differ.
  mc->SelfMem[0] = 'O';
  EXPECT_FALSE(m->SameFields(copy, 0));
  EXPECT_FALSE(m->CompareFields(copy, 0, "p"));
  EXPECT_EQ(K_CompareLogCount, 0);  // a differing block adds no text
  p3::TStringList l;
  K_UDMemToStrings(m, l);
  // A CR LF pair and a single LF each end one line, which gives three lines.
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l[2], "three");
  TN_UDBase* plain = NewObj("p");
  // The source must be a memory block too; a plain object is refused by an assertion.
  EXPECT_THROW(m->CopyFields(plain), p3::EAssertionFailed);
  TN_UDBase* made = K_CreateUDByClassCode(2);
  EXPECT_EQ(made->CI(), 2);
  EXPECT_EQ(made->ClassName(), std::string("TN_UDMem"));
  FreeRoot(made);
  TN_UDBase* holder = NewObj("h");
  holder->AddOneChild(K_CreateUDByClassCode(74));
  EXPECT_EQ(holder->GetDEChild(0)->ImgInd, 49);
  EXPECT_EQ(K_CreateUDByClassCode(219), nullptr);
  EXPECT_EQ(K_GetUDClassIndByTag("UDMem"), 2);
  EXPECT_EQ(K_GetUDClassIndByTag("Ref"), 74);
  EXPECT_EQ(K_GetUDClassIndByTag(""), -1);
  FreeRoot(holder);
  FreeRoot(plain);
  FreeRoot(copy);
  FreeRoot(m);
}
