// The two free-standing text-file editors: the plain editor (also a hex
// view of a file or of its own text, and a text editor for a caller that
// takes the text through its apply method) and the rich-text editor (HTML
// for .htm and .html files, plain text otherwise; printing). The file-name
// frame's viewers and other windows open them.
#pragma once
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "forms/dialog_routines.h"
#include "forms/ui/base_form.h"

class QAction;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QStatusBar;
class QTextEdit;
class QToolBar;
class QVBoxLayout;

// At most this many bytes of a file or text go into a hex view.
constexpr int32_t N_MaxHexViewBytes = 16000;

class TN_PlainEditorForm : public TN_BaseForm {
  Q_OBJECT
public:
  QMenuBar* MainMenu;
  QToolBar* ToolBar;
  QLineEdit* edRowCol;  // read-only: the status text and the caret's place
  QPlainTextEdit* Memo;
  QWidget* ButtonsPanel;
  QPushButton *bnOK, *bnCancel, *bnApply;
  QAction *ControlOK, *ControlCancel, *ControlApply;
  QAction *actNew, *actOpen, *actOpenAsHex, *actSave, *actSaveAs, *actAppend;
  QAction *actWordWrap, *actToolBar, *actVerticalScrollBar, *actHorizontalScrollBar, *actButtons;
  QAction *actDosToWin, *actSort, *miViewMode, *actStayOnTop, *actViewAsHex, *actViewAsText;
  TN_FileDlgParams OpenDialog;
  TN_FileDlgParams SaveDialog;
  bool AppendMode = false;
  bool HexViewOn = false;
  std::string SavedText;  // the text while its hex view is shown (CP1251)
  bool TextKept = false;  // View As Hex kept it (Open As Hex keeps none)
  // Receives the memo text on Apply and OK; none by default.
  std::function<void(const std::string& AText)> ApplyProc;

  explicit TN_PlainEditorForm(QWidget* AParent = nullptr);

  void LoadFile(const std::string& AFileName);
  void LoadFileAsHex(const std::string& AFileName);
  // The memo's text (CP1251, lines joined by CR LF, no break after the last)
  // and setting it.
  std::string Text() const;
  void SetText(const std::string& AText);
  std::string StatusText() const;

  void actNewExecute();
  void actOpenExecute();
  void actOpenAsHexExecute();
  void actSaveExecute();
  void actSaveAsExecute();
  void actAppendExecute();
  void actToolBarExecute();
  void actScrollBarsExecute();
  void actButtonsExecute();
  void actDosToWinExecute();
  void actSortExecute();
  void miViewModeExecute();
  void actViewAsHexExecute();
  void actViewAsTextExecute();
  void actStayOnTopExecute();
  void ControlApplyExecute();
  // "R:%2d, C:%2d": the caret's row and column (1-based).
  void ShowRowCol();

protected:
  void showEvent(QShowEvent* AEvent) override;
  bool eventFilter(QObject* AObj, QEvent* AEvent) override;

private:
  void SetStatus(const std::string& AText);
  // The constructor's parts, in the order it runs them.
  void BuildButtonsPanel(QVBoxLayout* lay);
  void BuildMenus();
  void ConnectCommands();
  // Leaves the hex view: the text is the memo's again and Save is enabled.
  void LeaveHexView();
  void EnterHexView(const std::string& ADump);
};
TN_PlainEditorForm* N_GetPlainEditorForm(TN_BaseForm* AOwner);

class TN_RichEditorForm : public TN_BaseForm {
  Q_OBJECT
public:
  QMenuBar* ActionMainMenuBar1;
  QTextEdit* RichEdit;
  QStatusBar* StatusBar;
  QAction *aFileNew, *aFileOpen, *aFileSave, *aFileSaveAs, *aFileAppend, *aFilePrintDlg, *aFilePrintSetup;
  QAction *aEditCut, *aEditCopy, *aEditPaste, *aEditSelectAll, *aEditUndo, *aEditDelete;
  QAction *aSearchFind, *aSearchFindNext, *aSearchReplace, *aSearchFindFirst;
  QAction *aFormatBold, *aFormatItalic, *aFormatUnderline, *aFormatStrikeOut, *aFormatBullets;
  QAction *aFormatAlignLeft, *aFormatAlignRight, *aFormatAlignCenter, *aFormatFont;
  QAction *aOptionsWordWrap, *aOptionsPlainText, *actDOS2WIN;
  TN_FileDlgParams OpenDialog;
  TN_FileDlgParams SaveAsDialog;
  bool AppendMode = false;
  bool PlainText = false;
  std::string FileName;  // the open file ("" for a new text)
  // The print and print-setup dialogs: true to go on. Default: Qt's
  // dialogs; tests set their own.
  std::function<bool(QPrinter& APrinter)> PrintDialog, PrintSetupDialog;
  // The search text of Find (Qt's input dialog by default).
  std::function<bool(std::string& AText, bool AReplace, std::string& AReplaceBy)> FindDialog;

  explicit TN_RichEditorForm(QWidget* AParent = nullptr);
  ~TN_RichEditorForm() override;

  void LoadFile(const std::string& AFileName);
  // Writes the text: HTML for ".htm" and ".html", plain text otherwise.
  void SaveFile(const std::string& AFileName);
  // The text as plain text (CP1251, lines joined by CR LF).
  std::string PlainLines() const;

  void aFileNewExecute();
  void aFileOpenExecute();
  void aFileSaveExecute();
  void aFileSaveAsExecute();
  void aFileAppendExecute();
  void aFilePrintDlgExecute();
  // Prints the text on the printer under the title "Printing from RichEdit".
  void PrintTo(QPrinter& APrinter);
  void actDOS2WINExecute();
  void aSearchFindExecute(bool AReplace);
  void aSearchFindNextExecute();
  // "Row : %3d,  Col : %2d": the caret's row and column (1-based).
  void ShowRowCol();
  std::string StatusText() const;

protected:
  bool eventFilter(QObject* AObj, QEvent* AEvent) override;

private:
  QPrinter* printer_ = nullptr;  // made on first use
  // The constructor's parts, in the order it runs them: a menu each, then the
  // file commands.
  void BuildFileMenu();
  void BuildEditMenu();
  void BuildSearchMenu();
  void BuildFormatMenu();
  void BuildOptionsMenu();
  void ConnectFileCommands();
  QPrinter& Printer();
  std::string findText_;
};
TN_RichEditorForm* N_GetRichEditorForm(TN_BaseForm* AOwner);

// Opens the plain, rich-text and hex views of the file-name frame through
// these windows, and its picture view through the picture viewer.
void N_InstallTextViewers();
