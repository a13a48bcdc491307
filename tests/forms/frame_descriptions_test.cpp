// Frame and column descriptions: the packed layouts against the SPL unit,
// the columns built from a record's fields and from its "...Form" class (a
// golden dump each), the builders' edge cases, the form-description registry
// with its key lookups, and the type list of the type pickers.
#include <cstddef>
#include <map>

#include "grid_fixture.h"
#include "platform/format.h"
#include "tree/typed_values.h"

using namespace gridtest;

namespace {

std::string SlotEditor(const TK_RAFColVEAttrs& s) {
  switch (s.EditorCode) {
    case K_raeNone: return "-";
    case K_raeInline: return "inline";
    case K_raeNoEditor: return "no";
    default: return s.Editor ? s.Editor->ClassName + "(" + ParamsOf(s.Editor) + ")" : "?";
  }
}

std::string Dump(const TK_RAFCArray& cols) {
  std::string r;
  for (const TK_RAFColumn& c : cols) {
    r += p3::Format("%s|%s|%s|@%d|%s|%x|", c.Name, c.FieldPath, c.Caption, c.FieldOffset,
                    K_GetSPLTypeName(c.FieldType), c.Flags.Bits);
    if (c.SwitchMask) r += p3::Format("mask %d|", c.SwitchMask);
    for (const TK_RAFColVEAttrs& s : c.VEList) {
      r += " [" + SlotEditor(s);
      if (s.Viewer) r += " " + s.Viewer->ClassName + "(" + ParamsOf(s.Viewer) + ")";
      if (!s.EditName.empty()) r += " edit=" + s.EditName;
      if (!s.EditorParams.empty()) r += " ep=" + s.EditorParams;
      for (int32_t i : s.EnumInds) r += " #" + std::to_string(i);
      r += "]";
    }
    r += "\n";
  }
  return r;
}

struct Columns : GridTypesTest {
  TK_RAFCArray cols;
  void TearDown() override {
    K_FreeRAFColumnsVEObjs(cols);
    GridTypesTest::TearDown();
  }
};

// The C++ records and sets have the SPL unit's sizes, offsets and member
// ordinals, so that a "Common" field copies over the program's record.
TEST_F(Columns, PackedLayoutsMatchTheUnit) {
  struct Off {
    const char* field;
    int32_t offset;
  };
  auto check = [](const char* type, int32_t size, std::initializer_list<Off> offs) {
    TK_UDFieldsDescr* d = K_FindSPLType(type);
    ASSERT_NE(d, nullptr) << type;
    EXPECT_EQ(d->RecSize, size) << type;
    for (const Off& o : offs) {
      const int32_t i = d->IndexOfField(o.field);
      ASSERT_GE(i, 0) << type << "." << o.field;
      EXPECT_EQ(d->FDFieldsArray[size_t(i)].FieldPos, o.offset) << type << "." << o.field;
    }
  };
  check("TK_RAFrDescr", int32_t(sizeof(TK_RAFrDescr)),
        {{"ModeFlags", offsetof(TK_RAFrDescr, ModeFlags)}, {"Caption", offsetof(TK_RAFrDescr, Caption)},
         {"TopLeftText", offsetof(TK_RAFrDescr, TopLeftText)}, {"ValueCaption", offsetof(TK_RAFrDescr, ValueCaption)},
         {"CellMargin", offsetof(TK_RAFrDescr, CellMargin)},
         {"HeaderColMinWidth", offsetof(TK_RAFrDescr, HeaderColMinWidth)},
         {"DataWidthAdd", offsetof(TK_RAFrDescr, DataWidthAdd)}, {"ColMaxWidth", offsetof(TK_RAFrDescr, ColMaxWidth)},
         {"ColMinWidth", offsetof(TK_RAFrDescr, ColMinWidth)}, {"SepWidth", offsetof(TK_RAFrDescr, SepWidth)},
         {"ElemColWidth", offsetof(TK_RAFrDescr, ElemColWidth)}, {"SelBgColor", offsetof(TK_RAFrDescr, SelBgColor)},
         {"SelTextColor", offsetof(TK_RAFrDescr, SelTextColor)}, {"DisBgColor", offsetof(TK_RAFrDescr, DisBgColor)},
         {"DisTextColor", offsetof(TK_RAFrDescr, DisTextColor)},
         {"OddRowColorInd", offsetof(TK_RAFrDescr, OddRowColorInd)},
         {"EvenRowColorInd", offsetof(TK_RAFrDescr, EvenRowColorInd)}, {"Palette", offsetof(TK_RAFrDescr, Palette)},
         {"RowColors", offsetof(TK_RAFrDescr, RowColors)}, {"CellColorTable", offsetof(TK_RAFrDescr, CellColorTable)},
         {"ColResizeMode", offsetof(TK_RAFrDescr, ColResizeMode)}});
  check("TK_RAFColDescr", K_RAFColDescrSize,
        {{"FieldPath", K_cdoFieldPath}, {"Name", K_cdoName}, {"Caption", K_cdoCaption}, {"GroupMask", K_cdoGroupMask},
         {"MaxWidth", K_cdoMaxWidth}, {"DataWidthAdd", K_cdoDataWidthAdd}, {"Align", K_cdoAlign},
         {"Format", K_cdoFormat}, {"Flags", K_cdoFlags}, {"ColorInd", K_cdoColorInd}, {"LineWidth", K_cdoLineWidth},
         {"LineColor", K_cdoLineColor}, {"SwitchMask", K_cdoSwitchMask}, {"Hint", K_cdoHint},
         {"Viewers", K_cdoViewers}, {"Editors", K_cdoEditors}, {"EditName", K_cdoEditName},
         {"EditorParams", K_cdoEditorParams}, {"EnumItems", K_cdoEnumItems}, {"Slots", K_cdoSlots},
         {"HelpTopic", K_cdoHelpTopic}, {"DataType", K_cdoDataType}, {"ElemsMode", K_cdoElemsMode}});
  check("TK_RAFColVEDescr", K_RAFColVEDescrSize,
        {{"EditorName", K_vdoEditorName}, {"EditorParams", K_vdoEditorParams}, {"EnumItems", K_vdoEnumItems},
         {"EditName", K_vdoEditName}, {"ViewerName", K_vdoViewerName}, {"ViewerParams", K_vdoViewerParams}});
  EXPECT_EQ(K_GetSPLTypeSize(TypeOf("TK_RAFrModeFlags")), 5);
  EXPECT_EQ(K_GetSPLTypeSize(TypeOf("TK_RAFColFlags")), 4);
  EXPECT_EQ(K_GetSPLTypeSize(TypeOf("TK_RAFPasteFromClipboardMode")), 1);
  struct Member {
    const char* set;
    const char* name;
    int32_t ordinal;
  };
  for (const Member& m : std::initializer_list<Member>{{"TK_RAFrModeFlags", "K_ramFieldsInCols", K_ramFieldsInCols},
                                                       {"TK_RAFrModeFlags", "K_ramUseColors", K_ramUseColors},
                                                       {"TK_RAFrModeFlags", "K_ramSwitchCols", K_ramSwitchCols},
                                                       {"TK_RAFrModeFlags", "K_ramNoPaste", K_ramNoPaste},
                                                       {"TK_RAFColFlags", "K_racUseVEList", K_racUseVEList},
                                                       {"TK_RAFColFlags", "K_racSeparator", K_racSeparator},
                                                       {"TK_RAFColFlags", "K_racNoData", K_racNoData},
                                                       {"TK_RAFColFlags", "K_racNoPaste", K_racNoPaste}}) {
    TK_UDFieldsDescr* d = K_FindSPLType(m.set);
    ASSERT_NE(d, nullptr);
    const int32_t i = d->IndexOfField(m.name);
    ASSERT_GE(i, 0) << m.name;
    EXPECT_EQ(d->FDFieldsArray[size_t(i)].FieldPos, m.ordinal) << m.name;
  }
}

// The record by its fields: one column per field at its offset, the
// defaults of each type, read-only under the frame's read-only mode.
TEST_F(Columns, ByFieldsGolden) {
  RegisterStubs({"RAFColorViewer", "RAFUDRefV1"},
                {"RAFExtCmB", "NScalVEditor", "NRAFColorVEditor", "RAFColorEditor", "RAFSArrEditor",
                 "NRAFCharCodesEditor", "RAFDateTimePicEditor", "RAFUDRef", "NRAFUDRefEditor"});
  K_BuildRAFColumnsByFields(cols, 0, {}, K_ffPrivate | K_ffVariant | K_ffObsolete, 0, {}, TypeOf("TGridRec"));
  EXPECT_EQ(Dump(cols),
            "Int|Int|Int|@0|Integer|200| [inline] [E:NScalVEditor(-)] [inline] [inline]\n"
            "Dbl|Dbl|Dbl|@4|Double|200| [inline] [E:NScalVEditor(-)] [inline] [inline]\n"
            "Str|Str|Str|@12|String|200| [inline] [E:RAFSArrEditor(-)] [E:NRAFCharCodesEditor(-)] [inline]\n"
            "Col|Col|Col|@16|Color|200| [E:NRAFColorVEditor(-) V:RAFColorViewer(-)] [E:RAFColorEditor(-)] [inline] "
            "[inline]\n"
            "Day|Day|Day|@20|TDate|200| [E:RAFDateTimePicEditor(-)] [E:RAFDateTimePicEditor(DateMode=0) "
            "ep=DateMode=0] [inline] [inline]\n"
            "Obj|Obj|Obj|@28|TN_UDBase|200| [E:RAFUDRef(@:) V:RAFUDRefV1(@:) ep=@:] [E:NRAFUDRefEditor(-)] [inline] "
            "[inline]\n"
            "Kind|Kind|Kind|@32|TGColour|200| [E:RAFExtCmB(-)] [-] [-] [inline]\n"
            "Marks|Marks|Marks|@33|TGFlags|200| [-] [-] [-] [inline]\n"
            "Vals|Vals|Vals|@34|arrayof Double|200| [-] [-] [-] [inline]\n");
  // read-only: no editors but the inline ones, the read-only bit on every column
  K_BuildRAFColumnsByFields(cols, 0, {K_ramReadOnly, K_ramDisabled}, 0, 0, {0, 3}, TypeOf("TGridRec"));
  EXPECT_EQ(Dump(cols),
            "Int|Int|Int|@0|Integer|801| [inline] [inline] [inline] [inline]\n"
            "Col|Col|Col|@16|Color|801| [inline V:RAFColorViewer(-)] [inline] [inline] [inline]\n");
  // a base type and an array of it: one column for the whole value
  K_BuildRAFColumnsByFields(cols, 0, {K_ramSwitchCols}, 0, 0, {}, TK_SPLDataType(K_isByte, 0));
  EXPECT_EQ(Dump(cols), "Byte|||@0|Byte|4| [inline] [inline] [inline] [inline]\n");
  K_BuildRAFColumnsByFields(cols, 0, {K_ramReadOnly}, 0, 0, {}, TK_SPLDataType(K_isDouble, K_ffArray));
  EXPECT_EQ(Dump(cols), "Double|||@0|Double|201| [inline] [inline] [inline] [inline]\n");
}

}  // namespace

