// The record-array helpers and the test-data fills against arrays of the
// installed SPL types: record layouts, element access, type-pair tests,
// destination ranges, the contour-attribute preparation, copying an edited
// field into marked objects, description lines, splitting by weights and
// the number, matrix, colour and text fills.
#include "draw/array_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "draw/output_params.h"
#include "draw_units.h"
#include "platform/exceptions.h"
#include "platform/random.h"
#include "tree/record_object.h"
#include "tree/type_descriptors.h"
#include "tree/typed_values.h"

namespace {

// Fixture that owns what the tests create: arrays go into one list and record objects into
// another, and TearDown releases both, so a test that stops early at a failed ASSERT still gives
// its memory back. A test adds an array through Keep or NewArray exactly once; a second entry
// would release it twice.
struct ArrayUtilsTest : DrawUnitsTest {
  std::vector<TK_RArray*> arrays;
  std::vector<TN_UDBase*> objects;
  void SetUp() override {
    DrawUnitsTest::SetUp();
    // Registered before a test body runs, because creating a TN_ContAttr array already runs the
    // initialiser. ContourAttributes relies on this when it checks elements right after NewArray.
    K_RegRAInitFunc("TN_ContAttr", &N_InitContAttrElems);
  }
  void TearDown() override {
    for (TK_RArray* a : arrays) TK_RArray::ARelease(a);
    for (TN_UDBase* o : objects) TN_UDBase::ReleaseRef(o);
    // The initialiser and action tables outlive a test, so they are emptied here. Otherwise the
    // TN_ExpParams initialiser that one test registers would still act on arrays made in the next.
    K_ClearRAInitFuncs();
    N_FreeActionProcs();
    DrawUnitsTest::TearDown();
  }
  // Takes over the caller's reference and returns the same pointer, so that a creating call can be
  // wrapped in it. An array made through a by-reference parameter is kept after that call, once
  // the variable holds the new pointer.
  TK_RArray* Keep(TK_RArray* a) {
    arrays.push_back(a);
    return a;
  }
  TK_RArray* NewArray(const char* type, int32_t n) { return Keep(K_RCreateByTypeName(type, n, 1)); }
  TK_UDRArray* NewObject(const char* type, int32_t n) {
    TK_UDRArray* o = K_CreateUDByTypeName(type, n);
    // Gives the object the one reference that TearDown hands back through ReleaseRef.
    o->RefCounter = 1;
    objects.push_back(o);
    return o;
  }
};

}  // namespace

// The records of N_DrawTypes are laid out as the program reads them.
TEST_F(ArrayUtilsTest, RecordLayouts) {
  // Sizes are literals where the layout is fixed by the SPL record, and sizeof where a C++ struct
  // is laid over the record's bytes. The records carry no tail padding: in TN_ExpParams the image
  // part starts at 12 and takes 56 bytes, the text part starts at 68 and takes 21, which gives 89.
  struct Size { const char* type; int32_t size; } sizes[] = {
      {"TN_LogFont", 42}, {"TN_WinLogFont", 60}, {"TN_NFont", 77}, {"TN_ContAttr", 36},
      {"TN_PointAttr2", 48}, {"TN_PointAttr1", 44}, {"TN_ContAttrArray", 4}, {"TN_UObjPathFlags", 1},
      {"TN_RAFillNumParams", int32_t(sizeof(TN_RAFillNumParams))},
      {"TN_2DRAFillNumParams", int32_t(sizeof(TN_2DRAFillNumParams))},
      {"TN_RAFillColParams", int32_t(sizeof(TN_RAFillColParams))},
      {"TN_RAFillStrParams", int32_t(sizeof(TN_RAFillStrParams))},
      {"TN_ImageFilePar", 56}, {"TN_TextFilePar", 21}, {"TN_ExpParams", 89}};
  for (const Size& s : sizes) EXPECT_EQ(K_GetSPLTypeSize(K_GetSPLTypeCode(s.type)), s.size) << s.type;
  // Equal sizes would not reveal two fields that changed places, so the offsets are compared too.
  // The offsetof rows tie the C++ members to the SPL fields of the same name; a field moved on one
  // side fails here.
  struct Pos { const char* type; const char* field; int32_t pos; } fields[] = {
      {"TN_LogFont", "Size", 4}, {"TN_LogFont", "NormWeight", 10}, {"TN_LogFont", "FaceName", 18},
      {"TN_LogFont", "Factor1", 22}, {"TN_LogFont", "CharSpacing", 38},
      {"TN_WinLogFont", "lfCharSet", 23}, {"TN_WinLogFont", "lfQuality", 26}, {"TN_WinLogFont", "lfFace0", 28},
      {"TN_NFont", "FaceName", 60}, {"TN_NFont", "Size", 64}, {"TN_NFont", "Weight", 68},
      {"TN_NFont", "Bold", 72}, {"TN_NFont", "WinHandle", 73},
      {"TN_ContAttr", "DashUnit", 3}, {"TN_ContAttr", "BorderWidth", 8}, {"TN_ContAttr", "FillColor", 16},
      {"TN_ContAttr", "Dashes", 24}, {"TN_ContAttr", "Markers", 28},
      {"TN_PointAttr2", "Flags", 2}, {"TN_PointAttr2", "ShiftX", 28}, {"TN_PointAttr2", "ShiftY", 32},
      {"TN_PointAttr2", "Params", 44},
      {"TN_PointAttr1", "FillColor", 4}, {"TN_PointAttr1", "ShiftX", 28}, {"TN_PointAttr1", "AlignY", 40},
      {"TN_2DRAFillNumParams", "Center", int32_t(offsetof(TN_2DRAFillNumParams, Center))},
      {"TN_2DRAFillNumParams", "Peak", int32_t(offsetof(TN_2DRAFillNumParams, Peak))},
      {"TN_2DRAFillNumParams", "RadiusY", int32_t(offsetof(TN_2DRAFillNumParams, RadiusY))},
      {"TN_2DRAFillNumParams", "Format", int32_t(offsetof(TN_2DRAFillNumParams, Format))},
      {"TN_RAFillNumParams", "NumDigits", int32_t(offsetof(TN_RAFillNumParams, NumDigits))},
      {"TN_RAFillNumParams", "Angle2", int32_t(offsetof(TN_RAFillNumParams, Angle2))},
      {"TN_RAFillColParams", "Color2", int32_t(offsetof(TN_RAFillColParams, Color2))},
      {"TN_RAFillStrParams", "Format", int32_t(offsetof(TN_RAFillStrParams, Format))},
      {"TN_RAFillStrParams", "Numbers", int32_t(offsetof(TN_RAFillStrParams, Numbers))},
      {"TN_ExpParams", "EPMode", 1}, {"TN_ExpParams", "EPFlags3", 3}, {"TN_ExpParams", "EPFileName", 4},
      {"TN_ExpParams", "EPImageExt", 8}, {"TN_ExpParams", "EPImage", 12}, {"TN_ExpParams", "EPTextFile", 68},
      {"TN_ImageFilePar", "IFPPixFmt", 1}, {"TN_ImageFilePar", "IFPSizePix", 4},
      {"TN_ImageFilePar", "IFPSizeMm", 12}, {"TN_ImageFilePar", "IFPResDPI", 20},
      {"TN_ImageFilePar", "IFPTranspColor", 28}, {"TN_ImageFilePar", "IFPJPEGQuality", 32},
      {"TN_ImageFilePar", "IFPExpFlags", 36}, {"TN_ImageFilePar", "IFPPixRect", 40},
      {"TN_TextFilePar", "TFPMode", 4}, {"TN_TextFilePar", "TFPText1", 5}, {"TN_TextFilePar", "TFPText2", 9},
      {"TN_TextFilePar", "TFPValue", 13}, {"TN_TextFilePar", "TFPText3", 17}};
  for (const Pos& f : fields) EXPECT_EQ(p3test::FieldPos(f.type, f.field), f.pos) << f.type << "." << f.field;
}

