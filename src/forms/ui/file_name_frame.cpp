// The file-name frame.
#include "forms/ui/file_name_frame.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "base/file_environment.h"
#include "base/ini_values.h"
#include "base/picture_files.h"
#include "base/shell_execute.h"
#include "forms/dialog_routines.h"
#include "forms/hooks.h"
#include "forms/ui/hooks.h"
#include "forms/ui/window_kit.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/window_system.h"
#include "platform/ui/messages_qt.h"

namespace {
// Keeps a file name in an editable combo box and runs file commands on it from a browse button and
// a popup menu. Typed, picked and browsed names all go through SetFileName, which updates the
// combo and its history and calls OnChange when the name differs from the committed one. That
// committed name lives in a property of the combo, written whenever the text is set through the
// adapter. Most menu commands fetch the name with GetFileName, which may open a dialog and returns
// this marker on Cancel, so each caller compares with it before touching a file.
const char kNotAString[] = "!NotAString!";
// The combo's property holding the name last set or committed: the text
// the owner knows, which a typed text is compared with.
const char kCommitted[] = "p3CommittedName";

// The installed viewer of a kind (empty when there is none).
const TN_FileViewerHooks::TViewer& Viewer(TN_FileViewKind k) {
  const TN_FileViewerHooks& h = N_FileViewerHooks();
  // Kinds without a case of their own fall to the picture viewer. The result is a reference into
  // the hooks, so a viewer installed later is seen at the next call.
  switch (k) {
    case N_fvPlainText: return h.PlainText;
    case N_fvRichText: return h.RichText;
    case N_fvHex: return h.Hex;
    default: return h.Picture;
  }
}
}  // namespace

// ---- combo adapter ----

void TN_QComboBoxIntf::GetItems(p3::TStringList& items) const {
  items.Clear();
  for (int i = 0; i < combo_->count(); ++i) items.Add(p3::FromQString(combo_->itemText(i)));
}

void TN_QComboBoxIntf::SetItems(const p3::TStringList& items) {
  // The edit text is saved first because clearing the list and resetting the index both change it.
  // It goes back last, after the index is reset.
  const QString text = combo_->currentText();
  QSignalBlocker block(combo_);
  combo_->clear();
  for (int i = 0; i < items.Count(); ++i) combo_->addItem(p3::ToQString(items[i]));
  // Qt selects the first item added to an empty combo; this drops that selection.
  combo_->setCurrentIndex(-1);
  combo_->setEditText(text);
}

std::string TN_QComboBoxIntf::Text() const { return p3::FromQString(combo_->currentText()); }

void TN_QComboBoxIntf::SetText(const std::string& text) {
  combo_->setEditText(p3::ToQString(text));
  // Read back from the combo, so the property holds exactly what the combo shows. SetItems and
  // SetItemIndex leave it alone.
  combo_->setProperty(kCommitted, combo_->currentText());
}

void TN_QComboBoxIntf::SetItemIndex(int32_t i) {
  QSignalBlocker block(combo_);
  // Blocked signals keep an index moved by code from reaching listeners of the combo.
  combo_->setCurrentIndex(i);
}

// ---- the frame ----

TN_FileNameFrame::TN_FileNameFrame(QWidget* AParent) : QWidget(AParent), combo_(nullptr) {
  setObjectName("FileNameFrame");
  Label1 = new QLabel("File Name :", this);
  mbFileName = p3::NewComboBox(this, "mbFileName", true);
  mbFileName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  bnBrowse = new QPushButton("...", this);
  bnBrowse->setObjectName("bnBrowse");
  bnBrowse->setFixedWidth(28);
  // The adapter was built on a null combo in the initializer list and gets the real one here. This
  // must come before PrepareMenu at the end, which reads the text through it.
  combo_ = TN_QComboBoxIntf(mbFileName);
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(Label1);
  lay->addWidget(mbFileName, 1);
  lay->addWidget(bnBrowse);
  BuildPopupMenu();
  setContextMenuPolicy(Qt::CustomContextMenu);
  mbFileName->setContextMenuPolicy(Qt::CustomContextMenu);
  auto popup = [this](const QPoint&) { FilePopupMenu->popup(QCursor::pos()); };
  connect(this, &QWidget::customContextMenuRequested, this, popup);
  connect(mbFileName, &QWidget::customContextMenuRequested, this, popup);
  if (mbFileName->lineEdit()) {
    // The line edit is a child widget with a standard menu of its own, so it needs the policy and
    // the connection as well.
    mbFileName->lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mbFileName->lineEdit(), &QWidget::customContextMenuRequested, this, popup);
    // Return and leaving the field commit the typed name
    connect(mbFileName->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { SetFileName(p3::FromQString(mbFileName->currentText())); });
  }
  // The activated signal is raised by a user's pick and not by setCurrentIndex, so index changes
  // made in code commit nothing.
  connect(mbFileName, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
    if (i >= 0) SetFileName(p3::FromQString(mbFileName->itemText(i)));
  });
  connect(bnBrowse, &QPushButton::clicked, this, [this] {
    Browse((QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) || p3::AsyncKeyDown(p3::VK_SHIFT));
  });
  // Gives the items a correct state before the menu is first opened; after that aboutToShow
  // refreshes them.
  PrepareMenu();
}

