// The code-space types unit: every type compiles from data/spl with the sizes
// and field offsets the code reads at, and K_ACSInit registers the
// code-dimension classes with their tags and tree images.
#include <gtest/gtest.h>

#include <vector>

#include "codes/dimension_classes.h"
#include "codes/space_indexes.h"
#include "space_fixture.h"
#include "platform/text.h"
#include "tree/type_descriptors.h"

namespace {

// Checks the compiled code-space types and the classes built on them, mostly from tables. kLayouts
// lists the expected kind, size and field positions of each type, and the first test looks every
// type up by name and compares its descriptor. The second splits complex array types into an
// attribute record and an element type, then looks at the captions of an enum and at the sizes of
// two related records. The last creates objects by class code and tests their tags, images and
// class casts. A layout change in a type has to be matched in kLayouts.
struct CSFieldLayout {
  const char* name;
  // A negative value skips that check. "#" of TK_CDRel has size -1 because its attribute record is
  // only bounded from below, and "##" has position -1 since it follows attributes whose size may
  // vary.
  int32_t pos, size;
};
struct CSTypeLayout {
  const char* type;
  int32_t kind;     // K_fdtRecord, K_fdtArray, K_fdtEnum
  int32_t size;     // record size; -1: at least minSize
  // Read only when size is -1. For TK_TimeStampsAttrs it is the end of the last listed field, 13 +
  // 1 = 14.
  int32_t minSize;
  std::vector<CSFieldLayout> fields;  // of a complex array: "#" and "##"
};

// Offsets and sizes the code relies on (records are packed).
const std::vector<CSTypeLayout> kLayouts = {
    {"TK_CDRType", K_fdtEnum, 1, 0, {}},
    {"TK_CDim", K_fdtRecord, 12, 0, {{"CDCodes", 0, 4}, {"CDNames", 4, 4}, {"CDTexts", 8, 4}}},
    {"TK_CSDimAttrs", K_fdtRecord, 5, 0, {{"CDim", 0, 4}, {"CDRType", 4, 1}}},
    {"TK_CSDim", K_fdtArray, -1, 0, {{"#", 0, 5}, {"##", -1, 4}}},
    {"TK_CDRelAttrs", K_fdtRecord, -1, 21, {{"CDims", 0, 4}, {"CDRType", 4, 1}, {"CUDCSDim", 5, 4}}},
    {"TK_CDRel", K_fdtArray, -1, 0, {{"#", 0, -1}, {"##", -1, 4}}},
    {"TK_CDCor", K_fdtRecord, 16, 0,
     {{"PrimaryCSDim", 0, 4}, {"SecondaryCSDim", 4, 4}, {"KeyCDim", 8, 4}, {"KeyCDInd", 12, 4}}},
    {"TK_CSDBAttrs", K_fdtRecord, 12, 0,
     {{"ColsCSDim", K_dbaColsCSDim, 4}, {"RowsCSDim", K_dbaRowsCSDim, 4}, {"FixCDRel", K_dbaFixCDRel, 4}}},
    {"TK_ERDBAttrs", K_fdtRecord, -1, K_dbaERSize,
     {{"ColsCSDim", K_dbaColsCSDim, 4}, {"RowsCSDim", K_dbaRowsCSDim, 4}, {"FixCDRel", K_dbaFixCDRel, 4},
      {"ColsTimeStamps", K_dbaColsTimeStamps, 4}, {"RowsTimeStamps", K_dbaRowsTimeStamps, 4},
      {"ComTimeStamp", K_dbaComTimeStamp, 13}, {"ColsAttrs", K_dbaColsAttrs, 4}, {"RowsAttrs", K_dbaRowsAttrs, 4},
      {"ComAttrs", K_dbaComAttrs, 4}}},
    {"TK_OneTimeStamp", K_fdtRecord, 13, 0, {}},
    {"TK_TimeStampsAttrs", K_fdtRecord, -1, 14, {{"TSStartDate", 0, 8}, {"TSPeriodKind", 13, 1}}},
    {"TK_TimeStamps", K_fdtArray, -1, 0, {{"#", 0, -1}, {"##", -1, 4}}},
    {"TK_CDIRef", K_fdtRecord, 8, 0, {{"CDim", 0, 4}, {"CDInd", 4, 4}}},
    {"TK_CSDBBlock", K_fdtArray, -1, 0, {{"#", 0, 12}}},
    {"TK_CSDBVBlock", K_fdtArray, -1, 0, {{"#", 0, 12}}},
    {"TK_ERDBBlock", K_fdtArray, -1, 0, {{"#", 0, -1}}},
    {"TK_ERDBVBlock", K_fdtArray, -1, 0, {{"#", 0, -1}}},
    {"TK_DCSpace", K_fdtRecord, 12, 0, {{"DCSCodes", 0, 4}, {"DCSNames", 4, 4}, {"DCSTexts", 8, 4}}},
    {"TK_DVector", K_fdtRecord, -1, 8, {{"D", 0, 4}, {"CSS", 4, 4}}},
    {"TK_DSSVector", K_fdtRecord, -1, 8, {{"D", 0, 4}, {"CSS", 4, 4}}},
    // the element type's code at 4 and its flags at 8, stored by name
    {"TK_DSSTable", K_fdtRecord, -1, 12, {{"CSS", 0, 4}, {"ElemType", 4, 8}}},
};

using CSTypes = CSTypesTest;

TEST_F(CSTypes, EveryTypeHasItsSizeAndOffsets) {
  for (const CSTypeLayout& l : kLayouts) {
    SCOPED_TRACE(l.type);
    TK_UDFieldsDescr* d = K_FindSPLType(l.type);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->DataType, l.kind);
    if (l.size >= 0) {
      EXPECT_EQ(d->RecSize, l.size);
    } else {
      EXPECT_GE(d->RecSize, l.minSize);
    }
    // The two fields are the attribute record "#" and the element "##". Where "#" has a fixed size
    // it equals that of the record: 5 for TK_CSDim, as in TK_CSDimAttrs.
    if (l.kind == K_fdtArray) {
      EXPECT_EQ(d->FieldCount(), 2);
    }
    for (const CSFieldLayout& f : l.fields) {
      SCOPED_TRACE(f.name);
      int32_t i = d->IndexOfField(f.name);
      // Must stay an ASSERT, because a negative index cast to size_t would read far outside
      // FDFieldsArray. A failure ends the whole test, so later types are then not checked.
      ASSERT_GE(i, 0);
      const TK_OneFieldDescr& fd = d->FDFieldsArray[size_t(i)];
      if (f.pos >= 0) {
        EXPECT_EQ(fd.FieldPos, f.pos);
      }
      if (f.size >= 0) {
        EXPECT_EQ(fd.FieldSize, f.size);
      }
    }
  }
}

