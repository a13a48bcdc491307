// The relation object editor with its operand window and the data-block
// editor as real windows on the X display: the editors open through their
// edit functions, the operand is chosen, all three are exposed, and a
// picture of them (each QWidget::grab, side by side) is saved as
// <build>/artifacts/relblock-editors.png.
#include <QApplication>
#include <QTest>

#include <cstring>
#include <optional>

#include "base/file_environment.h"
#include "base/ini_values.h"
#include "codes/dimension_archive.h"
#include "codes/hooks.h"
#include "codes/ui/block_forms.h"
#include "codes/ui/block_frames.h"
#include "codes/ui/change_protocol.h"
#include "codes/ui/editor_registration.h"
#include "codes/ui/relation_forms.h"
#include "codes/ui/relation_frames.h"
#include "forms/form_state.h"
#include "hooks_scope.h"
#include "platform/ini_file.h"
#include "window_shots.h"

using namespace p3test;

namespace {

struct RelationEditorsXvfb : DimensionArchive {};

TEST_F(RelationEditorsXvfb, TheRelationAndBlockEditorsOpenAsWindowsAndTheirPictureIsSaved) {
  int argc = 1;
  char name[] = "codes_xvfb";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  p3::TMemIniFile ini;
  K_AInit0();
  N_CurMemIni = &ini;
  N_InitFormFramework();
  K_InstallCodeEditorsUi();
  {
    TN_UDBase* dims[] = {D, D};
    TK_UDCDRel* rel = TK_UDCDRel::CreateAndInit("Rel", dims, 2, "Pairs", arch);
    rel->R->ASetColsRows(2, 3);
    const int32_t cells[] = {0, 1, 1, 2, 2, 0};
    for (int32_t i = 0; i < 6; ++i) std::memcpy(rel->R->ElemPtr(i), &cells[i], 4);
    bool changed = false;
    ASSERT_TRUE(K_EditUDObjData(rel, nullptr, changed, nullptr, {}, 1));
    TK_FormUDCDRel* f = nullptr;
    for (QWidget* w : K_AppForms())
      if (auto* r = qobject_cast<TK_FormUDCDRel*>(w)) f = r;
    ASSERT_NE(f, nullptr);
    TK_CSChoiceHooks choices = K_CSChoiceHooks();
    choices.ChooseObj = [&](const std::string&, TN_UDBase*, TK_UDFilter*, TN_UDBase*) -> TN_UDBase* { return S1; };
    std::optional<p3test::HooksScope<TK_CSChoiceHooks>> choiceScope(std::in_place, K_SetCSChoiceHooks, choices);
    f->FrameECDRel->SelectROperandExecute();
    choiceScope.reset();
    ASSERT_TRUE(f->FrameECDRel->OperandForm);
    ASSERT_TRUE(K_EditUDObjData(Blk, nullptr, changed, nullptr, {}, 1));
    TK_FormUDCSDBlock* b = nullptr;
    for (QWidget* w : K_AppForms())
      if (auto* r = qobject_cast<TK_FormUDCSDBlock*>(w)) b = r;
    ASSERT_NE(b, nullptr);
    std::vector<QWidget*> windows = {f, f->FrameECDRel->OperandForm.data(), b};
    for (QWidget* w : windows) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
      EXPECT_TRUE(w->isVisible());
    }
    // the grid shows the element names of the relation's cells
    EXPECT_EQ(f->FrameECDRel->FrRACDRel->CellText(1, 0), "Middle");
    // the block's rows are captioned by the elements of its row structure
    EXPECT_EQ(b->FrameCSDBlockEdit->FrameCSDBDataEdit->Data->RowCaptions,
              (std::vector<std::string>{"North", "Middle", "South"}));
    EXPECT_TRUE(SaveWindowsSideBySide(windows, P3_ARTIFACTS_DIR, "relblock-editors.png"));
    f->Changed = false;
    f->close();
    b->Changed = false;
    b->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  N_FreeFormFramework();
  N_CurMemIni = nullptr;
}

}  // namespace
