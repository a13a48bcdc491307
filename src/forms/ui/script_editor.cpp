// The script environment window: pages, compile, run, save and export, the
// run-mode window at a break, its state in the program ini, and the
// installation behind the compiler's error display and the interpreter's
// break hook.
#include "forms/ui/script_editor.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QPointer>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "base/info_watch.h"
#include "base/ini_values.h"
#include "base/message_box.h"
#include "forms/dialog_routines.h"
#include "forms/ui/archive_actions_frame.h"
#include "forms/ui/startup_forms.h"
#include "forms/ui/trace_params.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "spl/code_items.h"
#include "spl/compiler.h"
#include "spl/context.h"
#include "spl/hooks.h"
#include "spl/routine_table.h"
#include "tree/archives.h"
#include "tree/paths.h"
#include "tree/record_lists.h"
#include "tree/sections.h"
#include "tree/subtree_scan.h"
#include "tree/type_descriptors.h"
#include "tree/view_updates.h"

using p3::FromQString;
using p3::ToQString;

namespace {

// Serves both as the base form's ini name and as the section of the keys below, so
// CurStateToMemIni and MemIniToCurState must keep using the same one.
const char kSection[] = "K_FormQzDeb";
const char kUnitOpenFilter[] = "Program Files( *.spl )|*.spl|All files (*.*)|*.*";
const char kUnitSaveFilter[] = "Program Files (*.spl)|*.spl|All Files (*.*)|*.*";

// The editor's questions are English: so are their answers.
p3::ScopedButtonCaptions EnglishAnswers() {
  // The captions hold as long as the returned object lives, so a caller must keep it in a named
  // local until its dialog has been answered.
  return p3::ScopedButtonCaptions(
      {{p3::mbYes, "Yes"}, {p3::mbNo, "No"}, {p3::mbCancel, "Cancel"}, {p3::mbYesToAll, "Yes to All"}});
}

// The QPointer turns null by itself when the window is destroyed. Run-mode windows are not
// registered here; g_runWindow holds those.
QPointer<TK_FormQzDeb>& EditorWindow() {
  static QPointer<TK_FormQzDeb> f;
  return f;
}

TN_UDBase* SPLRoot() { return K_UDCursorGetObj(K_SPLRootPath); }

// Tests the class index before the cast; null and objects of other classes give null.
TK_UDUnit* AsUnit(TN_UDBase* AObj) {
  return AObj && AObj->CI() == K_UDUnitCI ? static_cast<TK_UDUnit*>(AObj) : nullptr;
}

// ---- the default context the windows hold ----
// Every window holds one use of the process-wide default context; when the
// windows made it, the last window to close lets it go together with the
// info watch made for it.
int32_t g_windowUses = 0;
// True while the default context is one that TakeDefaultCont made. ReleaseDefaultCont leaves a
// default context set by others in place.
bool g_madeDefault = false;
// Owns the watch, while the context holds a bare pointer to it in IWatch. That pointer must be
// cleared before the watch is freed.
std::unique_ptr<TK_InfoWatch> g_ownWatch;

// Gives a window its use of the default context, making the context first if there is none. Each
// call must be matched by one ReleaseDefaultCont, or g_windowUses never gets back to 0.
TK_CSPLCont* TakeDefaultCont() {
  if (!K_DefaultSPLCont()) {
    TK_CSPLCont* c = K_GetSPLCont(nullptr);
    K_SetDefaultSPLCont(c);
    // The default slot keeps a use of its own, so the use from making the context is given back.
    // With the first window's use added below, the count is 2, the figure ReleaseDefaultCont tests
    // for.
    K_ReleaseSPLCont(c);
    g_madeDefault = true;
  }
  ++g_windowUses;
  return K_IncSPLContUse(K_DefaultSPLCont());
}

// Unhooks the watch from the context before freeing it. A watch that came from elsewhere stays in
// the context.
void DropOwnWatch(TK_CSPLCont* ACont) {
  if (ACont && g_ownWatch && ACont->IWatch == g_ownWatch.get()) ACont->IWatch = nullptr;
  g_ownWatch.reset();
}

// A null pointer returns before the count is touched, so a window that holds no context does not
// disturb g_windowUses.
void ReleaseDefaultCont(TK_CSPLCont*& ACont) {
  if (!ACont) return;
  --g_windowUses;
  TK_CSPLCont* c = ACont;
  // The context is torn down only by the last window, only if the windows made it, and only when
  // nobody else uses it and no routine is running in it. With two windows open, closing the first
  // brings g_windowUses to 1 and takes the plain release at the end.
  if (g_windowUses == 0 && g_madeDefault && K_DefaultSPLCont() == c && c->UseCount == 2 && c->CallDepth == 0) {
    // only the default reference and this window hold it
    DropOwnWatch(c);
    // The window's use goes first, then clearing the default slot gives up the last one.
    K_ReleaseSPLCont(ACont);
    K_SetDefaultSPLCont(nullptr);
    g_madeDefault = false;
    return;
  }
  K_ReleaseSPLCont(ACont);
}

// The assignment frees any earlier own watch, so this may be called only when no context points to
// one; the callers here first test that IWatch is null.
TK_InfoWatch* NewOwnWatch(int32_t ALines, TN_StatusBarIntf* ABar, const std::string& ADump) {
  g_ownWatch = std::make_unique<TK_InfoWatch>(ALines, ADump, ABar);
  return g_ownWatch.get();
}

// ---- memo text ----

std::string MemoText(const QPlainTextEdit* AMemo) { return FromQString(AMemo->toPlainText()); }

// The lines of a unit as a memo shows them.
QString UnitMemoText(const TK_UDUnit* AUnit) {
  std::string s;
  for (int i = 0; i < AUnit->SL.Count(); ++i) {
    // The line break goes between lines and not after the last one, so the memo does not end in an
    // extra empty line.
    if (i) s += '\n';
    s += AUnit->SL[i];
  }
  return ToQString(s);
}

// A text in the unit's line form (CR LF after every line).
std::string UnitFormText(const std::string& AText) {
  // Passing the text through a string list gives it the same line ends as the unit's SL.Text(), so
  // the two can be compared directly: "a\nb" becomes "a\r\nb\r\n".
  p3::TStringList sl;
  sl.SetText(AText);
  return sl.Text();
}

// ---- the interfaces the editor fills ----

// The editor's compile-error display: the error on the editor's page, then
// on to the display it replaced (Prev). A type of its own, so that the editor
// tells its display among the installed ones (std::function::target).
struct EditorCompileErrors {
  // The whole table that was in force before, kept by value inside the display itself, so the
  // chain needs no other storage.
  TK_SPLCompileErrorHooks Prev;
  bool Installed = false;  // put in place by K_InstallScriptEditor
  // An error with a unit makes the editor window if none is open, since K_GetFormQzDeb creates it.
  void operator()(TN_UDBase* unit, const std::string& unitName, int32_t column, int32_t row, int32_t length,
                  int32_t pos, const std::string& message) const {
    // an error without a unit can only go to an open page
    if (unit || K_FormQzDebIfOpen())
      K_GetFormQzDeb()->ShowCompileErrorOnPage(unit, pos, length,
                                               K_SPLCompileErrorLine(unitName, column, row, message));
    // Passed on in either case, even when the editor had no page to show the error on.
    K_ShowSPLCompileError(Prev, unit, unitName, column, row, length, pos, message);
  }
};

// The installed editor display; null when another one is installed.
const EditorCompileErrors* InstalledEditorErrors() {
  // target() answers null unless the stored callable is exactly an EditorCompileErrors, so this
  // also tells whether the editor's display is in place.
  return K_SPLCompileErrorHooks().ShowCompileError.target<EditorCompileErrors>();
}

// Installs the editor's display over the current one; answers the table it replaced.
TK_SPLCompileErrorHooks InstallEditorErrors(bool installed) {
  TK_SPLCompileErrorHooks h;
  // The current table is copied into Prev before the new one replaces it; read afterwards, the
  // display would forward to itself.
  h.ShowCompileError = EditorCompileErrors{K_SPLCompileErrorHooks(), installed};
  return K_SetSPLCompileErrorHooks(h);
}

// The run-mode window of the run under way: made at its first break and
// kept for every later one, closed when the run ends (or by the user).
QPointer<TK_FormQzDeb> g_runWindow;

void EditorBreak(TK_CSPLCont&, TK_UDProgramItem* routine, int32_t debInd) {
  // A break with no routine, with an index outside its Debugs, or (below) in something that is not
  // a unit returns at once, and the run goes on without stopping.
  if (!routine || debInd < 0 || debInd >= routine->Debugs.Length()) return;
  TK_UDUnit* unit = AsUnit(routine->Unit);
  if (!unit) return;
  const TK_OneExprDebug d = routine->Debugs[debInd];
  // A closed window may still exist as an object, so a live pointer alone does not mean that it
  // can be used again.
  if (!g_runWindow || g_runWindow->IsClosed()) g_runWindow = K_CreateRunFormQzDeb();
  // In run mode ShowRunPos waits for a command, so this call does not return, and the interpreter
  // does not go on, until the user steps, runs or closes the window.
  g_runWindow->ShowRunPos(unit, d.TextPos, "", true, "", d.TextLength);
}

// The run is over: its run-mode window goes.
void CloseRunWindow() {
  if (g_runWindow && !g_runWindow->IsClosed()) g_runWindow->close();
  g_runWindow = nullptr;
}

// Whether the installed debugger is the editor's.
bool EditorDebuggerInstalled() {
  using TBreak = void (*)(TK_CSPLCont&, TK_UDProgramItem*, int32_t);
  // target() matches only if the hook holds a plain function pointer of this signature. The
  // address must then be compared too, because another debugger's function could have the same
  // type.
  const TBreak* b = K_SPLDebugHooks().Break.target<TBreak>();
  return b && *b == &EditorBreak;
}

// Installs the editor's debugger; answers the table it replaced.
TK_SPLDebugHooks InstallEditorDebugger() {
  // Starts from the current table and replaces only Break, so the other debug hooks stay in force.
  TK_SPLDebugHooks h = K_SPLDebugHooks();
  h.Break = &EditorBreak;
  return K_SetSPLDebugHooks(h);
}

bool g_installed = false;
// The debug table that K_InstallScriptEditor replaced; K_UninstallScriptEditor puts it back.
TK_SPLDebugHooks g_prevDebug;

// The editor's interfaces for the time of one command, unless installed.
class ScopedEditorInterfaces {
public:
  // Takes over only what is not yet the editor's and notes it in ownDisplay_ and ownDebug_. After
  // K_InstallScriptEditor, or inside another such scope, both stay false and the destructor
  // restores nothing.
  ScopedEditorInterfaces() {
    if (!InstalledEditorErrors()) {
      prevDisplay_ = InstallEditorErrors(false);
      ownDisplay_ = true;
    }
    if (!EditorDebuggerInstalled()) {
      prevDebug_ = InstallEditorDebugger();
      ownDebug_ = true;
    }
  }
  // The run window is closed even if no hook was taken here, so the end of the command ends its
  // run window whichever way the debugger was installed.
  ~ScopedEditorInterfaces() {
    CloseRunWindow();
    if (ownDisplay_) K_SetSPLCompileErrorHooks(prevDisplay_);
    if (ownDebug_) K_SetSPLDebugHooks(prevDebug_);
  }
  // A copy would put the earlier hooks back a second time.
  ScopedEditorInterfaces(const ScopedEditorInterfaces&) = delete;
  ScopedEditorInterfaces& operator=(const ScopedEditorInterfaces&) = delete;

private:
  TK_SPLCompileErrorHooks prevDisplay_;
  TK_SPLDebugHooks prevDebug_;
  bool ownDisplay_ = false;
  bool ownDebug_ = false;
};

}  // namespace

