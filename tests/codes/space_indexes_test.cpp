// The index helpers of the code spaces: sub-dimension and relation
// conversions, change info, relation columns and their dimensions, the
// attributes forms, time-stamp dates, type caches, data-block type tests,
// markers and the code-dimension root; damaged arrays (indexes outside the
// tables, fields holding arrays of other types).
#include "codes/space_indexes.h"
#include "hooks_scope.h"
#include "platform/hooks.h"
#include "platform/messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "codes/dimension_classes.h"
#include "space_fixture.h"
#include "platform/text.h"
#include "tree/archives.h"
#include "tree/typed_values.h"
#include "tree/paths.h"

namespace {

using IV = std::vector<int32_t>;

// Checks the helpers that convert, search and describe index arrays over code dimensions, and
// those that build data blocks on them. Dim makes a dimension owned by the root, so its RefCounter
// is 1 until an array refers to it, and many tests end by checking that it is back to 1. Rel and
// SetElems fill relations and sub-dimensions, and Elems reads them back for comparison. Several
// tests also hand over arrays of the wrong type or with indexes out of range, which the helpers
// must refuse or read as -1. Arrays that a test creates and gives to no object are released by
// that test.
struct CSpace : CSTypesTest {
  // Code dimensions held by the root.
  TN_UDBase* Dim(const char* name) {
    auto* d = new TK_UDCDIM;
    d->ObjName = name;
    root->AddOneChild(d);
    return d;
  }
  static void SetR(TK_UDRArray* o, TK_RArray* ra) {
    // The old array is fetched before the slot is overwritten and released afterwards, so the
    // object never holds an array that has been let go.
    TK_RArray* old = o->R.get();
    o->R = ra;
    if (old) TK_RArray::ARelease(old);
  }
  static IV Elems(const TK_RArray* ra) {
    IV v;
    for (int32_t i = 0; i < TK_RArray::ALength(ra); ++i) v.push_back(CSGet<int32_t>(ra, i));
    return v;
  }
  static void SetElems(TK_RArray* ra, const IV& v) {
    ra->ASetLength(int32_t(v.size()));
    for (size_t i = 0; i < v.size(); ++i) CSPut<int32_t>(ra, int32_t(i), v[i]);
  }
  // A relation over dims with the given rows (each as long as dims).
  TK_RArray* Rel(std::vector<TN_UDBase*> dims, const std::vector<IV>& rows, bool counted = true) {
    std::vector<p3::HRef> refs;
    for (TN_UDBase* d : dims) refs.push_back(p3::HeapRef(d));
    TK_RArray* ra = K_CreateCDRelRArray(refs.data(), int32_t(refs.size()), K_cdrList, counted);
    EXPECT_NE(ra, nullptr);
    // Without rows the array stays as created, with its dimensions listed but no elements; one
    // test needs just that form.
    if (!rows.empty()) {
      ra->ASetColsRows(int32_t(dims.size()), int32_t(rows.size()));
      // Cells lie row by row: with three dimensions, row 1 column 2 is element 1 * 3 + 2 = 5.
      for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < dims.size(); ++c) CSPut<int32_t>(ra, int32_t(r * dims.size() + c), rows[r][c]);
    }
    return ra;
  }
};

