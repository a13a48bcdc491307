// Data paths: names, indexes, list items, searches and attributes steps,
// with and without creation of missing parts; full paths from a root.
#include "tree/data_paths.h"

#include <vector>

#include "types_fixture.h"
#include "tree/hooks.h"
#include "hooks_scope.h"

namespace {


// Data for the path tables:
//   TItem  = record Name: String; Value: Double end
//   TAttrs = record Title: String; Total: Integer end
//   TItems = TAttrs : TItem (array type with attributes)
//   TRoot  = record Count: Integer; Items: arrayof TItems; Plain: arrayof TItem;
//            Pt: record X, Y: Integer end; Lists: arrayof TK_RAListItem end
struct PathData : TypesTest {
  TK_UDFieldsDescr *item, *attrs, *items, *pt, *raItem, *root;
  std::vector<uint8_t> rec;
  void SetUp() override {
    TypesTest::SetUp();
    item = Type("TItem", {{"Name", kStr}, {"Value", kDbl}});
    attrs = Type("TAttrs", {{"Title", kStr}, {"Total", kInt}});
    // The field "#" gives the type of the attributes and "##" the type of the elements.
    items = Type("TItems", {{"#", T(attrs)}, {"##", T(item)}}, K_fdtArray);
    pt = Type("TPt", {{"X", kInt}, {"Y", kInt}});
    // Type code 0 leaves the element type of RA open, so each list item can hold an array of a
    // different type.
    raItem = Type("TK_RAListItem", {{"RA", {0, K_ffArray}}, {"Name", kStr}});
    // An integer and an array slot take 4 bytes each, so the fields lie at Count 0, Items 4, Plain
    // 8, Pt.X 12, Pt.Y 16 and Lists 20. The tests use these offsets through At, so a field added
    // or moved here changes them.
    root = Type("TRoot", {{"Count", kInt},
                          {"Items", T(items, K_ffArray)},
                          {"Plain", T(item, K_ffArray)},
                          {"Pt", T(pt)},
                          {"Lists", T(raItem, K_ffArray)}});
    rec.assign(size_t(root->RecSize), 0);
    std::string err;
    // Plain gets three elements from the text; Items and Lists are given as empty and are built by
    // hand below, because they need attributes or mixed element types.
    K_SPLValueFromString(rec.data(), "5 \"\" ((a 1) (b 2) (abc 3)) (7 8) \"\"", err, T(root));
    EXPECT_EQ(err, "");
    // Items: attributes and three elements.
    TK_RArray* it = K_RCreateByTypeCode(3, 0, T(items));
    PutSlotText(it->AttrsPtr(), "head");
    // The elements become p 10, q 20 and r 30, which the search paths rely on. Value follows the
    // 4-byte name slot, so it is copied bytewise instead of through a double pointer.
    for (int32_t i = 0; i < 3; ++i) {
      PutSlotText(it->ElemPtr(i), std::string(1, char('p' + i)));
      double v = 10.0 * (i + 1);
      std::memcpy(static_cast<uint8_t*>(it->ElemPtr(i)) + 4, &v, 8);
    }
    K_FreeSPLData(rec.data() + 4, false, T(items, K_ffArray));  // the empty one read from the text
    K_PutRArrayAt(rec.data() + 4, it);
    // Lists: "Income" with two values, "Single" with one, "Head" with attributes only.
    TK_RArray* lists = K_RCreateByTypeCode(3, 0, T(raItem));
    const char* names[] = {"Income", "Single", "Head"};
    for (int32_t i = 0; i < 3; ++i) {
      uint8_t* li = static_cast<uint8_t*>(lists->ElemPtr(i));
      PutSlotText(li + 4, names[i]);
      // The first two lists hold 2 - i doubles, that is two and one. The third has no elements and
      // is reached only through its attributes.
      TK_RArray* a = i == 2 ? K_RCreateByTypeCode(0, 0, T(items)) : new TK_RArray(2 - i, kDbl);
      K_PutRArrayAt(li, a);
    }
    // The slot is released before the new array goes in, as was done for Items.
    K_FreeSPLData(rec.data() + 20, false, T(raItem, K_ffArray));
    K_PutRArrayAt(rec.data() + 20, lists);
  }
  void TearDown() override {
    // The nested arrays and strings are released while the type descriptors are still there, since
    // the release walks the record by its type.
    K_FreeSPLData(rec.data(), false, T(root));
    TypesTest::TearDown();
  }
  uint8_t* At(int32_t off) { return rec.data() + off; }
};

TEST_F(PathData, FieldPathsResolveToAddressesAndTypes) {
  TK_RArray* it = K_GetRArrayAt(At(4));
  TK_RArray* plain = K_GetRArrayAt(At(8));
  TK_RArray* lists = K_GetRArrayAt(At(20));
  auto listData = [&](int32_t i) { return K_GetRArrayAt(lists->ElemPtr(i)); };
  // A step "!" or "." without a field name gives the attributes. A search by [#name] ignores case
  // and depends on the list found: with two values it gives the array slot itself, with one value
  // that element, and with attributes only the walk can go on to an attribute such as Title.
  struct Row {
    const char* path;
    void* want;
    TK_SPLDataType type;
  } rows[] = {
      {"", rec.data(), T(root)},
      {"Count", At(0), kInt},
      {"count", At(0), kInt},
      {"Pt.Y", At(16), kInt},
      {"Pt", At(12), T(pt)},
      {"Items", At(4), T(items, K_ffArray)},
      {"Items!", it->AttrsPtr(), T(attrs)},
      {"Items.", it->AttrsPtr(), T(attrs)},
      {"Items!Title", it->AttrsPtr(), kStr},
      {"Items.Total", static_cast<uint8_t*>(it->AttrsPtr()) + 4, kInt},
      {"Items[2]", it->ElemPtr(2), T(item)},
      {"Items[2].Value", static_cast<uint8_t*>(it->ElemPtr(2)) + 4, kDbl},
      {"Items[Name=q]", it->ElemPtr(1), T(item)},
      {"Items[Value=30].Name", it->ElemPtr(2), kStr},
      {"Plain[1].Name", plain->ElemPtr(1), kStr},
      {"Plain[Name=abc]", plain->ElemPtr(2), T(item)},
      {"Lists[#income]", lists->ElemPtr(0), {K_isDouble, K_ffArray}},
      {"Lists[#Single]", listData(1)->ElemPtr(0), kDbl},
      {"Lists[#HEAD].Title", listData(2)->AttrsPtr(), kStr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    void* p = nullptr;
    TK_SPLDataType t;
    // A value that no walk reports, so an unwanted write would show.
    int32_t pos = -5;
    EXPECT_TRUE(K_GetFieldPointerByPath(rec.data(), T(root), r.path, p, &pos, false, 0, {}, t));
    EXPECT_EQ(p, r.want);
    EXPECT_EQ(t, r.type);
    EXPECT_EQ(pos, -5) << "untouched on success";
  }
}

TEST_F(PathData, FailedWalksGiveTheStepPosition) {
  // Positions count from 1. A failed field step is reported at its first letter, so "Pt.Z" gives
  // 4, and a failed index or search at its bracket, so "Items[3]" gives 6. "Plain!" fails at 1
  // because that array type has no attributes.
  struct Row {
    const char* path;
    int32_t pos;
  } rows[] = {
      {"Nothing", 1},        {"Count.X", 7},       {"Pt.Z", 4},          {"Items[3]", 6},
      {"Items[x]", 6},       {"Items[-1]", 6},     {"Items[1", 6},       {"Count[0]", 6},
      {"Plain!", 1},         {"Plain.Name", 7},    {"Items[Name=zz]", 6}, {"Lists[#none]", 6},
      {"Items[2].Nope", 10}, {"Plain[Value=x]", 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    // Starts non-null so that the clearing on failure can be seen.
    void* p = rec.data();
    TK_SPLDataType t;
    int32_t pos = 0;
    EXPECT_FALSE(K_GetFieldPointerByPath(rec.data(), T(root), r.path, p, &pos, false, 0, {}, t));
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(t.TypeCode, -1);
    EXPECT_EQ(pos, r.pos);
  }
  // The position may be left out.
  void* p;
  TK_SPLDataType t;
  EXPECT_FALSE(K_GetFieldPointerByPath(rec.data(), T(root), "Nope", p, nullptr, false, 0, {}, t));
}

TEST_F(PathData, MissingArraysAndElementsAreCreatedOnRequest) {
  TK_RArray* plain = K_GetRArrayAt(At(8));
  std::vector<std::pair<void*, int32_t>> notes;
  // Records the address of the array slot and the element count before the change.
  TK_DataPathNotify note = [&](void* place, int32_t old) { notes.emplace_back(place, old); };
  void* p;
  TK_SPLDataType t;
  int32_t pos = 0;
  // [2] on an array of... three: fine; [4] grows to 5 with the old count 3.
  EXPECT_FALSE(K_GetFieldPointerByPath(At(8), T(item, K_ffArray), "[4]", p, &pos, false, 0, note, t));
  EXPECT_EQ(pos, 1);
  EXPECT_TRUE(K_GetFieldPointerByPath(At(8), T(item, K_ffArray), "[4]", p, &pos, true, 0, note, t));
  // The array object is the same after growth, but the element address is asked for anew, since
  // growing may move the elements.
  EXPECT_EQ(plain->ElemCount, 5);
  EXPECT_EQ(p, plain->ElemPtr(4));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], std::make_pair(static_cast<void*>(At(8)), 3));
  // A null array is created: with attributes it stays empty, without it gets one element.
  K_FreeSPLData(At(4), false, T(items, K_ffArray));
  K_FreeSPLData(At(8), false, T(item, K_ffArray));
  notes.clear();
  EXPECT_FALSE(K_GetFieldPointerByPath(rec.data(), T(root), "Items.Title", p, &pos, false, 0, note, t));
  EXPECT_TRUE(K_GetFieldPointerByPath(rec.data(), T(root), "Items.Title", p, &pos, true, 0, note, t));
  ASSERT_NE(K_GetRArrayAt(At(4)), nullptr);
  EXPECT_EQ(K_GetRArrayAt(At(4))->ElemCount, 0);
  EXPECT_EQ(p, K_GetRArrayAt(At(4))->AttrsPtr());
  EXPECT_TRUE(K_GetFieldPointerByPath(rec.data(), T(root), "Plain[0].Value", p, &pos, true, 0, note, t));
  EXPECT_EQ(K_GetRArrayAt(At(8))->ElemCount, 1);
  // The array created by the step before has one element and grows to three. Three notes result:
  // two creations and this growth, whose old count is 1.
  EXPECT_TRUE(K_GetFieldPointerByPath(rec.data(), T(root), "Plain[2].Name", p, &pos, true, 0, note, t));
  EXPECT_EQ(K_GetRArrayAt(At(8))->ElemCount, 3);
  EXPECT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[2].second, 1);
}