// Both positions count from 1. A line end takes two characters in the unit and one in the memo.
// For the memo "ab\ncd", unit position 5 is the c after CR LF: the loop steps unitPos through 1,
// 2, 3 and 5 and returns 4. Unit positions 3 and 4, the CR and the LF, both give 3.
int32_t K_UnitPosToMemoPos(const std::string& AMemoText, int32_t AUnitPos) {
  int32_t unitPos = 1;  // unit position of the memo character at index i
  const int32_t n = int32_t(AMemoText.size());
  for (int32_t i = 0; i < n; ++i) {
    const int32_t step = AMemoText[size_t(i)] == '\n' ? 2 : 1;
    if (AUnitPos < unitPos + step) return i + 1;
    unitPos += step;
  }
  // Past the end the excess is kept: for the same five characters unitPos ends at 7, so 7 gives 6
  // and 9 gives 8. The result can thus lie outside the text, and callers must clamp it.
  return n + 1 + std::max(0, AUnitPos - unitPos);
}

// ---- the status bar as the info watch sees it ----

class TK_FormQzDeb::StatusBarAdapter : public TN_StatusBarIntf {
public:
  explicit StatusBarAdapter(QStatusBar* ABar) : bar_(ABar) {}
  void SetSimpleText(const std::string& AText) override { bar_->showMessage(ToQString(AText)); }

private:
  // Not owned: the bar is a child of the window.
  QStatusBar* bar_;
};

// ---- the window ----

TK_FormQzDeb::TK_FormQzDeb(bool ARunMode, TN_UDBase* AUnitsRoot, QWidget* AParent) : TK_FormBase(AParent) {
  setObjectName("K_FormQzDeb");
  SetCaption("K_FormQzDeb");
  BFIniName = kSection;
  SetBounds(399, 267, 619, 461);
  RunMode = ARunMode;
  UnitsRoot = AUnitsRoot;
  // Serves as the starting value; MemIniToCurState passes it as the default when it reads the ini.
  DumpFileName = K_InfoWatch ? K_InfoWatch->DumpFileName : std::string();
  // The panels come first because BuildActions fills the tool bar and the menu bar made there.
  BuildPanels();
  BuildActions();
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) { PageControl1Change(); });
  // The window filters its own events here, and AddPage does the same for each memo, so Ctrl+F4
  // reaches eventFilter from either.
  installEventFilter(this);

  // FormCreate
  OnUnitChanged = [this](TN_UDBase* u) { UnitChanged(u); };
  // A run-mode window only shows and steps, so the commands that open, change or store texts are
  // hidden, while Break and Step Out, which BuildActions leaves hidden and disabled, are switched
  // on. An editor window instead gets the filter that limits ActionOpen to units.
  if (RunMode) {
    for (QAction* a : {ActionOpen, ActionImport, ActionCompile, ActionExport, ActionSave, ActionNew, ActionClose})
      a->setVisible(false);
    for (QAction* a : {ActionBreak, ActionStepOut}) {
      a->setVisible(true);
      a->setEnabled(true);
    }
  } else {
    UnitsFilter = new TK_UDFilter;
    UnitsFilter->AddItem(new TK_UDFilterClassSect(1, K_UDUnitCI));
  }
}