TEST_F(ArrayUtilsTest, TypePairTests) {
  // The first two pairs share the low flag byte 0x01 and differ in bits 8 and 9 alone.
  const TK_SPLDataType a(K_isInteger, 0x101), same(K_isInteger, 0x201), arr(K_isInteger, 0x001 | K_ffArray);
  // Code -1 matches nothing, not even an identical pair.
  EXPECT_FALSE(N_SameDTCodes(TK_SPLDataType(-1, 0), TK_SPLDataType(-1, 0)));
  EXPECT_TRUE(N_SameDTCodes(a, same));  // only the low bytes of the flags count
  // K_ffArray lies in the low byte, so an Integer and an array of Integer count as different
  // types.
  EXPECT_FALSE(N_SameDTCodes(TK_SPLDataType(K_isInteger, 0), TK_SPLDataType(K_isInteger, K_ffArray)));
  EXPECT_FALSE(N_SameDTCodes(TK_SPLDataType(K_isInteger, 0), TK_SPLDataType(K_isDouble, 0)));
  // The kind is the number held in flag bits 8 and 9: 0x2FF gives 2, 0x700 gives 3 because bit 10
  // is cut off, and flags confined to the low byte give 0.
  EXPECT_EQ(N_GetTypeArrayKind(TK_SPLDataType(0, 0x2FF)), 2);
  EXPECT_EQ(N_GetTypeArrayKind(TK_SPLDataType(0, 0x700)), 3);
  EXPECT_EQ(N_GetTypeArrayKind(arr), 0);
  // The test is a case-sensitive match of the prefix "arrayof" at the start of the name. Neither a
  // space nor an element type has to follow, and "varrayof" fails because the prefix starts one
  // character late.
  struct Case { const char* name; bool yes; } names[] = {
      {"arrayof Integer", true}, {"arrayofInteger", true}, {"arrayof", true},
      {"ArrayOf Integer", false}, {"arrayo", false}, {"varrayof Integer", false}, {"", false}};
  for (const Case& c : names) EXPECT_EQ(N_IsArrayOfTypeName(c.name), c.yes) << c.name;
  TK_SPLDataType t;
  // Kind 3 sets both array flags in the low byte. The same variable is then reused with kind 0,
  // which shows that old flags are cleared and not merged.
  N_SetTypeFlags(3, "Double", t);
  EXPECT_EQ(t.TypeCode, K_isDouble);
  EXPECT_EQ(t.TypeFlags & 0xFF, uint32_t(K_ffArray | K_ffVArray));
  N_SetTypeFlags(0, "TN_LogFont", t);
  EXPECT_EQ(t.TypeCode, K_GetSPLTypeCode("TN_LogFont").TypeCode);
  EXPECT_EQ(t.TypeFlags & 0xFF, 0u);
}

// Element access takes an array or the object that holds one.
TEST_F(ArrayUtilsTest, ElementAccessAndMatrixValues) {
  TK_UDRArray* obj = NewObject("Double", 6);
  // Elements run row by row, so a cell's index is row * 3 + column: column 2 of row 1 is element
  // 5, which holds 50.
  obj->R->ASetColsRows(3, 2);
  for (int32_t i = 0; i < 6; ++i) obj->R->At<double>(i) = 10.0 * i;
  EXPECT_EQ(N_RArrayOf(obj), obj->R.get());
  EXPECT_EQ(N_GetRAElemPtr(obj, 4), obj->R->ElemPtr(4));
  EXPECT_EQ(N_GetRAElemPtr(obj->R.get(), 4), obj->R->ElemPtr(4));
  EXPECT_EQ(N_GetRAElemPtr(nullptr, 0), nullptr);
  EXPECT_EQ(N_GetUDRAFirstElemPtr(obj), obj->R->ElemPtr(0));
  struct Cell { int32_t col, row; double v; } cells[] = {
      {0, 0, 0}, {2, 0, 20}, {0, 1, 30}, {2, 1, 50}, {3, 0, 0}, {0, 2, 0}, {-1, 0, 0}};
  // Cells outside the matrix read as 0. Column 3 of row 0 is the telling one: without a column
  // check the index would be 3, a valid element holding 30.
  for (const Cell& c : cells) EXPECT_EQ(N_Get2DRAValue(obj, c.col, c.row), c.v) << c.col << "," << c.row;
  TK_RArray* fl = NewArray("Float", 4);
  fl->ASetColsRows(2, 2);
  fl->At<float>(3) = 2.5f;
  // Column 1 of row 1 in a 2 by 2 matrix is element 3. The value 2.5 is exact in a single, so the
  // comparison needs no tolerance.
  EXPECT_EQ(N_Get2DRAValue(fl, 1, 1), 2.5);
  TK_RArray* ints = NewArray("Integer", 4);
  for (int32_t i = 0; i < 4; ++i) ints->At<int32_t>(i) = i + 1;
  // The elements hold 1 to 4, yet an Integer array gives 0 for these columns: the function reads
  // values from the Double and Float matrices above but not from this one.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(N_Get2DRAValue(ints, i, 0), 0.0);

  // A field path inside the records.
  TK_UDRArray* fonts = NewObject("TN_LogFont", 2);
  TK_SPLDataType ft;
  TN_UDBase* ud = nullptr;
  // The path picks record 1 and then Size, which RecordLayouts places at byte 4. The call also
  // reports the field's type and the object that holds the data.
  void* p = N_GetRAFieldPtr(fonts, "[1].Size", ft, ud);
  EXPECT_EQ(p, static_cast<uint8_t*>(fonts->R->ElemPtr(1)) + 4);
  EXPECT_EQ(ft.TypeCode, K_isFloat);
  EXPECT_EQ(ud, fonts);
  // An unknown field gives a null pointer. ud still held the font object from the call before, so
  // the null checked next shows that the output is overwritten.
  EXPECT_EQ(N_GetRAFieldPtr(fonts->R.get(), "[0].NoSuchField", ft, ud), nullptr);
  EXPECT_EQ(ud, nullptr);
  EXPECT_EQ(N_GetRAFieldPtr(fonts, "[5].Size", ft, ud), nullptr);
}

