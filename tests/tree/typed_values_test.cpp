// Values by type: copy modes, freeing, comparing, variable arrays, texts of
// every type both ways, vectors; reference counts of strings, arrays and
// data-tree objects held in records.
#include "tree/typed_values.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "base/array_types.h"
#include "double_texts.h"
#include "tree/compare.h"
#include "types_fixture.h"

namespace {

// The type carries no counting flag, so counting is chosen per call: K_FreeSPLData with true gives
// a count back, while with false it just clears the slot.
constexpr TK_SPLDataType kRef{K_isUDRef, 0};

// Value of a type, as raw bytes of its size.
struct Val {
  // The bytes start at zero, so string, array and object slots begin as null references and a
  // first write has nothing to release. The vector knows nothing of what its bytes refer to: a
  // test that stores strings or arrays here must free them through the type before the value goes
  // out of scope.
  std::vector<uint8_t> b;
  // A type whose size is zero or less still gets one byte, so p() has storage to point at.
  explicit Val(TK_SPLDataType t) : b(size_t(std::max(K_GetSPLTypeSize(t), 1)), 0) {}
  void* p() { return b.data(); }
};

// The result is the error text alone. A number that cannot be parsed also gives an empty error and
// leaves the value as it was, so callers have to check the value too.
std::string FromText(TK_SPLDataType t, Val& v, std::string_view text) {
  std::string err;
  K_SPLValueFromString(v.p(), text, err, t);
  return err;
}

TEST_F(TypesTest, StringMovesCountReferencesAndSkipUninitialisedDestinations) {
  // A new string starts with one reference, held by src; the counts below are 1 plus the slots
  // filled from it.
  p3::HRef src = p3::hstr::New("text", 4);
  // Without mode 8 whatever the destination held is not released.
  uint32_t garbage = 0xDEADBEEF;
  // Releasing the old content here would treat 0xDEADBEEF as a string reference, which is why mode
  // 0 suits raw memory and leaks if the slot held a live value.
  K_MoveSPLData(&src, &garbage, kStr, 0);
  EXPECT_EQ(garbage, src);
  EXPECT_EQ(p3::hstr::Refs(src), 2);
  // With mode 8 the old text goes.
  p3::HRef other = p3::hstr::New("old", 3);
  K_MoveSPLData(&src, &other, kStr, K_mdfFreeDest);
  EXPECT_EQ(other, src);
  EXPECT_EQ(p3::hstr::Refs(src), 3);
  // Releasing before taking the new reference could destroy a text held once. Here the net change
  // must be nil, so the count stays at 3.
  K_MoveSPLData(&src, &src, kStr, K_mdfFreeDest);  // onto itself
  EXPECT_EQ(p3::hstr::Refs(src), 3);
  // Two slots give their references back, 3 to 1, and are set to null; src keeps the last one for
  // the explicit release.
  for (p3::HRef* r : {&garbage, &other}) K_FreeSPLData(r, false, kStr);
  EXPECT_EQ(garbage, 0u);
  EXPECT_EQ(p3::hstr::Refs(src), 1);
  p3::hstr::Release(src);
}

TEST_F(TypesTest, ArrayMovesShareCopyOrFillAccordingToMode) {
  TK_SPLDataType arr{K_isInteger, K_ffArray};
  // An array's RefCounter counts the holders beyond the first, so it is 0 for a single holder,
  // where a string's count would be 1. Two holders, s and d, therefore read as 1 below.
  TK_RArray* a = new TK_RArray(3, kInt);
  for (int32_t i = 0; i < 3; ++i) a->At<int32_t>(i) = i + 1;
  p3::HRef s = p3::HeapRef(a), d = 0;
  K_MoveSPLData(&s, &d, arr, 0);
  EXPECT_EQ(d, s) << "mode 0 shares";
  EXPECT_EQ(a->RefCounter, 1);
  p3::HRef deep = 0;
  K_MoveSPLData(&s, &deep, arr, K_mdfDeepCopy);
  ASSERT_NE(deep, s);
  EXPECT_TRUE(K_CompareSPLData(&s, &deep, arr));
  // The destination is shorter than the source: elements 1 and 2 are copied into the existing
  // array, the third is left out, and ElemCount stays 2.
  TK_RArray* into = new TK_RArray(2, kInt);
  p3::HRef fill = p3::HeapRef(into);
  K_MoveSPLData(&s, &fill, arr, K_mdfCopyElems);
  EXPECT_EQ(fill, p3::HeapRef(into)) << "mode 2 keeps the destination array";
  EXPECT_EQ(into->At<int32_t>(1), 2);
  EXPECT_EQ(into->ElemCount, 2);
  // Freeing d takes the shared array's counter from 1 to 0, and freeing s then destroys it. The
  // deep copy and the filled array have one holder each and go at once.
  for (p3::HRef* r : {&d, &s, &deep, &fill}) K_FreeSPLData(r, false, arr);  // the last release destroys
  EXPECT_EQ(s, 0u);
}

// A record with a string, a counted object reference, an array of strings
// and a nested record with a string.
struct RecTypes {
  TK_UDFieldsDescr* inner;
  TK_UDFieldsDescr* rec;
};
// The inner type is made first because TRec embeds it by value and needs its size. The tests below
// write to the raw offsets 4 (Obj), 8 (Val), 16 (List) and 20 (In), so reordering these fields
// means changing those offsets as well.
RecTypes MakeRec(TypesTest& t) {
  TK_UDFieldsDescr* inner = t.Type("TInner", {{"S", kStr}, {"D", kDbl}});
  TK_UDFieldsDescr* rec = t.Type("TRec", {{"Name", kStr},
                                          {"Obj", kRef},
                                          {"Val", kDbl},
                                          {"List", {K_isString, K_ffArray}},
                                          {"In", TypesTest::T(inner)}});
  return {inner, rec};
}

TEST_F(TypesTest, RecordLayoutWithStringReferenceAndDouble) {
  RecTypes r = MakeRec(*this);
  // The list is flattened: the outer fields come first, with the nested record as an entry of its
  // own, and the nested fields follow with offsets from the start of the outer record. In.D is at
  // 20 + 4 = 24.
  const TK_FDEArray& e = r.rec->GetExecDescrs();
  struct Row {
    const char* path;
    int32_t pos, size;
  } rows[] = {{"Name", 0, 4}, {"Obj", 4, 4}, {"Val", 8, 8}, {"List", 16, 4}, {"In", 20, 12},
              {"In.S", 20, 4}, {"In.D", 24, 8}};
  ASSERT_EQ(e.size(), std::size(rows));
  for (size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(r.rec->GetFieldPath(int32_t(i)), rows[i].path);
    EXPECT_EQ(e[i].FieldPos, rows[i].pos) << rows[i].path;
    EXPECT_EQ(e[i].FieldSize, rows[i].size) << rows[i].path;
  }
  // The last outer field starts at 20 and takes 12 bytes, which gives 32. The reference list holds
  // positions in the flattened list, and strings and arrays are not in it, so Obj at index 1
  // stands alone.
  EXPECT_EQ(r.rec->RecSize, 32);
  EXPECT_EQ(r.rec->GetRefFields(), std::vector<int32_t>{1});
}

TEST_F(TypesTest, RecordsHoldingReferencesCopiedReorderedAndFreedInEveryOrder) {
  RecTypes rt = MakeRec(*this);
  TK_SPLDataType recT = T(rt.rec);
  TN_UDBase* obj = new TN_UDBase;
  holder->AddOneChild(obj);
  // Being a child of holder accounts for this first count; the sums below start from it.
  ASSERT_EQ(obj->RefCounter, 1);
  // A counted array of 4 records.
  TK_RArray* a = K_RCreateByTypeCode(4, 1, recT);
  ASSERT_TRUE(a->CountsUDRefs());
  // Each record takes one count on the same object, so the total goes from 1 to 5. The list is
  // handed over to the record, which becomes its single holder with RefCounter 0.
  for (int32_t i = 0; i < 4; ++i) {
    uint8_t* p = static_cast<uint8_t*>(a->ElemPtr(i));
    PutSlotText(p, "name" + std::to_string(i));
    K_SetUDRefField(p + 4, obj, true);
    TK_RArray* list = new TK_RArray(2, kStr);
    PutSlotText(list->ElemPtr(0), "x");
    K_PutRArrayAt(p + 16, list);
    PutSlotText(p + 20, "inner");
  }
  EXPECT_EQ(obj->RefCounter, 5);
  // Shallow copies share arrays and count the object.
  TK_RArray* copy = K_RCreateCopy(a, 1);
  EXPECT_EQ(obj->RefCounter, 9);
  EXPECT_EQ(K_GetRArrayAt(static_cast<uint8_t*>(copy->ElemPtr(1)) + 16)->RefCounter, 1);
  TK_RArray* deep = K_RCreateCopy(a, 0x10);
  EXPECT_EQ(obj->RefCounter, 13);
  EXPECT_EQ(K_GetRArrayAt(static_cast<uint8_t*>(deep->ElemPtr(1)) + 16)->RefCounter, 0) << "deep: own arrays";
  EXPECT_TRUE(a->CompareWith(deep));
  EXPECT_TRUE(a->CompareWith(copy));
  // Reorder, move, delete in the copies; free the arrays in different orders.
  const int32_t order[] = {3, 1, 1, 0};
  copy->ReorderElems(order, 4, nullptr, 0, nullptr, 0);  // element 2 dropped, 1 taken twice
  EXPECT_EQ(SlotText(copy->ElemPtr(0)), "name3");
  EXPECT_EQ(SlotText(copy->ElemPtr(2)), "name1");
  // Dropping element 2 gives one count back and taking element 1 twice adds one, so the sum is
  // unchanged.
  EXPECT_EQ(obj->RefCounter, 13);
  // Moving records hands their references along without counting. It brings name2 to the front,
  // and deleting the element after it gives back one count, 13 to 12.
  deep->MoveElems(0, 2, 2);
  deep->DeleteElems(1);
  EXPECT_EQ(obj->RefCounter, 12);
  // Overwrite a record in place (mode 8 + counting through SetElems).
  copy->SetElems(deep->ElemPtr(0), false, 3, 1);
  EXPECT_EQ(SlotText(copy->ElemPtr(3)), "name2");
  EXPECT_EQ(obj->RefCounter, 12);
  // The first array goes while the shallow copy still shares its lists; those must live on with
  // one holder less. The object loses four counts, 12 to 8.
  TK_RArray::ARelease(a);
  EXPECT_EQ(obj->RefCounter, 8);
  TK_RArray::ARelease(deep);  // three records left in it
  EXPECT_EQ(obj->RefCounter, 5);
  // The last four records give their counts back, 5 to 1, leaving the count that belongs to the
  // parent.
  TK_RArray::ARelease(copy);
  EXPECT_EQ(obj->RefCounter, 1);
  // Every string, inner array and record copy is gone (checked by the fixture).
}

TEST_F(TypesTest, ObjectReferenceCountingAndTheNotCountedFlag) {
  TN_UDBase* o1 = new TN_UDBase;
  TN_UDBase* o2 = new TN_UDBase;
  holder->AddOneChild(o1);
  holder->AddOneChild(o2);
  p3::HRef slot = 0;
  // The result tells whether the slot changed. Storing the same object again returns false and
  // must not count twice, so the counter is 1 + 1 = 2.
  EXPECT_TRUE(K_SetUDRefField(&slot, o1, true));
  EXPECT_FALSE(K_SetUDRefField(&slot, o1, true));
  EXPECT_EQ(o1->RefCounter, 2);
  p3::HRef src = p3::HeapRef(o2), dst = slot;
  // dst was filled by a plain assignment, which counts nothing, so its share is added by hand.
  // Without this the move below would release a count that belongs to slot.
  o1->RefCounter++;  // dst holds it too
  // Freeing the destination takes o1 from 3 to 2, and counting the new value takes o2 from 1 to 2.
  K_MoveSPLData(&src, &dst, kRef, K_mdfCountUDRef | K_mdfFreeDest);
  EXPECT_EQ(o1->RefCounter, 2);
  EXPECT_EQ(o2->RefCounter, 2);
  p3::HRef nc = 0;
  K_MoveSPLData(&src, &nc, {K_isUDRef, K_ffNotCountUDRef}, K_mdfCountUDRef);
  EXPECT_EQ(o2->RefCounter, 2) << "0x200 wins over counting";
  EXPECT_EQ(nc, src);
  // A class instance is counted like type 23, and freed the same way.
  TK_UDFieldsDescr* cls = Type("TCls", {{"A", kInt}}, K_fdtClass);
  p3::HRef inst = 0;
  // The instance type is used here for its counting rule alone; src still refers to the plain
  // object o2.
  K_MoveSPLData(&src, &inst, T(cls, K_ffClassInst), K_mdfCountUDRef);
  EXPECT_EQ(o2->RefCounter, 3);
  K_FreeSPLData(&inst, true, T(cls, K_ffClassInst));
  EXPECT_EQ(o2->RefCounter, 2);
  // nc never took a count, so it is freed with false. Passing true would give back the count that
  // dst holds.
  K_FreeSPLData(&nc, false, kRef);
  EXPECT_EQ(nc, 0u);
  K_FreeSPLData(&dst, true, kRef);
  K_FreeSPLData(&slot, true, kRef);
  EXPECT_EQ(o1->RefCounter, 1);
  EXPECT_EQ(o2->RefCounter, 1);
}

TEST_F(TypesTest, CompareRecordsReportsFieldPaths) {
  RecTypes rt = MakeRec(*this);
  Val a(T(rt.rec)), b(T(rt.rec));
  PutSlotText(a.p(), "x");
  PutSlotText(b.p(), "y");
  double v = 2.5;
  std::memcpy(a.b.data() + 8, &v, 8);
  std::memcpy(b.b.data() + 8, &v, 8);
  EXPECT_FALSE(K_CompareSPLData(a.p(), b.p(), T(rt.rec))) << "differ in the first field, agree in the last";
  PutSlotText(b.p(), "x");
  EXPECT_TRUE(K_CompareSPLData(a.p(), b.p(), T(rt.rec)));
  // Offset 20 is the text of the nested record. The outer Name fields are equal by now, so the
  // difference can come from the inner one alone.
  PutSlotText(b.b.data() + 20, "inner differs");
  EXPECT_FALSE(K_CompareSPLData(a.p(), b.p(), T(rt.rec)));
  K_CompareLogLimit = 10;
  K_CompareLog();
  // This first call differs just in In.S and adds no line to the log. The second, after Name is
  // changed too, adds the one line expected below, with "R" as the path's prefix.
  EXPECT_FALSE(rt.rec->CompareData(a.p(), b.p(), "R", K_cmpReport));
  PutSlotText(b.p(), "z");
  EXPECT_FALSE(rt.rec->CompareData(a.p(), b.p(), "R", K_cmpReport));
  ASSERT_NE(K_CompareLogList, nullptr);
  EXPECT_EQ(K_CompareLogList->Text(), "\"R.Name\" not equal\r\n") << "nested records are compared without reporting";
  // The log is global state and is dropped here so that it does not reach a later comparison.
  K_FreeCompareLog();
  rt.rec->FreeData(a.p(), 0, false);
  rt.rec->FreeData(b.p(), 0, false);
  // Freeing clears the whole record, not just its references: the double 2.5 written at offset 8
  // has to be zero as well.
  EXPECT_TRUE(K_IsZeroData(a.p(), 32));
}

TEST_F(TypesTest, BaseValueTextsBothWays) {
  // Reading is more lenient than writing, so in and out can differ: blanks around a number are
  // dropped, "1,5" is taken with a decimal comma and written "1.5", a hex value given as 255 comes
  // out as "$FF", and a float is cut to six digits.
  struct Row {
    int32_t code;
    const char* in;   // read into a zero value
    const char* out;  // its text
  } rows[] = {
      {K_isByte, "200", "200"},         {K_isShort, "-32768", "-32768"},   {K_isInteger, "-123456", "-123456"},
      {K_isInteger, " 42 ", "42"},      {K_isHex, "$1F", "$1F"},           {K_isHex, "255", "$FF"},
      {K_isInt1, "-5", "-5"},           {K_isUInt2, "65535", "65535"},     {K_isUInt4, "3000000000", "3000000000"},
      {K_isInt64, "-9000000000000", "-9000000000000"}, {K_isDouble, "1,5", "1.5"}, {K_isDouble, "0.1", "0.1"},
      {K_isDouble, "-2.5e-7", "-2.5E-7"}, {K_isFloat, "0.1", "0.1"},        {K_isFloat, "3.14159265", "3.14159"},
      {K_isString, " keep blanks ", " keep blanks "},                      {K_isColor, "#FF0000", "#FF0000"},
      {K_isColor, "none", "none"},      {K_isTPoint, "3 -4", "3 -4"},      {K_isTRect, "1 2 3 4", "1 2 3 4"},
      {K_isTDate, "\"\"", "\"\""},      {K_isTDate, "05.11.2021", "05.11.2021"},
      {K_isTDateTime, "05.11.2021 13:45:10", "05.11.2021 13:45:10"},
      {K_isTypeCode, "arrayof Double", "arrayof Double"},
      {K_isTDPoint, "1.5 2", "1.5 2"},  {K_isTFPoint, "0.25 -8", "0.25 -8"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in);
    TK_SPLDataType t{r.code, 0};
    Val v(t);
    EXPECT_EQ(FromText(t, v, r.in), "");
    EXPECT_EQ(K_SPLValueToString(v.p(), t), r.out);
    // The text read back gives the same bytes.
    Val w(t);
    EXPECT_EQ(FromText(t, w, K_SPLValueToString(v.p(), t)), "");
    // String slots hold references, and two equal texts may sit at different ones, so the texts
    // are compared instead of the bytes. Both slots own a reference and are freed.
    if (r.code == K_isString) {
      EXPECT_EQ(SlotText(w.p()), SlotText(v.p()));
      K_FreeSPLData(v.p(), false, t);
      K_FreeSPLData(w.p(), false, t);
    } else if (r.code != K_isFloat) {
      // Floats are left out because their text is rounded: 3.14159265 is written as 3.14159, which
      // reads back as a different number.
      EXPECT_EQ(v.b, w.b);
    }
  }
  // A caller's format replaces the default one.
  int32_t i = 255;
  EXPECT_EQ(K_SPLValueToString(&i, kInt, 0, "%5d"), "  255");
  double d = 1.0 / 3;
  EXPECT_EQ(K_SPLValueToString(&d, kDbl, 0, "%.3f"), "0.333");
  EXPECT_EQ(K_SPLValueToString(&d, kDbl), "0.333333333333333");
  // Pointers print as the 4-byte reference.
  uint32_t ref = 0x1234;
  EXPECT_EQ(K_SPLValueToString(&ref, {K_isInteger, K_ffPointer}), "$00001234");
  // Undef and NoData have no text.
  EXPECT_THROW(K_SPLValueToString(&i, {K_isUndef, 0}), p3::EAssertionFailed);
}
// Copying many cells appends each number or string text in place: the same
// text K_SPLValueToString gives, with and without a format, and only after
// what the buffer holds (a comma there is not a decimal comma of the value).
TEST_F(TypesTest, AppendedBaseTextsEqualTheValueTexts) {
  // An empty format selects the default text. The row with "x,%g" has a comma of its own in the
  // format, which must come out the same by both routes.
  struct Row {
    TK_SPLDataType type;
    const char* in;
    const char* format;
  } rows[] = {
      {{K_isByte, 0}, "200", ""},        {{K_isShort, 0}, "-32768", ""},    {{K_isInteger, 0}, "-123456", ""},
      {{K_isInteger, 0}, "255", "%5d"},  {{K_isInt1, 0}, "-5", ""},         {{K_isUInt2, 0}, "65535", ""},
      {{K_isUInt4, 0}, "3000000000", ""}, {{K_isInt64, 0}, "-9000000000000", ""},
      {{K_isDouble, 0}, "0.1", ""},      {{K_isDouble, 0}, "-2.5e-7", ""},  {{K_isDouble, 0}, "1234.5", "%.3f"},
      {{K_isDouble, 0}, "1.5", "x,%g"},  {{K_isFloat, 0}, "3.14159265", ""}, {{K_isFloat, 0}, "2.5", "%8.2e"},
      {{K_isString, 0}, " a\tb ", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in);
    Val v(r.type);
    ASSERT_EQ(FromText(r.type, v, r.in), "");
    // The code doubles as permission: a type whose text can be appended directly returns its own
    // type code, and other types return -1, as the list at the end of this test shows.
    const int32_t code = K_SPLPlainTextCode(r.type);
    ASSERT_EQ(code, r.type.TypeCode);
    // The buffer already ends in a comma, so for the first row the result must be "7,200", with
    // the old part untouched.
    std::string out = "7,";
    K_AppendBaseValueText(out, v.p(), code, r.format);
    EXPECT_EQ(out, "7," + K_SPLValueToString(v.p(), r.type, 0, r.format));
    if (r.type.TypeCode == K_isString) K_FreeSPLData(v.p(), false, r.type);
  }
  // Types whose texts need more than a number's or a string's formatting.
  const TK_SPLDataType others[] = {{K_isHex, 0},  {K_isColor, 0},  {K_isTPoint, 0},          {K_isTDate, 0},
                                   {K_isUDRef, 0}, {K_isTypeCode, 0}, {K_isInteger, K_ffPointer},
                                   {K_isDouble, K_ffArray}, {K_isInteger, K_ffObsolete}};
  for (const TK_SPLDataType& t : others) EXPECT_EQ(K_SPLPlainTextCode(t), -1) << t.TypeCode << " " << t.TypeFlags;
}


// Every double a record field holds is written as a text that reads back
// as that text's value: a text beyond the range as the largest double of
// its sign, NaN and the infinities as themselves (single-precision fields
// keep those three too).
TEST_F(TypesTest, EveryWrittenDoubleFieldReadsBack) {
  std::string err;
  int overflowing = 0;
  for (double d : DoubleSamples(3000, 1215)) {
    const std::string text = K_SPLValueToString(&d, kDbl);
    // A text that is refused leaves the value alone and reports nothing, so the 42 stays behind
    // and the comparison below fails.
    double back = 42;
    K_SPLValueFromString(&back, text, err, kDbl);
    ASSERT_TRUE(SameDouble(back, WrittenTextValue(text))) << text << " read " << back;
    // Rounding to fifteen digits can push a finite double over the limit: 1.7976931348623157E308
    // becomes 1.79769313486232E308, which strtod reads as infinity. These cases are counted to
    // prove that they were met.
    overflowing += std::isfinite(d) && std::isinf(std::strtod(text.c_str(), nullptr));
  }
  EXPECT_EQ(err, "");
  EXPECT_GE(overflowing, 4) << "the texts beyond the range are among the samples";
  const TK_SPLDataType flt{K_isFloat, 0};
  for (float f : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN()}) {
    const std::string text = K_SPLValueToString(&f, flt);
    float back = 42;
    K_SPLValueFromString(&back, text, err, flt);
    // SameDouble has to take two NaNs as equal, since == would be false for them.
    EXPECT_TRUE(SameDouble(back, f)) << text << " read " << back;
  }
}