// The menu bar, the tool bar, the pages of unit texts over the information memo, the status bar and the hidden
// protocol memo.
void TK_FormQzDeb::BuildPanels() {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  MainMenu1 = new QMenuBar(this);
  lay->setMenuBar(MainMenu1);
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setFixedHeight(27);
  ToolBar1->setIconSize(QSize(16, 16));
  lay->addWidget(ToolBar1);
  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setHandleWidth(3);
  // Neither part can be dragged down to nothing.
  Splitter1->setChildrenCollapsible(false);
  PageControl1 = new QTabWidget(Splitter1);
  PageControl1->setObjectName("PageControl1");
  InfoMemo = new QPlainTextEdit(Splitter1);
  InfoMemo->setObjectName("InfoMemo");
  InfoMemo->setReadOnly(true);
  Splitter1->addWidget(PageControl1);
  Splitter1->addWidget(InfoMemo);
  // With stretch 0 against 1, extra height from resizing the window goes to the information memo
  // and the pages keep theirs.
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  lay->addWidget(Splitter1, 1);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  lay->addWidget(StatusBar1);
  ProMemo = new QPlainTextEdit(this);
  ProMemo->setObjectName("ProMemo");
  ProMemo->hide();
  // AddPage takes its font from ProMemo, so this one setting also governs the unit texts.
  QFont font("Courier New");
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPixelSize(13);
  ProMemo->setFont(font);
  InfoMemo->setFont(font);
  // Needs StatusBar1 to exist. The window deletes the adapter itself, in its destructor.
  statusAdapter_ = new StatusBarAdapter(StatusBar1);
}

// The commands, on the tool bar and in the menus.
void TK_FormQzDeb::BuildActions() {
  using F = TK_FormQzDeb;
  // The two flags are enabled and visible. Commands that need a page start disabled, and AddPage
  // enables them through EnablePageActions.
  ActionRun = MakeAction("ActionRun", "Run", "Run Selected Unit Program Item", 108, false, true, &F::ActionRunExecute);
  ActionOpen = MakeAction("ActionOpen", "Open", "Open Existing Unit Text", 106, true, true, &F::ActionOpenExecute);
  ActionImport = MakeAction("ActionImport", "Import", "Import Text From File", 1, true, true, &F::ActionImportExecute);
  ActionCompile =
      MakeAction("ActionCompile", "Compile", "Compile Selected Unit", 101, false, true, &F::ActionCompileExecute);
  // No handler is passed because ActionExportExecute returns bool while MakeAction takes void
  // methods; the lambda drops the result. ActionSave is connected the same way.
  ActionExport = MakeAction("ActionExport", "Export", "Export Text To File", 2, false, true, nullptr);
  connect(ActionExport, &QAction::triggered, this, [this] { ActionExportExecute(); });
  ActionSave = MakeAction("ActionSave", "Save", "Save Text to Existing Unit", 3, false, true, nullptr);
  connect(ActionSave, &QAction::triggered, this, [this] { ActionSaveExecute(); });
  ActionNew = MakeAction("ActionNew", "New", "Open New Text Edit", 0, true, true, &F::ActionNewExecute);
  ActionClose = MakeAction("ActionClose", "Close", "Close Selected Text Edit", 18, false, true, &F::ActionCloseExecute);
  ActionBreak =
      MakeAction("ActionBreak", "ProgramReset", "Break Running Program Item", 107, false, false, &F::ActionBreakExecute);
  ActionStepOver = MakeAction("ActionStepOver", "Step Over", "Step Over", 104, false, true, &F::ActionStepOverExecute);
  ActionStepInto = MakeAction("ActionStepInto", "Trace Into", "Step Into", 102, false, true, &F::ActionStepIntoExecute);
  ActionStepOut =
      MakeAction("ActionStepOut", "Run Until Return", "Run Until Return", 103, false, false, &F::ActionStepOutExecute);
  ActionParams = MakeAction("ActionParams", "Trace Parameters ...", "Settings", 30, true, true, &F::ActionParamsExecute);

  for (QAction* a : {ActionNew, ActionOpen, ActionSave}) ToolBar1->addAction(a);
  ToolBar1->addSeparator();
  ToolBar1->addAction(ActionCompile);
  ToolBar1->addSeparator();
  for (QAction* a : {ActionRun, ActionStepOver, ActionStepInto, ActionStepOut, ActionBreak}) ToolBar1->addAction(a);
  ToolBar1->addSeparator();
  ToolBar1->addAction(ActionClose);
  QMenu* file = MainMenu1->addMenu("File");
  for (QAction* a : {ActionNew, ActionOpen, ActionSave, ActionClose, ActionImport, ActionExport}) file->addAction(a);
  QMenu* unit = MainMenu1->addMenu("Unit");
  for (QAction* a : {ActionCompile, ActionRun, ActionStepOver, ActionStepInto, ActionStepOut, ActionBreak, ActionParams})
    unit->addAction(a);
}

TK_FormQzDeb::~TK_FormQzDeb() {
  // After a normal close FormCloseQuery and FormClose have already released all this, and doing it
  // again would give up references twice.
  if (!IsClosed()) {  // destroyed without closing (the program ends)
    for (TPage& p : PagesList)
      if (!RunMode && p.Unit && !p.Unit->Owner) TN_UDBase::ReleaseRef(p.Unit);
    // The watch belongs to the context and can outlive the window, so it must let go of the
    // adapter before the adapter is deleted below.
    if (cont_ && cont_->IWatch && cont_->IWatch->StatusBar == statusAdapter_) cont_->IWatch->StatusBar = nullptr;
    ReleaseDefaultCont(cont_);
    if (EditorWindow() == this) EditorWindow() = nullptr;
  }
  // FormClose sets the pointer to null after its own delete, so a second delete here does nothing.
  delete UnitsFilter;
  delete statusAdapter_;
}

QAction* TK_FormQzDeb::MakeAction(const char* AName, const char* ACaption, const char* AHint, int AImage,
                                  bool AEnabled, bool AVisible, void (TK_FormQzDeb::*AHandler)()) {
  auto* a = new QAction(QString::fromLatin1(ACaption), this);
  a->setObjectName(AName);
  a->setToolTip(QString::fromLatin1(AHint));
  a->setStatusTip(QString::fromLatin1(AHint));
  // Without the buttons form, or with an index past its list, the action simply has no icon.
  if (N_ButtonsForm && AImage < N_ButtonsForm->ButtonsList.size()) a->setIcon(QIcon(N_ButtonsForm->ButtonsList[AImage]));
  a->setEnabled(AEnabled);
  a->setVisible(AVisible);
  // With a null handler the caller must connect the action itself.
  if (AHandler) connect(a, &QAction::triggered, this, [this, AHandler] { (this->*AHandler)(); });
  return a;
}

// Covers the commands that work on the current page. Break and Step Out are left out, since the
// constructor sets them by run mode.
void TK_FormQzDeb::EnablePageActions(bool AEnabled) {
  for (QAction* a : {ActionRun, ActionCompile, ActionExport, ActionSave, ActionClose, ActionStepOver, ActionStepInto})
    a->setEnabled(AEnabled);
}