TEST_F(ArrayUtilsTest, ReplaceObjectByCopy) {
  TK_UDRArray* obj = NewObject("Integer", 3);
  for (int32_t i = 0; i < 3; ++i) obj->R->At<int32_t>(i) = 7 * i;
  void* var = obj;
  // The slot may hold an object or an array. Here the object is replaced in the slot by a separate
  // copy of its array, which the caller owns and must release; the object itself stays with the
  // fixture.
  TK_RArray* copy = Keep(N_ReplaceUDRAByCopy(var, 0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(var, copy);
  EXPECT_NE(copy, obj->R.get());
  ASSERT_EQ(copy->ALength(), 3);
  copy->At<int32_t>(2) = 99;
  EXPECT_EQ(obj->R->At<int32_t>(2), 14);  // the object's array stays as it was
  // A slot that already holds an array is returned as it is, with no second copy. The result is
  // therefore not passed to Keep again.
  void* same = copy;
  EXPECT_EQ(N_ReplaceUDRAByCopy(same, 0), copy);
  EXPECT_EQ(same, copy);
}

TEST_F(ArrayUtilsTest, PrepareArrays) {
  TK_RArray* a = nullptr;
  N_PrepRArray(a, 3, "Integer");
  Keep(a);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->ALength(), 3);
  // An empty type name is accepted when the array exists, since its element type is known. With a
  // null array there is nothing to take the type from, and the call raises, as checked below.
  N_PrepRArray(a, 5, "");
  EXPECT_EQ(a->ALength(), 5);
  N_PrepRArray(a, 2, "Integer");
  EXPECT_EQ(a->ALength(), 5);  // never shrinks
  TK_RArray* none = nullptr;
  EXPECT_THROW(N_PrepRArray(none, 1, ""), p3::EAssertionFailed);

  // Destination ranges: (source length, source start, count, destination
  // length (-1 none), destination start) -> count, destination length.
  struct Range { int32_t srcLen, srcInd, count, dstLen, dstInd, result, dstAfter; } ranges[] = {
      {10, 2, -1, -1, 0, 7, 7},  {10, 0, 0, -1, 0, 10, 10}, {10, 2, 3, 8, 4, 3, 8},
      {10, 2, 3, 5, 4, 3, 7},    {10, 9, -5, -1, 0, 0, -1},  {10, 0, 4, 0, 1, 4, 5}};
  // A count of 0 or less is measured from the end of the source: length + count - start. Length
  // 10, start 2 and count -1 give 7; start 9 and count -5 give -4, which becomes 0 and creates no
  // destination. The destination grows to start + count when shorter, so 4 + 3 lengthens 5 to 7
  // but leaves 8 alone.
  for (const Range& r : ranges) {
    TK_RArray* src = NewArray("Integer", r.srcLen);
    TK_RArray* dst = r.dstLen < 0 ? nullptr : NewArray("Integer", r.dstLen);
    TK_RArray* before = dst;
    EXPECT_EQ(N_PrepDstRARange(src, r.srcInd, dst, "Integer", r.count, r.dstInd), r.result) << r.srcInd;
    // A destination from NewArray is already on the fixture's list; just the one created by the
    // call has to be added.
    if (!before && dst) Keep(dst);
    EXPECT_EQ(dst ? dst->ALength() : -1, r.dstAfter) << r.srcInd << " " << r.count;
  }
  TK_RArray* dst = nullptr;
  EXPECT_EQ(N_PrepDstRARange(nullptr, 0, dst, "Integer", 3, 0), 0);
  // The assertion comes before anything is created: dst is still null afterwards.
  EXPECT_THROW(N_PrepDstRARange(NewArray("Integer", 4), 0, dst, "", 2, 0), p3::EAssertionFailed);
  EXPECT_EQ(dst, nullptr);

  // Reference fields.
  TK_RArray* field = nullptr;
  TK_RArray* shared = NewArray("Integer", 1);
  // Storing the array in a field adds one to its counter, and setting the field to null takes it
  // back to 0. The array has to survive that, because its counter is read afterwards and TearDown
  // still releases it.
  N_SetRArrayRef(field, shared);
  EXPECT_EQ(field, shared);
  EXPECT_EQ(shared->RefCounter, 1);
  N_SetRArrayRef(field, nullptr);
  EXPECT_EQ(field, nullptr);
  EXPECT_EQ(shared->RefCounter, 0);
}

// New export-parameter elements are copies of the default record, its
// strings shared and counted; other element types are left alone.
TEST_F(ArrayUtilsTest, ExportParameterElements) {
  // The initialiser and the changed default record must both be in place before the first array is
  // created, since elements are filled at creation.
  K_RegRAInitFunc("TN_ExpParams", &N_InitExpParamsElems);
  const TN_ExpParams saved = N_DefExpParams;
  N_DefExpParams.EPMode = 4;
  N_DefExpParams.EPImage.IFPJPEGQuality = 80;
  N_DefExpParams.EPImage.IFPTranspColor = -1;
  // The last entries of the two small arrays are set, so a copy that stopped at their first entry
  // would show.
  N_DefExpParams.EPImage.IFPResDPI[1] = 96.5f;
  N_DefExpParams.EPImage.IFPPixRect[3] = 7;
  N_DefExpParams.EPTextFile.TFPLineWidth = 72;
  N_DefExpParams.EPFileName.Assign("out.htm");
  N_DefExpParams.EPTextFile.TFPText3.Assign("page.tpl");
  {
    // Two elements come from creation and the third from lengthening, so both ways of making
    // elements are covered.
    TK_RArray* a = NewArray("TN_ExpParams", 2);
    a->ASetLengthInit(3);
    for (int32_t i = 0; i < 3; ++i) {
      const auto* e = static_cast<const TN_ExpParams*>(a->ElemPtr(i));
      EXPECT_EQ(e->EPMode, 4) << i;
      EXPECT_EQ(e->EPImage.IFPJPEGQuality, 80) << i;
      EXPECT_EQ(e->EPImage.IFPTranspColor, -1) << i;
      EXPECT_EQ(e->EPImage.IFPResDPI[1], 96.5f) << i;
      EXPECT_EQ(e->EPImage.IFPPixRect[3], 7) << i;
      EXPECT_EQ(e->EPTextFile.TFPLineWidth, 72) << i;
      EXPECT_EQ(e->EPFileName.Str(), "out.htm") << i;
      EXPECT_EQ(e->EPTextFile.TFPText3.Str(), "page.tpl") << i;
    }
    // Thirty integers take 120 bytes, more than the 89 of one export record, so a record written
    // without a type check would fit and leave nonzero elements.
    TK_RArray* ints = NewArray("Integer", 30);
    N_InitExpParamsElems(ints, 0, 30);
    for (int32_t i = 0; i < 30; ++i) EXPECT_EQ(ints->At<int32_t>(i), 0);
  }
  // The arrays go first; the default's strings must still be whole.
  for (TK_RArray* a : arrays) TK_RArray::ARelease(a);
  // The arrays are already released, so the list is emptied to keep TearDown from releasing them
  // again.
  arrays.clear();
  EXPECT_EQ(N_DefExpParams.EPFileName.Str(), "out.htm");
  // The default record is global. Its two test texts are first given up through Assign, and then
  // the saved values are put back for the tests that follow.
  N_DefExpParams.EPFileName.Assign("");
  N_DefExpParams.EPTextFile.TFPText3.Assign("");
  N_DefExpParams = saved;
}

// The packed parts and the base library's parameters convert both ways
// field by field.
TEST_F(ArrayUtilsTest, ExportParameterPartsConvert) {
  TN_ImageFilePar par;
  // Nearly every field gets a value of its own, so that two fields swapped in the conversion would
  // show.
  par.IFPFormat = 3;
  par.IFPPixFmt = 6;
  par.IFPSizePix[0] = 720;
  par.IFPSizePix[1] = 360;
  par.IFPSizeMm[0] = 254;
  par.IFPSizeMm[1] = 127;
  par.IFPResDPI[0] = 72;
  par.IFPResDPI[1] = 96;
  par.IFPTranspColor = 0x123456;
  par.IFPJPEGQuality = 42;
  par.IFPExpFlags = 0x11;
  for (int i = 0; i < 4; ++i) par.IFPPixRect[i] = 10 * (i + 1);
  TN_ImageFileParRec rec;
  // Filled with a pattern first, so that bytes the conversion leaves unwritten are noticed. The
  // reserved pair can be 0 only because the call writes it. The byte comparison then covers the 52
  // bytes from offset 4 to the end of the 56-byte record.
  std::memset(&rec, 0xCD, sizeof(rec));
  N_ImageParToRec(par, rec);
  EXPECT_EQ(rec.IFPReserved[0] | rec.IFPReserved[1], 0);
  // The packed part has the program record's byte layout.
  EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&rec) + 4, reinterpret_cast<const uint8_t*>(&par) + 4, 52),
            0);
  TN_ImageFilePar back;
  N_ImageParFromRec(rec, back);
  EXPECT_EQ(back.IFPFormat, 3);
  EXPECT_EQ(back.IFPPixFmt, 6);
  EXPECT_EQ(back.IFPSizeMm[1], 127.0f);
  EXPECT_EQ(back.IFPResDPI[1], 96.0f);
  EXPECT_EQ(back.IFPTranspColor, 0x123456);
  EXPECT_EQ(back.IFPJPEGQuality, 42);
  EXPECT_EQ(back.IFPExpFlags, 0x11);
  EXPECT_EQ(back.IFPPixRect[3], 40);

  TN_TextFilePar text{60, 2, "area", "first", 9, "page.tpl"};
  // Starts zeroed, unlike rec above, because writing a text field releases the string it held
  // before; leftover bytes would be taken for a string.
  TN_TextFileParRec trec{};
  N_TextParToRec(text, trec);
  text.TFPText1 = "other";  // rewriting releases the old strings
  N_TextParToRec(text, trec);
  TN_TextFilePar tback;
  N_TextParFromRec(trec, tback);
  EXPECT_EQ(tback.TFPLineWidth, 60);
  EXPECT_EQ(tback.TFPMode, 2);
  EXPECT_EQ(tback.TFPText1, "other");
  EXPECT_EQ(tback.TFPText2, "first");
  EXPECT_EQ(tback.TFPValue, 9);
  EXPECT_EQ(tback.TFPText3, "page.tpl");
  // The record holds its own strings, which are given back by assigning empty texts.
  for (K_PackedString* s : {&trec.TFPText1, &trec.TFPText2, &trec.TFPText3}) s->Assign("");
}

