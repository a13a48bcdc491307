// The windowed branch of the program.
#include "app/ui/app_window.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <memory>

#include "app/ui/main_form.h"
#include "forms/ui/info_forms.h"
#include "forms/form_state.h"
#include "forms/ui/startup_forms.h"
#include "platform/clipboard.h"
#include "platform/messages.h"
#include "platform/ui/messages_qt.h"
#include "platform/ui_hooks.h"

namespace {

bool QtKeyDown(int32_t vk) {
  const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
  switch (vk) {
    case p3::VK_SHIFT: return m & Qt::ShiftModifier;
    case p3::VK_CONTROL: return m & Qt::ControlModifier;
    case p3::VK_MENU: return m & Qt::AltModifier;
    default: return false;
  }
}

// The desktop's clipboard behind the program's clipboard interface.
class KovraDesktopClipboard : public p3::Clipboard {
public:
  void SetText8(std::string_view text) override { QGuiApplication::clipboard()->setText(p3::ToQString(text)); }
  void SetUnicodeText(std::u16string_view text) override {
    QGuiApplication::clipboard()->setText(QString::fromUtf16(text.data(), qsizetype(text.size())));
  }
  bool HasUnicodeText() override { return !QGuiApplication::clipboard()->text().isEmpty(); }
  std::u16string GetUnicodeText() override { return QGuiApplication::clipboard()->text().toStdU16String(); }
  std::string GetText8() override { return p3::FromQString(QGuiApplication::clipboard()->text()); }
};

}  // namespace

int K_RunMainWindow(int& argc, char** argv) {
  std::unique_ptr<QApplication> own;
  if (!QCoreApplication::instance()) own = std::make_unique<QApplication>(argc, argv);
  QApplication::setApplicationName("P3R");
  QApplication::setQuitOnLastWindowClosed(false);

  p3::QtMessageUi ui;
  p3::ScopedMessageUi scope(ui);
  KovraDesktopClipboard clipboard;
  p3::Clipboard* prevClipboard = p3::SetClipboard(&clipboard);
  p3::KeyStateHook prevKeys = p3::SetKeyStateHook(&QtKeyDown);
  p3::ProcessMessagesHook prevPump = p3::SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
  N_InitFormFramework();
  N_InstallFormsUi();

  // The main form first: closing it ends the loop.
  QPointer<TK_FormKovra> mainForm = K_GetFormKovra();
  N_MenuForm = new TN_MenuForm;
  N_ButtonsForm = new TN_ButtonsForm;
  QObject::connect(mainForm.data(), &QObject::destroyed, qApp, [] { QCoreApplication::quit(); });
  mainForm->show();
  const int rc = QApplication::exec();
  delete mainForm.data();  // still there when the loop was ended otherwise

  N_FreeStartupForms();
  N_UninstallFormsUi();
  N_FreeFormFramework();
  p3::SetProcessMessagesHook(prevPump);
  p3::SetKeyStateHook(prevKeys);
  p3::SetClipboard(prevClipboard);
  return rc;
}