void TK_FormQzDeb::SetStatus(const std::string& AText) {
  if (AText.empty()) StatusBar1->clearMessage();
  else StatusBar1->showMessage(ToQString(AText));
}

std::string TK_FormQzDeb::StatusText() const { return FromQString(StatusBar1->currentMessage()); }

TN_StatusBarIntf* TK_FormQzDeb::StatusBarIntf() { return statusAdapter_; }

// PagesList and the tabs run in the same order, so the index found here is also the tab index; -1
// means that the widget is not a listed memo.
int32_t TK_FormQzDeb::PageOfMemo(QWidget* AMemo) const {
  for (size_t i = 0; i < PagesList.size(); ++i)
    if (PagesList[i].Memo == AMemo) return int32_t(i);
  return -1;
}

// ---- pages ----

int32_t TK_FormQzDeb::AddPage(const std::string& AName) {
  auto* memo = new QPlainTextEdit;
  memo->setFont(ProMemo->font());
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The memo has the focus while its text is edited and gets the key events first, so the window's
  // own filter would not be enough.
  memo->installEventFilter(this);
  // Listed before the tab is added: the first tab fires currentChanged, and PageControl1Change
  // looks the memo up in PagesList. The page's name starts as "new"; AName is only the tab's text.
  PagesList.push_back(TPage{"new", memo, {}, nullptr});
  PageControl1->addTab(memo, ToQString(AName));
  EnablePageActions(true);
  return int32_t(PagesList.size()) - 1;
}

// Binds a page to a unit: text, tool tip, name and unit. The page must already exist, as AddPage
// leaves it.
void TK_FormQzDeb::FillPage(int32_t AIndex, TK_UDUnit* AUnit, const std::string& AName) {
  TPage& p = PagesList[size_t(AIndex)];
  p.Memo->setPlainText(UnitMemoText(AUnit));
  // A text just loaded counts as unmodified, so closing the page does not ask about saving.
  p.Memo->document()->setModified(false);
  p.Memo->setReadOnly(RunMode);
  PageControl1->setTabToolTip(AIndex, ToQString(AName));
  p.Name = AName;
  p.Unit = AUnit;
}

// Looks for a page with this very unit, then for one with the same name, ignoring case, and adds a
// page only if both fail. A null unit matches the first page that has no unit. On a match by name
// alone, ANewCopy decides between a further, numbered page and the page found.
QPlainTextEdit* TK_FormQzDeb::OpenUnitPage(TK_UDUnit* AUnit, bool ANewCopy, const std::string& AName) {
  int32_t i = -1;
  for (size_t k = 0; k < PagesList.size() && i < 0; ++k)
    if (PagesList[k].Unit == AUnit) i = int32_t(k);
  if (i < 0) {
    if (!AUnit) return nullptr;  // no plain page to show it on
    const std::string name = AName.empty() ? AUnit->ObjAliase.str() : AName;
    for (size_t k = 0; k < PagesList.size() && i < 0; ++k)
      if (p3::SameText(PagesList[k].Name, name)) i = int32_t(k);
    if (i < 0) {
      i = AddPage(AUnit->ObjName.str());
      FillPage(i, AUnit, name);
    } else if (ANewCopy) {
      // Counts the pages of this name from the first one on. With one such page the new tab reads
      // "X(1)", with two "X(2)"; the page's own name stays without the number.
      int32_t n = 1;
      for (size_t k = size_t(i) + 1; k < PagesList.size(); ++k)
        if (PagesList[k].Name == name) ++n;
      i = AddPage(AUnit->ObjName.str() + "(" + std::to_string(n) + ")");
      FillPage(i, AUnit, name);
    } else {
      // The page found belongs to another unit of the same name, and CurUnit must agree with the
      // page that is shown.
      AUnit = PagesList[size_t(i)].Unit;
    }
  }
  // Set by hand because setCurrentIndex sends no signal when the page is already current, and
  // PageControl1Change would then not run.
  CurPageInd = i;
  PageControl1->setCurrentIndex(i);
  CurPageInd = i;
  CurUnit = AUnit;
  SetCaption(PagesList[size_t(i)].Name + (RunMode ? " - Run" : ""));
  setVisible(true);
  return PagesList[size_t(i)].Memo;
}

// Runs on the tab control's signal and is also called directly, by ShowRunPos and RemovePage, to
// refresh the state when no signal can be relied on.
void TK_FormQzDeb::PageControl1Change() {
  const int32_t i = PageOfMemo(PageControl1->currentWidget());
  // With no tabs left, or a memo already taken off the list, the state stays as it is.
  if (i < 0) return;
  CurPageInd = i;
  const TPage& p = PagesList[size_t(i)];
  CurUnit = p.Unit;
  if (p.Unit) SetCaption(p.Name + (RunMode ? " - Run" : ""));
  InfoMemo->setPlainText(ToQString(p.Info));
}

// Shows a position of a unit and selects ALength characters there. With CompilePageInd at -1 the
// page is found or opened by unit; otherwise the current page is used as it stands. An editor
// window then returns, while a run-mode window waits for the user's command.
void TK_FormQzDeb::ShowRunPos(TK_UDUnit* AUnit, int32_t ATextPos, const std::string& AName, bool AKeepPage,
                              const std::string& AInfo, int32_t ALength) {
  QPlainTextEdit* memo = nullptr;
  if (CompilePageInd == -1) memo = OpenUnitPage(AUnit, !AKeepPage, AName);
  else if (CurPageInd >= 0) memo = PagesList[size_t(CurPageInd)].Memo;
  // With no page to show there is no wait either, and in run mode the caller goes straight on.
  if (!memo) return;
  PagesList[size_t(CurPageInd)].Info = AInfo;
  // The page may have been current before, without a signal, so the new Info text is brought into
  // the memo by hand.
  PageControl1Change();
  const std::string text = MemoText(memo);
  // Memo positions count from 1 and cursor positions from 0.
  const int32_t start = K_UnitPosToMemoPos(text, ATextPos) - 1;
  const int32_t end = K_UnitPosToMemoPos(text, ATextPos + std::max(0, ALength)) - 1;
  // characterCount includes the closing paragraph mark: "ab" counts 3, so the last valid cursor
  // position is 2.
  const int32_t last = int32_t(memo->document()->characterCount()) - 1;
  QTextCursor c(memo->document());
  c.setPosition(std::clamp(start, 0, last));
  // Keeping the anchor turns the move into a selection from start to end; a zero length leaves
  // just the caret.
  c.setPosition(std::clamp(end, 0, last), QTextCursor::KeepAnchor);
  memo->setTextCursor(c);
  memo->setFocus();
  if (RunMode) {
    // Clamped again, this time to the text's own size, because substr throws when its start lies
    // past the end.
    const int32_t from = std::clamp(start, 0, int32_t(text.size()));
    const int32_t to = std::clamp(end, from, int32_t(text.size()));
    if (cont_) TK_InfoWatch::AddInfoLine(cont_->IWatch, ">>" + text.substr(size_t(from), size_t(to - from)), 0);
    // Waits in the same window at every break of the run: a command ends
    // the wait with the window left open (closing it stops the debugging).
    if (!isVisible()) setWindowModality(Qt::ApplicationModal);
    raise();
    ShowModal();
  } else {
    show();
  }
}