// Contour attributes: the element initialiser gives every new element its
// border width and fill colour; the preparation routines build on it.
TEST_F(ArrayUtilsTest, ContourAttributes) {
  TK_RArray* attrs = NewArray("TN_ContAttr", 2);
  for (int32_t i = 0; i < 2; ++i) {
    auto* p = static_cast<uint8_t*>(attrs->ElemPtr(i));
    float w;
    int32_t fill;
    // Bytes 8 and 16 are BorderWidth and FillColor, as RecordLayouts checks. Copying them out
    // avoids reading packed bytes through a pointer of another type.
    std::memcpy(&w, p + 8, 4);
    std::memcpy(&fill, p + 16, 4);
    EXPECT_EQ(w, 1.0f);
    EXPECT_EQ(fill, 0xFFBCDE);
    EXPECT_EQ(p[0], 0);
  }
  // Another element type is left alone.
  TK_RArray* ints = NewArray("Integer", 8);
  // Eight integers cover 32 bytes, which include offsets 8 and 16. A border width or fill colour
  // written here would turn up in elements 2 and 4.
  N_InitContAttrElems(ints, 0, 8);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(ints->At<int32_t>(i), 0);

  TK_RArray* one = nullptr;
  void* p = N_PrepOneContAttr(one);
  Keep(one);
  EXPECT_EQ(one->ALength(), 1);
  // The prepared element is zero over its whole 36 bytes, unlike a freshly initialised one with
  // width 1 and a fill colour, so the routine clears what the initialiser wrote.
  EXPECT_TRUE(K_IsZeroData(p, 36));
  // Lengthened to three to show that this routine cuts the array back to one element, whereas
  // N_PrepRArray keeps a longer array.
  one->ASetLengthInit(3);
  p = N_PrepOneContAttr(one);
  EXPECT_EQ(one->ALength(), 1);
  EXPECT_TRUE(K_IsZeroData(p, 36));

  TK_RArray* layers = nullptr;
  N_PrepContAttrArray(layers, 2);
  // The outer array alone goes on the list. The inner arrays belong to its elements, and keeping
  // them as well would release them twice.
  Keep(layers);
  ASSERT_EQ(layers->ALength(), 2);
  TK_RArray* first = K_GetRArrayAt(layers->ElemPtr(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->ALength(), 0);
  EXPECT_EQ(K_GetSPLTypeName(first->ElemType()), "TN_ContAttr");
  N_PrepContAttrArray(layers, 3);  // the arrays already there are kept
  EXPECT_EQ(K_GetRArrayAt(layers->ElemPtr(0)), first);
  EXPECT_NE(K_GetRArrayAt(layers->ElemPtr(2)), nullptr);
}

// One edited value copied into three font objects, whole, by part and by
// delta; an object of another type is skipped.
TEST_F(ArrayUtilsTest, SetFieldInMarkedObjects) {
  TK_UDRArray* src = NewObject("TN_LogFont", 1);
  std::vector<TN_UDBase*> objs;
  // The list ends with an Integer object, which has no such field. Passing four objects and
  // expecting 3 therefore checks both the copying and the skipping.
  for (int i = 0; i < 3; ++i) objs.push_back(NewObject("TN_LogFont", 1));
  objs.push_back(NewObject("Integer", 1));
  TK_SPLDataType ft;
  TN_UDBase* ud = nullptr;
  // Whole value: the face name string.
  void* face = N_GetRAFieldPtr(src, "[0].FaceName", ft, ud);
  ASSERT_NE(face, nullptr);
  static_cast<K_PackedString*>(face)->Assign("Courier");
  EXPECT_EQ(N_SetFieldInRArrays(face, objs.data(), 4, nullptr, ft, "[0].FaceName"), 3);
  for (int i = 0; i < 3; ++i) {
    TN_UDBase* o = nullptr;
    EXPECT_EQ(static_cast<K_PackedString*>(N_GetRAFieldPtr(objs[size_t(i)], "[0].FaceName", ft, o))->Str(),
              "Courier");
  }
  // The source itself in the list is skipped.
  std::vector<TN_UDBase*> withSrc = {src};
  EXPECT_EQ(N_SetFieldInRArrays(face, withSrc.data(), 1, nullptr, ft, "[0].FaceName"), 0);

  // The four factors (singles at stride 4) as the parts of a record-typed
  // field: give every object its own values first.
  auto factors = [&](TN_UDBase* o) {
    // Factor1 starts at byte 22 and the four singles run up to CharSpacing at 38. Byte 22 is not a
    // multiple of 4, so the test moves the values with memcpy and does not read them through the
    // float pointer.
    TK_SPLDataType t;
    TN_UDBase* u = nullptr;
    return static_cast<float*>(N_GetRAFieldPtr(o, "[0].Factor1", t, u));
  };
  for (int i = 0; i < 3; ++i) {
    float v[4] = {float(i), 10.0f + i, 20.0f + i, 30.0f + i};
    std::memcpy(factors(objs[size_t(i)]), v, 16);
  }
  float srcv[4] = {100, 200, 300, 400};
  std::memcpy(factors(src), srcv, 16);
  // Sets ft to the type of Factor1 again; it still described FaceName, and a type that differs
  // from the field's makes the call skip the object.
  N_GetRAFieldPtr(src, "[0].Factor1", ft, ud);
  // Part mode: only the part at offset 8 (Factor3).
  TN_RAApplyMode part;
  part.PartFlag = 1;
  // Offset counts bytes from the start of the field, so 8 reaches the third single. The source
  // holds 300 there, while the neighbours in the targets must keep their own values.
  part.Offset = 8;
  part.ValueType = 2;
  EXPECT_EQ(N_SetFieldInRArrays(factors(src), objs.data(), 4, &part, ft, "[0].Factor1"), 3);
  for (int i = 0; i < 3; ++i) {
    float v[4];
    std::memcpy(v, factors(objs[size_t(i)]), 16);
    EXPECT_EQ(v[0], float(i));
    EXPECT_EQ(v[2], 300.0f);
    EXPECT_EQ(v[3], 30.0f + i);
  }
  // Delta mode over two parts at stride 4: each target moves by source - old.
  TN_RAApplyMode delta;
  delta.PartFlag = 1;
  delta.DeltaFlag = 1;
  // In delta mode Offset is the step between parts, and the first part lies at the start of the
  // field: two parts with step 4 are Factor1 and Factor2. Factor3 stays at 300.
  delta.Offset = 4;
  delta.ValueType = 2;
  delta.NumParts = 2;
  // The source now holds 100 and 200, so the deltas are 100 - 95 = 5 and 200 - 150 = 50. Object 2
  // goes from 2 and 12 to 7 and 62, keeping its distance from the other objects.
  const float old[2] = {95, 150};  // the source's first two parts before editing
  std::memcpy(delta.OldValues, old, 8);
  EXPECT_EQ(N_SetFieldInRArrays(factors(src), objs.data(), 4, &delta, ft, "[0].Factor1"), 3);
  for (int i = 0; i < 3; ++i) {
    float v[4];
    std::memcpy(v, factors(objs[size_t(i)]), 16);
    EXPECT_EQ(v[0], float(i) + 5.0f);
    EXPECT_EQ(v[1], 10.0f + i + 50.0f);
    EXPECT_EQ(v[2], 300.0f);
  }
  TN_RAApplyMode bad = part;
  bad.ValueType = 7;
  EXPECT_THROW(N_SetFieldInRArrays(factors(src), objs.data(), 4, &bad, ft, "[0].Factor1"), p3::EAssertionFailed);
  // The unknown value type must be refused in delta mode as well. One part is requested so that
  // there is a value to process.
  bad.DeltaFlag = 1;
  bad.NumParts = 1;
  EXPECT_THROW(N_SetFieldInRArrays(factors(src), objs.data(), 4, &bad, ft, "[0].Factor1"), p3::EAssertionFailed);
  // A type pair that differs from the field's skips every object.
  EXPECT_EQ(N_SetFieldInRArrays(factors(src), objs.data(), 4, nullptr, TK_SPLDataType(K_isDouble, 0),
                                "[0].Factor1"),
            0);
}

TEST_F(ArrayUtilsTest, DescriptionLines) {
  p3::TStringList lines;
  N_AddRArrayInfo(nullptr, lines);
  TK_RArray* m = NewArray("Double", 6);
  m->ASetColsRows(3, 2);
  N_AddRArrayInfo(m, lines);
  TK_UDRArray* list = NewObject("TK_RAList", 1);
  N_AddRArrayInfo(list, lines);
  // One line for the null array and two for each of the others. The count is asserted first
  // because the lines are then read by index.
  ASSERT_EQ(lines.Count(), 5);
  EXPECT_EQ(lines[0], "RArray is nil");
  EXPECT_EQ(lines[1], "RArray Dimensions: NX=3,  NY=2");
  EXPECT_EQ(lines[2], "No Attributes, Elem Type Name : Double");
  EXPECT_EQ(lines[3], "RArray Dimensions: NX=1,  NY=1");
  EXPECT_EQ(lines[4], "Type Names - Main : arrayof TK_RAList,  Elem : TK_RAListItem,  Attr : TK_RAListAttrs");
}

namespace {
// The bodies are empty because the test compares addresses and does not call the procedures.
void ActionA(void*, TN_UDBase*&, int32_t) {}
void ActionB(void*, TN_UDBase*&, int32_t) {}
}  // namespace

TEST_F(ArrayUtilsTest, NamedActionProcedures) {
  N_RegActionProc("ShowMap", &ActionA);
  N_RegActionProc("Print", &ActionB);
  EXPECT_EQ(N_FindActionProc("showmap"), &ActionA);
  EXPECT_EQ(N_FindActionProc("PRINT"), &ActionB);
  // Names are compared without regard to case, so this spelling hits the entry made as "ShowMap"
  // and replaces its procedure.
  N_RegActionProc("SHOWMAP", &ActionB);  // registered again: replaced
  EXPECT_EQ(N_FindActionProc("ShowMap"), &ActionB);
  EXPECT_EQ(N_FindActionProc("Other"), nullptr);
}

TEST_F(ArrayUtilsTest, SplitByWeights) {
  // The parts add up to the total, and what does not divide evenly goes to the earlier parts.
  // Weights 3, 0, 1 of 7 have exact shares 5.25, 0 and 1.75, and the result is 6, 0, 1, not the
  // nearest integers 5, 0, 2. A zero weight gets nothing as long as the weights have a positive
  // sum.
  struct Case { std::vector<float> w; int32_t total; std::vector<int32_t> parts; } cases[] = {
      {{1, 1, 1}, 10, {4, 3, 3}},
      {{1, 2, 1}, 10, {3, 5, 2}},
      {{3, 0, 1}, 7, {6, 0, 1}},
      {{0, 0, 0}, 5, {2, 2, 1}},     // no weight: as equal weights
      {{-1, 0.5f, 0}, 4, {2, 1, 1}},  // a sum below zero too
      {{2}, 9, {9}},
      {{1, 1}, 0, {0, 0}}};
  for (const Case& c : cases) {
    TN_FArray w(int64_t(c.w.size()));
    for (size_t i = 0; i < c.w.size(); ++i) w[int32_t(i)] = c.w[i];
    TN_IArray parts;
    N_SplitIntByWeights(w, int32_t(c.w.size()), c.total, parts);
    ASSERT_EQ(parts.Length(), int32_t(c.parts.size()));
    for (size_t i = 0; i < c.parts.size(); ++i) EXPECT_EQ(parts[int32_t(i)], c.parts[i]) << c.total << " " << i;
  }
  TN_IArray keep(int64_t(4));
  keep[3] = 77;
  TN_FArray w(int64_t(2));
  w[0] = 1;
  w[1] = 3;
  N_SplitIntByWeights(w, 2, 8, keep);  // a longer array keeps its length and its tail
  EXPECT_EQ(keep.Length(), 4);
  EXPECT_EQ(keep[0], 2);
  EXPECT_EQ(keep[1], 6);
  EXPECT_EQ(keep[3], 77);
  // With no parts to fill, the earlier results stay in place.
  N_SplitIntByWeights(w, 0, 8, keep);
  EXPECT_EQ(keep[0], 2);
}

TEST_F(ArrayUtilsTest, FillNumbers) {
  // Three elements lie at fractions 0, 0.5 and 1 of the range. Function 2 is linear; function 3
  // raises the fraction to the exponent, so 0 to 10 with exponent 2 has 10 * 0.25 = 2.5 in the
  // middle, which becomes 3 at 0 digits. Function 1 ignores V1 and V2 and is 0 here because the
  // random amplitude is 0.
  struct Case {
    const char* type;
    uint8_t func;
    double v1, v2, exponent;
    int32_t digits;
    std::vector<double> values;
  } cases[] = {
      {"Double", 0, 0, 0, 0, 2, {0, 1.01, 2.02}},
      {"Integer", 0, 0, 0, 0, 2, {0, 1, 2}},
      {"Double", 3, 0, 10, 2, 1, {0, 2.5, 10}},
      {"Double", 3, 0, 10, 2, 0, {0, 3, 10}},
      {"Double", 3, 10, 0, 2, 1, {10, 7.5, 0}},
      {"Double", 3, 4, 4, 2, 1, {4, 4, 4}},
      {"Float", 2, 1, 5, 0, 1, {1, 3, 5}},
      {"Byte", 2, 10, 30, 0, 0, {10, 20, 30}},
      {"Double", 1, 3, 9, 0, 0, {0, 0, 0}},
      {"Double", 4, -1, 1, 0, 3, {-1, 0, 1}}};  // angles -90 .. 90
  for (const Case& c : cases) {
    TK_RArray* a = NewArray(c.type, 0);
    TN_RAFillNumParams p{};
    p.FuncType = c.func;
    p.NumInds = 3;
    p.V1 = c.v1;
    p.V2 = c.v2;
    // The zeroed record has scale 0, which would multiply the results away, so the fills set it
    // explicitly.
    p.Scale = 1;
    p.NumDigits = c.digits;
    p.Exponent = c.exponent;
    p.Angle1 = -90;
    p.Angle2 = 90;
    N_FillRANumbers(a, p);
    ASSERT_EQ(a->ALength(), 3);
    for (int32_t i = 0; i < 3; ++i) {
      double v = 0;
      switch (a->ElemSType.TypeCode) {
        case K_isDouble: v = a->At<double>(i); break;
        case K_isFloat: v = a->At<float>(i); break;
        case K_isInteger: v = a->At<int32_t>(i); break;
        case K_isByte: v = a->At<uint8_t>(i); break;
      }
      EXPECT_NEAR(v, c.values[size_t(i)], 1e-9) << c.type << " function " << int(c.func) << " element " << i;
    }
  }
}

TEST_F(ArrayUtilsTest, FillNumbersRangesAndAdding) {
  // Count 0 and first -5: one element, element 0, and the record corrected.
  TK_RArray* a = NewArray("Integer", 0);
  TN_RAFillNumParams p{};
  p.FirstInd = -5;
  p.NumInds = 0;
  p.V1 = 7;
  p.Scale = 1;
  N_FillRANumbers(a, p);
  // The call writes the corrected range back into the caller's record. The unary plus gives the
  // macro a temporary value, since EXPECT_EQ binds its arguments by reference, which a field of a
  // packed record does not allow.
  EXPECT_EQ(+p.FirstInd, 0);
  EXPECT_EQ(+p.NumInds, 1);
  ASSERT_EQ(a->ALength(), 1);
  EXPECT_EQ(a->At<int32_t>(0), 7);
  // Adding to the current values, scaled and shifted, from element 2.
  TK_RArray* d = NewArray("Double", 5);
  for (int32_t i = 0; i < 5; ++i) d->At<double>(i) = 100.0 * i;
  TN_RAFillNumParams q{};
  q.AddFlag = 1;
  q.FuncType = 2;
  q.FirstInd = 2;
  q.NumInds = 2;
  q.V1 = 1;
  q.V2 = 2;
  q.Scale = 2;
  q.Shift = 0.5;
  q.NumDigits = 3;
  N_FillRANumbers(d, q);
  // The function value is added to the old one before scale and shift apply: element 2 is (200 +
  // 1) * 2 + 0.5 = 402.5 and element 3 is (300 + 2) * 2 + 0.5 = 604.5. Elements outside the range
  // keep their values.
  const double want[] = {0, 100, 402.5, 604.5, 400};
  for (int32_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(d->At<double>(i), want[i]) << i;
  // The random term stays within its amplitude.
  TK_RArray* r = NewArray("Double", 0);
  TN_RAFillNumParams rp{};
  rp.FuncType = 1;
  rp.NumInds = 50;
  rp.RandAmpl = 10;
  rp.Scale = 1;
  rp.NumDigits = 6;
  // The generator's seed is global, so it is saved and put back to leave the sequence as it was
  // found.
  const uint32_t seed = p3::RandSeed;
  N_FillRANumbers(r, rp);
  p3::RandSeed = seed;
  double lo = 1e9, hi = -1e9;
  for (int32_t i = 0; i < 50; ++i) {
    lo = std::min(lo, r->At<double>(i));
    hi = std::max(hi, r->At<double>(i));
  }
  EXPECT_GE(lo, 0.0);
  EXPECT_LT(hi, 10.0);
  // A spread above 1 over fifty draws rules out a constant result, which the two bounds alone
  // would accept.
  EXPECT_GT(hi - lo, 1.0);
  // Values that do not fit: a Byte above 255 raises after the elements
  // before it were written; an unknown function raises.
  TK_RArray* b = NewArray("Byte", 0);
  TN_RAFillNumParams bp{};
  bp.FuncType = 2;
  bp.NumInds = 3;
  bp.V1 = 250;
  bp.V2 = 260;
  bp.Scale = 1;
  EXPECT_THROW(N_FillRANumbers(b, bp), p3::ERangeError);
  EXPECT_EQ(b->At<uint8_t>(0), 250);
  EXPECT_EQ(b->At<uint8_t>(1), 255);
  bp.FuncType = 9;
  EXPECT_THROW(N_FillRANumbers(b, bp), p3::EAssertionFailed);
  TK_RArray* big = NewArray("Integer", 0);
  TN_RAFillNumParams ip{};
  ip.FuncType = 2;
  // Above 2147483647, the largest Integer. The count stays 0 and is raised to one as above, so the
  // single element takes V1.
  ip.V1 = 3e9;
  ip.Scale = 1;
  EXPECT_THROW(N_FillRANumbers(big, ip), p3::ERangeError);
}

TEST_F(ArrayUtilsTest, FillColorsAndStrings) {
  TK_RArray* c = NewArray("Color", 1);
  TN_RAFillColParams cp{};
  cp.Mode = 1;  // drawn from the box of the two colours
  // Filling four elements from index 1 lengthens the array from 1 to 5, and element 0 must keep
  // its -5.
  cp.FirstInd = 1;
  cp.NumInds = 4;
  cp.Color1 = 0x102030;
  cp.Color2 = 0x102030;  // a box of one colour
  c->At<int32_t>(0) = -5;
  N_FillRAColors(c, cp);
  ASSERT_EQ(c->ALength(), 5);
  EXPECT_EQ(c->At<int32_t>(0), -5);
  for (int32_t i = 1; i < 5; ++i) EXPECT_EQ(c->At<int32_t>(i), 0x102030) << i;

  // Mode 0 formats an integer, mode 1 a real number, and mode 2 makes one character from its code.
  // Without numbers the element index is used; with two numbers the third element takes the first
  // again. In mode 0 the value 2.5 gives "2" and 7.6 gives "8". Flag bit 0 appends to the current
  // text. The first expected text is built as a one-character string because a literal would end
  // at its zero byte.
  struct Case { uint8_t mode, flags; const char* format; std::vector<double> numbers; std::vector<std::string> texts; }
  cases[] = {
      {2, 0, "", {}, {std::string(1, '\0'), "\x01", "\x02"}},
      {0, 0, "N%d", {}, {"N0", "N1", "N2"}},
      {0, 0, "%d", {2.5, 7.6}, {"2", "8", "2"}},
      {1, 0, "%.1f", {0.24, 1.5}, {"0.2", "1.5", "0.2"}},
      {2, 0, "", {65, 66}, {"A", "B", "A"}},
      {0, 1, "+%d", {}, {"x+0", "x+1", "x+2"}}};
  for (const Case& k : cases) {
    TK_RArray* s = NewArray("String", 3);
    for (int32_t i = 0; i < 3; ++i) s->At<p3::HString>(i) = p3::HString("x");
    TN_RAFillStrParams sp{};
    sp.Mode = k.mode;
    sp.Flags = k.flags;
    sp.NumInds = 3;
    sp.Format.Assign(k.format);
    TK_RArray* nums = nullptr;
    if (!k.numbers.empty()) {
      nums = NewArray("Double", int32_t(k.numbers.size()));
      for (size_t i = 0; i < k.numbers.size(); ++i) nums->At<double>(int32_t(i)) = k.numbers[i];
    }
    // The record just refers to the number array, which stays with the fixture; of the two fields,
    // Format alone is emptied after the fill.
    K_PutRArrayAt(sp.Numbers.Raw, nums);
    N_FillRAStrings(s, sp);
    sp.Format.Assign("");
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(s->At<p3::HString>(i).str(), k.texts[size_t(i)]) << k.format << " " << i;
  }
}

TEST_F(ArrayUtilsTest, FillMatrices) {
  auto params = [](uint8_t flags, uint8_t func) {
    TN_2DRAFillNumParams p{};
    p.Flags = flags;
    p.FuncType = func;
    p.A = 1;
    p.B = 10;
    p.C = 100;
    p.Center = TDPoint{1, 0.5};
    p.Peak = 10;
    p.XCoef = 2;
    p.YCoef = 4;
    p.Base = 0;
    p.RadiusX = p.RadiusY = 1;
    return p;
  };
  // A paraboloid from zeros into an Integer matrix of 3 columns and 2 rows
  // (7 elements: the seventh lies outside the matrix and stays).
  TK_RArray* ints = NewArray("Integer", 7);
  // HighColumn is the last column index, so 2 means three columns. Seven elements make two whole
  // rows with one left over.
  ints->HighColumn = 2;
  for (int32_t k = 0; k < 7; ++k) ints->At<int32_t>(k) = 1000 + k;
  TN_2DRAFillNumParams p = params(1, 3);
  N_Fill2DRANumbers(ints, p);
  // The value is Peak + XCoef * (x - 1)^2 + YCoef * (y - 0.5)^2. Both rows lie 0.5 from the centre
  // and add 4 * 0.25 = 1, so column 1 gives 11, and columns 0 and 2 add 2 more for 13. The
  // starting values near 1000 would show if they were added in.
  const int32_t want[] = {13, 11, 13, 13, 11, 13, 1006};
  for (int32_t k = 0; k < 7; ++k) EXPECT_EQ(ints->At<int32_t>(k), want[k]) << k;
  // Added to the current values without flag bit 0.
  p.Flags = 0;
  N_Fill2DRANumbers(ints, p);
  for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(ints->At<int32_t>(k), 2 * want[k]) << k;
  // The same into a String matrix through the format.
  TK_RArray* texts = NewArray("String", 6);
  texts->HighColumn = 2;
  TN_2DRAFillNumParams ps = params(1, 3);
  ps.Format.Assign("v=%.1f");
  N_Fill2DRANumbers(texts, ps);
  ps.Format.Assign("");
  const char* wantText[] = {"v=13.0", "v=11.0", "v=13.0", "v=13.0", "v=11.0", "v=13.0"};
  for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(texts->At<p3::HString>(k).str(), wantText[k]) << k;
  // Linear and plane into Double and Float matrices; an unknown function
  // writes the values back unchanged.
  struct Case { const char* type; uint8_t func; std::vector<double> values; } cases[] = {
      {"Double", 0, {1, 11, 21, 101, 111, 121}},
      {"Float", 1, {1, 5.5, 10, 100, 104.5, 109}},
      {"Double", 9, {0, 1, 2, 3, 4, 5}}};
  // Function 0 is A + B * column + C * row, so the last cell is 1 + 20 + 100 = 121. Function 1
  // takes A, B and C as the values at the first cell, the end of the first row and the start of
  // the last row: the middle of row 0 is 5.5 and the last cell is 1 + 9 + 99 = 109.
  for (const Case& c : cases) {
    TK_RArray* m = NewArray(c.type, 6);
    m->HighColumn = 2;
    for (int32_t k = 0; k < 6; ++k) {
      if (m->ElemSType.TypeCode == K_isDouble) m->At<double>(k) = k;
      else m->At<float>(k) = float(k);
    }
    // The unknown function runs without flag bit 0, since starting from zeros would discard the
    // values that are expected to come back.
    TN_2DRAFillNumParams q = params(c.func == 9 ? 0 : 1, c.func);
    N_Fill2DRANumbers(m, q);
    for (int32_t k = 0; k < 6; ++k) {
      const double v = m->ElemSType.TypeCode == K_isDouble ? m->At<double>(k) : m->At<float>(k);
      EXPECT_NEAR(v, c.values[size_t(k)], 1e-9) << c.type << " " << int(c.func) << " " << k;
    }
  }
  // A value beyond 32 bits raises the range error for an Integer element.
  TK_RArray* square = NewArray("Integer", 4);
  square->HighColumn = 1;
  TN_2DRAFillNumParams big = params(1, 0);
  big.A = 3e9;
  EXPECT_THROW(N_Fill2DRANumbers(square, big), p3::ERangeError);
  // A single column or row is no matrix: left as it is.
  for (int32_t cols : {1, 4}) {
    TK_RArray* line = NewArray("Integer", 4);
    line->HighColumn = cols - 1;
    line->At<int32_t>(2) = 5;
    TN_2DRAFillNumParams lin = params(1, 0);
    N_Fill2DRANumbers(line, lin);
    EXPECT_EQ(line->At<int32_t>(0), 0) << cols;
    EXPECT_EQ(line->At<int32_t>(2), 5) << cols;
  }
}