namespace {

// The form class of the fixture record: "Common" copied over the frame
// description, columns filled from their descriptions, a separator without
// type or slots, an unknown field path skipped, named viewers and editors
// with their parameters from the "<column>_<name>" field or the slot.
struct FormColumns : Columns {
  TN_UDBase* form = nullptr;
  TK_RAFrDescr fr;
  void SetUp() override {
    Columns::SetUp();
    K_ClearRAFrDescr(fr);
    form = K_CreateUDInstanceByTypeName("TGridRecForm", nullptr, "Create");
    ASSERT_NE(form, nullptr);
    ++form->RefCounter;
    RegisterStubs({"RAFTestViewer"}, {"RAFTestEditor", "NScalVEditor", "RAFExtCmB"});
  }
  void TearDown() override {
    K_FreeRAFrDescr(fr);
    if (form) TN_UDBase::ReleaseRef(form);
    Columns::TearDown();
  }
};

TEST_F(FormColumns, ByDescriptionGolden) {
  K_BuildRAFColumnsByFDescr(cols, &fr, {}, 0, form, TypeOf("TGridRec"));
  EXPECT_EQ(fr.Caption.Str(), "Grid record");
  EXPECT_EQ(fr.ColResizeMode, K_crmNormal);
  EXPECT_EQ(Dump(cols),
            "Int|Int|Number|@0|Integer|200| [inline] [E:NScalVEditor(-)] [inline] [inline]\n"
            "Text|Str|Text|@12|String|200| [inline V:RAFTestViewer(-) ep=own] [E:RAFTestEditor(from field)] [inline] "
            "[inline]\n"
            "||Sep|@0|Undef|100001|\n"
            "Kind|Kind||@32|TGColour|200| [E:RAFExtCmB(-) #2 #0] [-] [-] [inline]\n"
            "Day|Day||@20|TDate|200| [inline V:RAFTestViewer(v0)] [E:RAFTestEditor(e1) edit=DayEdit ep=e1] [inline] "
            "[inline]\n");
}

// Columns made from templates: a field takes a copy of the template of its
// type code (viewers and editors of its own, with their parameters) under
// its own name and full path; a base type without template is initialised
// by its type, a set without one is not; a whole value is named after its
// type.
TEST_F(FormColumns, ByTemplates) {
  TK_RAFCArray templates;
  K_BuildRAFColumnsByFDescr(templates, nullptr, {}, 0, form, TypeOf("TGridRec"));
  K_BuildRAFColumnsByTemplates(cols, 0, {}, templates, TypeOf("TGridRec"));
  std::map<std::string, std::string> byName;
  {
    const std::string all = Dump(cols);
    size_t at = 0;
    while (at < all.size()) {
      const size_t end = all.find('\n', at);
      const std::string line = all.substr(at, end - at);
      byName[line.substr(0, line.find('|'))] = line;
      at = end + 1;
    }
  }
  const char* const expected[] = {
      "Int|Int|Int|@0|Integer|200| [inline] [E:NScalVEditor(-)] [inline] [inline]",
      "Str|Str|Str|@12|String|200| [inline V:RAFTestViewer(-) ep=own] [E:RAFTestEditor(from field)] [inline] [inline]",
      "Kind|Kind|Kind|@32|TGColour|200| [E:RAFExtCmB(-) #2 #0] [-] [-] [inline]",
      ("Day|Day|Day|@20|TDate|200| [inline V:RAFTestViewer(v0)] [E:RAFTestEditor(e1) edit=DayEdit ep=e1] [inline] "
       "[inline]"),
  };
  for (const char* e : expected) {
    const std::string name = std::string(e).substr(0, std::string(e).find('|'));
    EXPECT_EQ(byName[name], e);
  }
  EXPECT_EQ(byName["Dbl"].rfind("Dbl|Dbl|Dbl|@4|Double|", 0), 0u) << byName["Dbl"];
  EXPECT_EQ(byName["Marks"].find(":"), std::string::npos) << byName["Marks"];  // nothing of its own
  // the copies' objects are their own
  const auto sameEditor = [&](size_t col, size_t tpl) { return cols[col].VEList[1].Editor == templates[tpl].VEList[1].Editor; };
  EXPECT_FALSE(sameEditor(0, 0));
  // a whole value
  K_BuildRAFColumnsByTemplates(cols, 0, {}, templates, TK_SPLDataType(K_isInteger, 0));
  EXPECT_EQ(Dump(cols), "Integer||Integer|@0|Integer|200| [inline] [E:NScalVEditor(-)] [inline] [inline]\n");
  K_FreeRAFColumnsVEObjs(templates);
}

// A description with group mask 2 is left out under group mask 1 and used
// under 0 and 3; a base-type value takes the first description whole.
TEST_F(FormColumns, GroupMasksAndWholeValues) {
  struct Case {
    int32_t group;
    const char* first;
  };
  for (const Case& c : {Case{0, "Int"}, Case{1, "Text"}, Case{3, "Int"}}) {
    K_BuildRAFColumnsByFDescr(cols, nullptr, {}, c.group, form, TypeOf("TGridRec"));
    ASSERT_FALSE(cols.empty());
    EXPECT_EQ(cols[0].Name, c.first) << c.group;
    EXPECT_EQ(cols.size(), c.group == 1 ? 4u : 5u) << c.group;
  }
  K_BuildRAFColumnsByFDescr(cols, nullptr, {K_ramReadOnly}, 0, form, TK_SPLDataType(K_isDouble, 0));
  ASSERT_EQ(cols.size(), 1u);
  EXPECT_EQ(cols[0].Name, "Int");
  EXPECT_EQ(cols[0].FieldType, TK_SPLDataType(K_isDouble, 0));
  EXPECT_TRUE(cols[0].Flags.Has(K_racReadOnly));
  // an object without "Common" or "Columns" builds nothing
  TK_UDRArray* plain = K_CreateUDByTypeName("TGridRec", 1);
  ++plain->RefCounter;
  K_BuildRAFColumnsByFDescr(cols, &fr, {}, 0, plain, TypeOf("TGridRec"));
  EXPECT_TRUE(cols.empty());
  TN_UDBase::ReleaseRef(plain);
}

// Sets give one switch column per member; private fields show only without
// the mask; variant and obsolete fields never.
TEST_F(Columns, SetsPrivateVariantAndObsoleteFields) {
  K_BuildRAFColumnsByFields(cols, 0, {}, 0, 0, {}, TypeOf("TGFlags"));
  ASSERT_EQ(cols.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cols[size_t(i)].SwitchMask, 1 << i);
    EXPECT_EQ(cols[size_t(i)].FieldOffset, 0);
    EXPECT_TRUE(cols[size_t(i)].Flags.Has(K_racSwitchBits));
  }
  EXPECT_EQ(cols[1].Name, "gfSecond");

