// The record-array editor on components' own record arrays (offscreen): the
// view chosen at opening from the saved view and the component's parts, the
// descriptions of the views, static and run-time params, the run and view
// actions by export flags, creating missing parts, the debug menu; and the
// edit actions on a grid: paste modes, a data-tree reference from the
// objects-tree window, the field-info report against its golden text.
#include <gtest/gtest.h>

#include <QAction>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "component_views_fixture.h"
#include "comp/document_fragments.h"
#include "comp/map_layer.h"
#include "comp/panel.h"
#include "comp/text_boxes.h"
#include "base/file_environment.h"
#include "editors/objects_tree.h"
#include "editors/ui/help_window.h"
#include "platform/clipboard.h"

namespace {

using comptest::CompViewsTest;

// The view shown at opening: the saved view adjusted by the parts the
// component has and its class.
TEST_F(CompViewsTest, OpeningViewFromSavedViewAndParts) {
  const struct {
    const char* what;
    int kind;  // 0 plain component, 1 text box, 2 panel, 3 text fragment (not visual)
    int saved;
    int view;
    const char* status;
  } cases[] = {
      {"text box, settings empty", 1, 1, 7, "Static Params, Individual"},
      {"plain component: individual becomes user", 0, 1, 2, "Static Params, User"},
      {"panel: individual becomes panel", 2, 1, 6, "Static Params, Panel"},
      {"not visual, saved coords", 3, 5, 7, "Static Params, Individual"},
      {"text box, saved coords", 1, 5, 5, "Static Params, Coords"},
      {"text box, saved common", 1, 3, 3, "Static Params, Common"},
      {"text box, saved 0", 1, 0, 7, "Static Params, Individual"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    TN_UDCompBase* c = nullptr;
    switch (k.kind) {
      case 0:
        c = NewComp<TN_UDCompBase>("C");
        break;
      case 1:
        c = NewComp<TN_UDTextBox>("T");
        break;
      case 2:
        c = NewComp<TN_UDPanel>("P");
        break;
      default:
        c = NewComp<TN_UDTextFragm>("F");
        break;
    }
    TN_RAEditForm* f = Open(c, k.saved);
    EXPECT_EQ(f->CurView, k.view);
    EXPECT_EQ(Status(f), k.status);
    EXPECT_TRUE(f->ViewStatic);
    EXPECT_FALSE(f->aCompSetParams->isVisible());
    EXPECT_TRUE(f->aEdCreateSetParams->isVisible());
    EXPECT_EQ(f->aCompIndivParams->isVisible(), k.kind == 1 || k.kind == 3);
    EXPECT_EQ(f->aCompCoordsParams->isVisible(), k.kind == 1 || k.kind == 2);
    f->close();
  }
}

// The views' descriptions and edited parts; the map layer's by its type.
TEST_F(CompViewsTest, ViewsUseTheirDescriptions) {
  auto* t = NewComp<TN_UDTextBox>("T");
  TN_RAEditForm* f = Open(t, 3);
  EXPECT_EQ(f->FrameDescrName, "TN_RCompBaseFormDescr");
  EXPECT_EQ(f->EditedRAVar, f->CompRecordVar);
  f->aCompIndivParamsExecute();
  EXPECT_EQ(f->FrameDescrName, "TN_RTextBoxFormDescr");
  EXPECT_EQ(f->RAEditFrame->ColCount, 1);
  f->aEdCreateUserParamsExecute();
  EXPECT_EQ(f->CurView, 2);
  EXPECT_EQ(f->FrameDescrName, "TN_UserParamsFormDescr");
  EXPECT_EQ(f->EditedTypeName, "arrayof TN_OneUserParam");
  EXPECT_EQ(f->RAEditFrame->ObjPath, "CCompBase.CBUserParams");
  EXPECT_EQ(TK_RArray::ALength(t->GetStaticParams()->CCompBase.CBUserParams.Get()), 1);
  EXPECT_FALSE(f->aEdCreateUserParams->isVisible());
  EXPECT_TRUE(f->aCompUserParams->isVisible());
  f->close();

  auto* ml = NewComp<TN_UDMapLayer>("L");
  for (const auto& [type, descr] : {std::pair<int, const char*>{7, "TN_RMapLabelsLayerFormDescr"},
                                    {2, "TN_RMapPointsLayerFormDescr"},
                                    {3, "TN_RMapLinesLayerFormDescr"},
                                    {4, "TN_RMapContsLayerFormDescr"}}) {
    ml->GetStaticParams()->CMapLayer.MLType = uint8_t(type);
    TN_RAEditForm* g = Open(ml, 7);
    EXPECT_EQ(g->FrameDescrName, descr) << type;
    g->close();
  }
}

// Static and run-time params: the toggle shows DynParams when there are
// some, else the static params as "Only Static Params".
TEST_F(CompViewsTest, ToggleStaticAndDynamicParams) {
  auto* t = NewComp<TN_UDTextBox>("T");
  TN_RAEditForm* f = Open(t, 3);
  f->aDebToggleStatDynExecute();
  EXPECT_TRUE(f->ViewStatic);
  EXPECT_EQ(Status(f), "Only Static Params, Common");
  EXPECT_EQ(f->aDebToggleStatDyn->text(), "View Dynamic Params");
  t->DynParams = K_RCreateCopy(t->R.get());  // what a run leaves
  f->aDebToggleStatDynExecute();
  EXPECT_FALSE(f->ViewStatic);
  EXPECT_EQ(Status(f), "Dynamic Params, Common");
  EXPECT_EQ(f->aDebToggleStatDyn->text(), "View/Edit Static Params");
  EXPECT_EQ(f->aDebToggleStatDyn->property("imageIndex").toInt(), 58);
  EXPECT_EQ(K_GetRArrayAt(f->EditedRAVar), t->DynParams);
  f->aDebToggleStatDynExecute();
  EXPECT_EQ(Status(f), "Static Params, Common");
  EXPECT_EQ(K_GetRArrayAt(f->EditedRAVar), t->R.get());
  f->close();
  ProcessDeferredDeletes();
}

// The run and view actions by export flags.
TEST_F(CompViewsTest, RunAndViewActionsByExportFlags) {
  auto* t = NewComp<TN_UDTextBox>("T");
  TN_RAEditForm* f = Open(t, 3);
  const struct {
    uint8_t flags;
    bool execute, main;
    int mainImage;
    bool aux;
    const char* auxCaption;
  } cases[] = {
      {1, true, false, -1, false, ""},
      {2, false, true, 33, false, ""},
      {8, false, false, -1, true, "View Pict. File  (Created by Comp.) "},
      {0x10, false, true, 164, true, "View Component In Ext. Browser"},
      {0x20, false, true, 165, false, ""},
      {0x40, false, true, 166, false, ""},
      {0x12, false, true, 33, true, "View Component In Ext. Browser"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.flags);
    f->aCompViewMain->setProperty("imageIndex", -1);
    f->SetViewActionsByFlags(k.flags);
    EXPECT_EQ(f->aCompViewExecute->isVisible(), k.execute);
    EXPECT_EQ(f->aCompViewMain->isVisible(), k.main);
    if (k.main) {
      EXPECT_EQ(f->aCompViewMain->property("imageIndex").toInt(), k.mainImage);
    }
    EXPECT_EQ(f->aCompViewByCurAux->isVisible(), k.aux);
    EXPECT_EQ(f->aCompViewSetCurAux->isVisible(), k.aux);
    if (k.aux) {
      EXPECT_EQ(f->aCompViewByCurAux->text().toStdString(), k.auxCaption);
    }
  }
  // the document viewer chosen before: Word, source text
  N_MEGlobObj->AuxDocViewer = 1;
  f->SetViewActionsByFlags(0x10);
  EXPECT_EQ(f->aCompViewByCurAux->text().toStdString(), "View Component In MS Word");
  EXPECT_EQ(f->aCompViewByCurAux->property("imageIndex").toInt(), 165);
  N_MEGlobObj->AuxDocViewer = 2;
  f->SetViewActionsByFlags(0x10);
  EXPECT_EQ(f->aCompViewByCurAux->text().toStdString(), "View Component As Source Text");
  f->close();
}

// Creating missing parts, and the debug menu's texts.
TEST_F(CompViewsTest, CreatingPartsAndDebugTexts) {
  auto* a = NewComp<TN_UDTextFragm>("F");
  TN_RAEditForm* f = Open(a, 7);
  f->aEdCreatePanelParamsExecute();
  EXPECT_EQ(Status(f), "Is not Visual Component!");
  f->aEdCreateSetParamsExecute();
  EXPECT_EQ(f->CurView, 1);
  EXPECT_EQ(Status(f), "Static Params, Settings List");
  const TK_RArray* sp = a->GetStaticParams()->CSetParams.Get();
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(sp->ElemCount, 1);
  EXPECT_EQ(K_GetSPLTypeName(sp->ElemSType), "TN_OneSetParam");
  f->aEdCreateExportParamsExecute();
  EXPECT_EQ(f->CurView, 8);
  EXPECT_EQ(Status(f), "Static Params, Export Params");
  EXPECT_TRUE(f->aCompExportParams->isVisible());
  EXPECT_GE(TK_RArray::ALength(a->GetStaticParams()->CCompBase.CBExpParams.Get()), 1);
  f->aDebEditCompSPLTextExecute();
  EXPECT_EQ(Status(f), "SPL Unit is not defined");
  f->aDebClearSelfRTIExecute();
  EXPECT_EQ(Status(f), "Self RTI Cleared OK");
  f->RAEditFrame->CurDataCol = -1;
  f->aDebTmpAction1Execute();
  EXPECT_EQ(Status(f), "Tmp Action 1");
  f->close();

  auto* t = NewComp<TN_UDTextBox>("T");
  TN_RAEditForm* g = Open(t, 7);
  const bool hadPanel = g->aCompPanelParams->isVisible();
  EXPECT_EQ(g->aEdCreatePanelParams->isVisible(), !hadPanel);
  if (!hadPanel) {
    g->aEdCreatePanelParamsExecute();
    EXPECT_EQ(g->CurView, 6);
    EXPECT_EQ(TK_RArray::ALength(t->GetStaticParams()->CPanel.Get()), 1);
  }
  g->close();
}

// ---- the edit actions on a plain record array

struct FakeTreeWindow : TN_ObjectsTreeWindow {
  TN_UDBase* current = nullptr;
  TN_UDBase* CurrentObject() const override { return current; }
  std::vector<TN_UDBase*> MarkedObjects() const override { return {}; }
};

// The paste actions set the frame's paste mode, then paste.
TEST_F(CompViewsTest, PasteActionsPasteWithTheirModes) {
  auto* t = NewComp<TN_UDTextBox>("T");
  TN_RAEditForm* f = Open(t, 3);
  f->aEdCreateUserParamsExecute();
  const struct {
    QAction* action;
    uint8_t mode;
  } cases[] = {{f->aEdPasteInsteadOfSelected, 2}, {f->aEdPasteInsideSelected, 6}, {f->aEdPasteAndFillAllSelected, 10}};
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    const std::string name = "Par" + std::to_string(++n);
    p3::Clipboard().SetText8(name);
    f->RAEditFrame->CurDataCol = f->RAEditFrame->IndexOfColumn("UPName");
    f->RAEditFrame->CurDataRow = 0;
    f->RAEditFrame->GridClick(f->RAEditFrame->CurDataCol + 1, 1);
    f->RAEditFrame->PasteMode = 0;
    k.action->trigger();
    EXPECT_EQ(f->RAEditFrame->PasteMode, k.mode);
    const auto* up =
        static_cast<const TN_OneUserParam*>(t->GetStaticParams()->CCompBase.CBUserParams.Get()->ElemPtr(0));
    EXPECT_EQ(up->UPName.Str(), name);
  }
  f->close();
}

TEST_F(CompViewsTest, SetUObjFromTheTreeWindow) {
  auto* t = NewComp<TN_UDTextBox>("T");
  auto* target = NewComp<TN_UDCompBase>("Target");
  TN_RAEditForm* f = Open(t, 3);
  f->aEdCreateSetParamsExecute();
  TK_FrameRAEdit* fr = f->RAEditFrame;
  fr->CurDataCol = fr->IndexOfColumn("SPText");
  fr->CurDataRow = 0;
  f->aSESetUObjExecute();
  EXPECT_EQ(Status(f), "Current field is not UObject!");
  fr->CurDataCol = fr->IndexOfColumn("SPSrcUObj");
  ASSERT_GE(fr->CurDataCol, 0);
  f->aSESetUObjExecute();
  EXPECT_EQ(Status(f), "UObjects Tree Form is not Opened!");
  FakeTreeWindow tree;
  TN_ObjectsTreeWindow* prev = N_SetObjectsTreeWindow(&tree);
  f->aSESetUObjExecute();
  EXPECT_EQ(Status(f), "UObject is not Selected!");
  tree.current = target;
  f->aSESetUObjExecute();
  EXPECT_EQ(Status(f), "Current UObject Set OK!");
  f->bnApplyClick();  // the grid's working copy back into the component
  const auto* sp = static_cast<const TN_OneSetParam*>(t->GetStaticParams()->CSetParams.Get()->ElemPtr(0));
  EXPECT_EQ(K_GetUDRefAt(&sp->SPSrcUObj), target);
  N_SetObjectsTreeWindow(prev);
  f->close();
}

// The field-info report: a string field, then a field holding a record
// array of an undefined element type (the array's description lines).
TEST_F(CompViewsTest, FieldInfoReportMatchesGoldenText) {
  auto* t = NewComp<TN_UDTextBox>("Box1");
  t->AddStaticUserParInt("Count", "How many", 7);
  TN_RAEditForm* f = Open(t, 2);
  ASSERT_EQ(f->CurView, 2);
  std::string text;
  for (const char* column : {"UPName", "UPValue"}) {
    f->RAEditFrame->CurDataCol = f->RAEditFrame->IndexOfColumn(column);
    f->RAEditFrame->CurDataRow = 0;
    ASSERT_GE(f->RAEditFrame->CurDataCol, 0) << column;
    for (const std::string& l : f->FieldInfoLines()) text += l + "\n";
    text += "----\n";
  }
  std::ifstream golden(std::string(P3_FIXTURES) + "/editors/field_info.txt", std::ios::binary);
  std::stringstream want;
  want << golden.rdbuf();
  EXPECT_EQ(text, want.str());
  f->close();
}

// "View Object Help": the help window on the component's topic of the
// shipped help files; an editor of no component has none.
TEST_F(CompViewsTest, ObjectHelpShowsTheComponentsTopic) {
  const std::string savedEnv = K_FilesEnv->Text();
  K_FilesEnv->Add("QzHelpFiles=" + p3::SysPath(std::string(P3_DATA) + "/help") + "\\");
  auto* t = NewComp<TN_UDTextBox>("T");
  TN_RAEditForm* plain =
      N_PrepRAEditForm(0, nullptr, K_UDRArraySlot(t), "arrayof TN_RTextBox", "", nullptr, nullptr, nullptr);
  plain->aViewObjHelp->trigger();
  EXPECT_EQ(Status(plain), "Help File Not Found!");
  plain->close();
  TN_RAEditForm* f = Open(t, 3);
  f->aViewObjHelp->trigger();
  TN_HelpForm* help = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* h = qobject_cast<TN_HelpForm*>(w)) help = h;
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->CurTopic, "TextBox");
  EXPECT_FALSE(help->TopicText().empty());
  EXPECT_EQ(Status(f), "Static Params, Common");
  f->close();
  K_FilesEnv->SetText(savedEnv);
}

}  // namespace
