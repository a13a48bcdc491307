// The windowed branch of the program.
#include "app/ui/app_window.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <QMessageBox>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/environment.h"
#include "app/ui/archive_window.h"
#include "app/ui/main_form.h"
#include "app/ui/object_menu_editors.h"
#include "atlas/archive_layout.h"
#include "atlas/ui/editor_registration.h"
#include "atlas/ui/portrait_cells.h"
#include "codes/ui/block_forms.h"
#include "codes/ui/editor_registration.h"
#include "editors/hooks.h"
#include "editors/ui/flag_dialogs.h"
#include "editors/ui/install.h"
#include "editors/ui/tree_editor.h"
#include "raster/portrait_preparation.h"
#include "raster/ui/frame_widget.h"
#include "base/file_environment.h"
#include "base/info_watch.h"
#include "base/message_box.h"
#include "base/ui/window_helpers.h"
#include "forms/file_name_cells.h"
#include "forms/ui/info_forms.h"
#include "forms/ui/script_editor.h"
#include "forms/dialog_routines.h"
#include "forms/form_state.h"
#include "forms/ui/startup_forms.h"
#include "platform/clipboard.h"
#include "platform/messages.h"
#include "platform/ui/messages_qt.h"
#include "platform/files.h"
#include "platform/hooks.h"
#include "platform/scope_exit.h"
#include "platform/terminal.h"
#include "platform/text.h"
#include "platform/window_system.h"
#include "spl/hooks.h"
#include "tree/hooks.h"

namespace {

// The keys other than Shift, Ctrl and Alt that are down now, as the
// application's key events tell them (letters held while clicking in a
// raster frame).
class KeysDownFilter : public QObject {
public:
  bool Down(int32_t vk) const { return std::find(down_.begin(), down_.end(), vk) != down_.end(); }

protected:
  bool eventFilter(QObject* O, QEvent* E) override {
    if (E->type() == QEvent::KeyPress || E->type() == QEvent::KeyRelease) {
      auto* K = static_cast<QKeyEvent*>(E);
      const int32_t vk = TN_Rast1FrameWidget::VirtualKeyOf(K->key());
      if (vk && !K->isAutoRepeat()) {
        down_.erase(std::remove(down_.begin(), down_.end(), vk), down_.end());
        if (E->type() == QEvent::KeyPress) down_.push_back(vk);
      }
    } else if (E->type() == QEvent::ApplicationDeactivate) {
      down_.clear();
    }
    return QObject::eventFilter(O, E);
  }

private:
  std::vector<int32_t> down_;
};
KeysDownFilter* g_keysDown = nullptr;

// The window under the modal one a click landed on: the modal window (an
// editor shown modally) comes to the front and takes the keys. Qt drops
// the clicks of a blocked window before any widget sees them, so they are
// taken from the display's own events.
bool BlockedByModal(QWidget* w, QWidget* modal) {
  if (!w || w == modal || (w->windowFlags() & Qt::Popup) == Qt::Popup) return false;
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (p == modal) return false;  // a window of the modal one's own
  if (modal->windowModality() == Qt::ApplicationModal) return true;
  for (QWidget* p = modal->parentWidget(); p; p = p->parentWidget())
    if (p->window() == w) return true;  // window-modal: its parents only
  return false;
}

void RaiseModalOver(WId window) {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible()) return;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->internalWinId() == window && BlockedByModal(w, modal)) {
      modal->raise();
      modal->activateWindow();
      return;
    }
}

class BlockedClickFilter : public QAbstractNativeEventFilter {
public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !message) return false;
    // the X protocol's ButtonPress (code 4; the top bit marks a sent event)
    // names the window it was reported to at byte 12; the input extension's
    // (a generic event, code 35, whose type at byte 8 is 4) at byte 24
    const auto* bytes = static_cast<const uint8_t*>(message);
    const uint8_t code = bytes[0] & 0x7F;
    uint16_t inputType = 0;
    if (code == 35) std::memcpy(&inputType, bytes + 8, 2);
    if (code != 4 && !(code == 35 && inputType == 4)) return false;
    uint32_t window = 0;
    std::memcpy(&window, bytes + (code == 4 ? 12 : 24), 4);
    QMetaObject::invokeMethod(qApp, [window] { RaiseModalOver(WId(window)); }, Qt::QueuedConnection);
    return false;
  }
};

