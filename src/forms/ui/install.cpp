// Installs the window parts of the forms layer behind the routines and
// hooks of the lower layers, and the Qt open dialogs.
#include <QApplication>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QPlainTextEdit>
#include <QTranslator>

#include <memory>

#include "base/hooks.h"
#include "base/show_info.h"
#include "base/ui/window_helpers.h"
#include "forms/dialog_routines.h"
#include "forms/hooks.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/info_forms.h"
#include "forms/ui/record_editor.h"
#include "forms/ui/hooks.h"
#include "forms/ui/text_editors.h"
#include "forms/ui/window_kit.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "spl/hooks.h"
#include "spl/script_files.h"
#include "platform/ui/messages_qt.h"
#include "tree/hooks.h"
#include "tree/record_lists.h"

namespace {

// The open, picture and save dialogs as Qt file dialogs. Where no dialog
// can be seen and answered (the offscreen platform of tests and headless
// runs) it is cancelled at once instead of waiting for ever.
// Whether the active window speaks Russian: a window says so with the
// property "p3Language" ("ru" or "en", on itself or a parent); without it a
// window whose caption is written in Cyrillic does. Dialogs and menus opened
// from it then follow it, while the windows of English texts keep Qt's
// English ones.
bool RussianWindowActive() {
  QWidget* active = QApplication::activeWindow();
  for (QWidget* w = active; w; w = w->parentWidget()) {
    const QString lang = w->property("p3Language").toString();
    if (!lang.isEmpty()) return lang == QLatin1String("ru");
  }
  if (active)
    for (QChar c : active->windowTitle())
      if (c.script() == QChar::Script_Cyrillic) return true;
  return false;
}

// Qt's own texts (standard buttons, the context menus of edit fields, the
// file dialog's lists) follow the language of the window they open from:
// Russian from a window whose texts are Russian, Qt's English elsewhere.
// One translator for the whole program answers each text from Qt's Russian
// catalogue only while such a window is active; without the catalogue (Qt's
// translations not installed) every text stays English.
class TN_WindowLanguageTranslator : public QTranslator {
public:
  TN_WindowLanguageTranslator() {
    // A missing catalogue leaves the translator empty: HasRussian says so.
    (void)ru_.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  }
  bool HasRussian() const { return !ru_.isEmpty(); }
  QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override {
    if (!RussianWindowActive()) return {};
    return ru_.translate(context, sourceText, disambiguation, n);
  }
  bool isEmpty() const override { return ru_.isEmpty(); }

private:
  QTranslator ru_;
};

std::unique_ptr<TN_WindowLanguageTranslator> g_translator;

void InstallWindowLanguage() {
  if (g_translator || !QCoreApplication::instance()) return;
  g_translator = std::make_unique<TN_WindowLanguageTranslator>();
  QCoreApplication::installTranslator(g_translator.get());
}

void UninstallWindowLanguage() {
  if (!g_translator) return;
  if (QCoreApplication::instance()) QCoreApplication::removeTranslator(g_translator.get());
  g_translator.reset();
}

class TN_QtFileDialog {
public:
  bool Execute(TN_FileDlgParams& P) {
    if (!N_InteractivePlatform()) {
      p3::MessageLog(std::string(P.Save ? "SaveDialog: " : "OpenDialog: ") + P.InitialDir + " " + P.FileName +
                     " => Cancel (no interactive display)");
      return false;
    }
    const std::string dir = P.InitialDir.empty() ? p3::GetCurrentDir() : P.InitialDir;
    QFileDialog dlg(nullptr, p3::ToQString(P.Caption), QString::fromStdString(p3::OsPath(dir)),
                    p3::ToQString(N_QtFileFilter(P.Filter)));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    // the dialog keeps the language of the window it was opened from
    const bool russian = RussianWindowActive();
    dlg.setProperty("p3Language", russian ? QStringLiteral("ru") : QStringLiteral("en"));
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setAcceptMode(P.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (P.Save) dlg.setOption(QFileDialog::DontConfirmOverwrite);  // the caller asks
    if (russian) {
      dlg.setLabelText(QFileDialog::LookIn, p3::RuQString("Папка:"));
      dlg.setLabelText(QFileDialog::FileName, p3::RuQString("Имя файла:"));
      dlg.setLabelText(QFileDialog::FileType, p3::RuQString("Тип файлов:"));
      dlg.setLabelText(QFileDialog::Accept, p3::RuQString(P.Save ? "Сохранить" : "Открыть"));
      dlg.setLabelText(QFileDialog::Reject, p3::RuQString("Отмена"));
    }
    if (!P.DefaultExt.empty()) dlg.setDefaultSuffix(QString::fromStdString(P.DefaultExt.substr(P.DefaultExt[0] == '.')));
    const QStringList filters = dlg.nameFilters();
    if (P.FilterIndex >= 1 && P.FilterIndex <= filters.size()) dlg.selectNameFilter(filters[P.FilterIndex - 1]);
    if (!P.FileName.empty() && P.FileName != "*.*") dlg.selectFile(p3::ToQString(P.FileName));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    P.FileName = p3::SysPath(dlg.selectedFiles().first().toStdString());
    return true;
  }
};

TN_QtFileDialog& QtFileDialog() {
  static TN_QtFileDialog d;
  return d;
}

// Whole texts in the info window.
void InfoFormAddLineIfOpen(const std::string& Line) {
  if (TN_InfoForm* f = N_OpenInfoForm()) f->Memo->appendPlainText(p3::ToQString(Line));
}

void InfoFormShowText(const std::string& Caption, const p3::TStringList& Lines) {
  TN_InfoForm* f = N_GetInfoForm();
  f->setWindowTitle(p3::ToQString(Caption));
  std::string text;  // the lines without a break after the last
  for (int i = 0; i < Lines.Count(); ++i) text += (i ? "\n" : "") + Lines[i];
  f->Memo->setPlainText(p3::ToQString(text));
  f->show();
}

}  // namespace

void N_InstallFormsUi() {
  InstallWindowLanguage();
  K_InstallRAEditForms();
  // "ShowEditData": the record-array editor with the script's four option
  // bytes as added frame modes and the hidden-field mask $7000
  // "ShowEditDataForm": the same, modal, with the columns of the frame
  // description object the script names (the interpreter checked it)
  TK_SPLHostHooks host = K_SPLHostHooks();
  host.EditData = [](TK_CSPLCont&, void* data, TK_SPLDataType type, const std::string& caption, uint32_t options,
                     int32_t formDescr) {
    TK_RAFrModeFlags add;
    for (int i = 0; i < 4; ++i) add.Bytes[i] = uint8_t(options >> (8 * i));
    if (formDescr != 0)
      return K_EditRArrayByFDObj({}, add, data, static_cast<TN_UDBase*>(p3::HeapPtr(p3::HRef(formDescr))), caption,
                                 type);
    return K_EditRArrayByForm({}, add, data, type, caption);
  };
  K_SetSPLHostHooks(host);
  // The file-name frame's "Compile SPL File": the unit file compiled when
  // it is newer than its unit (a unit of the same name replaced)
  TN_SPLCompileHooks compile = N_SPLCompileHooks();
  compile.CompileFile = [](const std::string& name) { return K_TestCompileSPLFile(name, true); };
  N_SetSPLCompileHooks(compile);
  TN_DialogHooks dialogs = N_DialogHooks();
  dialogs.MessageDlg = &N_MessageDlgByForm;
  dialogs.EditStringDlg = &N_EditStringByForm;
  dialogs.SelectStringDlg = &N_SelectStringByForm;
  dialogs.FileDialog = [](TN_FileDlgParams& P) { return QtFileDialog().Execute(P); };
  N_SetDialogHooks(dialogs);
  TN_ShowInfoHooks info = N_ShowInfoHooks();
  info.Text = [](const std::string& t) { N_GetInfoForm()->ShowStr(t); };
  info.Lines = [](const p3::TStringList& l) { N_GetInfoForm()->ShowStrings(l); };
  info.AddLineIfOpen = &InfoFormAddLineIfOpen;
  info.ShowText = &InfoFormShowText;
  N_SetShowInfoHooks(info);
  N_InstallTextViewers();
  TK_SelectUDNodeHooks select = K_SelectUDNodeHooks();
  select.SelectUDNode = [](TN_UDBase* root, const std::string& caption, uint32_t, int32_t, TK_UDFilter* filter,
                           TN_UDBase*& chosen, std::string& path) {
    TN_DirEntryPar e;
    std::string start = path;
    if (!K_SelectUDEntry(e, root, start, caption, filter, &path)) return false;
    chosen = e.Child;
    return true;
  };
  K_SetSelectUDNodeHooks(select);
  K_SetIWWindowHooks(TK_IWWindowHooks{.CreateWindow = [](TK_InfoWatch& w) -> TK_IWWindowIntf* {
    auto* f = new TK_FormInfoWatch(&w);
    TN_BaseForm::BaseFormInit(f, nullptr);
    return f;
  }});
}

void N_UninstallFormsUi() {
  UninstallWindowLanguage();
  K_SetRAEditFormHooks({});
  TK_SPLHostHooks host = K_SPLHostHooks();
  host.EditData = nullptr;
  K_SetSPLHostHooks(host);
  N_SetSPLCompileHooks({});
  K_FreeRAFClipBuffer();  // the copied values hold their objects until now
  N_SetDialogHooks({});
  N_SetShowInfoHooks({});
  K_SetSelectUDNodeHooks({});
  K_SetIWWindowHooks({});
  K_FreeSelectUDBForm();
  K_FreeFileNameForm();
  TN_FileViewerHooks viewers = N_FileViewerHooks();
  viewers.PlainText = viewers.RichText = viewers.Hex = viewers.Picture = nullptr;
  N_SetFileViewerHooks(viewers);
}
