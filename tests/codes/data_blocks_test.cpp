// Data blocks: construction from axes, columns deleted with their time
// stamps and attribute records, private axes emptied, damaged input, and the
// shared change archive saved as text and as binary, reloaded and changed
// again with the same results.
#include <gtest/gtest.h>

#include "base/binary_buffer.h"
#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "change_fixture.h"
#include "tree/binary_archive.h"
#include "tree/compare.h"
#include "tree/text_archive.h"

namespace {

using p3test::Doubles;
using p3test::Ints;
using p3test::SetInts;
using V = std::vector<int32_t>;
using VD = std::vector<double>;

// Checks how data blocks follow a change of the dimensions behind their axes. The tests build the
// shared archive, pass an order list to ChangeElems or K_DBlockReorderRows, and read back cells,
// stamps, attributes and axes. Position i of an order list names the old index that moves to i, -1
// stands for a new element, and old elements not listed are deleted. The last test also sends the
// archive through its text and binary forms and expects the copy to change exactly like the
// original.
constexpr int kMask = K_cmfNewLog | K_cmfObjName | K_cmfObjAliase | K_cmfObjFlags | K_cmfObjUFlags | K_cmfObjVFlags;

struct Blocks : p3test::ChangeArchive {
  static void SetUpTestSuite() {
    ChangeArchive::SetUpTestSuite();
    K_InitSerialBufs();
  }
  // The buffers are deleted before the base TearDown ends in the heap leak check. Setting the
  // pointers to null lets this run again after the next test, as deleting null does nothing.
  void TearDown() override {
    delete K_UDSerialBuf;
    K_UDSerialBuf = nullptr;
    delete K_UDSerialTextBuf;
    K_UDSerialTextBuf = nullptr;
    ChangeArchive::TearDown();
  }
};

TEST_F(Blocks, CreateAndInitShapes) {
  Build(false);
  const TK_SPLDataType dbl = K_FindSPLTypeCode("TK_CSDBDouble");
  // With no axis on either side the block gets one column and the stated 5 rows. Block E below
  // states 0 rows and takes its size from its axes: 4 columns from S2 and 3 rows from S1.
  TK_UDCSDBlock* b = TK_UDCSDBlock::CreateAndInit(dbl, "B", 0, 0, "Alias", arch, 5);
  EXPECT_EQ(&b->ClassType(), &TK_UDCSDBlock::ClassRef);
  EXPECT_EQ(b->R->AColCount(), 1);
  EXPECT_EQ(b->R->ARowCount(), 5);
  EXPECT_EQ(b->ObjAliase.str(), "Alias");
  EXPECT_EQ(b->GetComplexType().TypeCode, dbl.TypeCode);
  // new cells hold the not-set value
  EXPECT_EQ(Doubles(b->R.get()), VD(5, N_NotADouble));
  // PCell takes the column first, then the row. Row 4 is the last of five; row 5 and column 1 lie
  // outside and give null.
  EXPECT_NE(b->PCell(0, 4), nullptr);
  EXPECT_EQ(b->PCell(0, 5), nullptr);
  EXPECT_EQ(b->PCell(1, 0), nullptr);
  TK_UDCSDBlock* e = TK_UDCSDBlock::CreateAndInit(K_FindSPLTypeCode("TK_ERDBString"), "E", p3::HeapRef(S2),
                                                  p3::HeapRef(S1), {}, arch, 0, true);
  EXPECT_EQ(&e->ClassType(), &TK_UDERDBlock::ClassRef);
  EXPECT_EQ(e->R->AColCount(), 4);
  EXPECT_EQ(e->R->ARowCount(), 3);
  // An axis given as a tree object is shared, not copied: the block refers to S2's own array.
  EXPECT_EQ(K_GetDBlockColsCSDim(e->R.get()), S2->R.get());
}

TEST_F(Blocks, DeletedColumnsTakeTheirStampsAndAttributes) {
  Build(false);
  // columns along S2 over E ([4, 1, 1, 0]); E loses element 1
  TK_UDCSDBlock* e = TK_UDCSDBlock::CreateAndInit(K_FindSPLTypeCode("TK_ERDBDouble"), "Cols", p3::HeapRef(S2), 0, {},
                                                  arch, 2, true);
  // Cells lie row by row, so the rows are 1 2 3 4 and 5 6 7 8. Element 1 of E stands behind the
  // two middle columns, which leaves 1 4 and 5 8.
  p3test::SetDoubles(e->R.get(), {1, 2, 3, 4, 5, 6, 7, 8});
  TK_RArray* stamps = TimeStamps({10, 11, 12, 13});
  // The column fields come before the row ones in the attributes: stamps at 12 (rows 16) and the
  // attribute list at 33 (rows 37).
  K_SetVArrayField(p3test::Attrs(e->R.get()) + 12, p3::HeapRef(stamps), 0);
  K_PutRArrayAt(p3test::Attrs(e->R.get()) + 33, AttrList({40, 41, 42, 43}));
  const V order = {0, 2, 3, 4};
  ASSERT_TRUE(E->ChangeElems(order.data(), 4, true));
  EXPECT_EQ(e->R->AColCount(), 2);
  EXPECT_EQ(Doubles(e->R.get()), (VD{1, 4, 5, 8}));
  EXPECT_EQ(Ints(p3test::ArrayAt(p3test::Attrs(e->R.get()) + 12)), (V{10, 13}));
  TK_RArray* list = p3test::ArrayAt(p3test::Attrs(e->R.get()) + 33);
  EXPECT_EQ(Ints(K_GetRArrayAt(list->ElemPtr(0))), (V{40, 43}));
}

TEST_F(Blocks, SharedTimeStampsAreMadePrivateFirst) {
  Build(false);
  TK_RArray* shared = TimeStamps({1, 2, 3});
  // Mode 2 counts a reference for the field beside the test's own, which is why the test releases
  // shared at the end. Reordering in place would alter the array under its other holder, so the
  // block has to take a copy first.
  K_SetVArrayField(p3test::Attrs(EBlk->R.get()) + 16, p3::HeapRef(shared), 2);  // a second holder
  const int32_t order[] = {2, 1, 0};
  K_DBlockReorderRows(EBlk->R.get(), order, 3, nullptr, 0, nullptr, 0);
  EXPECT_EQ(Ints(shared), (V{1, 2, 3}));
  TK_RArray* own = p3test::ArrayAt(p3test::Attrs(EBlk->R.get()) + 16);
  EXPECT_NE(own, shared);
  EXPECT_EQ(Ints(own), (V{3, 2, 1}));
  TK_RArray::ARelease(shared);
}

TEST_F(Blocks, PrivateAxisEmptiedLosesItsDimensionAndRows) {
  Build(false);
  TK_RArray* axis = PrivateCSDim(D, {1, 3});
  TK_UDCSDBlock* b = TK_UDCSDBlock::CreateAndInit(K_FindSPLTypeCode("TK_CSDBDouble"), "P", 0, p3::HeapRef(axis), {},
                                                  arch);
  TK_RArray::ARelease(axis);
  // Old elements 0 and 2 stay, while the axis lists just 1 and 3, so no entry is left.
  const int32_t order[] = {0, 2};
  ASSERT_TRUE(D->ChangeElems(order, 2, true));
  // The axis is fetched from the block, because the array released above was merely the source of
  // the block's copy.
  TK_RArray* now = K_GetDBlockRowsCSDim(b->R.get());
  EXPECT_EQ(TK_RArray::ALength(now), 0);
  EXPECT_EQ(K_GetCSDimCDim(now), nullptr);
  EXPECT_EQ(b->R->ARowCount(), 0);
}

TEST_F(Blocks, DamagedIndexesCountAsNone) {
  Build(false);
  // a key index and sub-dimension entries beyond the dimension, a block whose
  // rows axis is longer than its matrix
  const int32_t far = 99;
  std::memcpy(K_GetCDCorRecord(CorKey) + 12, &far, 4);
  // D has elements 0 to 3, so 9 and -7 name none. S1 now has four entries while EBlk still has
  // three rows.
  SetInts(S1->R.get(), {3, 9, -7, 0});
  SetInts(Rel->R.get(), {3, 0, 2, 1});  // four rows along S1, RBlk has three
  // Old 2, 0 and 3 move to 0, 1 and 3; the 7 names no old element. S1 therefore keeps its entries
  // 3 and 0, which become 3 and 1, and the key index 99 turns into -1.
  const int32_t order[] = {2, 0, -1, 3, 7};
  ASSERT_TRUE(D->ChangeElems(order, 5, true));
  EXPECT_EQ(KeyInd(CorKey), -1);
  EXPECT_EQ(Ints(S1->R.get()), (V{3, 1}));
  EXPECT_EQ(Doubles(EBlk->R.get()).size(), 2u);
  EXPECT_EQ(RBlk->R->ARowCount(), 2);
  ExpectNoChangeInfo();
}

TEST_F(Blocks, ArchiveReloadsEqualAndChangesAlike) {
  Build(false);
  const V order = {2, 0, -1};
  // Only applies the change; the results are compared later by CompareTree. The archive is made
  // current first because the change works on the current archive.
  auto changeAndSnapshot = [&](TN_UDBase* a) {
    K_CurArchive = a;
    auto* d = K_AsUDCDim(a->DirChildByObjName("D"));
    EXPECT_TRUE(d && d->ChangeElems(order.data(), 3, true));
  };
  const struct {
    const char* name;
    const TN_UDClassRef* cls;
  } kinds[] = {{"D", &TK_UDCDIM::ClassRef},         {"S1", &TK_UDCSDim::ClassRef},
               {"Rel", &TK_UDCDRel::ClassRef},      {"OldRel", &TK_UDCDRel::ClassRef},
               {"CorKey", &TK_UDCDCor::ClassRef},   {"CorShared", &TK_UDCDCor::ClassRef},
               {"Blk", &TK_UDCSDBlock::ClassRef},   {"EBlk", &TK_UDERDBlock::ClassRef},
               {"NBlk", &TK_UDCSDBlock::ClassRef},  {"Rec", &TK_UDRArray::ClassRef}};
  for (bool text : {true, false}) {
    SCOPED_TRACE(text ? "text" : "binary");
    bool stopped = true;
    TN_UDBase* copy = CopyThroughArchiveForm(arch, text, stopped);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(stopped);
    // The loaded tree gets the one reference that ReleaseArchive gives up at the end.
    copy->RefCounter = 1;
    EXPECT_TRUE(TN_UDBase::CompareTree(arch, copy, kMask)) << (K_CompareLogList ? K_CompareLogList->Text() : "");
    for (const auto& k : kinds) {
      TN_UDBase* o = copy->DirChildByObjName(k.name);
      ASSERT_NE(o, nullptr) << k.name;
      EXPECT_EQ(&o->ClassType(), k.cls) << k.name;
    }
    // the same change on a second original and on the copy
    TN_UDBase* orig = arch;
    // The text pass has changed arch, so in the binary pass the comparison above covers an archive
    // saved after a change. For the change itself both sides must start from the unchanged state,
    // hence a new original and a new binary copy of it.
    if (!text) {
      // the first pass changed the original already: build a fresh one
      DropArchive();
      Build(false);
      orig = arch;
      TN_UDBase* again = nullptr;
      TN_SerialBuf buf;
      K_SaveTreeToSBuf(arch, buf, false);
      again = K_GetTreeFromSBuf(buf, 0, &stopped);
      again->RefCounter = 1;
      p3test::ReleaseArchive(copy);
      copy = again;
    }
    changeAndSnapshot(copy);
    changeAndSnapshot(orig);
    K_CurArchive = arch;
    EXPECT_TRUE(TN_UDBase::CompareTree(orig, copy, kMask)) << (K_CompareLogList ? K_CompareLogList->Text() : "");
    // S1 was 3, 0, 2: element 3 is deleted, 0 moves to 1 and 2 moves to 0. The first row goes with
    // element 3, so RBlk loses its 30.
    EXPECT_EQ(Ints(K_AsUDCSDim(copy->DirChildByObjName("S1"))->R.get()), (V{1, 0}));
    EXPECT_EQ(Doubles(K_AsUDCSDBlock(copy->DirChildByObjName("RBlk"))->R.get()), (VD{31, 32}));
    p3test::ReleaseArchive(copy);
  }
}

}  // namespace
