// Units, string lists, unit data and the constant blocks of routines.
#include <gtest/gtest.h>

#include "platform/format.h"
#include "platform/text.h"
#include "routine_builder.h"

namespace {

// Checks string lists, the lookup of a unit's data child and the constant blocks kept in a
// routine's data buffer. K_GetSPLUnitData is shown to accept only a last child that is unit data
// named "Data". The blocks lie one behind another and are walked from the end, and reference
// counts show who holds their strings at each step.
TEST_F(SPLTest, StringListDumpAndUnitData) {
  auto* sl = new TK_UDStringList;
  unit->AddOneChild(sl);
  sl->SL.Add("unit U;");
  sl->SL.Add(p3::Ru("// комментарий"));
  p3::TStringList dump;
  sl->AddDumpToStrings(dump, 1);
  ASSERT_EQ(dump.Count(), 4);
  EXPECT_EQ(dump[0], "   Number of strings: 2");
  EXPECT_EQ(dump[2], p3::Ru("// комментарий"));
  EXPECT_EQ(dump[3], "<End_of_StringList>");
  auto* copy = static_cast<TK_UDStringList*>(sl->Clone(true));
  unit->AddOneChild(copy);
  EXPECT_EQ(copy->SL.Count(), 2);
  EXPECT_EQ(copy->CI(), K_UDStringListCI);

  EXPECT_EQ(unit->CI(), K_UDUnitCI);
  EXPECT_TRUE(unit->ObjFlags & K_fpObjSkipChilds);
  EXPECT_EQ(K_GetSPLUnitData(unit), nullptr);  // last child is no unit data
  auto* data = new TK_UDUnitData;
  data->ObjName = "Data";
  data->R = new TK_RArray(1, tInt);
  unit->AddOneChild(data);
  EXPECT_EQ(K_GetSPLUnitData(unit), data);
  data->ObjName = "Other";
  EXPECT_EQ(K_GetSPLUnitData(unit), nullptr);
  EXPECT_EQ(K_GetSPLUnitData(nullptr), nullptr);
}

TEST_F(SPLTest, DataBlocksWalkBackwardsAndOwnTheirValues) {
  RoutineBuilder b(unit, "Consts");
  b.EndFrame();
  p3::HString s1("one"), s2(p3::Ru("два"));
  p3::HString strs[2] = {s1, s2};
  double d = 2.5;
  int32_t offS = b.r->AddDataBlock(strs, 2, tStr);
  int32_t offD = b.r->AddDataBlock(&d, 1, tDbl);
  int32_t offE = b.r->AddDataBlock(nullptr, 0, tInt);
  EXPECT_EQ(offS, 0);
  // A block is its values followed by 12 bytes: two strings of 4 bytes end at 8 + 12 = 20, the
  // Double at 20 + 8 + 12 = 40, and the empty block is 12 bytes alone.
  EXPECT_EQ(offD, 8 + 12);
  EXPECT_EQ(offE, offD + 8 + 12);
  EXPECT_EQ(b.r->DataBufSize, offE + 12);
  EXPECT_EQ(s1.RefCount(), 3);  // ours, the array's, the buffer's
  std::vector<std::string> blocks;
  EXPECT_TRUE(K_WalkSPLDataBlocks(b.r->DataBuf.data(), b.r->DataBufSize, [&](int32_t off, TK_SPLDataType t, int32_t n) {
    blocks.push_back(p3::Format("%d %s %d", off, K_GetSPLTypeName(t), n));
  }));
  EXPECT_EQ(blocks, (std::vector<std::string>{"40 Integer 0", "20 Double 1", "0 String 2"}));
  // A damaged count is found, not followed.
  std::vector<uint8_t> bad(b.r->DataBuf.data(), b.r->DataBuf.data() + b.r->DataBufSize);
  int32_t huge = 1 << 28;
  // The count is in the last 4 bytes, after the 8-byte value and 8 bytes of type. 2^28 Doubles
  // would take 2^31 bytes, one more than an int32_t can hold.
  std::memcpy(bad.data() + offD + 8 + 8, &huge, 4);
  EXPECT_FALSE(K_WalkSPLDataBlocks(bad.data(), int32_t(offE), [](int32_t, TK_SPLDataType, int32_t) {}));
  // The routine's copy takes its own references; dropping both gives all back.
  auto* copy = static_cast<TK_UDProgramItem*>(b.r->Clone(true));
  EXPECT_EQ(s1.RefCount(), 4);
  TN_UDBase::ReleaseRef(copy);
  EXPECT_EQ(s1.RefCount(), 3);
  b.r->ClearCode();
  // Left are the references of s1 and strs.
  EXPECT_EQ(s1.RefCount(), 2);
  EXPECT_EQ(b.r->DataBufSize, 0);
}

}  // namespace
