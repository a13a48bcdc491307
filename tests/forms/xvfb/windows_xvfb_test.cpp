// The forms layer's windows on a real X display (Xvfb, xcb platform): the
// message form, the text editor, the file-name dialog, the info window,
// the watch window, the object selection dialog and the page view open and
// are exposed, and a screenshot of the screen is
// saved as <build>/artifacts/forms-base.png for a look by eye.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "base/file_environment.h"
#include "base/info_watch.h"
#include "base/ini_values.h"
#include "base/show_info.h"
#include "forms/dialog_routines.h"
#include "forms/form_state.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/file_name_frame.h"
#include "forms/ui/info_forms.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "tree/objects.h"
#include "tree/startup.h"

namespace {

TEST(FormsOnX, WindowsOpenAndAScreenshotIsSaved) {
  int argc = 1;
  char name[] = "forms_xvfb";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  K_AInit0();
  p3::TMemIniFile ini;
  N_CurMemIni = &ini;
  N_InitFormFramework();
  N_InstallFormsUi();

  auto* msg = new TN_MsgDialogForm;
  msg->Prepare(p3::Ru("Файл сохранён.\r\nПродолжить работу?"), 1 | 2, N_MessageDlgCaption(3, "P3R"));
  msg->move(20, 20);
  msg->show();

  TK_FormTextEdit* te = K_GetFormTextEdit(nullptr, "XvfbText");
  te->SetBounds(450, 20, 420, 260);
  std::string text = p3::Ru("Редактор текста\r\nвторая строка\r\nthird line");
  te->EditText(text, p3::Ru("Просмотр"), true);

  auto* fn = new TK_FormFileName;
  fn->FileNameFrame->SetFileName("C:\\atlas\\settings.ini");
  fn->move(20, 330);
  fn->show();

  N_MEDebFlags = N_mdfShowInfo;
  for (int i = 1; i <= 5; ++i) N_ShowInfoStr("info line " + std::to_string(i));
  N_GetInfoForm()->move(900, 20);

  auto watch = std::make_unique<TK_InfoWatch>(200, "", nullptr);
  TK_InfoWatch::SetWindowPos(watch.get(), TRect{450, 330, 420, 240});
  for (int i = 1; i <= 12; ++i) watch->AddInfoLine("watch line " + std::to_string(i));

  // the object selection dialog over a small tree, the page view
  K_AUDTreeInit();
  auto* root = new TN_UDBase;
  root->RefCounter = 1;
  root->ObjName = "Atlas";
  for (const char* n : {"Maps", "Tables", "Vectors"}) {
    auto* c = new TN_UDBase;
    c->ObjName = n;
    root->AddOneChild(c);
  }
  auto* sel = new TK_FormSelectUDB;
  sel->setWindowTitle(QStringLiteral("Select object"));
  sel->SetRoot(root, "Tables");
  sel->setGeometry(900, 330, 240, 260);
  sel->show();
  TN_WebBrForm* web = N_GetWebBrForm(nullptr);
  web->WebBr->setText(QStringLiteral("file:///atlas/index.htm"));
  web->setGeometry(20, 450, 400, 120);
  web->show();

  QList<QWidget*> windows = {msg, te, fn, N_GetInfoForm(), dynamic_cast<QWidget*>(watch->Window), sel, web};
  for (QWidget* w : windows) {
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w, 5000)) << w->objectName().toStdString();
  }
  QTest::qWait(300);

  const QDir dir(QString::fromUtf8(P3_ARTIFACTS_DIR));
  ASSERT_TRUE(QDir().mkpath(dir.absolutePath()));
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  ASSERT_FALSE(shot.isNull());
  const QString file = dir.filePath("forms-base.png");
  ASSERT_TRUE(shot.save(file));
  // Windows are drawn: the screen is not one colour.
  const QImage img = shot.toImage();
  const QRgb first = img.pixel(0, 0);
  bool varied = false;
  for (int y = 0; y < img.height() && !varied; y += 7)
    for (int x = 0; x < img.width() && !varied; x += 7) varied = img.pixel(x, y) != first;
  EXPECT_TRUE(varied);

  watch.reset();
  for (QWidget* w : {static_cast<QWidget*>(msg), static_cast<QWidget*>(te), static_cast<QWidget*>(fn),
                     static_cast<QWidget*>(sel), static_cast<QWidget*>(web)})
    w->close();
  N_FreeInfoForm();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete fn;  // the file-name dialog only hides when closed
  N_UninstallFormsUi();
  N_FreeFormFramework();
  N_CurMemIni = nullptr;
  TN_UDBase::ReleaseRef(root);
}

}  // namespace