TEST_F(TypesTest, ObjectReferenceAndClassCodeTexts) {
  TN_UDBase* root = new TN_UDBase;
  root->ObjName = "GRoot";
  // Object paths are written from this root, so the global and the cursor "@:" must be set before
  // a reference is turned into text or back.
  K_MainRootObj = root;
  K_UDCursorSetRootByPath(root, "@:");
  TN_UDBase* dir = root->AddOneChild(new TN_UDBase);
  dir->ObjName = "Dir";
  TN_UDBase* leaf = dir->AddOneChild(new TN_UDBase);
  leaf->ObjName = "with blank";
  p3::HRef slot = p3::HeapRef(leaf);
  std::string text = K_SPLValueToString(&slot, kRef);
  // A name with a blank is quoted inside the path, so that the path can still be split into its
  // parts.
  EXPECT_EQ(text, "@:Dir\\\"with blank\"");
  p3::HRef back = 0;
  std::string err;
  // Here the type's flag asks for counting, with no mode argument involved. The leaf goes from 1,
  // held by its parent, to 2.
  K_SPLValueFromString(&back, text, err, {K_isUDRef, K_ffCountUDRef});
  EXPECT_EQ(back, slot);
  EXPECT_EQ(leaf->RefCounter, 2) << "read into a counted place: counted";
  // A pair of quotes is the text of a null reference. Reading it into the counted slot releases
  // the old object, 2 to 1.
  K_SPLValueFromString(&back, "\"\"", err, {K_isUDRef, K_ffCountUDRef});
  EXPECT_EQ(back, 0u);
  EXPECT_EQ(leaf->RefCounter, 1);
  K_SPLValueFromString(&back, "@:Dir\\missing", err, kRef);
  EXPECT_EQ(back, 0u);
  EXPECT_EQ(K_SPLValueToString(&back, kRef), "\"\"");
  // Class codes by their short names.
  int32_t ci = K_UDFieldsDescrCI;
  EXPECT_EQ(K_SPLValueToString(&ci, {K_isUDTypeCI, 0}), "FieldsDescription");
  int32_t rd = 0;
  K_SPLValueFromString(&rd, "UDMem", err, {K_isUDTypeCI, 0});
  EXPECT_EQ(rd, 2);
  // An unknown class name throws instead of filling err, unlike an object path that leads nowhere.
  EXPECT_THROW(K_SPLValueFromString(&rd, "NoClass", err, {K_isUDTypeCI, 0}), p3::Exception);
  // The cursors and the global still refer to the tree, so they are cleared before the root is
  // released.
  K_UDFreeCursors();
  K_MainRootObj = nullptr;
  TN_UDBase::ReleaseRef(root);
}

