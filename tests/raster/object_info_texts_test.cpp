// The object information texts: the description of one object of each
// kind (coordinates layer, map layer, component, code dimension,
// subdimension, relation, data block, data vector, record array,
// directory, anything else) with its header, its info text and the system
// dump; the fields as text; the system info; the subdimension lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "codes/data_spaces.h"
#include "codes/data_vectors.h"
#include "codes/dimension_classes.h"
#include "codes/registration.h"
#include "comp/comp_units.h"
#include "comp/map_layer.h"
#include "draw/array_utils.h"
#include "draw/map_editor_state.h"
#include "geo/layer_init.h"
#include "geo/lines_layer.h"
#include "raster/object_info_texts.h"
#include "tree/record_object.h"
#include "tree/text_archive.h"

namespace {

// An object of a class the descriptions do not know.
class QzOddObj : public TN_UDBase {
public:
  N_UD_CLASS(QzOddObj)
  QzOddObj() { ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | 250; }
};
inline const TN_UDClassRef QzOddObj::ClassRef = {"QzOddObj", &QzOddObj::NewInstance};

std::vector<std::string> Vec(const p3::TStringList& l) {
  std::vector<std::string> v;
  for (int i = 0; i < l.Count(); ++i) v.push_back(l[i]);
  return v;
}

struct InfoTexts : CompUnitsTest {
  static void SetUpTestSuite() {
    CompUnitsTest::SetUpTestSuite();
    K_ACSInit();
  }
  void SetUp() override {
    CompUnitsTest::SetUp();
    N_CreateMEGlobals();
    N_InitMapLayerClasses();
  }
  void TearDown() override {
    N_FreeMEGlobals();
    CompUnitsTest::TearDown();
  }
  // Held by the root, freed with it.
  template <class T>
  T* InRoot(T* o) {
    root->AddOneChild(o);
    return o;
  }
  TN_ULines* Lines(const std::string& name) {
    TN_ULines* L = TN_ULines::CreateOfType(1, name);
    L->InitItems(0, 0);
    const std::vector<std::vector<TDPoint>> items = {{{0, 0}, {10, 5}}, {{2, 2}, {4, 8}, {6, 1}}};
    for (const auto& item : items) {
      TN_ULinesItem buf(1);
      buf.AddPartDPoints(item.data(), int32_t(item.size()));
      L->PutItem(buf, -1);
    }
    L->CalcEnvRect();
    return InRoot(L);
  }
  TK_UDCDIM* Dim(const std::string& name, int32_t count) {
    TK_UDCDIM* d = TK_UDCDIM::CreateAndInit(name, root);
    d->SetElemCount(count);
    return d;
  }
};

// The lines of the description's own part: between the leading empty line
// and the trailing "ObjInfo:" / empty line.
p3::TStringList Info(TN_UDBase* o) {
  p3::TStringList l;
  N_UObjInfoLines(o, l);
  return l;
}

TEST_F(InfoTexts, EachKindGetsItsHeaderAndLines) {
  TN_ULines* lines = Lines("Roads");
  TN_UDMapLayer* ml = InRoot(N_CreateMapLayer(lines, 0));
  TK_UDCDIM* dim = Dim("Regions", 4);
  TK_UDCDIM* dim2 = Dim("Towns", 3);
  TK_UDCSDim* part = dim->CreateCSDim("Part", 2, {}, dim);
  TK_UDCDCor* cor = TK_UDCDCor::CreateAndInit("Cor", part, dim2, {}, root);
  TK_UDCSDBlock* block =
      TK_UDCSDBlock::CreateAndInit(K_FindSPLTypeCode("TK_CSDBDouble"), "Block", 0, p3::HeapRef(part), {}, root);
  // A vector bound to no subspace: empty aliases and paths.
  const double init = 1.5;
  TK_UDVector* vec = InRoot(K_CreateUDVector("Vec", 2, &init, K_GetSPLTypeCode("Double")));
  TK_UDRArray* ra = InRoot(K_CreateUDByTypeName("TN_CodeSpaceItem", 2));
  ASSERT_TRUE(ra);
  ra->ObjName = "Items";
  auto* comp = InRoot(NewComp<TN_UDCompBase>("Comp"));
  comp->GetStaticParams()->CCompBase.CBComment.Assign("Draws nothing");
  auto* dir = InRoot(new TN_UDBase);
  dir->ObjName = "Folder";
  dir->AddOneChild(new TN_UDBase);
  dir->AddOneChild(new TN_UDBase);
  auto* odd = InRoot(new QzOddObj);
  odd->ObjName = "Odd";

  // The parts other modules write, taken from them.
  p3::TStringList stats;
  lines->AddStatInfoToStrings(stats, 0);
  p3::TStringList raInfo, blockInfo;
  N_AddRArrayInfo(ra->R.get(), raInfo);
  N_AddRArrayInfo(block->R.get(), blockInfo);
  auto withTail = [](std::vector<std::string> head, const p3::TStringList& tail) {
    for (int i = 0; i < tail.Count(); ++i) head.push_back(tail[i]);
    head.push_back("");
    return head;
  };

  const struct {
    TN_UDBase* obj;
    std::vector<std::string> expected;
  } cases[] = {
      {lines, withTail({"", "***** Info about CoordsObj Layer \"Roads\":"}, stats)},
      {comp,
       {"", "***** Info about Component \"Comp\":", "  Component Type is  BaseComp (TN_UDCompBase)", "Draws nothing",
        "", ""}},
      {dim, {"", "***** Info about Codes Dimension Obj \"Regions\":", " Number of Elements:  4", ""}},
      {part,
       {"", "***** Info about Codes SubDimension Obj \"Part\":", " Number of Elements:   2",
        " Codes Dimension Name: Regions", ""}},
      {cor,
       {"", "***** Info about Codes SubDimensions Relation Obj \"Cor\":", "  Primary SubDimension:",
        " Number of Elements:   2", " Codes Dimension Name: Regions",
        "  Secondary SubDimension:", " Number of Elements:   2", " Codes Dimension Name: Towns", ""}},
      {block, withTail({"", "***** Info about Data Block Obj \"Block\":", "  Rows Codes SubDimension:",
                        " Number of Elements:   2", " Codes Dimension Name: Regions"},
                       blockInfo)},
      {vec,
       {"", "***** Info about UDVector \"Vec\":", " Elements Type:  Double", " Number of Elements:  2",
        " Codes SubSpace Aliase:   ()", " Codes   Space  Aliase:   ()", ""}},
      {ra, withTail({"", "***** Info about UDRArray \"Items\":"}, raInfo)},
      {dir, {"", "***** Info about directory \"Folder\":", "      2 Child Object(s)", ""}},
      {odd, {"", "***** Info about unknown object \"Odd\":", "Class Name = QzOddObj", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.obj->ObjName.str());
    EXPECT_EQ(Vec(Info(c.obj)), c.expected);
  }
  // The map layer: its params' text replaced the lines, the header above it.
  p3::TStringList mlLines = Info(ml);
  ASSERT_GT(mlLines.Count(), 2);
  EXPECT_EQ(mlLines[0], "***** Info about Map Layer \"" + ml->ObjName.str() + "\":");
  EXPECT_NE(mlLines[1], "");
  EXPECT_NE(mlLines[1].find("TN_CMapLayer"), std::string::npos) << mlLines[1];
  EXPECT_EQ(mlLines[mlLines.Count() - 1], "");
  // A code subspace is a vector class but described as a record array.
  TN_UDBase* sub = K_CreateUDByClassCode(182);
  ASSERT_TRUE(sub);
  sub->ObjName = "Sub";
  InRoot(sub);
  EXPECT_EQ(Info(sub)[1], "***** Info about UDRArray \"Sub\":");
}

TEST_F(InfoTexts, InfoTextCommentAndSystemDumpEdgeCases) {
  auto* comp = InRoot(NewComp<TN_UDCompBase>("Plain"));
  // No comment: no empty line after the type line.
  EXPECT_EQ(Vec(Info(comp)), (std::vector<std::string>{"", "***** Info about Component \"Plain\":",
                                                       "  Component Type is  BaseComp (TN_UDCompBase)", ""}));
  comp->ObjInfo = p3::HString("hello");
  std::vector<std::string> withInfo = Vec(Info(comp));
  ASSERT_EQ(withInfo.size(), 5u);
  EXPECT_EQ(withInfo[3], "ObjInfo: hello");
  // The system dump appended while AddSysInfoToInfo is set.
  N_MEGlobObj->AddSysInfoToInfo = true;
  p3::TStringList dump;
  comp->AddDumpToStrings(dump, 0);
  std::vector<std::string> expected = withInfo;
  for (int i = 0; i < dump.Count(); ++i) expected.push_back(dump[i]);
  expected.push_back("");
  EXPECT_EQ(Vec(Info(comp)), expected);
  // Nil: the lines stay as they were.
  p3::TStringList kept;
  kept.Add("x");
  N_UObjInfoLines(nullptr, kept);
  EXPECT_EQ(Vec(kept), std::vector<std::string>{"x"});
  // The system info lines.
  p3::TStringList sys;
  N_UObjSysInfoLines(comp, sys);
  expected.assign(dump.Count() + 2, "");
  for (int i = 0; i < dump.Count(); ++i) expected[size_t(i)] = dump[i];
  expected.back() = "Info: hello";
  EXPECT_EQ(Vec(sys), expected);
  p3::TStringList nil;
  N_AddUObjSysInfo(nullptr, nil);
  EXPECT_EQ(Vec(nil), std::vector<std::string>{"  UObj is nil"});
}

TEST_F(InfoTexts, FieldsTextFollowsFullTextDumpAndKeepsTheModeFlags) {
  auto* comp = InRoot(NewComp<TN_UDCompBase>("Fields"));
  const uint16_t flags = K_TextModeFlags;
  for (bool full : {false, true}) {
    SCOPED_TRACE(full);
    N_MEGlobObj->FullTextDump = full;
    K_TextModeFlags = uint16_t(full ? (flags | K_txmSkipZeros) : (flags & ~K_txmSkipZeros));
    const uint16_t before = K_TextModeFlags;
    p3::TStringList got;
    N_UObjFieldsTextLines(comp, got);
    EXPECT_EQ(K_TextModeFlags, before);
    // The same text the writer gives under the flag FullTextDump asks for.
    K_TextModeFlags = uint16_t(full ? (flags & ~K_txmSkipZeros) : (flags | K_txmSkipZeros));
    TK_SerialTextBuf sbuf;
    K_SaveFieldsToText(comp, sbuf);
    sbuf.SaveToFile({});
    K_TextModeFlags = before;
    EXPECT_EQ(Vec(got), Vec(sbuf.Lines));
    EXPECT_GT(got.Count(), 0);
  }
  // A full dump writes the zero values a short one leaves out.
  p3::TStringList brief, full;
  N_MEGlobObj->FullTextDump = false;
  N_UObjFieldsTextLines(comp, brief);
  N_MEGlobObj->FullTextDump = true;
  N_UObjFieldsTextLines(comp, full);
  EXPECT_GT(full.Count(), brief.Count());
  K_TextModeFlags = flags;
}

}  // namespace