bool QtKeyDown(int32_t vk) {
  const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
  switch (vk) {
    case p3::VK_SHIFT: return m & Qt::ShiftModifier;
    case p3::VK_CONTROL: return m & Qt::ControlModifier;
    case p3::VK_MENU: return m & Qt::AltModifier;
    default: return g_keysDown && g_keysDown->Down(vk);
  }
}

// A clipboard picture as an image.
QImage PictureImage(const p3::ClipboardPicture& pic) {
  QImage img(pic.Width, pic.Height, QImage::Format_ARGB32);
  for (int y = 0; y < pic.Height; ++y)
    std::memcpy(img.scanLine(y), pic.Pixels.data() + size_t(y) * size_t(pic.Width), size_t(pic.Width) * 4);
  return img;
}

// The desktop's clipboard as the program's clipboard table.
p3::TClipboardHooks DesktopClipboardHooks() {
  p3::TClipboardHooks h;
  h.SetText8 = [](std::string_view text) { QGuiApplication::clipboard()->setText(p3::ToQString(text)); };
  h.SetUnicodeText = [](std::u16string_view text) {
    QGuiApplication::clipboard()->setText(QString::fromUtf16(text.data(), qsizetype(text.size())));
  };
  h.HasUnicodeText = [] { return !QGuiApplication::clipboard()->text().isEmpty(); };
  h.GetUnicodeText = [] { return p3::ClipboardLineBreaks(QGuiApplication::clipboard()->text().toStdU16String()); };
  h.GetText8 = [] {
    const std::u16string text = p3::ClipboardLineBreaks(QGuiApplication::clipboard()->text().toStdU16String());
    return p3::FromQString(QString::fromStdU16String(text));
  };
  h.SetPicture = [](const p3::ClipboardPicture& pic) { QGuiApplication::clipboard()->setImage(PictureImage(pic)); };
  h.GetPicture = [](p3::ClipboardPicture& pic) {
    const QImage img = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_ARGB32);
    if (img.isNull()) return false;
    pic.Width = img.width();
    pic.Height = img.height();
    pic.Pixels.resize(size_t(pic.Width) * size_t(pic.Height));
    for (int y = 0; y < pic.Height; ++y)
      std::memcpy(pic.Pixels.data() + size_t(y) * size_t(pic.Width), img.constScanLine(y), size_t(pic.Width) * 4);
    return true;
  };
  h.SetBytes = [](std::string_view mime, std::string_view bytes) {
    auto* data = new QMimeData;
    data->setData(QString::fromUtf8(mime.data(), qsizetype(mime.size())),
                  QByteArray(bytes.data(), qsizetype(bytes.size())));
    QGuiApplication::clipboard()->setMimeData(data);
  };
  h.SetPictureAndBytes = [](const p3::ClipboardPicture& pic, std::string_view mime, std::string_view bytes) {
    auto* data = new QMimeData;
    data->setImageData(PictureImage(pic));
    data->setData(QString::fromUtf8(mime.data(), qsizetype(mime.size())),
                  QByteArray(bytes.data(), qsizetype(bytes.size())));
    QGuiApplication::clipboard()->setMimeData(data);
  };
  h.GetBytes = [](std::string_view mime, std::string& bytes) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const QString m = QString::fromUtf8(mime.data(), qsizetype(mime.size()));
    if (!data || !data->hasFormat(m)) return false;
    const QByteArray b = data->data(m);
    bytes.assign(b.constData(), size_t(b.size()));
    return true;
  };
  return h;
}

// "ApplicationTerminate": the loop ends after the current message.
void KovraTerminate() {
  QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

// The archive the command line names (Archive=<file>): macros expanded, a
// relative name taken from the current folder (K_ExpandFileName); "" for none.
std::string ArchiveParam() {
  std::string name = K_CMDParams ? p3::Trim(K_CMDParams->Values("Archive")) : std::string();
  if (name.empty()) return name;
  std::replace(name.begin(), name.end(), '/', '\\');
  return K_ExpandFileName(name);
}

}  // namespace