TEST_F(TypesTest, BadTextsLeaveValuesUnchanged) {
  // The rows cover text that is no number, fractions for an integer, and values just outside the
  // range: 128 for a signed byte, or 4294967296, one more than four unsigned bytes hold. A float
  // beyond its range is refused, whereas a double's text beyond the range becomes the largest
  // double.
  struct Row {
    int32_t code;
    const char* text;
  } rows[] = {
      {K_isByte, "300"},  {K_isByte, "-1"},      {K_isByte, "abc"},     {K_isShort, "40000"},
      {K_isInt1, "128"},  {K_isUInt2, "-1"},     {K_isUInt4, "-1"},     {K_isUInt4, "4294967296"},
      {K_isInteger, "2147483648"}, {K_isInteger, "1.5"}, {K_isInt64, "99999999999999999999"},
      {K_isDouble, "abc"}, {K_isDouble, ""},     {K_isFloat, "1e"},      {K_isFloat, "3.5e38"},
      {K_isFloat, "-1e300"},
  };
  for (const Row& r : rows) {
    TK_SPLDataType t{r.code, 0};
    Val v(t);
    // The pattern is neither zero nor a parsed value, so a stray write shows up, even one that
    // just clears the field.
    std::fill(v.b.begin(), v.b.end(), uint8_t(0x11));
    std::vector<uint8_t> old = v.b;
    EXPECT_EQ(FromText(t, v, r.text), "") << r.text;
    EXPECT_EQ(v.b, old) << r.code << " " << r.text;
  }
  Val u({K_isUndef, 0});
  EXPECT_EQ(FromText({K_isUndef, 0}, u, "x"), " > \"x\"");
  Val tc({K_isTypeCode, 0});
  // An unknown type name is an exception; there is no error text to check.
  EXPECT_THROW(FromText({K_isTypeCode, 0}, tc, "NoType"), TK_SPLTypeNameError);
  // Flagged values are not read at all.
  int32_t p = 7;
  std::string err;
  K_SPLValueFromString(&p, "9", err, {K_isInteger, K_ffPointer});
  K_SPLValueFromString(&p, "9", err, {K_isInteger, K_ffObsolete});
  EXPECT_EQ(p, 7);
}