TEST_F(PathData, CreatedGrowthIsBounded) {
  TK_RArray* plain = K_GetRArrayAt(At(8));
  int32_t notes = 0;
  TK_DataPathNotify note = [&](void*, int32_t) { ++notes; };
  void* p;
  TK_SPLDataType t;
  // hostile indexes: refused as a bad index is, nothing allocated or grown
  for (const char* path : {"[2000000000]", "[2147483647]", "[70000]", "[2000000000].Name"}) {
    SCOPED_TRACE(path);
    int32_t pos = 0;
    EXPECT_FALSE(K_GetFieldPointerByPath(At(8), T(item, K_ffArray), path, p, &pos, true, 0, note, t));
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(t.TypeCode, -1);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(plain->ElemCount, 3);
  }
  int32_t pos = 0;
  EXPECT_FALSE(K_GetFieldPointerByPath(rec.data(), T(root), "Plain[2000000000].Value", p, &pos, true, 0, note, t));
  EXPECT_EQ(pos, 6);
  EXPECT_EQ(notes, 0);
  // normal growth: a few elements, and up to the growth step past the end
  EXPECT_TRUE(K_GetFieldPointerByPath(At(8), T(item, K_ffArray), "[9]", p, &pos, true, 0, note, t));
  EXPECT_EQ(plain->ElemCount, 10);
  EXPECT_EQ(p, plain->ElemPtr(9));
  // With 10 elements the highest index allowed is 10 + 65535 = 65545, so this is the last one that
  // passes.
  EXPECT_TRUE(K_GetFieldPointerByPath(At(8), T(item, K_ffArray), "[65545]", p, &pos, true, 0, note, t));
  EXPECT_EQ(plain->ElemCount, 65546);
  EXPECT_EQ(notes, 2);
  // the rule itself: relative to the count, and the byte limit
  EXPECT_TRUE(K_DataPathMayGrowTo(0, 12, 65535));
  EXPECT_FALSE(K_DataPathMayGrowTo(0, 12, 65536));
  // For big arrays the step is the count itself: 100000 elements may grow to index 199999, but not
  // to 200000.
  EXPECT_TRUE(K_DataPathMayGrowTo(100000, 12, 199999));
  EXPECT_FALSE(K_DataPathMayGrowTo(100000, 12, 200000));
  // Doubling would allow this index, but 190000000 elements of 12 bytes are about 2.28 billion
  // bytes.
  EXPECT_FALSE(K_DataPathMayGrowTo(100000000, 12, 190000000));  // past 2 GiB
  EXPECT_FALSE(K_DataPathMayGrowTo(3, 12, -1));
}

