// The script environment window TK_FormQzDeb: a multi-page editor of SPL
// units (open, import, export, store, compile, run, step) and the run-mode
// window made at every break of a debugged run, its modal loop inside the
// interpreter's break hook. The windowed program installs both through
// K_InstallScriptEditor; the archive action frame opens the editor.
#pragma once
#include <QPlainTextEdit>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/ui_controls.h"
#include "forms/ui/base_form.h"
#include "platform/win_types.h"

class QAction;
class QMenuBar;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolBar;
class TK_CSPLCont;
class TK_UDFilter;
class TK_UDUnit;
class TN_UDBase;
struct TK_RTEInfo;

// A unit's text is kept with CR LF line ends, a page's memo with line
// feeds. The memo position (1-based) of the 1-based position UnitPos of
// the same text with CR LF ends; a position inside a CR LF pair is the
// memo's line feed.
int32_t K_UnitPosToMemoPos(const std::string& AMemoText, int32_t AUnitPos);

class TK_FormQzDeb : public TK_FormBase {
  Q_OBJECT
public:
  // One open text: its name (a unit alias, a file name or "new"), its memo,
  // its info text (the last message shown for it) and its unit (null for a
  // plain text).
  struct TPage {
    std::string Name;
    QPlainTextEdit* Memo = nullptr;
    std::string Info;
    TK_UDUnit* Unit = nullptr;
  };

  QToolBar* ToolBar1;
  QTabWidget* PageControl1;
  QSplitter* Splitter1;
  QPlainTextEdit* InfoMemo;
  QStatusBar* StatusBar1;
  QPlainTextEdit* ProMemo;  // hidden; every page memo takes its font
  QMenuBar* MainMenu1;
  QAction *ActionRun, *ActionOpen, *ActionImport, *ActionCompile, *ActionExport, *ActionSave, *ActionNew,
      *ActionClose, *ActionBreak, *ActionStepOver, *ActionStepInto, *ActionStepOut, *ActionParams;

  TN_UDBase* UnitsRoot = nullptr;
  std::vector<TPage> PagesList;  // in tab order
  TK_UDUnit* CurUnit = nullptr;
  int32_t CurPageInd = -1;
  int32_t CompilePageInd = -1;
  std::string FileName;  // the last file of Import or Export
  bool RunMode = false;
  int32_t WatchLinesNum = 200;
  TRect WRect{0, 0, 500, 100};  // Left, Top, Width, Height of the watch window
  std::string DumpFileName;
  bool ShowDumpInStatusBar = false;
  bool DumpInitSection = false;  // kept and saved only
  bool ShowDWindow = false;      // the drawing window settings: kept and edited only
  int32_t DWinWidth = 400, DWinHeight = 400;
  QWidget* DWindow = nullptr;
  std::function<void(TN_UDBase* AUnit)> OnUnitChanged;
  TK_UDFilter* UnitsFilter = nullptr;  // editor window only: units (class code 77)

  explicit TK_FormQzDeb(bool ARunMode, TN_UDBase* AUnitsRoot, QWidget* AParent = nullptr);
  ~TK_FormQzDeb() override;
  // Takes a use of the default context, registers the window with the
  // framework (which reads the saved state) and gives the context its info
  // watch; the makers call it once.
  void Init();

  int32_t AddPage(const std::string& AName);
  QPlainTextEdit* OpenUnitPage(TK_UDUnit* AUnit, bool ANewCopy, const std::string& AName);
  // Selects ALength characters from the 1-based unit text position
  // ATextPos; in run mode waits until a command or the user closes the
  // window.
  void ShowRunPos(TK_UDUnit* AUnit, int32_t ATextPos, const std::string& AName, bool AKeepPage,
                  const std::string& AInfo, int32_t ALength);
  void ShowCompileError(TN_UDBase* AUnit, const std::string& AUnitName, int32_t AColumn, int32_t ARow,
                        int32_t ALength, int32_t ATextPos, const std::string& AMessage);
  // The page part of ShowCompileError (the info watch line left to the
  // caller).
  void ShowCompileErrorOnPage(TN_UDBase* AUnit, int32_t ATextPos, int32_t ALength, const std::string& AText);
  void ShowRuntimeError(const TK_RTEInfo& AInfo);
  void SaveModifiedUnits();
  bool IsDataChanged() override;
  void CurStateToMemIni() override;
  void MemIniToCurState() override;
  bool FormCloseQuery() override;
  void FormClose(TN_CloseAction& Action) override;

  void ActionRunExecute();
  void ActionOpenExecute();
  void ActionImportExecute();
  void ActionCompileExecute();
  // False when no file was written (dialog cancelled, write failed).
  bool ActionExportExecute();
  // False when the text could not be stored (a page without unit).
  bool ActionSaveExecute();
  void ActionNewExecute();
  void ActionCloseExecute();
  void ActionBreakExecute();
  void ActionStepOverExecute();
  void ActionStepIntoExecute();
  void ActionStepOutExecute();
  void ActionParamsExecute();
  void PageControl1Change();
  void EditKeyUpEvent(int AKey, Qt::KeyboardModifiers AModifiers);

  // The window's own OnUnitChanged handler.
  void UnitChanged(TN_UDBase* AUnit);
  // The status line's text (CP1251).
  std::string StatusText() const;
  // The default context's info watch, the window's status bar as the
  // watch sees it.
  TN_StatusBarIntf* StatusBarIntf();

protected:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;

private:
  void SetStatus(const std::string& AText);
  // The constructor's parts, in the order it runs them.
  void BuildPanels();
  void BuildActions();
  QAction* MakeAction(const char* AName, const char* ACaption, const char* AHint, int AImage, bool AEnabled,
                      bool AVisible, void (TK_FormQzDeb::*AHandler)());
  void EnablePageActions(bool AEnabled);
  void StorePage(int32_t AIndex);
  // Save (a page with unit) or Export (one without); false when nothing
  // was written.
  bool SavePage(int32_t AIndex);
  void SetFlagsAndRun(int32_t ABit);
  void RemovePage(int32_t AIndex);
  int32_t PageOfMemo(QWidget* AMemo) const;
  void FillPage(int32_t AIndex, TK_UDUnit* AUnit, const std::string& AName);

  class StatusBarAdapter;
  StatusBarAdapter* statusAdapter_;
  TK_CSPLCont* cont_ = nullptr;  // this window's use of the default context
  int32_t compilingPage_ = -1;   // the page Compile is compiling now
  int32_t pageHeight_ = 302;  // of the page area, applied when first shown
  bool pageSized_ = false;
};

// The editor window (made on first demand, not shown); AUnitsRoot null:
// the SPL root. The existing window is answered unchanged.
TK_FormQzDeb* K_GetFormQzDeb(TN_UDBase* AUnitsRoot = nullptr);
// The editor window when one is open, else null.
TK_FormQzDeb* K_FormQzDebIfOpen();
// A new run-mode window.
TK_FormQzDeb* K_CreateRunFormQzDeb();

// Windowed: the editor shows compile errors (chained to the display
// installed before), the run-mode window takes every break of a debugged
// run, and the archive action frame's "SPLEditor" opens the editor.
// K_UninstallScriptEditor puts the previous interfaces back and frees the
// editor window and the parameter dialog.
void K_InstallScriptEditor();
void K_UninstallScriptEditor();