TEST_F(TypesTest, EnumerationAndSetTexts) {
  TK_UDFieldsDescr* e = Members("TColorKind", {"Red", "Green", "Blue"}, K_fdtEnum);
  TK_UDFieldsDescr* s = Members("TSetABC", {"a", "b", "c"}, K_fdtSet);
  EXPECT_EQ(e->RecSize, 1);
  EXPECT_EQ(s->RecSize, 1);
  uint8_t v = 0;
  std::string err;
  // The value is the member's position, so Blue is 2. Names are matched without regard to case,
  // and writing gives the declared spelling back.
  K_SPLValueFromString(&v, "blue", err, T(e));
  EXPECT_EQ(err, "");
  EXPECT_EQ(v, 2);
  EXPECT_EQ(K_SPLValueToString(&v, T(e)), "Blue");
  K_SPLValueFromString(&v, "", err, T(e));
  EXPECT_EQ(err, "");
  EXPECT_EQ(v, 2) << "an empty text leaves an enumeration as it is";
  K_SPLValueFromString(&v, "Purple", err, T(e));
  EXPECT_EQ(err, " while parsing \"Purple\"");
  EXPECT_EQ(v, 2);

  // Member number i sets bit i, so "[a c]" is 1 + 4 = 5, and naming a member twice sets the same
  // bit. The bits column has no meaning in the rows with an error.
  struct Row {
    const char* text;
    uint8_t bits;
    const char* err;
  } rows[] = {
      {"[a c]", 0x05, ""}, {"[a a]", 0x01, ""}, {"[]", 0x00, ""}, {" [ B ] ", 0x02, ""},
      {"a c", 0xFF, "while parsing type ->TSetABC while parsing \"a c\""},
      {"[a x]", 0xFF, "while parsing type ->TSetABC while parsing \"x\""},
  };
  for (const Row& r : rows) {
    // Starting with all bits set shows that reading replaces the set instead of adding to it: "[]"
    // must end at 0.
    uint8_t b = 0xFF;
    K_SPLValueFromString(&b, r.text, err, T(s));
    // err still holds the message about "Purple" when the first row is read, so the empty result
    // also proves that a successful read clears it.
    EXPECT_EQ(err, r.err) << r.text;
    if (!*r.err) {
      EXPECT_EQ(b, r.bits) << r.text;
    }
  }
  uint8_t b = 0x05;
  EXPECT_EQ(K_SPLValueToString(&b, T(s)), "[a c]");
  b = 0;
  EXPECT_EQ(K_SPLValueToString(&b, T(s)), "[]");
}

