// The extended data-block editor as a real window on the X display: it
// opens through its edit function on the common page with the block
// attributes shown, and its picture (QWidget::grab) is saved as
// <build>/artifacts/erblock-editor.png.
#include <QApplication>
#include <QGroupBox>
#include <QTabWidget>
#include <QTest>

#include <cstring>
#include <string>

#include "base/ini_values.h"
#include "codes/dimension_archive.h"
#include "codes/ui/change_protocol.h"
#include "codes/ui/editor_registration.h"
#include "codes/ui/extended_block_form.h"
#include "codes/ui/extended_block_frame.h"
#include "forms/form_state.h"
#include "platform/ini_file.h"
#include "tree/typed_values.h"
#include "window_shots.h"

using namespace p3test;

namespace {

// Builds an extended block in the fixture's archive, attaches a one-element attribute list to it
// through raw field offsets, then opens it with the generic edit call and finds the resulting form
// among the application's open ones. Setup runs from QApplication to the ini and form framework to
// editor registration; teardown deletes the form before the framework is freed.
struct ExtendedBlockEditorXvfb : DimensionArchive {};

TEST_F(ExtendedBlockEditorXvfb, TheEditorOpensOnTheCommonPageWithBlockAttributes) {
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
    TK_UDCSDBlock* eb =
        TK_UDCSDBlock::CreateAndInit(K_FindSPLTypeCode("TK_ERDBDouble"), "EB", 0, 0, "EB", arch, 3, true);
    // block attributes: one "Source" text
    std::string err;
    TK_RArray* list = K_RCreateByTypeName("TK_RAList", 1);
    K_SPLValueFromString(list->AttrsPtr(), "TK_ERDBComAttrsForm", err, TK_SPLDataType(K_isString, 0));
    TK_RArray* src = K_RCreateByTypeCode(1, 0, TK_SPLDataType(K_isString, 0));
    K_SPLValueFromString(src->ElemPtr(0), "Census", err, TK_SPLDataType(K_isString, 0));
    // The element is filled by byte offset: the one-string array holding "Census" goes at 0, the
    // text "Source" at 4.
    K_PutRArrayAt(list->ElemPtr(0), src);
    K_SPLValueFromString(static_cast<uint8_t*>(list->ElemPtr(0)) + 4, "Source", err, TK_SPLDataType(K_isString, 0));
    // Attaches the finished list at byte 41 of the block's attributes, before the edit call so
    // that the form opens with it.
    K_SetVArrayField(static_cast<uint8_t*>(eb->R->AttrsPtr()) + 41, p3::HeapRef(list),
                     eb->R->CountsUDRefs() ? 1 : 0);
    bool changed = false;
    ASSERT_TRUE(K_EditUDObjData(eb, nullptr, changed, nullptr, {}, 1));
    TK_FormUDERDBlock* f = nullptr;
    for (QWidget* w : K_AppForms())
      if (auto* r = qobject_cast<TK_FormUDERDBlock*>(w)) f = r;
    ASSERT_NE(f, nullptr);
    TK_FrameERDBlockEdit* fr = f->FrameERDBlockEdit;
    // the common page: links, the common time stamp and the block attributes
    fr->PageControl->setCurrentIndex(TK_FrameERDBlockEdit::CDInfoPage);
    f->resize(900, 420);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(fr->GBAttrs->isVisible());
    EXPECT_TRUE(fr->GBTime->isVisible());
    EXPECT_EQ(fr->PageControl->currentIndex(), TK_FrameERDBlockEdit::CDInfoPage);
    EXPECT_TRUE(SaveWindowsSideBySide({f}, P3_ARTIFACTS_DIR, "erblock-editor.png"));
    f->Changed = false;
    f->close();
    // No event loop runs here, so deferred deletions are delivered by hand while the framework
    // still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  N_FreeFormFramework();
  N_CurMemIni = nullptr;
}

}  // namespace