TEST_F(CSTypes, ComplexArraysNameTheirAttributesAndElements) {
  struct Split {
    const char* type;
    const char* attrs;
    int32_t elemCode;  // a base code; -1: the named record
    const char* elemName;
  };
  const Split cases[] = {
      {"TK_CSDim", "TK_CSDimAttrs", K_isInteger, nullptr},
      {"TK_CDRel", "TK_CDRelAttrs", K_isInteger, nullptr},
      {"TK_TimeStamps", "TK_TimeStampsAttrs", K_isInteger, nullptr},
      {"TK_CSDBBlock", "TK_CSDBAttrs", K_isUDRef, nullptr},
      {"TK_ERDBBlock", "TK_ERDBAttrs", K_isUDRef, nullptr},
      {"TK_CSDBVBlock", "TK_CSDBAttrs", -1, "TK_DBlockVCell"},
      {"TK_ERDBVBlock", "TK_ERDBAttrs", -1, "TK_DBlockVCell"},
  };
  for (const Split& c : cases) {
    SCOPED_TRACE(c.type);
    TK_SPLDataType elem, attrs;
    K_SplitComplexType(K_FindSPLTypeCode(c.type), elem, attrs);
    EXPECT_EQ(K_GetSPLTypeName(attrs), c.attrs);
    // elemName is null in the rows that give a base code, so only rows with -1 may reach the
    // comparison by name.
    if (c.elemCode >= 0) {
      EXPECT_EQ(elem.TypeCode, c.elemCode);
    } else {
      EXPECT_EQ(K_GetSPLTypeName(elem), c.elemName);
    }
  }
  // the captions of the kinds come with the unit, in CP1251
  TK_UDFieldsDescr* kinds = K_FindSPLType("TK_CDRType");
  // The count is asserted before element 2 is read below, and the null test comes first so that a
  // missing type fails without being dereferenced.
  ASSERT_TRUE(kinds && kinds->FieldCount() == 4);
  EXPECT_EQ(kinds->FDFieldsArray[2].FieldName, "K_cdrSSet");
  EXPECT_EQ(kinds->FDFieldsArray[2].FieldText, p3::Ru("Упорядоченное множество"));
  // a sub-dimension lies like a one-column relation: dimension at 0, kind at 4
  TK_UDFieldsDescr* cs = K_FindSPLType("TK_CSDimAttrs");
  TK_UDFieldsDescr* rel = K_FindSPLType("TK_CDRelAttrs");
  ASSERT_TRUE(cs && rel);
  EXPECT_LE(cs->RecSize, 20);  // the older form: no CUDCSDim
  // The bound of 20 parts the two forms by size alone: TK_CSDimAttrs takes 5 bytes, TK_CDRelAttrs
  // at least 21 by kLayouts.
  EXPECT_GT(rel->RecSize, 20);
}