TEST_F(TypesTest, RecordAndArrayTextsRoundTrip) {
  RecTypes rt = MakeRec(*this);
  TK_UDFieldsDescr* s = Members("TSet3", {"a", "b", "c"}, K_fdtSet);
  // Old and Alt are there to be skipped: the obsolete and the variant field have no token, so the
  // text has five tokens for seven fields.
  TK_UDFieldsDescr* rec2 = Type("TRec2", {{"Id", kInt}, {"Sub", T(rt.inner)}, {"Tags", T(s)},
                                          {"Old", {K_isInteger, K_ffObsolete}}, {"Alt", {K_isInteger, K_ffVariant}},
                                          {"Nums", {K_isDouble, K_ffArray}}, {"Title", kStr}});
  Val v(T(rec2));
  const char* text = "7 (\"a b\" 2.5) ([a c]) (1 2.5 -3) \"x y\"";
  EXPECT_EQ(FromText(T(rec2), v, text), "");
  std::string out = K_SPLValueToString(v.p(), T(rec2));
  EXPECT_EQ(out, text);
  // Mode 1 writes name:value pairs closed by semicolons, with strings unquoted.
  EXPECT_EQ(K_SPLValueToString(v.p(), T(rec2), 1), "Id:7;Sub:(S:a b;D:2.5;);Tags:([a c]);Nums:(1 2.5 -3);Title:x y;");
  Val w(T(rec2));
  EXPECT_EQ(FromText(T(rec2), w, out), "");
  EXPECT_TRUE(K_CompareSPLData(v.p(), w.p(), T(rec2)));
  // Null and empty arrays in a record are one empty token and stay empty.
  Val e(T(rec2));
  EXPECT_EQ(K_SPLValueToString(e.p(), T(rec2)), "0 (\"\" 0) [] \"\" \"\"");
  EXPECT_EQ(FromText(T(rec2), e, "0 (\"\" 0) [] \"\" \"\""), "");
  const int32_t nums = rec2->GetFieldExecDescr(rec2->GetFieldIndex("Nums"))->FieldPos;
  // Reading the empty token replaced the null reference by an array of length 0. Both states are
  // written as the same token, so the text alone cannot tell them apart.
  EXPECT_NE(K_LoadRef(e.b.data() + nums), 0u);
  EXPECT_EQ(TK_RArray::ALength(K_GetRArrayAt(e.b.data() + nums)), 0);
  EXPECT_EQ(K_SPLValueToString(e.p(), T(rec2)), "0 (\"\" 0) [] \"\" \"\"");
  K_FreeSPLData(e.p(), false, T(rec2));
  // A failing field stops the reading and names the field.
  Val bad(T(rec2));
  // The two fields before Tags have been read by then and stay in the record, so it still has to
  // be freed at the end. The message runs from the outer type to the inner one and finally the
  // rejected word.
  EXPECT_EQ(FromText(T(rec2), bad, "1 (\"\" 0) ([z])"),
            "while parsing type ->TRec2.Tags while parsing type ->TSet3 while parsing \"z\"");
  // Arrays: one token per element; a null array is "".
  TK_SPLDataType arrT{K_isDouble, K_ffArray};
  p3::HRef none = 0;
  EXPECT_EQ(K_SPLValueToString(&none, arrT), "\"\"");
  TK_SPLDataType recArr = T(rt.inner, K_ffArray);
  p3::HRef ra = 0;
  std::string err;
  // The slot starts as null, and reading creates the array with one element for each parenthesised
  // token.
  K_SPLValueFromString(&ra, "(a 1) (\"b c\" 2) (d 3)", err, recArr);
  EXPECT_EQ(err, "");
  TK_RArray* a = K_GetRArrayAt(&ra);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->ElemCount, 3);
  EXPECT_EQ(a->GetElemsAsString(), "(a 1) (\"b c\" 2) (d 3)");
  EXPECT_EQ(a->SetElemsFromString("(x 1)"), "");
  EXPECT_EQ(a->ElemCount, 1) << "the array ends as long as the tokens";
  EXPECT_EQ(a->SetElemsFromString("(x 1) (y z)"), "") << "a number that is no number leaves the value";
  TK_RArray* b = new TK_RArray(0, {K_isByte, 0});
  EXPECT_EQ(b->SetElemsFromString("1 2 x"), "");
  // An empty text leaves the array as it is, so the count stays 3 from the call before. That call
  // counted "x" as an element although it is no number.
  EXPECT_EQ(b->SetElemsFromString(""), "");
  EXPECT_EQ(b->ElemCount, 3);
  TK_RArray::ARelease(b);
  TK_RArray* u = new TK_RArray(0, {K_isUndef, K_ffArray});
  // The element type and size are set by hand to give the array elements that no text can be read
  // into. Reading stops at the first one, so the message names [0] and "1" and says nothing of
  // "2".
  u->ElemSType = TK_SPLDataType(K_isUndef, 0);
  u->ElemSize = 4;
  EXPECT_EQ(u->SetElemsFromString("1 2"), "in [0]  > \"1\"");
  TK_RArray::ARelease(u);
  K_FreeSPLData(&ra, false, recArr);
  K_FreeSPLData(v.p(), false, T(rec2));
  K_FreeSPLData(w.p(), false, T(rec2));
  K_FreeSPLData(bad.p(), false, T(rec2));
}

