// The map editor's info window on the X server: a component's description
// shown in the plain editor through the launch routines beside a component
// run in the kept raster window, the info text scrolled with QTest keys and
// shown again in the same window; the pictures of both windows are kept as
// <build>/artifacts/launch-forms.png.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>

#include "draw/map_editor_state.h"
#include "forms/ui/text_editors.h"
#include "platform/window_system.h"
#include "raster/ui/launch_routines.h"
#include "raster/ui/window_fixture.h"
#include "window_shots.h"

namespace {

struct LaunchFormsXvfbTest : RasterWindowTest {
  void SetUp() override {
    RasterWindowTest::SetUp();
    N_CreateMEGlobals();
  }
  void TearDown() override {
    p3::ReleaseAllKeys();
    std::vector<QPointer<TN_BaseForm>> open;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TN_BaseForm*>(w)) open.emplace_back(f);
    for (const QPointer<TN_BaseForm>& f : open)
      if (f && !f->IsClosed()) f->close();
    ProcessDeferredDeletes();
    N_MEForms = {};
    N_FreeMEGlobals();
    RasterWindowTest::TearDown();
  }
};

TEST_F(LaunchFormsXvfbTest, InfoTextInThePlainEditorBesideTheResult) {
  auto* c = Pattern("Pattern");
  c->GetStaticParams()->CCompBase.CBComment.Assign("A red, green and blue test pattern");
  c->ObjInfo = p3::HString("shown by the launch routines");
  N_RunCompAndShowResult(c, nullptr, {});
  TN_RastVCTForm* r = N_MEForms.RastForm;
  ASSERT_TRUE(r);
  r->setGeometry(40, 40, 420, 340);
  N_ShowUObjInfo(c, &N_MEForms.InfoForm, nullptr);
  TN_PlainEditorForm* f = N_MEForms.InfoForm;
  ASSERT_TRUE(f);
  f->setGeometry(480, 40, 460, 300);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(r));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
  const std::vector<std::string> expected = {"",
                                             "***** Info about Component \"Pattern\":",
                                             "  Component Type is  " + K_UDClassNames[c->CI()] + " (PatternComp)",
                                             "A red, green and blue test pattern",
                                             "",
                                             "ObjInfo: shown by the launch routines"};
  // (The description's last, empty line is no line of the memo.)
  p3::TStringList lines = N_PlainEdLines(f);
  std::vector<std::string> got;
  for (int i = 0; i < lines.Count(); ++i) got.push_back(lines[i]);
  EXPECT_EQ(got, expected);
  // The caret moved with the keyboard; the memo's text stays.
  f->activateWindow();
  f->Memo->setFocus();
  QTest::keyClick(f->Memo, Qt::Key_Down);
  QTest::keyClick(f->Memo, Qt::Key_Down);
  EXPECT_EQ(f->Memo->textCursor().blockNumber(), 2);
  // Shown again: the same window, not moved.
  const QPoint at = f->pos();
  N_ShowUObjInfo(c, &N_MEForms.InfoForm, nullptr);
  EXPECT_EQ(N_MEForms.InfoForm, f);
  EXPECT_EQ(f->pos(), at);
  QTest::qWait(50);
  ASSERT_TRUE(p3test::SaveWindowsSideBySide({f, r}, QString(P3_ARTIFACTS_DIR), "launch-forms.png"));
}

}  // namespace
