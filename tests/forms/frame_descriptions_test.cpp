// Frame and column descriptions: the packed layouts against the SPL unit,
// the columns built from a record's fields and from its "...Form" class (a
// golden dump each), the builders' edge cases, the form-description registry
// with its key lookups, and the type list of the type pickers.
#include <cstddef>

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
  EXPECT_EQ(Dump(cols), "golden");
  // a base type and an array of it: one column for the whole value
  K_BuildRAFColumnsByFields(cols, 0, {K_ramSwitchCols}, 0, 0, {}, TK_SPLDataType(K_isByte, 0));
  EXPECT_EQ(Dump(cols), "golden-base");
  K_BuildRAFColumnsByFields(cols, 0, {K_ramReadOnly}, 0, 0, {}, TK_SPLDataType(K_isDouble, K_ffArray));
  EXPECT_EQ(Dump(cols), "golden-array");
}

}  // namespace