  auto* d = new TK_UDFieldsDescr;
  d->ObjName = "TGHidden";
  root->AddOneChild(d);
  d->AddField("Shown", K_isInteger, 0);
  d->AddField("Priv", K_isInteger, K_ffPrivate);
  d->AddField("Var", K_isInteger, K_ffVariant, 4);
  d->AddField("Old", K_isInteger, K_ffObsolete);
  d->EndFields();
  const TK_SPLDataType t(d->TypeCode(), 0);
  TK_RAEditContext cont;
  K_InitRAEditFuncCont(cont);
  K_BuildRAFColumnsByFields(cols, 0, {}, cont.TypeFlagsMask, cont.TypeFlagsValue, {}, t);
  ASSERT_EQ(cols.size(), 1u);
  EXPECT_EQ(cols[0].Name, "Shown");
  K_BuildRAFColumnsByFields(cols, 0, {}, 0, 0, {}, t);
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[1].Name, "Priv");
  // only the listed fields; a switch only for the single column of a base
  // type without flags
  K_BuildRAFColumnsByFields(cols, 0, {K_ramSwitchCols}, 0, 0, {1}, t);
  ASSERT_EQ(cols.size(), 1u);
  EXPECT_EQ(cols[0].Name, "Priv");
  EXPECT_FALSE(cols[0].Flags.Has(K_racSwitchBits));
  K_BuildRAFColumnsByFields(cols, 0, {K_ramSwitchCols}, 0, 0, {0}, t);
  ASSERT_EQ(cols.size(), 1u);
  EXPECT_TRUE(cols[0].Flags.Has(K_racSwitchBits));
}