TEST_F(CSpace, CSDimIndsConvKeepsOrDropsFreedEntries) {
  TN_UDBase* d = Dim("D");
  TN_UDBase* other = Dim("E");
  const IV identity = {0, 1, 2, 3, 4, 5, 6, 7};
  struct Case {
    const char* what;
    // conv is indexed by the old element and gives the new one, -1 for a deleted element. before
    // holds the stored entries.
    IV conv, before;
    bool del;
    IV after, kept, freed;
  };
  // With element 2 deleted, {5, -1, 7, 2} becomes 4, -1, 6, -1. Dropping the freed entries leaves
  // {4, 6}; kept and freed then hold positions in the old list, {0, 2} and {1, 3}.
  const Case cases[] = {
      {"identity, delete", identity, {5, -1, 7, 2}, true, {5, 7, 2}, {0, 2, 3}, {1}},
      {"identity, keep", identity, {5, -1, 7, 2}, false, {5, -1, 7, 2}, {}, {}},
      {"element 2 deleted", {0, 1, -1, 2, 3, 4, 5, 6}, {5, -1, 7, 2}, false, {4, -1, 6, -1}, {}, {}},
      {"element 2 deleted, delete", {0, 1, -1, 2, 3, 4, 5, 6}, {5, -1, 7, 2}, true, {4, 6}, {0, 2}, {1, 3}},
      // stored indexes outside the table count as -1
      {"damaged entries", {1, 0}, {1, 9, -7, 0}, true, {0, 1}, {0, 3}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TK_RArray* ra = K_CreateCSDimRArray(d, K_cdrList, true);
    ASSERT_NE(ra, nullptr);
    SetElems(ra, c.before);
    // Both lists start with a stray 99, so a call that appended without clearing them first would
    // be noticed.
    IV kept = {99}, freed = {99};
    EXPECT_TRUE(K_CSDimIndsConv(ra, d, c.conv.data(), int32_t(c.conv.size()), c.del, &kept, &freed));
    EXPECT_EQ(Elems(ra), c.after);
    if (c.del) {
      EXPECT_EQ(kept, c.kept);
      EXPECT_EQ(freed, c.freed);
    }
    // another dimension's conversion changes nothing
    IV now = Elems(ra);
    // The delete flag is set here, yet even entries of -1 must stay: in the second case the array
    // still holds {5, -1, 7, 2}. The lists may be null.
    EXPECT_FALSE(K_CSDimIndsConv(ra, other, c.conv.data(), int32_t(c.conv.size()), true, nullptr, nullptr));
    EXPECT_EQ(Elems(ra), now);
    TK_RArray::ARelease(ra);
  }
  EXPECT_EQ(d->RefCounter, 1);  // the counted attribute let it go
}

TEST_F(CSpace, CSDimAttributesAndLookups) {
  TN_UDBase* d = Dim("D");
  TK_RArray* ra = K_CreateCSDimRArray(d, K_cdrSSet, true);
  ASSERT_NE(ra, nullptr);
  EXPECT_EQ(K_GetCSDimCDim(ra), d);
  EXPECT_EQ(K_GetCSDimCDRType(ra), K_cdrSSet);
  // One reference is the root's, the other belongs to the counted attribute of the array and goes
  // when the array is released.
  EXPECT_EQ(d->RefCounter, 2);
  K_SetCSDimCDim(ra, nullptr);  // nil changes nothing
  EXPECT_EQ(K_GetCSDimCDim(ra), d);
  SetElems(ra, {3, 1, 3});
  // 3 stands at positions 0 and 2; the first one is returned.
  EXPECT_EQ(K_IndexOfCSDimItem(ra, 3), 0);
  EXPECT_EQ(K_IndexOfCSDimItem(ra, 2), -1);
  EXPECT_EQ(K_IndexOfCSDimItem(nullptr, 3), -1);
  // one dimension only: a sub-dimension takes no list
  p3::HRef two[] = {p3::HeapRef(d), p3::HeapRef(d)};
  // The return value is the number of dimensions afterwards, still 1, as nothing was added.
  EXPECT_EQ(K_CDRelAddCDims(ra, two, 2), 1);
  EXPECT_EQ(K_GetCSDimCDim(ra), d);
  TK_RArray::ARelease(ra);
  EXPECT_EQ(d->RefCounter, 1);

  // the full sub-dimension: its name, owned by its own dimension
  auto* full = new TK_UDCSDim;
  full->ObjName = "@FullCSDim";
  // not counted here: the dimension owns the sub-dimension that names it
  SetR(full, K_CreateCSDimRArray(d, K_cdrSSet, false));
  d->AddOneChild(full);
  EXPECT_TRUE(K_IsFullCSDim(full));
  full->ObjName = "Other";
  EXPECT_FALSE(K_IsFullCSDim(full));
  // Name, owner and array are those of a full sub-dimension; the class of the object is the one
  // thing that differs.
  auto* plain = new TK_UDRArray;
  plain->ObjName = "@FullCSDim";
  SetR(plain, K_CreateCSDimRArray(d, K_cdrSSet, false));
  d->AddOneChild(plain);
  EXPECT_FALSE(K_IsFullCSDim(plain));  // not a sub-dimension object
}

TEST_F(CSpace, ChangeInfoOfAListChange) {
  struct Case {
    const char* what;
    IV oldInds, newInds;
    int32_t elems;
    IV order, init, freed;
  };
  const Case cases[] = {
      {"reorder and add", {0, 1, 2}, {2, 0, 5}, 6, {2, 0, -1}, {2}, {1}},
      {"later duplicate wins", {1, 1, 0}, {1, 0}, 2, {1, 2}, {}, {0}},
      {"index beyond the dimension", {0, 7}, {7, 0}, 2, {-1, 0}, {0}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // work is scratch space with one entry per element of the dimension. It is filled with 5
    // instead of -1 so that a call relying on prepared contents would fail.
    IV work(size_t(c.elems), 5), order, init, freed;
    // order gives the old position for each new entry. In the duplicate case element 1 stood at
    // old positions 0 and 1, and the later one is used, so order is {1, 2} and position 0 is
    // freed. An index such as 7 has no entry in a work array of two, so it is treated as new on
    // one side and freed on the other.
    K_BuildCSDimChangeInfo(c.newInds.data(), int32_t(c.newInds.size()), c.oldInds.data(),
                           int32_t(c.oldInds.size()), order, init, freed, work.data(), c.elems);
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(init, c.init);
    EXPECT_EQ(freed, c.freed);
  }
}

TEST_F(CSpace, RelationColumnsAndDimensions) {
  TN_UDBase* a = Dim("A");
  TN_UDBase* b = Dim("B");
  TN_UDBase* c = Dim("C");
  TK_RArray* ra = Rel({a, b, a, c}, {{0, 1, 2, 3}});
  EXPECT_EQ(K_GetCDRelCDimsCount(ra), 4);
  // The result counts from the start column, not from 0: c is column 3, and a search from 2 gives
  // 1. Callers have to add the start back. A start past the last column gives -1.
  EXPECT_EQ(K_IndexOfCDRelCDim(ra, c, 2), 1);
  EXPECT_EQ(K_IndexOfCDRelCDim(ra, a, 1), 1);
  EXPECT_EQ(K_IndexOfCDRelCDim(ra, b, 2), -1);
  EXPECT_EQ(K_IndexOfCDRelCDim(ra, a, 4), -1);
  void* p = nullptr;
  ASSERT_EQ(K_GetCDRelCDims(ra, p), 4);
  // The list is a plain row of 4-byte references, so byte 12 is the fourth one.
  EXPECT_EQ(K_GetUDRefAt(static_cast<uint8_t*>(p) + 12), c);

  // a new column comes with -1 in every row
  p3::HRef bref = p3::HeapRef(b);
  EXPECT_EQ(K_CDRelAddCDims(ra, &bref, 1), 5);
  EXPECT_EQ(Elems(ra), (IV{0, 1, 2, 3, -1}));
  // Adding no dimensions returns the present number of columns, which makes the call usable as a
  // query.
  EXPECT_EQ(K_CDRelAddCDims(ra, &bref, 0), 5);

  // element references: dimension and row-0 element per column
  std::vector<TK_CDIRef> refs(5);
  K_GetCDRelCDIRefs(ra, refs.data());
  EXPECT_EQ(refs[3].CDim, p3::HeapRef(c));
  EXPECT_EQ(refs[3].CDInd, 3);
  TK_CDIRef two[] = {{p3::HeapRef(c), 7}, {p3::HeapRef(a), 1}};
  // The references replace the whole relation: five columns become two, with a single row made of
  // their elements, and the former dimensions are let go.
  K_SetCDRelByCDIRefs(ra, two, 2);
  EXPECT_EQ(ra->AColCount(), 2);
  EXPECT_EQ(Elems(ra), (IV{7, 1}));
  EXPECT_EQ(K_GetCDRelCDim(ra, 0), c);
  EXPECT_EQ(K_GetCDRelCDim(ra, 1), a);
  EXPECT_EQ(K_GetCDRelCDim(ra, 2), nullptr);

  // a list that does not match the columns is refused with a clear error
  ra->ASetColsRows(3, 1);
  EXPECT_THROW(K_GetCDRelCDims(ra, p), TK_CDRelCDimsError);
  EXPECT_EQ(K_GetCDRelCDim(ra, 2), nullptr);  // column look-ups stay inside the list

  K_CDRelClearCDims(ra);
  // Zero dimensions also set p to null, so a pointer from an earlier call is not left in it.
  EXPECT_EQ(K_GetCDRelCDims(ra, p), 0);
  EXPECT_EQ(p, nullptr);
  TK_RArray::ARelease(ra);
  for (TN_UDBase* d : {a, b, c}) EXPECT_EQ(d->RefCounter, 1);
}

TEST_F(CSpace, RelationConversionDropsEmptyColumnsAndRows) {
  TN_UDBase* a = Dim("A");
  TN_UDBase* b = Dim("B");
  const IV delete1 = {0, -1, 1};  // element 1 of three deleted
  {
    SCOPED_TRACE("the only column goes, and its dimension with it");
    TK_RArray* ra = Rel({a}, {{1}, {1}});
    IV freed, kept;
    // The row lists come as freed, then kept, the other way round from K_CSDimIndsConv. Both rows
    // hold the deleted element 1, so the column has no element left: the dimension leaves the list
    // and both rows are freed, but the column count stays at 1.
    EXPECT_TRUE(K_CDRelIndsConv(ra, a, delete1.data(), 3, &freed, &kept, true));
    EXPECT_EQ(K_GetCDRelCDimsCount(ra), 0);
    EXPECT_EQ(ra->ElemCount, 0);
    EXPECT_EQ(ra->AColCount(), 1);
    EXPECT_EQ(freed, (IV{0, 1}));
    EXPECT_EQ(a->RefCounter, 1);
    TK_RArray::ARelease(ra);
  }
  {
    SCOPED_TRACE("without row lists only columns go");
    TK_RArray* ra = Rel({a, b}, {{1, 0}, {2, -1}});
    // Column b turns into -1, -1 and is dropped, while the rows stay because no row lists were
    // passed. The result is false although a column went: in these cases true goes with removed
    // rows.
    EXPECT_FALSE(K_CDRelIndsConv(ra, b, IV{-1}.data(), 1, nullptr, nullptr, true));
    EXPECT_EQ(ra->AColCount(), 1);
    EXPECT_EQ(Elems(ra), (IV{1, 2}));
    void* p = nullptr;
    ASSERT_EQ(K_GetCDRelCDims(ra, p), 1);  // one column: a direct reference again
    EXPECT_EQ(K_GetUDRefAt(p), a);
    EXPECT_EQ(b->RefCounter, 1);
    TK_RArray::ARelease(ra);
  }
  {
    SCOPED_TRACE("rows without an element go when row lists are asked for");
    TK_RArray* ra = Rel({a, b}, {{1, -1}, {2, 0}, {1, -1}});
    IV freed, kept;
    // Column a becomes -1, 1, -1. Rows 0 and 2 then have no element in either column and go; row 1
    // keeps its element in b and stays as {1, 0}.
    EXPECT_TRUE(K_CDRelIndsConv(ra, a, delete1.data(), 3, &freed, &kept, true));
    EXPECT_EQ(Elems(ra), (IV{1, 0}));
    EXPECT_EQ(kept, (IV{1}));
    EXPECT_EQ(freed, (IV{0, 2}));
    EXPECT_EQ(K_GetCDRelCDimsCount(ra), 2);
    TK_RArray::ARelease(ra);
  }
  {
    SCOPED_TRACE("every column on the dimension converts, out-of-range cells give -1");
    TK_RArray* ra = Rel({a, b, a}, {{2, 0, 0}, {5, 0, -1}});
    // Columns 0 and 2 both lie on a: 2 becomes 1, 0 stays 0 and 5, outside the table of three,
    // gives -1. Column 1 belongs to b and is left as it is.
    EXPECT_FALSE(K_CDRelIndsConv(ra, a, delete1.data(), 3, nullptr, nullptr, false));
    EXPECT_EQ(Elems(ra), (IV{1, 0, 0, -1, 0, -1}));
    TK_RArray::ARelease(ra);
  }
  {
    SCOPED_TRACE("an empty relation keeps its columns");
    TK_RArray* ra = Rel({a, b}, {});
    // A column of a relation without rows holds no element either, but that must not count as an
    // emptied column, or the relation would lose its dimensions.
    EXPECT_FALSE(K_CDRelIndsConv(ra, a, delete1.data(), 3, nullptr, nullptr, true));
    EXPECT_EQ(K_GetCDRelCDimsCount(ra), 2);
    TK_RArray::ARelease(ra);
  }
  std::vector<int32_t> rows(2), cols(2);
  TK_RArray* ra = Rel({a, b}, {{-1, -1}, {0, -1}});
  // -1 marks a row or column without a valid index, and 0 one that has a single valid index, as
  // row 1 and column 0 have here.
  K_CountCDRelValidInds(ra, rows.data(), cols.data());
  EXPECT_EQ(rows, (IV{-1, 0}));
  EXPECT_EQ(cols, (IV{0, -1}));
  TK_RArray::ARelease(ra);
}

TEST_F(CSpace, CUDCSDimOnlyInAttributesOverTwentyBytes) {
  TK_UDUnit* u = nullptr;
  ASSERT_TRUE(K_CompileSPLUnitText(
      "unit OldRel; uses K_CSTypes;\n"
      "type TK_OldRelAttrs = record CDims: varrayof TN_UDBase; CDRType: TK_CDRType; CUDCSDim: TN_UDBase;\n"
      "  Pad1: Integer; Pad2: Integer; Pad4: Byte; Pad5: Short; end;\n"
      "type TK_OldRel = TK_OldRelAttrs : Integer;\n"
      "type TK_BadAttrs = record CDims: varrayof TN_UDBase; CDRType: TK_CDRType; Name: String;\n"
      "  Pad1: Integer; Pad2: Integer; Pad3: Integer; end;\n"
      "type TK_BadRel = TK_BadAttrs : Integer;\n",
      u, true));
  // 20 is the largest size for which the field is not looked at. CUDCSDim is there at byte 5,
  // after the 4-byte list reference and the kind byte, but the size of the record decides.
  EXPECT_EQ(K_FindSPLType("TK_OldRelAttrs")->RecSize, 20);
  TN_UDBase* a = Dim("A");
  TN_UDBase* sub = Dim("Sub");
  TK_RArray* old = K_RCreateByTypeName("TK_OldRel", 0, 1);
  K_SetUDRefField(static_cast<uint8_t*>(old->AttrsPtr()) + 5, sub, true);
  EXPECT_EQ(K_GetCDRelCUDCSDim(old), nullptr);  // bytes 5..8 are not zero
  TK_RArray* rel = K_CreateCDRelRArray(nullptr, 0, K_cdrSet, true);
  EXPECT_EQ(K_GetCDRelCUDCSDim(rel), nullptr);
  K_SetUDRefField(static_cast<uint8_t*>(rel->AttrsPtr()) + 5, sub, true);
  EXPECT_EQ(K_GetCDRelCUDCSDim(rel), sub);
  // a string at byte 5 is no object
  TK_RArray* bad = K_RCreateByTypeName("TK_BadRel", 0, 1);
  // This record has 4 + 1 + 4 + 3 * 4 = 21 bytes, so it passes the size test; what refuses it is
  // the check that the reference leads to an object.
  K_StoreRef(static_cast<uint8_t*>(bad->AttrsPtr()) + 5, p3::hstr::New("text", 4));
  EXPECT_EQ(K_GetCDRelCUDCSDim(bad), nullptr);
  for (TK_RArray* r : {old, rel, bad}) TK_RArray::ARelease(r);
  // Both counted references, in old and in rel, were given back with their arrays.
  EXPECT_EQ(sub->RefCounter, 1);
  (void)a;
}

TEST_F(CSpace, ArraysOfOtherTypesAreNoSubDimensions) {
  TN_UDBase* a = Dim("A");
  // a CDRel-typed place holding a String array (a damaged archive)
  TK_RArray* strs = K_RCreateByTypeName("String", 3, 0);
  const IV conv = {0};
  // An array of strings has no attributes of a relation, so each helper has to test the layout
  // before it reads a dimension or a kind from there.
  EXPECT_FALSE(K_IsCDRelLayout(strs));
  EXPECT_EQ(K_GetCSDimCDim(strs), nullptr);
  EXPECT_FALSE(K_CSDimIndsConv(strs, a, conv.data(), 1, true));
  EXPECT_FALSE(K_CDRelIndsConv(strs, a, conv.data(), 1, nullptr, nullptr, true));
  EXPECT_EQ(K_CDRelAddCDims(strs, &conv, 1), 0);
  EXPECT_EQ(K_GetCDRelCUDCSDim(strs), nullptr);
  EXPECT_FALSE(K_IsTimeStampsRArray(strs));
  TK_RArray::ARelease(strs);
  // CDims holding a list of strings names no dimension
  TK_RArray* rel = K_CreateCDRelRArray(nullptr, 0, K_cdrSet, true);
  TK_RArray* names = K_RCreateByTypeName("String", 2, 0);
  // names goes with rel from here on, so the test releases rel alone.
  K_SetVArrayField(rel->AttrsPtr(), p3::HeapRef(names), 1);
  EXPECT_EQ(K_GetCDRelCDimsCount(rel), 0);
  EXPECT_EQ(K_GetCDRelCDim(rel, 0), nullptr);
  void* p = nullptr;
  // Counting and single look-ups answer 0 or null for such a list, but asking for the list itself
  // throws, as there is no valid pointer to give.
  EXPECT_THROW(K_GetCDRelCDims(rel, p), TK_CDRelCDimsError);
  TK_RArray::ARelease(rel);
}

TEST_F(CSpace, TimeStampDates) {
  // The 31st brings out the cut to the end of a shorter month: one month on is 28 February, 13
  // months on 29 February 2024, one quarter on 30 April.
  const TDateTime d = p3::EncodeDate(2023, 1, 31) + 0.25;  // 06:00
  auto ymd = [](TDateTime t) {
    int y, m, dd;
    p3::DecodeDate(t, y, m, dd);
    return y * 10000 + m * 100 + dd;
  };
  struct Case {
    int32_t n, kind, expect;
  };
  // Three decades make a month: 4 of them lead to 28 February and 10 days further, 10 March, where
  // 40 plain days would give 12 March. One decade back is simply 10 days, 21 January. The unknown
  // kinds 7 and -1 leave the date alone.
  const Case cases[] = {
      {1, K_tspYear, 20240131},     {2, K_tspYear, 20250131},    {1, K_tspHalfYear, 20230731},
      {1, K_tspQuarter, 20230430},  {1, K_tspMonth, 20230228},   {13, K_tspMonth, 20240229},
      {-2, K_tspMonth, 20221130},   {5, K_tspDecade, 20230320},  {4, K_tspDecade, 20230310},
      {-1, K_tspDecade, 20230121},  {2, K_tspWeek, 20230214},    {-1, K_tspDay, 20230130},
      {3, 7, 20230131},             {3, -1, 20230131},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " kind " << c.kind);
    TDateTime r = K_IncTimeStampDate(c.n, c.kind, d);
    EXPECT_EQ(ymd(r), c.expect);
    EXPECT_NEAR(r - std::floor(r), 0.25, 1e-9);  // the time of day stays
  }
  // A count of 0 must return the very same value for the kinds 0 .. 6, hence the exact comparison
  // here.
  for (int32_t k = 0; k <= 6; ++k) EXPECT_EQ(K_IncTimeStampDate(0, k, d), d);
  // 20000 years on lies beyond the dates that can be encoded, so the call throws instead of
  // returning a wrapped date.
  EXPECT_THROW(K_IncTimeStampDate(20000, K_tspYear, d), p3::EConvertError);

  TK_RArray* ts = K_RCreateByTypeName("TK_TimeStamps", 3, 0);
  ASSERT_TRUE(K_IsTimeStampsRArray(ts));
  const double start = p3::EncodeDate(2020, 1, 1);
  std::memcpy(ts->AttrsPtr(), &start, 8);
  // The attributes start with the 8-byte start date, and the kind of period is the byte at 13.
  // Both are written directly, the date through memcpy.
  static_cast<uint8_t*>(ts->AttrsPtr())[13] = K_tspQuarter;
  SetElems(ts, {0, 1, 5});
  // Elements count periods from the start date: 5 quarters after 01.01.2020 are 15 months,
  // 01.04.2021. They need not follow each other without gaps.
  EXPECT_EQ(K_GetTimeStampsTexts(ts), (std::vector<std::string>{"01.01.2020", "01.04.2020", "01.04.2021"}));
  EXPECT_EQ(K_GetTimeStampsTexts(ts, "yyyy")[2], "2021");
  ts->ASetLength(0);
  EXPECT_TRUE(K_GetTimeStampsTexts(ts).empty());
  TK_RArray::ARelease(ts);
}

TEST_F(CSpace, EachTypeNameHasItsOwnCache) {
  TK_SPLDataType cs = K_GetCSDBBlockType(), er = K_GetERDBBlockType();
  EXPECT_EQ(cs.TypeCode, K_FindSPLType("TK_CSDBBlock")->TypeCode());
  EXPECT_EQ(er.TypeCode, K_FindSPLType("TK_ERDBBlock")->TypeCode());
  EXPECT_EQ(K_GetCSDBVBlockType().TypeCode, K_FindSPLType("TK_CSDBVBlock")->TypeCode());
  EXPECT_EQ(K_GetERDBVBlockType().TypeCode, K_FindSPLType("TK_ERDBVBlock")->TypeCode());
  EXPECT_EQ(K_GetTimeStampsType().TypeCode, K_FindSPLType("TK_TimeStamps")->TypeCode());
  EXPECT_EQ(K_GetCSDimType().TypeCode, K_FindSPLType("TK_CSDim")->TypeCode());
  EXPECT_EQ(K_GetCDRelType().TypeCode, K_FindSPLType("TK_CDRel")->TypeCode());
  EXPECT_EQ(K_GetCSDBAttrsType().TypeCode, K_FindSPLType("TK_CSDBAttrs")->TypeCode());
  EXPECT_EQ(K_GetERDBAttrsType().TypeCode, K_FindSPLType("TK_ERDBAttrs")->TypeCode());
  EXPECT_EQ(K_GetCSDBBlockType(), cs);  // the first answer stays
  TK_SPLDataType arr = K_GetCachedSPLType("arrayof TK_CSDim");
  // The prefix gives the code of the element type itself; that it is an array shows in the flags
  // alone, so comparing codes can't tell the two apart.
  EXPECT_EQ(arr.TypeCode, K_GetCSDimType().TypeCode);
  EXPECT_EQ(arr.TypeFlags, uint32_t(K_ffArray));

  // an unknown name is (0, 0) and is looked up again once it exists
  EXPECT_EQ(K_GetCachedSPLType("TK_Later"), TK_SPLDataType(0, 0));
  TK_UDUnit* u = nullptr;
  ASSERT_TRUE(K_CompileSPLUnitText("unit Later; type TK_Later = record A: Integer; end;", u, true));
  EXPECT_EQ(K_GetCachedSPLType("TK_Later").TypeCode, K_FindSPLType("TK_Later")->TypeCode());

  // the types unit compiled again: the caches follow the new descriptors
  TK_UDUnit* again = nullptr;
  // Compiling the unit again makes new descriptors, and a type code kept from the old ones would
  // no longer match what a search by name returns.
  ASSERT_EQ(K_CompileSPLUnitFile(kCSTypesFile, again, true, false), K_splfCompiled);
  EXPECT_EQ(K_GetCSDBBlockType().TypeCode, K_FindSPLType("TK_CSDBBlock")->TypeCode());
  EXPECT_EQ(K_GetCDRelType().TypeCode, K_FindSPLType("TK_CDRel")->TypeCode());
}

TEST_F(CSpace, DataBlockTypes) {
  struct Kind {
    const char* type;
    int32_t kind;
    bool nested;
  };
  const Kind kinds[] = {{"TK_CSDBBlock", 1, true}, {"TK_CSDBVBlock", 1, true}, {"TK_ERDBBlock", 2, true},
                        {"TK_ERDBVBlock", 2, true}, {"TK_CSDim", 0, false},    {"TK_CSDBAttrs", 0, false}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.type);
    // The kind is 1 for the CSDB blocks, 2 for the ERDB blocks and 0 for anything else, including
    // the attributes record that the blocks are built on.
    EXPECT_EQ(K_GetDBlockKind(K_FindSPLType(k.type)), k.kind);
    EXPECT_EQ(K_IsNestedDBlockType(K_FindSPLTypeCode(k.type)), k.nested);
  }
  EXPECT_EQ(K_GetDBlockKind(nullptr), 0);
  TK_UDUnit* u = nullptr;
  ASSERT_TRUE(K_CompileSPLUnitText(
      "unit Blocks; uses K_CSTypes; type TK_DoubleBlock = TK_CSDBAttrs : Double; type TK_StrERBlock = TK_ERDBAttrs : String;\n"
      "type TK_NotBlock = TK_CDRelAttrs : Double;",
      u, true));
  p3::TStringList cs, er;
  K_GetDBlockElemTypesList(cs, false);
  K_GetDBlockElemTypesList(er, true);
  // the installed unit declares four block types of each kind
  ASSERT_EQ(cs.Count(), 5);
  EXPECT_EQ(cs.Objects(4), K_FindSPLType("TK_DoubleBlock"));
  // The text of an item is the caption of the element type, Double here, while its object is the
  // block type. The newly compiled type comes last, at index 4.
  EXPECT_EQ(cs[4], K_GetSPLTypeCaption(K_isDouble));
  ASSERT_EQ(er.Count(), 5);
  EXPECT_EQ(er.Objects(4), K_FindSPLType("TK_StrERBlock"));
  // the element-type question: the preselected item is offered as the
  // answer; an item named gives its block type, Cancel nothing
  {
    p3::BatchMessageUi ui;
    p3test::HooksScope scope(p3::SetMessageHooks, ui.Hooks());
    std::vector<std::string> log;
    p3test::HooksScope prev(p3::SetMessageLogHooks,
                            p3::TMessageLogHooks{[&](const std::string& l) { log.push_back(l); }});
    // code is both input and output: on entry it preselects an item, and it is overwritten when an
    // item is chosen.
    int32_t code = K_FindSPLTypeCode("TK_DoubleBlock").TypeCode;
    ui.PushInput(er[4]);  // the String block
    EXPECT_TRUE(K_SelectDBlockElemType(code, "Cells", true));
    EXPECT_EQ(code, K_FindSPLTypeCode("TK_StrERBlock").TypeCode);
    ui.PushAnswer(p3::mrCancel);
    // After Cancel the code must still be the one chosen before, so a caller may pass its current
    // value without keeping a copy.
    EXPECT_FALSE(K_SelectDBlockElemType(code, "Cells", false));
    EXPECT_EQ(code, K_FindSPLTypeCode("TK_StrERBlock").TypeCode);
    code = K_FindSPLTypeCode("TK_DoubleBlock").TypeCode;
    ui.PushAnswer(p3::mrOk);  // the offered (preselected) item taken
    EXPECT_TRUE(K_SelectDBlockElemType(code, "Cells", false));
    EXPECT_EQ(code, K_FindSPLTypeCode("TK_DoubleBlock").TypeCode);
    code = K_isDouble;  // a base code preselects nothing: an empty answer is no item
    ui.PushAnswer(p3::mrOk);
    EXPECT_FALSE(K_SelectDBlockElemType(code, "Cells", false));
    EXPECT_EQ(code, K_isDouble);
  }

  // an attributes block of a block type is all that makes a block array
  TK_RArray* block = K_RCreateByTypeName("TK_DoubleBlock", 0, 0);
  TK_RArray* ext = K_RCreateByTypeName("TK_StrERBlock", 2, 0);
  TK_RArray* notBlock = K_RCreateByTypeName("TK_NotBlock", 1, 0);
  TK_RArray* plain = K_RCreateByTypeName("Double", 2, 0);
  // This block has no elements at all; the type of its attributes decides, not its contents.
  // notBlock has attributes too, but those of a relation.
  EXPECT_TRUE(K_IsDBlockRArray(block));
  EXPECT_TRUE(K_IsDBlockRArray(ext));
  EXPECT_FALSE(K_IsDBlockRArray(notBlock));
  EXPECT_FALSE(K_IsDBlockRArray(plain));
  EXPECT_FALSE(K_IsDBlockRArray(nullptr));
  for (TK_RArray* r : {block, ext, notBlock, plain}) TK_RArray::ARelease(r);
}

