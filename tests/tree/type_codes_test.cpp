// Type pairs: base tables, name look-ups, names, sizes, aliases, array types.
#include "tree/type_codes.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text.h"

#include "types_fixture.h"

namespace {

// Checks how type pairs (a code plus flags) turn into names, captions and sizes and back again.
// Codes 0 to 24 come from a fixed table; larger structures are descriptors that the fixture's Type
// helper builds and enters into a global name list. The tests go from the table to modifiers such
// as arrayof, then to the list itself, whose epoch number tells whether its content moved, and end
// with aliases and types found by a fixed name. Since the list is shared state, the order of
// entering, looking up and removing matters within a test.
struct BaseRow {
  int32_t code;
  const char* name;
  const char* caption;
  int32_t size;
};
const BaseRow kBaseRows[] = {
    {0, "Undef", "Undef Type", 4},     {1, "Byte", "Byte", 1},          {2, "Short", "Short", 2},
    {3, "Integer", "Integer", 4},      {4, "Hex", "Hex", 4},            {5, "Color", "Color", 4},
    {6, "Int1", "Int1", 1},            {7, "UInt2", "UInt2", 2},        {8, "UInt4", "UInt4", 4},
    {9, "Int64", "Int64", 8},          {10, "Double", "Double", 8},     {11, "Float", "Float", 4},
    {12, "String", "String", 4},       {13, "TPoint", "TPoint", 8},     {14, "TRect", "TRect", 16},
    {15, "TDPoint", "TDPoint", 16},    {16, "TDRect", "TDRect", 32},    {17, "TFPoint", "TFPoint", 8},
    {18, "TFRect", "TFRect", 16},      {19, "TDate", "TDate", 8},       {20, "TDateTime", "TDateTime", 8},
    {21, "TypeCode", "SPL Type Code", 8}, {22, "UDTypeCI", "UDBase Type Index", 4},
    {23, "TN_UDBase", "UDRef", 4},     {24, "NoData", "No Data", 0},
};

// Each row is checked in both directions, code to name and name to code, the latter in lower case
// as well. A flag overrides the table's size: {10, 0} takes 8 bytes but {10, 1} takes 4, and even
// the empty type 24 goes from 0 to 4.
TEST_F(TypesTest, BaseTablesNamesCaptionsSizesAndLookup) {
  for (const BaseRow& r : kBaseRows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(K_GetSPLTypeName({r.code, 0}), r.name);
    EXPECT_EQ(K_GetSPLTypeCaption(r.code), r.caption);
    EXPECT_EQ(K_GetSPLTypeSize({r.code, 0}), r.size);
    EXPECT_EQ(K_FindSPLTypeCode(r.name), TK_SPLDataType(r.code, 0));
    EXPECT_EQ(K_FindSPLTypeCode(p3::AnsiLowerCase(r.name)), TK_SPLDataType(r.code, 0));
    // Any low flag makes a value a 4-byte reference.
    for (uint32_t f : {0x01u, 0x02u, 0x08u, 0x40u, 0xC0u}) EXPECT_EQ(K_GetSPLTypeSize({r.code, f}), 4);
  }
  // The undefined code wins over the reference rule: with flag 1 the size is still -1, not 4.
  EXPECT_EQ(K_GetSPLTypeSize({-1, 0}), -1);
  EXPECT_EQ(K_GetSPLTypeSize({-1, 1}), -1);
  EXPECT_EQ(K_GetSPLTypeCaption(-1), "");
}

TEST_F(TypesTest, ExtendedNamesWithArrayModifiers) {
  struct Row {
    const char* text;
    TK_SPLDataType want;
  } rows[] = {
      {"Integer", {3, 0}},          {"integer", {3, 0}},         {"INTEGER", {3, 0}},
      {"arrayof integer", {3, 1}},  {"Arrayof Integer", {3, 1}}, {"ARRAYOF Double", {10, 1}},
      {"varrayof String", {12, 2}}, {"VarrayOf TN_UDBase", {23, 2}},
  };
  for (const Row& r : rows) EXPECT_EQ(K_GetExtSPLTypeCode(r.text), r.want) << r.text;
  // The modifier needs a space after it and a type name behind that, and just one modifier is
  // taken. The caret appears in names that are written out but is not accepted when read.
  for (const char* bad : {"arrayofInteger", "arrayof ", "Integr", "^Integer", "arrayof arrayof Integer"}) {
    try {
      K_GetExtSPLTypeCode(bad);
      ADD_FAILURE() << bad << " was accepted";
    } catch (const TK_SPLTypeNameError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Unknown SPL type name -> ", 0), 0u) << e.what();
    }
  }
  // The Find call reports an unknown name as code -1; the Get call below throws for the same name.
  EXPECT_EQ(K_FindSPLTypeCode("Nothing"), TK_SPLDataType(-1, 0));
  try {
    K_GetSPLTypeCode("Nothing");
    ADD_FAILURE();
  } catch (const TK_SPLTypeNameError& e) {
    EXPECT_STREQ(e.what(), "Unknown SPL type name -> Nothing");
  }
}

TEST_F(TypesTest, TypeNamesWithFlags) {
  TK_UDFieldsDescr* panel = Type("TN_RPanel", {{"A", {K_isInteger, 0}}});
  // Bit 0x01 gives "arrayof" and wins over 0x02, so flags 3 read as a plain array. Bits 0x40 and
  // 0x80 share a single caret: 0xC1 is "^arrayof", not two carets. Bit 0x100 leaves no trace in
  // the name.
  struct Row {
    TK_SPLDataType t;
    const char* want;
  } rows[] = {
      {{3, 0}, "Integer"},           {{3, 1}, "arrayof Integer"},   {{3, 3}, "arrayof Integer"},
      {{3, 0xC1}, "^arrayof Integer"}, {{10, 0x41}, "^arrayof Double"}, {{3, 0x80}, "^Integer"},
      {{12, 2}, "varrayof String"},  {{3, 0x100}, "Integer"},        {{panel->TypeCode(), 2}, "varrayof TN_RPanel"},
      {{panel->TypeCode(), 0}, "TN_RPanel"},
  };
  for (const Row& r : rows) EXPECT_EQ(K_GetSPLTypeName(r.t), r.want);
  // Taking the element drops just the array bit: 0xC1 becomes 0xC0, hence the caret stays.
  EXPECT_EQ(K_GetSPLElemTypeName({3, 0xC1}), "^Integer");
  EXPECT_EQ(K_GetSPLElemTypeName({10, 1}), "Double");
  // A code naming an object that is no descriptor adds nothing.
  TN_UDBase* other = new TN_UDBase;
  holder->AddOneChild(other);
  EXPECT_EQ(K_GetSPLTypeName({K_ObjToTypeCode(other), 1}), "arrayof ");
  EXPECT_EQ(K_GetSPLTypeSize({K_ObjToTypeCode(other), 0}), -1);
  EXPECT_EQ(K_GetSPLTypeCaption(K_ObjToTypeCode(other)), "");
}

TEST_F(TypesTest, DescriptorCodesNeverLookLikeBaseCodes) {
  // The first heap blocks have small offsets; codes stay above 24 and not -1.
  for (int i = 0; i < 50; ++i) {
    auto* d = new TK_UDFieldsDescr;
    // The descriptors stay attached, so fifty of them are alive at once and each has to get a code
    // of its own.
    holder->AddOneChild(d);
    int32_t c = d->TypeCode();
    EXPECT_TRUE(K_IsObjTypeCode(c));
    EXPECT_FALSE(K_IsBaseTypeCode(c));
    EXPECT_NE(c, -1);
    EXPECT_EQ(K_GetTypeDescr(c), d);
  }
  for (int32_t c = -1; c <= 24; ++c) EXPECT_EQ(K_GetTypeDescr(c), nullptr);
}

TEST_F(TypesTest, SPLTypeListLookupReplaceAndRemoval) {
  uint32_t epoch = K_SPLTypeListEpoch();
  // Compares with the epoch seen at the previous call and then stores the new one, so every call
  // speaks of the time since the last call alone.
  auto changed = [&epoch] {
    const uint32_t now = K_SPLTypeListEpoch();
    const bool c = now != epoch;
    epoch = now;
    return c;
  };
  TK_UDFieldsDescr* a = Type("TMyRec", {{"X", {K_isDouble, 0}}});
  EXPECT_TRUE(changed());  // every change of the list moves the epoch
  EXPECT_EQ(K_FindSPLType("TMyRec"), a);
  EXPECT_FALSE(changed());  // look-ups do not
  EXPECT_EQ(K_FindSPLTypeCode("tmyrec"), TK_SPLDataType(a->TypeCode(), 0));
  EXPECT_EQ(K_GetSPLTypeSize(T(a)), 8);
  // A later descriptor of the same name replaces the earlier one.
  TK_UDFieldsDescr* b = Type("TMYREC", {{"X", {K_isInteger, 0}}});
  EXPECT_TRUE(changed());
  EXPECT_EQ(K_FindSPLTypeCode("TMyRec").TypeCode, b->TypeCode());
  // Names are matched without regard to letter case, so TMYREC took over the entry of TMyRec
  // instead of adding a second one.
  EXPECT_EQ(K_SPLTypeCount(), 1);
  // A user type named like a base type is never found by name.
  TK_UDFieldsDescr* fake = Type("Integer", {{"X", {K_isDouble, 0}}});
  // The code look-up asks the base table first; K_FindSPLType on the next line searches the list
  // alone and does find the user's type.
  EXPECT_EQ(K_FindSPLTypeCode("Integer"), TK_SPLDataType(3, 0));
  EXPECT_EQ(K_FindSPLType("Integer"), fake);
  // A descriptor that dies leaves the list.
  changed();
  // The bare changed() call above used up the epoch move made by entering "Integer"; without it
  // the next check would pass even if the deletion moved nothing.
  holder->DeleteOneChild(b);
  EXPECT_TRUE(changed());
  // The descriptor that was replaced earlier does not come back under the name. The one entry left
  // is the user type "Integer".
  EXPECT_EQ(K_FindSPLTypeCode("TMyRec").TypeCode, -1);
  EXPECT_EQ(K_SPLTypeCount(), 1);
}

// Entries leave the list from any place (first, middle, last, one
// descriptor entered under two names): the rest keep their order and every
// name still finds its own descriptor, as the test's own list says.
TEST_F(TypesTest, SPLTypeListKeepsOrderAndLookupsAsEntriesLeaveAnywhere) {
  struct Case {
    const char* what;
    // Each row names all six positions once, so the list has to be empty at the end of the case.
    std::vector<int> removals;  // positions into the six descriptors
    bool replaceFour;           // "TList4" entered again for the third descriptor (in place)
  };
  const Case cases[] = {
      {"last first", {5, 4, 3, 2, 1, 0}, false},
      {"first first", {0, 1, 2, 3, 4, 5}, false},
      {"middle, then the ends", {2, 0, 5, 3, 1, 4}, false},
      {"the twice-entered one first", {1, 3, 0, 5, 2, 4}, false},
      {"a replaced one, then its replacement", {4, 2, 5, 0, 1, 3}, true},
      {"a replacement first", {2, 4, 1, 3, 0, 5}, true},
      {"last first with a replacement", {5, 4, 3, 2, 1, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counts below are compared with the model alone, so no entry from elsewhere may be in the
    // list.
    K_CreateSPLTypeLists();
    std::vector<TK_UDFieldsDescr*> d;
    for (int i = 0; i < 6; ++i) d.push_back(Type("TList" + std::to_string(i), {{"X", {K_isInteger, 0}}}));
    // the second descriptor is entered again under another name, at the end
    K_AddSPLType("TAlias1", d[1]);
    // The expected list in order: six entries and the alias, seven in all. Removing d[1] takes out
    // both TList1 and TAlias1.
    std::vector<std::pair<std::string, TK_UDFieldsDescr*>> model;
    for (int i = 0; i < 6; ++i) model.emplace_back("TList" + std::to_string(i), d[size_t(i)]);
    model.emplace_back("TAlias1", d[1]);
    if (c.replaceFour) {
      // The entry keeps its place and its first spelling, "TList4", but now leads to d[2]. From
      // here d[4] is in no entry and d[2] is in two: removing d[4] leaves seven entries and the
      // same epoch, and removing d[2] then leaves five.
      K_AddSPLType("TLIST4", d[2]);
      model[4].second = d[2];
    }
    std::vector<std::string> names = {"TAlias1"};
    for (int i = 0; i < 6; ++i) names.push_back("TList" + std::to_string(i));
    for (int r : c.removals) {
      const uint32_t epoch = K_SPLTypeListEpoch();
      // Must be worked out before the removal, while the model still has the entries. The epoch
      // may move just when something really left the list.
      const bool listed = std::any_of(model.begin(), model.end(), [&](const auto& e) { return e.second == d[size_t(r)]; });
      K_RemoveSPLType(d[size_t(r)]);
      EXPECT_EQ(K_SPLTypeListEpoch() != epoch, listed) << "removal of " << r;
      std::erase_if(model, [&](const auto& e) { return e.second == d[size_t(r)]; });
      // An assertion that stops the test, as the loop below reads the list by the model's
      // positions.
      ASSERT_EQ(K_SPLTypeCount(), int32_t(model.size()));
      for (size_t i = 0; i < model.size(); ++i) {
        std::string name;
        EXPECT_EQ(K_SPLTypeAt(int32_t(i), &name), model[i].second);
        EXPECT_EQ(name, model[i].first);
        EXPECT_EQ(K_FindSPLType(p3::AnsiLowerCase(model[i].first)), model[i].second) << model[i].first;
      }
      // Names that have left must not be found either, which catches a look-up index still holding
      // old positions.
      for (const std::string& n : names)
        if (std::none_of(model.begin(), model.end(), [&](const auto& e) { return e.first == n; })) {
          EXPECT_EQ(K_FindSPLType(n), nullptr) << n;
        }
      // removing it again changes nothing
      const uint32_t after = K_SPLTypeListEpoch();
      K_RemoveSPLType(d[size_t(r)]);
      EXPECT_EQ(K_SPLTypeListEpoch(), after);
      EXPECT_EQ(K_SPLTypeCount(), int32_t(model.size()));
    }
    EXPECT_EQ(K_SPLTypeCount(), 0);
    EXPECT_EQ(K_FindSPLType("TAlias1"), nullptr);
  }
}

TEST_F(TypesTest, CaptionIsAliasThenName) {
  TK_UDFieldsDescr* d = Type("TCapt", {{"X", {K_isByte, 0}}});
  EXPECT_EQ(K_GetSPLTypeCaption(d->TypeCode()), "TCapt");
  d->ObjAliase = p3::HString("Shown caption");
  EXPECT_EQ(K_GetSPLTypeCaption(d->TypeCode()), "Shown caption");
}

// A one-field array descriptor acts as an alias, and aliases are followed to the end: outer leads
// to inner, inner to arrayof Double, {10, 1}. A two-field one, with "#" for the attributes and
// "##" for the elements, is a complex type and stays as it is.
TEST_F(TypesTest, AliasesAndComplexTypes) {
  TK_UDFieldsDescr* attrs = Type("TAttrs", {{"Name", {K_isString, 0}}});
  TK_UDFieldsDescr* inner = Type("TInner", {{"V", {K_isDouble, 1}}}, K_fdtArray);  // arrayof Double
  TK_UDFieldsDescr* outer = Type("TOuter", {{"V", {inner->TypeCode(), 0}}}, K_fdtArray);  // alias of alias
  TK_UDFieldsDescr* cplx = Type("TCplx", {{"#", {attrs->TypeCode(), 0}}, {"##", {K_isInteger, 0}}}, K_fdtArray);

  EXPECT_EQ(K_GetExecType(T(outer)), TK_SPLDataType(10, 1));
  EXPECT_EQ(K_GetExecType(T(inner)), TK_SPLDataType(10, 1));
  EXPECT_EQ(K_GetExecType(T(outer, 1)), T(outer, 1)) << "a flagged pair is left alone";
  EXPECT_EQ(K_GetExecType({3, 0}), TK_SPLDataType(3, 0));
  EXPECT_EQ(K_GetExecType(T(cplx)), T(cplx)) << "two fields: no alias";
  // Bit 0x100 does not stop the alias from being followed; it is joined with the array bit found
  // there, 0x100 + 0x01. The flags 0x41 on the next line do stop it and come back unchanged.
  EXPECT_EQ(K_GetExecTypeFlags(T(outer, 0x100)), 0x101u);
  EXPECT_EQ(K_GetExecTypeFlags(T(outer, 0x41)), 0x41u);
  EXPECT_EQ(K_GetElemExecType({3, 0xC1}), TK_SPLDataType(3, 0));
  // The array flag is taken off first, which leaves a bare alias that can then be followed.
  EXPECT_EQ(K_GetElemExecType(T(outer, 1)), TK_SPLDataType(10, 1));

  TK_SPLDataType e, a;
  // The complex type is split into its "##" type as the element and its "#" type as the
  // attributes. Any pair that is not complex comes back whole as the element, with {0, 0} for the
  // attributes.
  K_SplitComplexType(T(cplx, 1), e, a);
  EXPECT_EQ(e, TK_SPLDataType(3, 0));
  EXPECT_EQ(a, T(attrs));
  K_SplitComplexType(T(inner), e, a);
  EXPECT_EQ(e, T(inner));
  EXPECT_EQ(a, TK_SPLDataType(0, 0));
  K_SplitComplexType({12, 1}, e, a);
  EXPECT_EQ(e, TK_SPLDataType(12, 1));
  EXPECT_EQ(a, TK_SPLDataType(0, 0));
}

TEST_F(TypesTest, WellKnownTypesLookedUpOnFirstUseAndRetriedAfterFailure) {
  // Has to run before the type is entered: the failure must not be remembered, so that the same
  // call succeeds below.
  EXPECT_THROW(K_GetRAListItemType(), TK_SPLTypeNameError);
  TK_UDFieldsDescr* item = Type("TK_RAListItem", {{"RA", {0, K_ffArray}}, {"Name", {K_isString, 0}}});
  // The array field is a 4-byte reference and the string slot takes 4 more.
  EXPECT_EQ(item->RecSize, 8);
  EXPECT_EQ(K_GetRAListItemType(), T(item));
  TK_UDFieldsDescr* list = Type("TK_RAList", {{"#", {K_isString, 0}}, {"##", {item->TypeCode(), 0}}}, K_fdtArray);
  EXPECT_EQ(K_GetRAListType(), T(list));
  EXPECT_THROW(K_GetSLSRootType(), TK_SPLTypeNameError);
}

}  // namespace