// A record-array object: a data-tree object holding one array.
struct RAObj : TN_UDBase {
  p3::HRef R = 0;
  // The object owns the array in R. The release is given no element type, only that the slot holds
  // an array.
  ~RAObj() override { K_FreeSPLData(&R, false, {0, K_ffArray}); }
};

TEST_F(PathData, FullPathsFromARootObject) {
  TK_UDRArraySlotHooks slots;
  // Tells the path code where an object keeps its array. Null for other classes makes the walk
  // stop at the object itself.
  slots.ArraySlot = [](TN_UDBase* o) -> void* {
    auto* r = dynamic_cast<RAObj*>(o);
    return r ? &r->R : nullptr;
  };
  p3test::HooksScope scope(K_SetUDRArraySlotHooks, slots);
  TN_UDBase* dir = new TN_UDBase;
  dir->ObjName = "Dir";
  holder->AddOneChild(dir);
  auto* obj = new RAObj;
  obj->ObjName = "Data";
  dir->AddOneChild(obj);
  // Two records are made, but only the first is filled; the second serves to check an address by
  // index.
  TK_RArray* a = K_RCreateByTypeCode(2, 1, T(root));  // counted
  K_MoveSPLData(rec.data(), a->ElemPtr(0), T(root), 0);
  obj->R = p3::HeapRef(a);

  void* p = nullptr;
  TK_SPLDataType t;
  TN_UDBase* found = nullptr;
  int32_t pos = 0;
  // Without an index, the part after "!" is looked up in element 0.
  EXPECT_TRUE(K_GetUDFieldPointer(holder, "Dir\\Data!Count", p, 0, &found, &pos, t));
  EXPECT_EQ(p, a->ElemPtr(0));
  EXPECT_EQ(t, TK_SPLDataType(K_isInteger, 0x140));
  EXPECT_EQ(found, obj);
  // "!^" names the array slot instead of its first element, and an index can follow it, as in the
  // next path.
  EXPECT_TRUE(K_GetUDFieldPointer(holder, "Dir\\Data!^", p, 0, nullptr, nullptr, t));
  EXPECT_EQ(p, &obj->R);
  EXPECT_EQ(t, TK_SPLDataType(root->TypeCode(), 0x141));
  EXPECT_TRUE(K_GetUDFieldPointer(holder, "Dir\\Data!^[1].Pt.X", p, 0, nullptr, nullptr, t));
  EXPECT_EQ(p, static_cast<uint8_t*>(a->ElemPtr(1)) + 12);
  EXPECT_TRUE(K_GetUDFieldPointer(holder, "Dir\\Data", p, 0, nullptr, nullptr, t));
  EXPECT_EQ(p, obj);
  EXPECT_EQ(t, TK_SPLDataType(K_isUDRef, 0));
  EXPECT_TRUE(K_GetUDFieldPointer(holder, "Dir!Count", p, 0, nullptr, nullptr, t)) << "not a record-array object";
  EXPECT_EQ(p, dir);
  // The object part "Dir\Data!" takes nine characters, so Q, the fourth character of the field
  // part, is at 9 + 4 = 13.
  EXPECT_FALSE(K_GetUDFieldPointer(holder, "Dir\\Data!Pt.Q", p, 0, nullptr, &pos, t));
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(t.TypeCode, -1);
  EXPECT_EQ(pos, 13) << "counted in the full path";
  // The type shows which part failed: a missing object leaves the object reference type, a failed
  // field step leaves -1.
  EXPECT_FALSE(K_GetUDFieldPointer(holder, "Dir\\None!Count", p, 0, nullptr, &pos, t));
  EXPECT_EQ(t, TK_SPLDataType(K_isUDRef, 0));
  EXPECT_FALSE(K_GetUDFieldPointer(nullptr, "Dir", p, 0, nullptr, &pos, t));
  EXPECT_EQ(t, TK_SPLDataType(-1, K_ffPointer));
}

TEST_F(TypesTest, PathErrorTexts) {
  // The position is the first character of the ERR part: 5 splits "Abc.Def" after the dot, and 8,
  // one past the end, leaves ERR empty. An empty part is printed without quotes.
  struct Row {
    int32_t pos;
    const char* want;
  } rows[] = {
      {5, "Data path error: OK->\"Abc.\" ERR->\"Def\""},
      {1, "Data path error: OK-> ERR->\"Abc.Def\""},
      {8, "Data path error: OK->\"Abc.Def\" ERR->"},
  };
  for (const Row& r : rows) {
    try {
      K_RaiseSPLPathError("Data path error:", "Abc.Def", r.pos);
      // Reached only when nothing was thrown, which would otherwise pass unnoticed.
      ADD_FAILURE();
    } catch (const TK_SPLPathRunTimeError& e) {
      EXPECT_STREQ(e.what(), r.want);
    }
  }
}

}  // namespace
