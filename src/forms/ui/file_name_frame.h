// The file-name field many forms embed: a labelled combo box with the recent
// names, a "..." button opening the open (Shift: picture) dialog, and a
// right-click menu to view, create, copy, rename and delete the file and to
// compile an SPL unit. Owners read the name with GetFileName, set it with
// SetFileName and may be told when it changes.
#pragma once
#include <QComboBox>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "base/ui_controls.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;

// The frame's combo box as the base library's history helpers see it.
class TN_QComboBoxIntf : public TN_ComboBoxIntf {
public:
  explicit TN_QComboBoxIntf(QComboBox* ACombo) : combo_(ACombo) {}
  void GetItems(p3::TStringList& items) const override;
  void SetItems(const p3::TStringList& items) override;  // the edit text stays
  std::string Text() const override;
  void SetText(const std::string& text) override;
  void SetItemIndex(int32_t i) override;

private:
  QComboBox* combo_;
};

// Viewers the file-name frame opens, through TN_FileViewerHooks
// (forms/ui/hooks.h); an item whose viewer is missing is disabled.
enum TN_FileViewKind { N_fvPlainText, N_fvRichText, N_fvHex, N_fvPicture, N_fvCount };

class TN_FileNameFrame : public QWidget {
  Q_OBJECT
public:
  QLabel* Label1;
  QComboBox* mbFileName;
  QPushButton* bnBrowse;
  QMenu* FilePopupMenu;
  QAction *aViewByExtension, *aViewAsPlainText, *aViewAsRichText, *aViewAsWEB, *aViewAsHex, *aViewAsPict;
  QAction *aCreate, *aCopy, *aRename, *aDelete, *aCompile;
  QAction* miCompileSPLFile;  // the menu item of aCompile
  std::string OpenDialogFilter = "All files (*.*)|*.*";
  std::string PictDialogFilter =
      "All pictures|*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png|All files (*.*)|*.*";

  QWidget* OwnerForm = nullptr;         // handed to every viewer opened
  int32_t HistoryDepth = 20;
  TN_StatusBarIntf* StatusBar = nullptr;
  std::function<void()> OnChange;       // the name changed

  explicit TN_FileNameFrame(QWidget* AParent = nullptr);

  // Trimmed empty: nothing. Else the text, first in the history (at most
  // HistoryDepth names); OnChange when the name differs from the one set
  // before (through this frame or its combo interface). Return in the combo
  // and leaving it commit a typed name this way, so a changed name is told
  // once.
  void SetFileName(const std::string& AName);
  // The combo's text with its macros expanded; an empty combo runs the open
  // dialog first; "!NotAString!" when it is cancelled.
  std::string GetFileName();
  // The success or the failure text to the status bar (when there is one).
  void ShowResult(const std::string& ASuccessText, const std::string& AFailureText, bool ASuccess);

  // "...": the open dialog, the picture dialog with Shift held.
  void Browse(bool APicture);
  // Shows or hides and enables the menu items for the current name.
  void PrepareMenu();

private:
  void View(TN_FileViewKind AKind);
  void ViewAsWeb();
  void CreateFile();
  void CopyFile();
  void RenameFile();
  void DeleteFile();
  void CompileFile();
  // The constructor's popup menu.
  void BuildPopupMenu();
  TN_QComboBoxIntf combo_;
};