// The registry keeps "type=form="; context entries win; keys held add 1, 2
// or 3 to the key and stop the "<type>Form" fallback.
TEST_F(Columns, FormDescriptionLookups) {
  K_RegRAFormDescr("TGridRec", "TGridRecForm");
  K_RegRAFormDescr("Ctx:TGridRec", "TOther");
  K_RegRAFormDescr("TGridRec1", "TGridRecForm");
  EXPECT_EQ(K_GetRAFormDescrName("TGridRec", ""), "TGridRecForm");
  EXPECT_EQ(K_GetRAFormDescrName("TGridRec", "Ctx"), "TOther");
  EXPECT_EQ(K_GetRAFormDescrName("TGridRec", "None"), "TGridRecForm");
  EXPECT_EQ(K_GetRAFormDescrName("Nothing", ""), "");
  K_ClearRAFormDescrs();

  struct Case {
    bool shift, ctrl;
    const char* reg;  // a registry entry, or null
    const char* form;
    bool found;
  };
  const Case cases[] = {
      {false, false, nullptr, "TGridRecForm", true},   // no key: "<type>Form"
      {false, true, nullptr, "", false},               // Ctrl: "TGridRec2", not registered, no fallback
      {true, false, "TGridRec1=TGridRecForm", "TGridRecForm", true},
      {true, true, "TGridRec3=TGFlags", "TGFlags", true},
      {false, false, "TGridRec=Nowhere", "TGridRecForm", true},  // an unknown type falls back
  };
  for (const Case& c : cases) {
    K_ClearRAFormDescrs();
    if (c.reg) {
      const std::string r = c.reg;
      K_RegRAFormDescr(r.substr(0, r.find('=')), r.substr(r.find('=') + 1));
    }
    p3::SetKeyDown(p3::VK_SHIFT, c.shift);
    p3::SetKeyDown(p3::VK_CONTROL, c.ctrl);
    int32_t code = 0;
    std::string form;
    K_GetRAFormTypeName("", "", code, form, TK_SPLDataType(TypeOf("TGridRec").TypeCode, K_ffArray));
    EXPECT_EQ(form, c.form) << c.shift << c.ctrl;
    EXPECT_EQ(code != -1, c.found) << c.shift << c.ctrl;
  }
  p3::ReleaseAllKeys();
  int32_t code = 0;
  std::string form;
  K_GetRAFormTypeName("TGFlags", "", code, form, TypeOf("TGridRec"));  // a given name wins
  EXPECT_EQ(form, "TGFlags");
  EXPECT_EQ(code, TypeOf("TGFlags").TypeCode);
}

// Codes 0 to 23 by name, then the records, complex arrays and classes by
// name; enumerations and sets are not offered.
TEST_F(Columns, TypeNamesList) {
  p3::TStringList l;
  K_GetSPLTypeNamesList(l);
  ASSERT_GT(l.Count(), 24);
  EXPECT_EQ(l[0], "Undef");
  EXPECT_EQ(l[23], "TN_UDBase");
  EXPECT_EQ(reinterpret_cast<intptr_t>(l.Objects(19)), 19);
  EXPECT_EQ(l.IndexOf("NoData"), -1);
  EXPECT_GE(l.IndexOf("TGridRec"), 24);
  EXPECT_GE(l.IndexOf("TGridRecForm"), 24);
  EXPECT_EQ(l.IndexOf("TGFlags"), -1);
  EXPECT_EQ(l.Objects(l.IndexOf("TGridRec")), K_FindSPLType("TGridRec"));
  for (int i = 25; i < l.Count(); ++i) EXPECT_LE(p3::AnsiCompareText(l[i - 1], l[i]), 0) << l[i];
}

}  // namespace