TEST_F(TypesTest, VariableArraysHoldArraysOrObjects) {
  TK_SPLDataType va{K_isInteger, K_ffVArray | 0x100};
  p3::HRef place = 0;
  // While the place is null the declared element type is reported; once it holds an array, that
  // array's own type counts, Double below. The 0x100 flag passes through both times.
  EXPECT_EQ(K_GetVArrayExecType(&place, va), TK_SPLDataType(K_isInteger, K_ffArray | 0x100));
  TK_RArray* a = new TK_RArray(2, {K_isDouble, 0});
  EXPECT_TRUE(K_SetVArrayField(&place, p3::HeapRef(a), 0));  // handed over
  EXPECT_EQ(K_GetVArrayExecType(&place, va), TK_SPLDataType(K_isDouble, K_ffArray | 0x100));
  // Storing the array that is already there changes nothing and returns false.
  EXPECT_FALSE(K_SetVArrayField(&place, p3::HeapRef(a), 2));
  EXPECT_EQ(K_GetRArrayVarPtr(&place), &place);
  // Copy-on-write: a shared array is replaced by a private copy.
  p3::HRef other = 0;
  K_MoveSPLData(&place, &other, va, 0);
  EXPECT_EQ(a->RefCounter, 1);
  // place lets go of the shared array, whose counter falls from 1 to 0 because other is now its
  // single holder, and gets a copy. A second call finds no other holder and returns the same copy.
  TK_RArray* u = K_MakeVArrayUnique(&place);
  EXPECT_NE(u, a);
  EXPECT_EQ(a->RefCounter, 0);
  EXPECT_EQ(K_MakeVArrayUnique(&place), u) << "already unique";
  // The private copy is released and place shares the first array with other again.
  K_SetRArrayVar(&place, a);
  EXPECT_EQ(a->RefCounter, 1);
  // An object in a variable array.
  TN_UDBase* o = new TN_UDBase;
  holder->AddOneChild(o);
  // The last argument 1 counts the object, 1 to 2, where 0 handed the array over earlier. The
  // slot's old array loses a holder but lives on in place.
  EXPECT_TRUE(K_SetVArrayField(&other, p3::HeapRef(o), 1));
  EXPECT_EQ(a->RefCounter, 0) << "the old array was released";
  EXPECT_EQ(o->RefCounter, 2);
  EXPECT_EQ(K_GetVArrayExecType(&other, va), TK_SPLDataType(K_isUDRef, 0));
  EXPECT_EQ(K_GetRArrayVarPtr(&other), nullptr) << "a plain object holds no array";
  K_FreeSPLData(&other, true, va);
  EXPECT_EQ(o->RefCounter, 1);
  K_FreeSPLData(&place, false, va);
  EXPECT_EQ(place, 0u);
}