TEST_F(CSpace, DataBlockAxesSizeTheMatrix) {
  TK_UDUnit* u = nullptr;
  ASSERT_TRUE(K_CompileSPLUnitText("unit Blocks2; uses K_CSTypes; type TK_DBlock = TK_CSDBAttrs : Double;", u, true));
  const TK_SPLDataType bt = K_FindSPLTypeCode("TK_DBlock");
  TN_UDBase* d = Dim("D");
  {
    SCOPED_TRACE("no axes: one column, the default rows");
    // Arguments are the column axis, the row axis, the counted flag and the number of rows to use
    // when there is no row axis.
    TK_RArray* b = K_CreateDBlockRArray(bt, 0, 0, 1, 5);
    ASSERT_TRUE(K_IsDBlockRArray(b));
    EXPECT_EQ(b->AColCount(), 1);
    EXPECT_EQ(b->ARowCount(), 5);
    EXPECT_EQ(K_GetDBlockColsCSDim(b), nullptr);
    TK_RArray::ARelease(b);
  }
  auto* sub = new TK_UDCSDim;
  sub->ObjName = "Sub";
  SetR(sub, K_CreateCSDimRArray(d, K_cdrList, true));
  SetElems(sub->R.get(), {2, 0, 1});
  root->AddOneChild(sub);
  TK_RArray* rows = K_CreateCSDimRArray(d, K_cdrList, false);
  SetElems(rows, {1, 1});
  {
    SCOPED_TRACE("a sub-dimension object by columns, a private array by rows (counted: copied)");
    // The axes set the size: three entries give the columns and two the rows, and the default of 9
    // rows is ignored. The repeated element in {1, 1} counts twice.
    TK_RArray* b = K_CreateDBlockRArray(bt, p3::HeapRef(sub), p3::HeapRef(rows), 1, 9);
    EXPECT_EQ(b->AColCount(), 3);
    EXPECT_EQ(b->ARowCount(), 2);
    EXPECT_EQ(K_GetDBlockColsCSDim(b), sub->R.get());
    TK_RArray* r = K_GetDBlockRowsCSDim(b);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r, rows);
    EXPECT_EQ(Elems(r), (IV{1, 1}));
    // The block refers to the sub-dimension object beside the root and gives the reference back
    // when it is released.
    EXPECT_EQ(sub->RefCounter, 2);
    TK_RArray::ARelease(b);
    EXPECT_EQ(sub->RefCounter, 1);
  }
  {
    SCOPED_TRACE("not counted: the private array is shared");
    TK_RArray* b = K_CreateDBlockRArray(bt, p3::HeapRef(d), p3::HeapRef(rows), 0, 0);
    EXPECT_EQ(K_GetDBlockRowsCSDim(b), rows);
    // The counter of the shared array is 1 while the block holds it and 0 once the block is gone.
    // The array is still alive then, and the release at the end of the test lets it go.
    EXPECT_EQ(rows->RefCounter, 1);
    TK_RArray* cols = K_GetDBlockColsCSDim(b);  // a code dimension gives an empty list over it
    ASSERT_NE(cols, nullptr);
    EXPECT_EQ(cols->ElemCount, 0);
    EXPECT_EQ(K_GetCSDimCDim(cols), d);
    // The empty column axis does not make the block zero columns wide: one column remains.
    EXPECT_EQ(b->AColCount(), 1);
    EXPECT_EQ(b->ARowCount(), 2);
    TK_RArray::ARelease(b);
    EXPECT_EQ(rows->RefCounter, 0);
  }
  {
    SCOPED_TRACE("an object of another class holding a sub-dimension array is no axis");
    auto* other = new TK_UDRArray;
    other->ObjName = "Other";
    SetR(other, K_CreateCSDimRArray(d, K_cdrList, true));
    root->AddOneChild(other);
    TK_RArray* b = K_CreateDBlockRArray(bt, p3::HeapRef(other), 0, 1, 4);
    EXPECT_EQ(b->AColCount(), 1);
    EXPECT_EQ(K_GetDBlockColsCSDim(b), nullptr);
    // An axis that is refused must not be referred to either, so the counter shows the root's
    // reference alone.
    EXPECT_EQ(other->RefCounter, 1);
    TK_RArray::ARelease(b);
  }
  TK_RArray::ARelease(rows);
}