// Shows the error on a page and also writes the line to the info watch, which
// ShowCompileErrorOnPage does not do.
void TK_FormQzDeb::ShowCompileError(TN_UDBase* AUnit, const std::string& AUnitName, int32_t AColumn, int32_t ARow,
                                    int32_t ALength, int32_t ATextPos, const std::string& AMessage) {
  const std::string text = K_SPLCompileErrorLine(AUnitName, AColumn, ARow, AMessage);
  ShowCompileErrorOnPage(AUnit, ATextPos, ALength, text);
  TK_InfoWatch::AddTypedLine(K_InfoWatch, text, 2);
}

void TK_FormQzDeb::ShowCompileErrorOnPage(TN_UDBase* AUnit, int32_t ATextPos, int32_t ALength,
                                          const std::string& AText) {
  TK_UDUnit* unit = AsUnit(AUnit);
  // The page being compiled shows an error in its own text; an error
  // without a unit goes to the first page without unit (none: nowhere).
  int32_t page = -1;
  if (compilingPage_ >= 0) {
    // While a page is compiled for the first time it has no unit yet, so the unit reported by the
    // compiler is recognised by its text, compared in unit line form.
    const TPage& p = PagesList[size_t(compilingPage_)];
    if (!unit || p.Unit == unit || (!p.Unit && unit->SL.Text() == UnitFormText(MemoText(p.Memo))))
      page = compilingPage_;
  }
  if (page < 0 && !unit) {
    for (size_t k = 0; k < PagesList.size() && page < 0; ++k)
      if (!PagesList[k].Unit) page = int32_t(k);
    if (page < 0) return;
  }
  // The error lies in a unit other than the one being compiled, so ShowRunPos finds or opens that
  // unit's page.
  if (page < 0) {
    ShowRunPos(unit, ATextPos, "", true, AText, ALength);
    return;
  }
  PageControl1->setCurrentIndex(page);
  CurPageInd = page;
  // Setting CompilePageInd makes ShowRunPos use this page instead of searching by unit, which
  // would miss a page that has none yet. The earlier value is put back afterwards.
  const int32_t keep = CompilePageInd;
  CompilePageInd = page;
  ShowRunPos(unit, ATextPos, "", true, AText, ALength);
  CompilePageInd = keep;
}

// During a compile CompilePageInd names the compiled page and the error appears there; after a run
// it is -1 and the failing unit's own page is opened.
void TK_FormQzDeb::ShowRuntimeError(const TK_RTEInfo& AInfo) {
  const std::string text = "Runtime Error: " + AInfo.RTEMessage;
  TK_InfoWatch::AddTypedLine(K_InfoWatch, text, 2);
  ShowRunPos(AsUnit(AInfo.RTEUnit), AInfo.RTETextPos, "", true, text, AInfo.RTETextLength);
}

// The page must have a unit; callers check this first.
void TK_FormQzDeb::StorePage(int32_t AIndex) {
  TPage& p = PagesList[size_t(AIndex)];
  p.Unit->SL.SetText(MemoText(p.Memo));
  p.Memo->document()->setModified(false);
  // The children come from compiling the earlier text and no longer match it.
  p.Unit->ClearChilds(0, -1, 0);
  if (OnUnitChanged) OnUnitChanged(p.Unit);
}

// The default OnUnitChanged. The tree view update is bracketed by the mode calls, and the archive
// is marked as changed only if the unit has a path below it.
void TK_FormQzDeb::UnitChanged(TN_UDBase* AUnit) {
  K_TreeViewsUpdateModeSet();
  TN_UDBase::RebuildVNodes(AUnit, 0, 0);
  K_TreeViewsUpdateModeClear(true);
  K_SetChangeSubTreeFlags(AUnit, 0);
  if (K_CurArchive && !AUnit->GetPathFromRoot(K_CurArchive, 0, 8).empty()) K_SetArchiveChangedFlag(nullptr);
}

// Stores without asking and skips pages that have no unit; ActionRunExecute calls it before each
// run.
void TK_FormQzDeb::SaveModifiedUnits() {
  for (size_t i = 0; i < PagesList.size(); ++i)
    if (PagesList[i].Unit && PagesList[i].Memo->document()->isModified()) StorePage(int32_t(i));
}

bool TK_FormQzDeb::IsDataChanged() {
  for (const TPage& p : PagesList)
    if (p.Memo->document()->isModified()) return true;
  return false;
}

// ---- commands ----

void TK_FormQzDeb::ActionNewExecute() {
  // Stays in place when the tab is switched, because PageControl1Change leaves the caption alone
  // for a page without a unit.
  SetCaption("New");
  const int32_t i = AddPage("New");
  PageControl1->setCurrentIndex(i);
  CurPageInd = i;
  CurUnit = nullptr;
}

void TK_FormQzDeb::ActionOpenExecute() {
  TN_UDBase* obj = nullptr;
  if (!K_SelectUDNode(obj, UnitsRoot, "Select Unit", UnitsFilter)) return;
  // ANewCopy is true, so a different unit with the name of an open page gets a page of its own.
  if (TK_UDUnit* u = AsUnit(obj)) OpenUnitPage(u, true, "");
}

void TK_FormQzDeb::ActionImportExecute() {
  TN_FileDlgParams p;
  p.Filter = kUnitOpenFilter;
  p.FileName = FileName;
  p.InitialDir = p3::ExtractFilePath(FileName);
  if (!N_ExecuteFileDialog(p)) return;
  p3::TStringList lines;
  // A file that cannot be read ends the command before the caption, FileName or any page has
  // changed.
  try {
    lines.LoadFromFile(p.FileName);
  } catch (const std::exception& e) {
    K_ShowMessage(e.what(), "", K_msError);
    return;
  }
  FileName = p.FileName;
  SetCaption(FileName);
  int32_t i = -1;
  for (size_t k = 0; k < PagesList.size() && i < 0; ++k)
    if (p3::SameText(PagesList[k].Name, FileName)) i = int32_t(k);
  if (i < 0) {
    // The tab shows the bare file name while the page keeps the full path. The search above
    // compares that path, so importing the same file again refills its page.
    i = AddPage(p3::ExtractFileName(FileName));
    PagesList[size_t(i)].Name = FileName;
  }
  QPlainTextEdit* memo = PagesList[size_t(i)].Memo;
  std::string text;
  // Joined without a closing line break, as in UnitMemoText.
  for (int k = 0; k < lines.Count(); ++k) text += (k ? "\n" : "") + lines[k];
  memo->setPlainText(ToQString(text));
  memo->document()->setModified(false);
  PageControl1->setCurrentIndex(i);
  CurPageInd = i;
  CurUnit = nullptr;
  memo->setFocus();
}

// False means that nothing was written: no page, a cancelled dialog or a failed write. SavePage
// passes this on, and the page then stays open.
bool TK_FormQzDeb::ActionExportExecute() {
  if (CurPageInd < 0) return false;
  TN_FileDlgParams p;
  p.Save = true;
  p.Filter = kUnitSaveFilter;
  p.FileName = FileName;
  p.InitialDir = p3::ExtractFilePath(FileName);
  if (!N_ExecuteFileDialog(p)) return false;
  FileName = p.FileName;
  p3::TStringList lines;
  lines.SetText(MemoText(PagesList[size_t(CurPageInd)].Memo));
  try {
    lines.SaveToFile(FileName);
  } catch (const std::exception& e) {
    K_ShowMessage(e.what(), "", K_msError);
    return false;
  }
  return true;
}