TEST_F(TypesTest, VectorsMatricesAndSearches) {
  std::vector<p3::HRef> src;
  for (const char* s : {"a", "b", "c", "d"}) src.push_back(p3::hstr::New(s, 1));
  std::vector<p3::HRef> dst(4, 0);
  // Entry i names the source for destination i, and -1 skips that destination, so three of four
  // are moved: d, nothing, a, a. The text "a" then has 1 + 2 = 3 references.
  const int32_t inds[] = {3, -1, 0, 0};
  EXPECT_EQ(K_MoveSPLVectorBySIndex(dst.data(), -1, src.data(), -1, 4, kStr, 0, inds), 3);
  EXPECT_EQ(SlotText(&dst[0]), "d");
  EXPECT_EQ(dst[1], 0u);
  EXPECT_EQ(SlotText(&dst[3]), "a");
  EXPECT_EQ(p3::hstr::Refs(src[0]), 3);
  std::vector<p3::HRef> d2(4, 0);
  // Here entry i names the destination for source i: a goes to 1, b is skipped, c goes to 3 and d
  // to 0. The destination step is 0 this time and lands where a step of 4 would, as -1 does.
  const int32_t dinds[] = {1, -1, 3, 0};
  EXPECT_EQ(K_MoveSPLVectorByDIndex(d2.data(), 0, src.data(), 4, 4, kStr, 0, dinds), 3);
  EXPECT_EQ(SlotText(&d2[1]), "a");
  EXPECT_EQ(SlotText(&d2[3]), "c");
  EXPECT_EQ(SlotText(&d2[0]), "d");
  EXPECT_EQ(K_IndexOfSPLData(&src[2], src.data(), -1, 4, kStr), 2);
  p3::HRef z = p3::hstr::New("zz", 2);
  EXPECT_EQ(K_IndexOfSPLData(&z, src.data(), -1, 4, kStr), -1);
  EXPECT_FALSE(K_CompareSPLVectors(src.data(), -1, dst.data(), -1, 4, kStr));
  EXPECT_TRUE(K_CompareSPLVectors(src.data(), -1, src.data(), 4, 4, kStr));
  // 2 x 2 matrix of integers by row and column index lists.
  int32_t m[6] = {1, 2, 3, 4, 5, 6};  // 3 columns, 2 rows
  int32_t out[4] = {};
  // Row 1 of the source is 4, 5, 6, and columns 2 and 0 of it give 6, 4. The row index -1 skips
  // the second output row, which keeps its zeros, so two cells are counted.
  const int32_t ci[] = {2, 0}, ri[] = {1, -1};
  EXPECT_EQ(K_MoveSPLMatrixByIndexes(out, 4, 8, m, 4, 12, 2, 2, kInt, 0, ci, ri), 2);
  EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{6, 4, 0, 0}));
  for (auto* v : {&src, &dst, &d2})
    for (p3::HRef& r : *v) K_FreeSPLData(&r, false, kStr);
  p3::hstr::Release(z);
}

}  // namespace

// ---- copies whose source lives in what the destination's old value owns ----

namespace {

// An object that owns a record array, as record-array objects do.
class ArrayOwnerObj : public TN_UDBase {
public:
  // The object owns this array and releases it in its destructor, so records inside it disappear
  // together with the object.
  TK_RArray* R = nullptr;
  // The flag lives in the test, not in the object, so it can still be read after the destructor
  // has set it.
  bool* destroyed = nullptr;
  ~ArrayOwnerObj() override {
    TK_RArray::ARelease(R);
    if (destroyed) *destroyed = true;
  }
};

// TNode {Name: String; Kids: arrayof TNode} (and variants): values built
// through the descriptor's layout.
struct NodeValues {
  TK_UDFieldsDescr* type;
  int32_t namePos, kidsPos;
  // The fields are found by position: the first must be Name and the second Kids. Further fields,
  // like V, are left as they are.
  NodeValues(TK_UDFieldsDescr* t) : type(t), namePos(t->FDFieldsArray[0].FieldPos), kidsPos(t->FDFieldsArray[1].FieldPos) {}
  // An array of nodes with the given names; every node gets `grand` kids named
  // after it.
  TK_RArray* Kids(std::initializer_list<const char*> names, int grand = 0) const {
    TK_RArray* a = K_RCreateByTypeCode(int32_t(names.size()), 0, {type->TypeCode(), 0});
    int32_t i = 0;
    for (const char* n : names) {
      std::vector<std::string> gk;
      // With grand 0 the nodes get a null Kids slot, not an empty array. The grandchildren
      // themselves never have kids.
      TK_RArray* sub = grand ? K_RCreateByTypeCode(grand, 0, {type->TypeCode(), 0}) : nullptr;
      for (int32_t g = 0; g < grand; ++g) Set(sub->ElemPtr(g), std::string(n) + ".kid", nullptr);
      Set(a->ElemPtr(i++), n, sub);
    }
    return a;
  }
  void Set(void* v, std::string_view name, TK_RArray* kids) const {
    PutSlotText(static_cast<uint8_t*>(v) + namePos, name);
    // The slot takes over the caller's hold on the array, so an array passed here has one holder
    // and must not be released by the caller.
    K_PutRArrayAt(static_cast<uint8_t*>(v) + kidsPos, kids);
  }
  std::string Name(const void* v) const { return SlotText(static_cast<const uint8_t*>(v) + namePos); }
  TK_RArray* KidsOf(const void* v) const { return K_GetRArrayAt(static_cast<const uint8_t*>(v) + kidsPos); }
};

TK_UDFieldsDescr* SelfNodeType(TN_UDBase* holder, const char* name, bool withVArray) {
  auto* d = new TK_UDFieldsDescr;
  d->ObjName = name;
  holder->AddOneChild(d);
  d->AddField("Name", K_isString, 0);
  // The type code is used before the layout is finished. That works because the field is an array,
  // stored as a reference of fixed size, so the size of the node itself is not needed yet.
  d->AddField("Kids", d->TypeCode(), K_ffArray);  // the type is its own child
  if (withVArray) d->AddField("V", K_isInteger, K_ffVArray);
  d->EndFields();
  return d;
}

}  // namespace