TEST_F(CSpace, MarkersNamesAndRoot) {
  TN_UDBase* a = Dim("A");
  TN_UDBase* b = Dim("B");
  TN_UDBase* c = Dim("C");
  TN_UDBase* objs[] = {a, b, c};
  const int32_t inds[] = {2, 0};
  // inds picks the objects to mark, and each one gets its own index in objs as its mark: c gets 2
  // and a gets 0, while b is left out.
  K_MarkUDObjects(objs, 2, inds);
  int32_t marks[3];
  TN_UDBase* probe[] = {c, b, a};
  // The result is how many of the probed objects carry a mark, and marks has -1 for the others. A
  // mark of 0 is valid, so a test for "marked" has to compare with -1.
  EXPECT_EQ(K_GetUDObjectsMarks(marks, probe, 3), 2);
  EXPECT_EQ(IV(marks, marks + 3), (IV{2, -1, 0}));
  K_UnMarkUDObjects(objs, 3);
  EXPECT_EQ(K_GetUDObjectsMarks(marks, probe, 3), 0);

  b->ObjAliase = p3::HString(p3::Ru("Регионы"));
  // The second dimension comes first in both texts. The name is built from object names, the
  // caption from the alias where there is one: b has one, a falls back to its name.
  EXPECT_EQ(K_BuildCDCorName(a, b), "CDR_B-A");
  EXPECT_EQ(K_BuildCDCorCaption(a, b), p3::Ru("Регионы > A"));

  // the code-dimension root: found or made in the archive, cleared without one
  TN_UDBase* arch = new TN_UDBase;
  arch->ObjName = "Arch";
  root->AddOneChild(arch);
  // Set to an object beforehand so that the clearing of the user root by K_InitCDimsRoot can be
  // seen.
  K_CurUserRoot = a;
  K_InitCDimsRoot(arch);
  ASSERT_NE(K_CDimsRoot, nullptr);
  EXPECT_EQ(K_CurUserRoot, nullptr);
  EXPECT_EQ(K_CDimsRoot->ObjName.str(), "CDims");
  EXPECT_EQ(K_CDimsRoot->ObjAliase.view(), p3::Ru("Измерения"));
  EXPECT_EQ(K_CDimsRoot->Owner, arch);
  TN_UDBase* first = K_CDimsRoot;
  // The second call has to find the folder made by the first one: same object, and still one child
  // in the archive.
  K_InitCDimsRoot(arch);
  EXPECT_EQ(K_CDimsRoot, first);
  EXPECT_EQ(arch->DirLength(), 1);
  TN_UDBase* savedCA = K_CurArchive;
  // With the current archive cleared as well as the argument, there is no archive to take the root
  // from. The variable is global, so its value is put back at the end.
  K_CurArchive = nullptr;
  K_InitCDimsRoot(nullptr);
  EXPECT_EQ(K_CDimsRoot, nullptr);
  K_CurArchive = savedCA;
}

}  // namespace
