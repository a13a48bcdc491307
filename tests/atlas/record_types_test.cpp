// The compiled atlas record types: sizes and the offsets of every field the
// program reads at a fixed place.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "atlas/special_values.h"
#include "data_fixture.h"
#include "tree/type_descriptors.h"

namespace {

// Compares record layouts as the SPL type registry describes them at run time with what C++ code
// expects. One test walks a table of literal offsets and widths, looking up each type by name with
// K_FindSPLType and each field with IndexOfField. The other takes its expected numbers from the
// C++ compiler, through offsetof and sizeof on TK_QzVAttrs, and also checks that neither side has
// a named field the other lacks. TK_QzVAttrs appears in both, so its literals, its descriptor and
// its struct must agree, and a layout change has to be made in all three.
struct FieldAt {
  const char* name;
  int32_t pos;
  // Width of the slot inside the record, not of its content: a text such as FullName or an array
  // such as Planes takes 4 bytes however long it is.
  int32_t size;
};
struct TypeLayout {
  const char* type;
  // With -1 the exact comparison is skipped, yet each listed field must still end inside the
  // record.
  int32_t size;  // -1: not fixed
  // Need not be complete. Bytes between listed fields go unchecked: in TK_QzDataSpecVal, Color
  // ends at 20 and the next entry, LegendFlags, starts at 28.
  std::vector<FieldAt> fields;
};

const std::vector<TypeLayout>& Layouts() {
  // Offsets follow no single alignment rule, so a new row can't be worked out from the widths
  // alone. TK_QzVAttrs leaves gaps (AutoRangeVals is one byte at 4, ValueType starts at 8), while
  // TK_QzCorPictPlane is packed: Flags is one byte at 0, Caption starts at 1, and LabelDY at 85
  // plus 4 gives the odd size 89.
  static const std::vector<TypeLayout> t = {
      {"TK_QzDataSpecVal", -1, {{"Code", 0, 4}, {"Value", 4, 8}, {"Caption", 12, 4}, {"Color", 16, 4},
                                {"LegendFlags", 28, 1}}},
      {"TK_QzVector", 36, {{"D", 0, 4}, {"CSS", 4, 4}, {"ShortCapt", 8, 4}, {"Capt", 12, 4}, {"Units", 16, 4},
                           {"PeriodStart", 20, 8}, {"PeriodLength", 28, 4}, {"PeriodUnits", 32, 4}}},
      {"TK_QzVAttrs", 160, {{"DispCSS", 0, 4},         {"AutoRangeVals", 4, 1},    {"ValueType", 8, 1},
                            {"RangeValues", 12, 4},    {"RangeCaptions", 16, 4},   {"AutoRangeType", 20, 4},
                            {"RangeCount", 24, 4},     {"RangePrec", 28, 4},       {"RangeFormat", 32, 4},
                            {"AutoRangeCapts", 36, 1}, {"AutoCaptsFormat", 40, 4}, {"UseColorsType", 44, 4},
                            {"ColorPath", 48, 4},      {"ColorPaths", 52, 4},      {"ColorsOrder", 56, 1},
                            {"RangeColors", 60, 4},    {"ElemCapts", 64, 4},       {"ValuePrec", 68, 4},
                            {"ValueFormat", 72, 4},    {"PureValPatType", 76, 1},  {"PureValToTextPat", 80, 4},
                            {"NamedValPatType", 84, 1}, {"NamedValToTextPat", 88, 4}, {"AutoMinMax", 92, 1},
                            {"VMin", 96, 8},           {"VMax", 104, 8},           {"VBase", 112, 8},
                            {"DiagCoefs", 120, 4},     {"AbsDataInd", 124, 4},     {"SpecVals", 128, 4},
                            {"FixFormat", 132, 1},     {"VStep", 136, 8},          {"UnitsText", 144, 4},
                            {"VFormat", 148, 4},       {"StepCount", 152, 4},      {"Units", 156, 4}}},
      {"TK_QzTable", -1, {{"FullName", 0, 4}, {"BriefName", 4, 4}, {"Caption3", 8, 4}}},
      {"TK_QzVWFrame", -1, {{"Name", 0, 4}, {"MarginHeight", 4, 4}, {"MarginWidth", 8, 4}, {"Flags", 12, 1},
                            {"Scrolling", 16, 1}}},
      {"TK_QzVWFrameSet", -1, {{"Flags", 0, 1}, {"Sizes", 4, 4}, {"Name", 24, 4}}},
      {"TK_QzVWindow", -1, {{"Name", 0, 4}}},
      {"TK_QzWebFolderCD", 12, {{"Caption", 0, 4}, {"Caption2", 4, 4}, {"WENType", 8, 4}}},
      {"TK_QzWebFolder", -1, {{"Caption", 0, 4}, {"Caption2", 4, 4}, {"WENType", 8, 4}, {"ChildCapts", 12, 4}}},
      {"TK_QzWebLDiagramWin", -1, {{"Caption", 0, 4}, {"Caption2", 4, 4}, {"Title", 8, 4}, {"WinID", 16, 4},
                                   {"GroupText", 20, 4}, {"CSS", 28, 4}, {"SectKind", 32, 1},
                                   {"CaptMode", 33, 1}, {"Sections", 40, 4}}},
      {"TK_QzWebTableWin", -1, {{"Caption", 0, 4}, {"Caption2", 4, 4}, {"Title", 8, 4}, {"WinID", 16, 4},
                                {"GroupText", 20, 4}, {"CSS", 28, 4}, {"SectKind", 32, 1},
                                {"CaptMode", 33, 1}, {"Sections", 40, 4}}},
      {"TK_QzWebSection", -1, {{"Caption", 0, 4}, {"Kind", 4, 1}, {"ElemCapts", 8, 4}}},
      {"TK_QzWebWinGroup", -1, {{"Caption", 0, 4}, {"Caption2", 4, 4}, {"Descr", 8, 4}, {"HeaderWinID", 12, 4},
                                {"Elems", 16, 4}}},
      {"TK_QzWebWinGroupElem", 8, {{"Text", 0, 4}, {"WinID", 4, 4}}},
      {"TK_QzWebVTreeWin", -1, {{"Caption", 0, 4}, {"Caption2", 4, 4}, {"Title", 8, 4}, {"WinID", 16, 4},
                                {"GroupText", 20, 4}, {"Layout", 28, 4}, {"ShownObj", 32, 4}}},
      {"TK_QzWebSite", -1, {{"Layout", 0, 4}, {"UDWWinObj", 4, 4}, {"OutFileName", 8, 4}, {"Title", 24, 4},
                            {"VWinName", 32, 4}}},
      {"TK_QzWebHTMWin", -1, {{"Caption", 0, 4}, {"Caption2", 4, 4}, {"Title", 8, 4}, {"WinID", 16, 4},
                              {"GroupText", 20, 4}}},
      {"TK_QzWebHTMRefWin", -1, {{"Caption", 0, 4}, {"Caption2", 4, 4}, {"Title", 8, 4}, {"WinID", 16, 4},
                                 {"GroupText", 20, 4}}},
      {"TK_QzWebVHTMWin", -1, {{"D", 0, 4}, {"CSS", 4, 4}, {"Caption", 8, 4}, {"Caption2", 12, 4},
                               {"Title", 16, 4}, {"WinID", 24, 4}, {"GroupText", 28, 4}}},
      {"TK_QzWebVHTMRefWin", -1, {{"D", 0, 4}, {"CSS", 4, 4}, {"Caption", 8, 4}, {"Caption2", 12, 4},
                                  {"Title", 16, 4}, {"WinID", 24, 4}, {"GroupText", 28, 4}}},
      {"TK_QzMapDescr", -1, {{"MapComp", 4, 4}, {"Params", 12, 4}}},
      {"TK_QzMapParams", -1, {{"CurName", 4, 4}, {"LegBlocks", 12, 4}}},
      {"TK_QzMapLegBlock", 16, {{"Header", 0, 4}, {"Header2", 4, 4}, {"RowTexts", 8, 4}, {"RowColors", 12, 4}}},
      {"TK_QzMLDColorFill", -1, {{"CartLayerType", 0, 4}, {"DataCorrs", 4, 4}, {"LegBlockInd", 8, 4},
                                 {"HintTexts", 20, 4}, {"Colors", 24, 4}}},
      {"TK_QzMLDataCorr", -1, {{"Caption", 0, 4}, {"Corr", 8, 4}}},
      {"TK_QzWebCartWin", -1, {{"Caption", 0, 4}, {"Caption2", 4, 4}, {"Title", 8, 4}, {"WinID", 16, 4},
                               {"MapDescr", 28, 4}, {"ParamSetName", 32, 4}}},
      {"TK_QzCartLayer1", -1, {{"LDescr", 0, 4}, {"DataCorr", 4, 4}, {"LegHeader", 8, 4}, {"LegHeader2", 12, 4},
                               {"UDV", 24, 4}, {"UDVA", 28, 4}, {"VAInd", 32, 4}}},
      {"TK_QzWebCartGroupWin", -1, {{"WinID", 16, 4}, {"FirstWinID", 28, 4}}},
      {"TK_QzCorPictVector", 12, {{"UDV", 0, 4}, {"UDVA", 4, 4}, {"Caption", 8, 4}}},
      {"TK_QzCorPictPlane", 89, {{"Flags", 0, 1},     {"Caption", 1, 4},     {"Caption2", 5, 4},
                                 {"DRPVX", 9, 12},    {"DRPVY", 21, 12},     {"DRPVZ", 33, 12},
                                 {"Marks", 45, 4},    {"SymbolInd", 49, 4},  {"MarkWidth", 53, 4},
                                 {"MarkHeight", 57, 4}, {"Color", 69, 4},    {"LabelWidth", 73, 4},
                                 {"LabelHeight", 77, 4}, {"LabelDX", 81, 4}, {"LabelDY", 85, 4}}},
      {"TK_QzCorPict", 86, {{"Flags", 0, 2},      {"Caption", 2, 4},   {"PCaptSep", 6, 4},  {"XAxisCapt", 10, 4},
                            {"YAxisCapt", 14, 4}, {"PCapt2PatZ", 38, 4}, {"Planes", 42, 4}, {"XMin", 46, 4},
                            {"YMin", 50, 4},      {"XMax", 54, 4},     {"YMax", 58, 4},     {"Width", 62, 4},
                            {"Height", 66, 4},    {"HeaderDX", 70, 4}, {"HeaderDY", 74, 4}, {"GridStep", 78, 8}}},
  };
  return t;
}

using QzTypesTest = QzTest;

TEST_F(QzTypesTest, CompiledTypesHaveTheirSizesAndOffsets) {
  for (const TypeLayout& l : Layouts()) {
    // The failing checks below don't mention the type, so the trace is what tells one table row
    // from another in the output.
    SCOPED_TRACE(l.type);
    TK_UDFieldsDescr* d = K_FindSPLType(l.type);
    // Fatal, because d is dereferenced next. It ends the whole test, so rows after the first
    // unknown type are not checked in that run.
    ASSERT_NE(d, nullptr);
    if (l.size >= 0) {
      EXPECT_EQ(d->RecSize, l.size);
    }
    for (const FieldAt& f : l.fields) {
      SCOPED_TRACE(f.name);
      int32_t i = d->IndexOfField(f.name);
      // Must stop here on a negative index: cast to size_t it would become a huge subscript into
      // FDFieldsArray.
      ASSERT_GE(i, 0);
      EXPECT_EQ(d->FDFieldsArray[size_t(i)].FieldPos, f.pos);
      EXPECT_EQ(d->FDFieldsArray[size_t(i)].FieldSize, f.size);
      // Equality is allowed for a field that closes the record: Units in TK_QzVAttrs gives 156 + 4
      // = 160. For rows with size -1 this is the only check on RecSize; TK_QzDataSpecVal, for
      // example, needs at least 28 + 1 = 29.
      EXPECT_LE(f.pos + f.size, d->RecSize);
    }
  }
}

// The program's record TK_QzVAttrs is the SPL type, field by field: every
// field of the struct (filler aside) at the SPL field's offset and width.
TEST_F(QzTypesTest, VAttrsStructIsTheSPLType) {
  struct Field {
    const char* name;
    size_t pos, size;
  };
// The name is both stringized and used as a member, so the SPL field must be spelled exactly like
// the struct member, and removing or renaming a member breaks the build here. F(VMin) yields
// "VMin" with the compiler's own offset and size, which the literal table expects to be 96 and 8.
#define F(n) Field{#n, offsetof(TK_QzVAttrs, n), sizeof(TK_QzVAttrs::n)}
  // Order is free, since lookup is by name, but each name must appear once: a duplicate would
  // raise the count compared below and could hide a missing field.
  const Field fields[] = {
      F(DispCSS),
      F(AutoRangeVals),
      F(ValueType),
      F(RangeValues),
      F(RangeCaptions),
      F(AutoRangeType),
      F(RangeCount),
      F(RangePrec),
      F(RangeFormat),
      F(AutoRangeCapts),
      F(AutoCaptsFormat),
      F(UseColorsType),
      F(ColorPath),
      F(ColorPaths),
      F(ColorsOrder),
      F(RangeColors),
      F(ElemCapts),
      F(ValuePrec),
      F(ValueFormat),
      F(PureValPatType),
      F(PureValToTextPat),
      F(NamedValPatType),
      F(NamedValToTextPat),
      F(AutoMinMax),
      F(VMin),
      F(VMax),
      F(VBase),
      F(DiagCoefs),
      F(AbsDataInd),
      F(SpecVals),
      F(FixFormat),
      F(VStep),
      F(UnitsText),
      F(VFormat),
      F(StepCount),
      F(Units),
  };
#undef F
  TK_UDFieldsDescr* d = K_FindSPLType("TK_QzVAttrs");
  ASSERT_NE(d, nullptr);
  // Catches a difference in padding after the last field, which the per-field checks can't see.
  EXPECT_EQ(size_t(d->RecSize), sizeof(TK_QzVAttrs));
  int named = 0;
  // rfind with position 0 can match only at the start, so this is a prefix test: names beginning
  // with "Rsrv" are filler and stay out of the count.
  for (int32_t i = 0; i < d->FieldCount(); ++i)
    if (d->FDFieldsArray[size_t(i)].FieldName.rfind("Rsrv", 0) != 0) ++named;
  // The list holds 36 distinct names. Equal counts, together with every name being found below,
  // make the match one to one. A mismatch here is not fatal, so the loop still runs and can name
  // the field at fault.
  EXPECT_EQ(named, int(std::size(fields)));  // no SPL field the struct lacks
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    int32_t i = d->IndexOfField(f.name);
    ASSERT_GE(i, 0);
    // The descriptor's numbers are cast to size_t to match offsetof and sizeof, avoiding a
    // signed/unsigned comparison; a negative position would turn into a huge value and fail.
    EXPECT_EQ(size_t(d->FDFieldsArray[size_t(i)].FieldPos), f.pos);
    EXPECT_EQ(size_t(d->FDFieldsArray[size_t(i)].FieldSize), f.size);
  }
}

}  // namespace