// Returns true when the text is stored or already matches its unit. It returns false without a
// page, or for a modified text that has no unit.
bool TK_FormQzDeb::ActionSaveExecute() {
  SetStatus("");
  if (CurPageInd < 0) return false;
  std::string result = "Nothing to do.";
  const TPage& p = PagesList[size_t(CurPageInd)];
  bool ok = true;
  // The texts are compared as well because a unit can differ from its page although the memo is
  // not marked as modified.
  if (p.Memo->document()->isModified() || (p.Unit && p.Unit->SL.Text() != UnitFormText(MemoText(p.Memo)))) {
    if (p.Unit) {
      StorePage(CurPageInd);
      result = "Modified Text is saved to Unit.";
    } else {
      result = "Text is not Unit. Try to compile it before saving.";
      K_ShowMessage(result, "", K_msWarning);
      ok = false;
    }
  }
  SetStatus(result);
  return ok;
}

void TK_FormQzDeb::ActionCompileExecute() {
  if (CurPageInd < 0) return;
  SetStatus("");
  // Fixed for the whole command, since showing an error can switch the current page.
  const int32_t page = CurPageInd;
  const bool noUnit = !PagesList[size_t(page)].Unit;
  TK_UDUnit* unit = nullptr;
  InfoMemo->clear();
  // The text on screen is compiled, not the one last stored in the unit.
  const std::string text = MemoText(PagesList[size_t(page)].Memo);
  const std::string name = PagesList[size_t(page)].Name;
  std::string result;
  bool ok = false;
  {
    ScopedEditorInterfaces scope;
    // Tells ShowCompileErrorOnPage which page's text is at work; it must be back at -1 once the
    // compiler returns, by exception too.
    compilingPage_ = page;
    // Cleared so that a run-time error left by an earlier compile is not shown as belonging to
    // this one.
    K_SPLInitRTE() = TK_RTEInfo();
    try {
      ok = K_CompileSPLUnitText(&text, unit, true, name, false);
    } catch (...) {  // the compiler's other failures are left unreported
    }
    compilingPage_ = -1;
    if (ok) {
      result = "OK";
      // Sends a run-time error from initialization to this page instead of searching for one by
      // unit.
      CompilePageInd = page;
      PagesList[size_t(page)].Info.clear();
      if (K_SPLInitRTE().RTECode != 0) ShowRuntimeError(K_SPLInitRTE());
    } else {
      result = "errors";
      // Drops what a failed compile left behind, so ActionRunExecute finds no routine in this
      // unit.
      if (unit) unit->ClearChilds(0, -1, 0);
    }
  }
  CompilePageInd = -1;
  if (unit && unit->Owner) TN_UDBase::RebuildVNodes(unit->Owner, 0, 0);
  // The reference is taken only now: showing errors can add pages, and a growing PagesList would
  // leave an earlier reference dangling.
  TPage& p = PagesList[size_t(page)];
  if (noUnit && unit) {
    // The page had no unit before, so it takes over the one the compile made, with its name and
    // tab text; later saves go to that unit.
    CurUnit = unit;
    SetCaption(unit->ObjAliase.str());
    PageControl1->setTabText(page, ToQString(unit->ObjName.str()));
    p.Name = unit->ObjAliase.str();
    p.Unit = unit;
    result += ". Unit " + unit->ObjAliase.str() + " is created";
  } else if (unit && unit != CurUnit && unit->RefCounter == 0) {
    // Nobody references this unit, so it is released, unless a page still shows it.
    bool held = false;
    for (const TPage& q : PagesList) held = held || q.Unit == unit;
    if (!held) TN_UDBase::ReleaseRef(unit);
  }
  SetStatus(FromQString(PageControl1->tabText(page)) + " is compiled - " + result + ".");
}

// In an editor window this saves, compiles and runs the current unit. In a run-mode window it only
// lets the waiting interpreter go on, with the DebFlags set just before.
void TK_FormQzDeb::ActionRunExecute() {
  if (!cont_) return;
  cont_->DebFlags |= K_dfDebugOn;
  if (RunMode) {
    // the run goes on to its next break in this window; with no break
    // waiting the command closes it
    if (IsModalShown())
      EndModalWait();
    else
      close();
    return;
  }
  SetStatus("");
  SaveModifiedUnits();
  // Kept across the compile and put back before the run, so the step mode chosen in SetFlagsAndRun
  // survives if compiling changes the flags.
  const int32_t flags = cont_->DebFlags;
  ActionCompileExecute();
  // A text that has never compiled has no unit, and its errors are already on screen.
  if (CurPageInd < 0 || !PagesList[size_t(CurPageInd)].Unit) return;
  TK_UDUnit* unit = PagesList[size_t(CurPageInd)].Unit;
  TK_UDProgramItem* routine = nullptr;
  // There is no break in the loop, so the last program item without parameters is taken: with A(),
  // B(x) and C() the run starts at C.
  for (int i = 0; i < unit->DirLength(); ++i) {
    TN_UDBase* c = unit->DirChild(i);
    if (c && c->CI() == K_UDProgramItemCI && static_cast<TK_UDProgramItem*>(c)->ParamsCount == 0)
      routine = static_cast<TK_UDProgramItem*>(c);
  }
  if (!routine) {
    const std::string text = "Nothing to Run in Unit " + unit->ObjAliase.str();
    K_ShowMessage(text, "", K_msWarning);
    SetStatus(text);
    return;
  }
  if (!cont_->IWatch) {
    cont_->IWatch = NewOwnWatch(WatchLinesNum, ShowDumpInStatusBar ? statusAdapter_ : nullptr, DumpFileName);
    TK_InfoWatch::SetWindowPos(cont_->IWatch, WRect);
  }
  const std::string what = unit->ObjName.str() + "\\" + routine->ObjName.str();
  TK_InfoWatch::AddInfoLine(cont_->IWatch, "Running " + what, 0);
  cont_->DebFlags = flags;
  {
    // Opened after the compile's own scope has ended. It lasts for the whole run, and leaving it
    // closes the run-mode window.
    ScopedEditorInterfaces scope;
    try {
      K_RunSPLProgramItem(routine, cont_);
      // A run-time error comes back in the context, not as an exception; an exception is only
      // noted in the watch.
      if (cont_->RTE.RTECode != 0) ShowRuntimeError(cont_->RTE);
    } catch (...) {
      TK_InfoWatch::AddInfoLine(cont_->IWatch, "Runtime Error in " + what, 0);
    }
  }
  TK_InfoWatch::AddInfoLine(cont_->IWatch, "Finish " + what, 0);
  SetStatus("");
  QApplication::beep();
  show();
  SetStatus("Run complete");
}

void TK_FormQzDeb::SetFlagsAndRun(int32_t ABit) {
  if (!cont_) return;
  // Only the low bits survive, so the step or stop bit of the previous command is replaced instead
  // of being combined with the new one.
  cont_->DebFlags = (cont_->DebFlags & K_dfLowBits) | K_dfDebugOn | ABit;
  ActionRunExecute();
}

void TK_FormQzDeb::ActionStepOverExecute() { SetFlagsAndRun(K_dfStep); }
void TK_FormQzDeb::ActionStepIntoExecute() { SetFlagsAndRun(K_dfStepInto); }
void TK_FormQzDeb::ActionStepOutExecute() { SetFlagsAndRun(K_dfStepOut); }
// Nothing is stopped here: the stop bit is set and the wait at the break ends, leaving the
// interpreter to act on the bit.
void TK_FormQzDeb::ActionBreakExecute() { SetFlagsAndRun(K_dfStop); }