TEST_F(CSTypes, ClassesRegisteredWithTagsAndImages) {
  struct Cls {
    int code;
    const char* tag;
    int image;
  };
  // Images need not be unique: TK_CDCor's class and the relation class, 34 and 37, share 98, so
  // only code and tag identify a class.
  const Cls cases[] = {{32, "CDim", 96},     {33, "CSDim", 97},    {34, "CDCor", 98},
                       {35, "CSDBlock", 99}, {36, "ERDBlock", 40}, {37, "CDRel", 98}};
  for (const Cls& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(K_UDClassNames[c.code], c.tag);
    // The lookup by tag has to be the inverse of the K_UDClassNames table checked just above.
    EXPECT_EQ(K_GetUDClassIndByTag(c.tag), c.code);
    TN_UDBase* o = K_CreateUDByClassCode(c.code);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->CI(), c.code);
    EXPECT_EQ(o->ImgInd, c.image);
    EXPECT_TRUE(K_IsUDRArray(o));
    EXPECT_TRUE(K_IsCSClass(o, c.code));
    // The checks since the creation are EXPECTs, which do not leave the loop, so the object is
    // released even when one fails.
    TN_UDBase::ReleaseRef(o);
  }
  // class tests follow the class tree, never the code alone
  TN_UDBase* rel = K_CreateUDByClassCode(K_UDCDRelCI);
  TN_UDBase* erd = K_CreateUDByClassCode(K_UDERDBlockCI);
  TN_UDBase* plain = K_CreateUDByClassCode(180);
  // A relation passes as a sub-dimension but not as a dimension, and an ERDBlock object passes as
  // a CSDBlock, so a cast accepts descendants of its class as well as exact matches.
  EXPECT_NE(K_AsUDCSDim(rel), nullptr);
  EXPECT_EQ(K_AsUDCDim(rel), nullptr);
  EXPECT_NE(K_AsUDCSDBlock(erd), nullptr);
  EXPECT_EQ(K_AsUDCDRel(K_AsUDCSDim(erd)), nullptr);
  EXPECT_EQ(K_AsUDCSDim(plain), nullptr);
  // Only the class code bits are replaced and the other flags stay. The object was created as
  // class 180, so the cast must still give null although its code now reads K_UDCSDimCI.
  plain->ClassFlags = (plain->ClassFlags & ~uint32_t(K_UDClassCodeMask)) | K_UDCSDimCI;  // a forged code
  EXPECT_EQ(K_AsUDCSDim(plain), nullptr);
  for (TN_UDBase* o : {rel, erd, plain}) TN_UDBase::ReleaseRef(o);
}

}  // namespace