int K_RunMainWindow(int& argc, char** argv) {
  std::unique_ptr<QApplication> own;
  if (!QCoreApplication::instance()) own = std::make_unique<QApplication>(argc, argv);
  QApplication::setApplicationName("P3R");
  QApplication::setQuitOnLastWindowClosed(false);

  // What the window's objects are made of: without the atlas types (the
  // units that define them were not compiled) it cannot open.
  const std::string missing = K_QzMissingAtlasType();
  if (!missing.empty()) {
    const std::string text = "The main window cannot open: the SPL type \"" + missing +
                             "\" is not defined (the atlas units of section [SPLSrcFiles] of the program ini "
                             "were not compiled)";
    p3::WriteStderrLine(p3::Cp1251ToTerminal(text));
    TK_InfoWatch::AddInfoLine(K_InfoWatch, text, 0);
    if (N_InteractivePlatform()) QMessageBox::critical(nullptr, "P3R", p3::ToQString(text));
    return K_MainWindowNotOpened;
  }

  // "SelectFilePath": the file-name editor without a grid (cancelled at once
  // where no dialog can be answered)
  TK_SPLHostHooks host = K_SPLHostHooks();
  host.SelectFilePath = &K_SelectFilePathByEditor;
  host.Terminate = &KovraTerminate;
  const TK_SPLHostHooks prevHost = K_SetSPLHostHooks(host);

  const p3::TMessageHooks prevMessages = p3::SetMessageHooks(p3::QtMessageHooks());
  const p3::ScopeExit restoreMessages([&] { p3::SetMessageHooks(prevMessages); });
  // a box's Help opens its help context in the help window
  p3::SetHelpContextHandler([](int helpContext) { N_ShowHelpTopic(std::to_string(helpContext), nullptr); });
  const p3::ScopeExit restoreHelp([] { p3::SetHelpContextHandler({}); });
  // a fault of the data tree's links comes as an error box (batch runs
  // write it to standard error)
  TK_UDErrorHooks udErrors;
  udErrors.ShowError = [](const std::string& text) { K_ShowMessage(text, {}, K_msError); };
  const TK_UDErrorHooks prevUDErrors = K_SetUDErrorHooks(udErrors);
  const p3::ScopeExit restoreUDErrors([&] { K_SetUDErrorHooks(prevUDErrors); });
  const p3::TClipboardHooks prevClipboard = p3::SetClipboardHooks(DesktopClipboardHooks());
  p3::TWindowSystemHooks windowSystem = p3::WindowSystemHooks();
  windowSystem.KeyDown = &QtKeyDown;
  if (!g_keysDown) {
    g_keysDown = new KeysDownFilter;
    g_keysDown->setParent(qApp);
    qApp->installEventFilter(g_keysDown);
  }
  BlockedClickFilter blockedClicks;
  qApp->installNativeEventFilter(&blockedClicks);
  const p3::ScopeExit removeBlockedClicks([&] { qApp->removeNativeEventFilter(&blockedClicks); });
  windowSystem.ProcessMessages = [] { QCoreApplication::processEvents(); };
  const p3::TWindowSystemHooks prevWindowSystem = p3::SetWindowSystemHooks(windowSystem);
  N_InitFormFramework();
  N_InstallFormsUi();
  K_InstallScriptEditor();
  K_InstallAtlasEditorsUi();
  K_InstallCodeEditorsUi();
  // the block array editors by the block types the units define
  K_AddAfterSPLUnitsHook(&K_RegisterCSDBlockEditFuncs);
  N_InstallEditorsUi();
  K_InstallUObjMenuEditors();

  // The main form first: closing it ends the loop.
  QPointer<TK_FormKovra> mainForm = K_GetFormKovra();
  N_MenuForm = new TN_MenuForm;
  N_ButtonsForm = new TN_ButtonsForm;
  QObject::connect(mainForm.data(), &QObject::destroyed, qApp, [] { QCoreApplication::quit(); });
  mainForm->show();
  // Archive=<file>: the archive window opens at start with that archive
  // current (after the main window made its working archive).
  const std::string archive = ArchiveParam();
  if (!archive.empty())
    QTimer::singleShot(0, mainForm.data(), [mainForm, archive] {
      if (mainForm) mainForm->ShowStartArchive(archive);
    });
  const int rc = QApplication::exec();
  delete mainForm.data();  // still there when the loop was ended otherwise

  N_SetUObjHooks({});
  K_UninstallScriptEditor();
  N_FreeStartupForms();
  K_FreeFlagForms();  // the tree editor's kept flag dialogs end with the windows
  K_FreeFormTreeEdit();  // and the tree editor, whose roots were the archives'
  // the portraits' template archive and their vector choice's tree state
  // were taken up by the portrait windows
  K_FreeCorPictTemplates();
  K_ResetCorPictTreeSelectState();
  N_UninstallFormsUi();
  N_FreeFormFramework();
  p3::SetWindowSystemHooks(prevWindowSystem);
  p3::SetClipboardHooks(prevClipboard);
  K_SetSPLHostHooks(prevHost);
  return rc;
}