// Makes the page current in CurPageInd and CurUnit without switching the tab, so a caller that
// goes through several pages must restore both. A page without a unit is written to a file
// instead.
bool TK_FormQzDeb::SavePage(int32_t AIndex) {
  CurPageInd = AIndex;
  CurUnit = PagesList[size_t(AIndex)].Unit;
  return CurUnit ? ActionSaveExecute() : ActionExportExecute();
}

void TK_FormQzDeb::RemovePage(int32_t AIndex) {
  // A copy, because the entry is erased before its unit and memo are dealt with.
  TPage p = PagesList[size_t(AIndex)];
  // Erased before the tab goes: removeTab can fire currentChanged, and by then the indexes must
  // match the remaining tabs.
  PagesList.erase(PagesList.begin() + AIndex);
  // A unit with an Owner belongs to the tree; one without is held by the page, which gives up its
  // reference here.
  if (p.Unit && !p.Unit->Owner) TN_UDBase::ReleaseRef(p.Unit);
  PageControl1->removeTab(AIndex);
  p.Memo->deleteLater();  // its own key event may be what closes the page
  if (!PagesList.empty()) {
    // Called directly because removing a page that is not the current one need not send a signal.
    PageControl1Change();
  } else {
    CurPageInd = -1;
    CurUnit = nullptr;
    EnablePageActions(false);
  }
}

// No drops the changes and closes the page, while Cancel keeps it.
void TK_FormQzDeb::ActionCloseExecute() {
  SetStatus("");
  if (CurPageInd < 0) return;
  if (PagesList[size_t(CurPageInd)].Memo->document()->isModified()) {
    const p3::ScopedButtonCaptions words = EnglishAnswers();
    const int answer = p3::MessageDlg("Text was modified - save?", p3::mtConfirmation, p3::mbYesNoCancel);
    if (answer == p3::mrCancel) return;
    // a save that did not happen keeps the page
    if (answer == p3::mrYes && !SavePage(CurPageInd)) return;
  }
  RemovePage(CurPageInd);
}

void TK_FormQzDeb::EditKeyUpEvent(int AKey, Qt::KeyboardModifiers AModifiers) {
  if (AKey == Qt::Key_F4 && (AModifiers & Qt::ControlModifier) && CurPageInd >= 0) ActionCloseExecute();
}

// The stored page height can be applied only when the splitter has a real height, so this waits
// for the first showing. Later showings leave the user's division alone.
void TK_FormQzDeb::showEvent(QShowEvent* AEvent) {
  TK_FormBase::showEvent(AEvent);
  if (pageSized_) return;
  // the page area's height once the window has its size; the info memo
  // takes the rest
  pageSized_ = true;
  // Forces the pending layout now; otherwise the splitter's height read below could still be an
  // old one.
  if (QLayout* l = layout()) l->activate();
  const int total = Splitter1->height() - Splitter1->handleWidth();
  // The information memo gets at least 20 pixels: with a total of 400, a page height of 250 gives
  // 250 and 150, and 395 gives 380 and 20.
  Splitter1->setSizes({std::min(pageHeight_, total - 20), std::max(20, total - pageHeight_)});
}

bool TK_FormQzDeb::eventFilter(QObject* AObject, QEvent* AEvent) {
  if (AEvent->type() == QEvent::KeyRelease) {
    auto* k = static_cast<QKeyEvent*>(AEvent);
    // Releases produced by auto-repeat are ignored, so holding Ctrl+F4 down does not close one
    // page after another.
    if (!k->isAutoRepeat() && k->key() == Qt::Key_F4 && (k->modifiers() & Qt::ControlModifier)) {
      EditKeyUpEvent(k->key(), k->modifiers());
      // The event ends here; passed on from the memo, it could reach the window's own filter and
      // close a second page.
      return true;
    }
  }
  return TK_FormBase::eventFilter(AObject, AEvent);
}

void TK_FormQzDeb::ActionParamsExecute() {
  TK_FormDebParams* d = K_GetFormDebParams();
  TK_InfoWatch* watch = cont_ ? cont_->IWatch : nullptr;
  TRect pos;
  // The dialog starts from the position the watch reports now, not from the one last stored.
  TK_InfoWatch::GetWindowPos(watch, pos);
  WRect = pos;
  TK_FormDebParams::SetEditInt(d->MEWWinCapacity, WatchLinesNum);
  TK_FormDebParams::SetEditInt(d->MEWWinLeft, WRect.Left);
  TK_FormDebParams::SetEditInt(d->MEWWinTop, WRect.Top);
  // WRect.Right and WRect.Bottom hold the width and height here, not the edges; the ini keys and
  // the read-back below follow the same convention.
  TK_FormDebParams::SetEditInt(d->MEWWinWidth, WRect.Right);
  TK_FormDebParams::SetEditInt(d->MEWWinHeight, WRect.Bottom);
  d->EdFileName->setText(ToQString(DumpFileName));
  d->ChBShowDumpInStatusBar->setChecked(ShowDumpInStatusBar);
  d->ChBDumpInitSection->setChecked(DumpInitSection);
  d->ChBShowDWindow->setChecked(ShowDWindow);
  TK_FormDebParams::SetEditInt(d->MaskEditDWinWidth, DWinWidth);
  TK_FormDebParams::SetEditInt(d->MaskEditDWinHeight, DWinHeight);
  // Any other result leaves the settings as they were, apart from WRect, which has already been
  // refreshed.
  if (d->ShowModal() != 1) return;
  WatchLinesNum = TK_FormDebParams::EditInt(d->MEWWinCapacity, 0);
  WRect.Left = TK_FormDebParams::EditInt(d->MEWWinLeft, WRect.Left);
  WRect.Top = TK_FormDebParams::EditInt(d->MEWWinTop, WRect.Top);
  WRect.Right = TK_FormDebParams::EditInt(d->MEWWinWidth, WRect.Right);
  WRect.Bottom = TK_FormDebParams::EditInt(d->MEWWinHeight, WRect.Bottom);
  if (cont_) {
    if (!cont_->IWatch) cont_->IWatch = NewOwnWatch(WatchLinesNum, nullptr, DumpFileName);
    cont_->IWatch->StatusBar = ShowDumpInStatusBar && !RunMode ? statusAdapter_ : nullptr;
    TK_InfoWatch::SetWindowPos(cont_->IWatch, WRect);
  }
  DumpFileName = FromQString(d->EdFileName->text());
  ShowDumpInStatusBar = d->ChBShowDumpInStatusBar->isChecked();
  DumpInitSection = d->ChBDumpInitSection->isChecked();
  DWinWidth = TK_FormDebParams::EditInt(d->MaskEditDWinWidth, 0);
  DWinHeight = TK_FormDebParams::EditInt(d->MaskEditDWinHeight, 0);
  ShowDWindow = d->ChBShowDWindow->isChecked();
  if (DWindow) DWindow->close();  // nothing opens a drawing window: kept for its settings only
}

// ---- closing and state ----