// The popup menu of the file: viewers, file commands and the SPL compiler.
void TN_FileNameFrame::BuildPopupMenu() {
  FilePopupMenu = new QMenu(this);
  auto add = [this](const char* text, const char* name, void (TN_FileNameFrame::*slot)()) {
    QAction* a = FilePopupMenu->addAction(QString::fromLatin1(text));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  aViewByExtension = FilePopupMenu->addAction("View File");
  connect(aViewByExtension, &QAction::triggered, this, [this] { ShowResult("???", "", true); });
  aViewAsPlainText = FilePopupMenu->addAction("View File As Plain Text");
  connect(aViewAsPlainText, &QAction::triggered, this, [this] { View(N_fvPlainText); });
  aViewAsRichText = FilePopupMenu->addAction("View File As Rich Text");
  connect(aViewAsRichText, &QAction::triggered, this, [this] { View(N_fvRichText); });
  aViewAsWEB = add("View File As WEB Document", "aViewAsWEB", &TN_FileNameFrame::ViewAsWeb);
  aViewAsHex = FilePopupMenu->addAction("View File As Hex");
  connect(aViewAsHex, &QAction::triggered, this, [this] { View(N_fvHex); });
  aViewAsPict = FilePopupMenu->addAction("View File As Picture");
  connect(aViewAsPict, &QAction::triggered, this, [this] { View(N_fvPicture); });
  FilePopupMenu->addSeparator();
  aCreate = add("Create New File", "aCreate", &TN_FileNameFrame::CreateFile);
  aCopy = add("Copy File", "aCopy", &TN_FileNameFrame::CopyFile);
  aRename = add("Rename File", "aRename", &TN_FileNameFrame::RenameFile);
  aDelete = add("Delete File", "aDelete", &TN_FileNameFrame::DeleteFile);
  FilePopupMenu->addSeparator();
  aCompile = add("Compile SPL File", "aCompile", &TN_FileNameFrame::CompileFile);
  miCompileSPLFile = aCompile;
  // Recomputed at each opening, because the text and the installed hooks may have changed since
  // the last one.
  connect(FilePopupMenu, &QMenu::aboutToShow, this, &TN_FileNameFrame::PrepareMenu);
}

void TN_FileNameFrame::SetFileName(const std::string& AName) {
  if (p3::Trim(AName).empty()) return;
  // the name the owner knows: a typed text is already in the combo
  const std::string prev = p3::FromQString(mbFileName->property(kCommitted).toString());
  // The text is set on both sides of the history call. That helper works on the same combo and may
  // rebuild its list, so the second call makes sure the name is shown and stored as committed.
  combo_.SetText(AName);
  N_AddComboBoxTextToHistory(&combo_, HistoryDepth);
  combo_.SetText(AName);
  // Return followed by leaving the field commits the same text twice. The second time AName equals
  // the stored name, so OnChange is not called again.
  if (AName != prev && OnChange) OnChange();
}

std::string TN_FileNameFrame::GetFileName() {
  if (combo_.Text().empty()) {
    TN_FileDlgParams p;
    p.Filter = OpenDialogFilter;
    // On Cancel the combo stays empty, so the next command asks again.
    if (!N_ExecuteFileDialog(p)) return kNotAString;
    combo_.SetText(p3::ShownPath(p.FileName));
  }
  // The expanded name is only returned; the combo keeps the text as entered, macros included.
  return K_ExpandFileName(combo_.Text());
}

void TN_FileNameFrame::ShowResult(const std::string& ASuccessText, const std::string& AFailureText, bool ASuccess) {
  // Commands that pass an empty failure text blank the status line when they fail.
  if (StatusBar) StatusBar->SetSimpleText(ASuccess ? ASuccessText : AFailureText);
}

void TN_FileNameFrame::Browse(bool APicture) {
  TN_FileDlgParams p;
  p.Picture = APicture;
  p.Filter = APicture ? PictDialogFilter : OpenDialogFilter;
  const std::string text = combo_.Text();
  if (!text.empty()) {
    const std::string name = K_ExpandFileName(text);
    p.InitialDir = p3::ExtractFileDir(name);
    p.FileName = p3::ExtractFileName(name);
    if (APicture) {
      std::string ext = p3::UpperCase(p3::ExtractFileExt(name));
      // Removes the dot: "a.jpg" gives ".JPG" and then "JPG", the form used in the list below.
      if (!ext.empty()) ext.erase(0, 1);
      static const char* const kPictExts[] = {"WMF", "EMF", "ICO", "BMP", "JPG", "JPEG"};
      bool known = false;
      for (const char* e : kPictExts) known = known || ext == e;
      // The directory is kept, but a name without one of these extensions is replaced by a mask.
      if (!known) p.FileName = "*.*";
    }
  }
  // a chosen name is shown (and kept in the history) with "/" between names,
  // as a typed one is
  if (N_ExecuteFileDialog(p)) SetFileName(p3::ShownPath(p.FileName));
}

void TN_FileNameFrame::PrepareMenu() {
  const std::string ext = p3::UpperCase(p3::ExtractFileExt(combo_.Text()));
  // Shown by extension, enabled by the compiler hook: with no compiler installed an SPL file shows
  // the item greyed.
  miCompileSPLFile->setVisible(ext == ".SPL");
  miCompileSPLFile->setEnabled(bool(N_SPLCompileHooks().CompileFile));
  aViewAsPlainText->setEnabled(bool(Viewer(N_fvPlainText)));
  aViewAsRichText->setEnabled(bool(Viewer(N_fvRichText)));
  aViewAsHex->setEnabled(bool(Viewer(N_fvHex)));
  // the picture view for picture files only
  aViewAsPict->setEnabled(bool(Viewer(N_fvPicture)) && (N_GetFileExtFlags(combo_.Text()) & 4) != 0);
}

void TN_FileNameFrame::View(TN_FileViewKind AKind) {
  const std::string name = GetFileName();
  const TN_FileViewerHooks::TViewer& viewer = Viewer(AKind);
  // The name is fetched before the viewer is tested, so an empty combo brings up the open dialog
  // in either case.
  if (name == kNotAString || !viewer) return;
  viewer(name, OwnerForm);
}

void TN_FileNameFrame::ViewAsWeb() {
  const std::string name = GetFileName();
  if (name == kNotAString) return;
  K_ShellExecute("open", "file://" + p3::OsPath(name), 1, nullptr, "", "");
}

void TN_FileNameFrame::CreateFile() {
  const std::string name = GetFileName();
  if (name == kNotAString) return;
  const bool ok = N_CreateFileDlg(name);
  ShowResult("File  \"" + p3::ExtractFileName(name) + "\"  Created OK", "", ok);
}

void TN_FileNameFrame::CopyFile() {
  const std::string name = GetFileName();
  if (name == kNotAString) return;
  std::string newName;
  const bool ok = N_CopyFileDlg(name, newName);
  // The combo moves on to the copy through the adapter, which marks the new name committed without
  // adding it to the history or calling OnChange.
  if (ok) combo_.SetText(p3::ShownPath(newName));
  ShowResult("File  \"" + p3::ExtractFileName(newName) + "\"  Created OK", "", ok);
}

void TN_FileNameFrame::RenameFile() {
  const std::string name = GetFileName();
  if (name == kNotAString) return;
  std::string newName;
  const bool ok = N_RenameFileDlg(name, newName);
  if (ok) combo_.SetText(p3::ShownPath(newName));
  ShowResult("New File Name is  \"" + p3::ExtractFileName(newName), "", ok);
}

void TN_FileNameFrame::DeleteFile() {
  const std::string name = GetFileName();
  if (name == kNotAString) return;
  // The dialog answers true for a Cancel too; only a file gone is reported deleted.
  const bool ok = N_DeleteFileDlg(name) && !p3::FileExists(name);
  ShowResult("File  \"" + p3::ExtractFileName(name) + "\"  Deleted OK", "", ok);
}

void TN_FileNameFrame::CompileFile() {
  // Passes the combo's raw text instead of GetFileName, so an empty combo opens no dialog here.
  ShowResult("Compiled OK", "Compile Failed", N_CompileSPLFile(combo_.Text()));
}