// parent := parent.Kids[0] where parent.Kids holds the only reference to its
// array: the source lives in the array the copy releases. Every path that
// copies by type must read the whole source before the array goes.
TEST_F(TypesTest, CopyFromInsideTheDestinationsOwnArray) {
  TK_UDFieldsDescr* plain = SelfNodeType(holder, "TNode", false);
  TK_UDFieldsDescr* withV = SelfNodeType(holder, "TVNode", true);  // copied field by field
  // The rows pair the ways of copying a record: whole or field by field, shared or deep, and
  // through K_MoveSPLData or the descriptor itself.
  struct Row {
    const char* what;
    TK_UDFieldsDescr* type;
    int32_t mode;
    bool byType;  // K_MoveSPLData, else the descriptor's MoveData
  } rows[] = {
      {"shared copy of a record", plain, K_mdfFreeDest, false},
      {"shared copy by type", plain, K_mdfFreeDest, true},
      {"deep copy by type", plain, K_mdfSafeCopy, true},
      {"field by field", withV, K_mdfFreeDest | K_mdfCountUDRef, false},
      {"field by field, deep", withV, K_mdfSafeCopy, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    NodeValues nv(row.type);
    std::vector<uint8_t> parent(size_t(row.type->RecSize), 0);
    nv.Set(parent.data(), "root", nv.Kids({"kid0", "kid1"}, 1));
    // src points into the array that parent owns, so it is valid only until the copy lets that
    // array go.
    const void* src = nv.KidsOf(parent.data())->ElemPtr(0);
    if (row.byType) K_MoveSPLData(src, parent.data(), {row.type->TypeCode(), 0}, row.mode);
    else row.type->MoveData(src, parent.data(), row.mode);
    EXPECT_EQ(nv.Name(parent.data()), "kid0");
    TK_RArray* kids = nv.KidsOf(parent.data());
    ASSERT_NE(kids, nullptr);
    ASSERT_EQ(kids->ALength(), 1);
    EXPECT_EQ(nv.Name(kids->ElemPtr(0)), "kid0.kid");
    // In a shared copy the kid's array first gains parent as a second holder, then loses the old
    // one when the outer array is destroyed, so the counter is back at 0. A deep copy gets there
    // with a new array.
    EXPECT_EQ(kids->RefCounter, 0) << "the kid's array has one holder now";
    row.type->FreeData(parent.data(), 0, true);
  }
  // The type is its own child through Kids. Dropping that link breaks the cycle, so the type does
  // not keep itself alive once the holder lets it go.
  plain->DeleteOneChild(plain);
  withV->DeleteOneChild(withV);
}

// Vectors and element copies: a later source lives in the array that an
// earlier destination held.
TEST_F(TypesTest, VectorAndElementCopiesFromInsideReleasedArrays) {
  TK_UDFieldsDescr* node = SelfNodeType(holder, "TNode", false);
  NodeValues nv(node);
  const TK_SPLDataType t{node->TypeCode(), 0};
  // Two destinations; the first holds the only reference to the sources.
  std::vector<uint8_t> dst(size_t(node->RecSize) * 2, 0);
  nv.Set(dst.data(), "d0", nv.Kids({"s0", "s1"}));
  // Writing s0 over the first destination drops the array in which s1 still waits to be read.
  // Freeing the old value at once would lose the second source, so the release has to come after
  // the last read.
  K_MoveSPLVector(dst.data(), -1, nv.KidsOf(dst.data())->FirstElemPtr(), -1, 2, t, K_mdfFreeDest);
  EXPECT_EQ(nv.Name(dst.data()), "s0");
  EXPECT_EQ(nv.Name(dst.data() + node->RecSize), "s1");
  K_FreeSPLData(dst.data(), true, t);
  K_FreeSPLData(dst.data() + node->RecSize, true, t);
  // An array element replaced by an element of its own kids.
  TK_RArray* arr = nv.Kids({"p0"}, 2);
  // The new value is the second kid of the element being replaced. It has no kids of its own,
  // hence the null below, and its text must be held before the old element is freed.
  arr->SetElems(nv.KidsOf(arr->ElemPtr(0))->ElemPtr(1), false, 0, 1);
  EXPECT_EQ(nv.Name(arr->ElemPtr(0)), "p0.kid");
  EXPECT_EQ(nv.KidsOf(arr->ElemPtr(0)), nullptr);
  TK_RArray::ARelease(arr);
  node->DeleteOneChild(node);
}

// A counted object field whose object owns the source: r := r.Obj.R[0].
TEST_F(TypesTest, CopyFromInsideAnObjectTheDestinationReleases) {
  TK_UDFieldsDescr* rec = Type("TOwned", {{"Name", kStr}, {"Obj", {K_isUDRef, 0}}});
  const int32_t objPos = rec->FDFieldsArray[1].FieldPos;
  // Both modes have to release the old value and count objects, since the test expects the owner
  // to be destroyed under each of them.
  for (int32_t mode : {K_mdfFreeDest | K_mdfCountUDRef, int32_t(K_mdfSafeCopy)}) {
    SCOPED_TRACE(mode);
    bool destroyed = false;
    auto* owner = new ArrayOwnerObj;
    owner->destroyed = &destroyed;
    owner->R = K_RCreateByTypeCode(1, 1, {rec->TypeCode(), 0});
    PutSlotText(owner->R->ElemPtr(0), "inner");
    std::vector<uint8_t> r(size_t(rec->RecSize), 0);
    PutSlotText(r.data(), "outer");
    K_SetUDRefField(r.data() + objPos, owner, true);  // r is its only holder
    // The chain is r, owner, R, source: releasing r's old Obj field destroys the owner, its array
    // and the record being copied. The source's text and its null Obj must be read before that
    // happens.
    K_MoveSPLData(owner->R->ElemPtr(0), r.data(), {rec->TypeCode(), 0}, mode);
    // This confirms that the dangerous order really occurred; with another holder the owner would
    // survive and the checks below would prove little.
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(SlotText(r.data()), "inner");
    EXPECT_EQ(K_GetUDRefAt(r.data() + objPos), nullptr);
    rec->FreeData(r.data(), 0, true);
  }
}