bool TK_FormQzDeb::FormCloseQuery() {
  if (RunMode) return true;
  // SavePage moves both to the page it saves, so they are restored once the questions are over.
  const int32_t keepInd = CurPageInd;
  TK_UDUnit* const keepUnit = CurUnit;
  int answer = 0;
  bool all = false;
  for (size_t i = 0; i < PagesList.size(); ++i) {
    if (!PagesList[i].Memo->document()->isModified()) continue;
    if (!all) {
      const p3::ScopedButtonCaptions words = EnglishAnswers();
      // A CloseResult set beforehand stands in for the user's answer on each page and no dialog
      // appears.
      answer = CloseResult != 0 ? CloseResult
                                : p3::MessageDlg("Text of " + PagesList[i].Name + " was modified - save?",
                                                 p3::mtConfirmation, p3::mbYesNoCancel | p3::mbYesToAll);
      if (answer == p3::mrCancel) break;
      if (answer == p3::mrNo) continue;
      // From here on the remaining modified pages are saved without asking.
      all = answer == p3::mrYesToAll;
    }
    if (!SavePage(int32_t(i))) {  // a save that did not happen counts as Cancel
      answer = p3::mrCancel;
      break;
    }
  }
  CurPageInd = keepInd;
  CurUnit = keepUnit;
  if (answer == p3::mrCancel) return false;
  for (TPage& p : PagesList) {
    if (p.Unit && !p.Unit->Owner) TN_UDBase::ReleaseRef(p.Unit);
    // Cleared so that no later step can release the same unit again.
    p.Unit = nullptr;
  }
  return true;
}

void TK_FormQzDeb::FormClose(TN_CloseAction& Action) {
  PagesList.clear();  // the memos go with their tabs
  delete UnitsFilter;
  // The destructor deletes this pointer as well.
  UnitsFilter = nullptr;
  // The watch may live on in a context that others still use, so it must not keep this window's
  // status bar. This has to come before the context is released.
  if (cont_ && cont_->IWatch && cont_->IWatch->StatusBar == statusAdapter_) cont_->IWatch->StatusBar = nullptr;
  ReleaseDefaultCont(cont_);
  if (DWindow) DWindow->close();
  // The closed window may exist for a while yet; taking it out now makes the next K_GetFormQzDeb
  // create a new one.
  if (EditorWindow() == this) EditorWindow() = nullptr;
  TK_FormBase::FormClose(Action);
}

void TK_FormQzDeb::CurStateToMemIni() {
  TK_FormBase::CurStateToMemIni();
  if (!N_CurMemIni) return;
  // Until the window has been shown the tab control has no laid-out height, so the value read
  // earlier is written back unchanged.
  N_IntToMemIni(kSection, "PageControl1.Height", pageSized_ ? PageControl1->height() : pageHeight_);
  N_IntToMemIni(kSection, "WatchLinesNum", WatchLinesNum);
  N_IntToMemIni(kSection, "WRect.Left", WRect.Left);
  N_IntToMemIni(kSection, "WRect.Top", WRect.Top);
  N_IntToMemIni(kSection, "WRect.Width", WRect.Right);
  N_IntToMemIni(kSection, "WRect.Height", WRect.Bottom);
  N_StringToMemIni(kSection, "DumpFileName", DumpFileName);
  N_BoolToMemIni(kSection, "ShowDumpInStatusBar", ShowDumpInStatusBar);
  N_BoolToMemIni(kSection, "DumpInitSection", DumpInitSection);
}

void TK_FormQzDeb::MemIniToCurState() {
  TK_FormBase::MemIniToCurState();
  if (!N_CurMemIni) return;
  // Here and below the current value is passed as the default, so a key that is absent leaves its
  // setting as it was.
  pageHeight_ = N_MemIniToInt(kSection, "PageControl1.Height", pageHeight_);
  WatchLinesNum = N_MemIniToInt(kSection, "WatchLinesNum", WatchLinesNum);
  WRect.Left = N_MemIniToInt(kSection, "WRect.Left", WRect.Left);
  WRect.Top = N_MemIniToInt(kSection, "WRect.Top", WRect.Top);
  WRect.Right = N_MemIniToInt(kSection, "WRect.Width", WRect.Right);
  WRect.Bottom = N_MemIniToInt(kSection, "WRect.Height", WRect.Bottom);
  N_MemIniToString(kSection, "DumpFileName", DumpFileName, DumpFileName);
  ShowDumpInStatusBar = N_MemIniToBool(kSection, "ShowDumpInStatusBar", ShowDumpInStatusBar);
  DumpInitSection = N_MemIniToBool(kSection, "DumpInitSection", DumpInitSection);
}

// ---- making the windows ----

void TK_FormQzDeb::Init() {
  cont_ = TakeDefaultCont();
  TN_BaseForm::BaseFormInit(this, nullptr);
  // A run-mode window does not show the dump in its status bar, whatever the setting says.
  TN_StatusBarIntf* bar = !RunMode && ShowDumpInStatusBar ? statusAdapter_ : nullptr;
  if (cont_->IWatch) {
    // The windows share one context and one watch, so the window initialized last decides which
    // status bar the watch writes to.
    cont_->IWatch->StatusBar = bar;
  } else {
    cont_->IWatch = NewOwnWatch(WatchLinesNum, bar, DumpFileName);
    TK_InfoWatch::SetWindowPos(cont_->IWatch, WRect);
  }
}

// Keeps a single editor window: while it is open AUnitsRoot has no effect. A new window is
// returned without being shown.
TK_FormQzDeb* K_GetFormQzDeb(TN_UDBase* AUnitsRoot) {
  if (EditorWindow()) return EditorWindow();
  auto* f = new TK_FormQzDeb(false, AUnitsRoot ? AUnitsRoot : SPLRoot());
  f->Init();
  EditorWindow() = f;
  return f;
}

TK_FormQzDeb* K_FormQzDebIfOpen() { return EditorWindow(); }

// Makes a new window on each call and does not register it as the editor window; EditorBreak keeps
// it for the run.
TK_FormQzDeb* K_CreateRunFormQzDeb() {
  auto* f = new TK_FormQzDeb(true, SPLRoot());
  f->Init();
  return f;
}

// ---- installation ----

void K_InstallScriptEditor() {
  // A second installation would make the display its own predecessor and overwrite g_prevDebug
  // with the editor's own debugger.
  if (g_installed) return;
  g_installed = true;
  // The returned table can be dropped because the display carries it in Prev.
  InstallEditorErrors(true);
  g_prevDebug = InstallEditorDebugger();
  K_SetArchActsOpener("SPLEditor", [](QWidget*) {
    TK_FormQzDeb* f = K_GetFormQzDeb();
    f->show();
    f->raise();
  });
}

void K_UninstallScriptEditor() {
  if (g_installed) {
    g_installed = false;
    K_SetArchActsOpener("SPLEditor", nullptr);
    // Restores the earlier display only if the installed one is on top. If another has been put
    // over it, the table is left alone.
    if (const EditorCompileErrors* d = InstalledEditorErrors(); d && d->Installed) {
      const TK_SPLCompileErrorHooks prev = d->Prev;  // the table goes when replaced
      K_SetSPLCompileErrorHooks(prev);
    }
    if (EditorDebuggerInstalled()) K_SetSPLDebugHooks(g_prevDebug);
  }
  // The window may still be open, in which case its destructor releases the pages and the context;
  // with no window this deletes null, which does nothing.
  delete EditorWindow().data();
  K_FreeFormDebParams();
  // Comes after the window is deleted, because that brings the use count down. A run-mode window
  // still open keeps the watch alive.
  if (g_windowUses == 0) DropOwnWatch(K_DefaultSPLCont());
}
