// The plain and rich-text editor windows and their viewer hooks for the
// file-name frame (see text_editors.h).
#include "forms/ui/text_editors.h"
#include "forms/ui/picture_viewer.h"

#include <QAction>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "base/show_info.h"
#include "base/text_encodings.h"
#include "base/text_scan.h"
#include "forms/form_state.h"
#include "forms/ui/file_name_frame.h"
#include "forms/ui/hooks.h"
#include "forms/ui/window_kit.h"
#include "platform/files.h"
#include "platform/strings.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"

using p3::FromQString;
using p3::ToQString;

namespace {

// Implements two editor windows, one around a QPlainTextEdit and one around a QTextEdit, and the
// hooks that open them for a file name. Text travels between widgets and files through small
// helpers that turn the editor's line feeds into CR LF and back. Each constructor creates widgets
// and actions first and connects the file commands last. Save As and Append share one method,
// steered by the AppendMode flag. In the plain editor a hex view takes the place of the text in
// the same memo, so a few state fields record what is shown and what can be restored.
const char kUntitled[] = "Untitled";

// The system's lines (CR LF) <-> an editor's line feeds.
std::string JoinLines(const p3::TStringList& ALines) {
  std::string t;
  // The break goes before every line but the first, so lines "a" and "b" give "a\r\nb" with
  // nothing after the last one.
  for (int i = 0; i < ALines.Count(); ++i) t += (i ? "\r\n" : "") + ALines[i];
  return t;
}

// Both converters below split through here, so they agree on where a line ends.
p3::TStringList SplitLines(const std::string& AText) {
  p3::TStringList l;
  l.SetText(AText);
  return l;
}

// As JoinLines adds nothing after the last line, a final line break in the editor survives only if
// the split yields an empty last line for it.
std::string EditorToSystem(const QString& AText) { return JoinLines(SplitLines(FromQString(AText))); }

QString SystemToEditor(const std::string& AText) {
  std::string t;
  const p3::TStringList l = SplitLines(AText);
  for (int i = 0; i < l.Count(); ++i) t += (i ? "\n" : "") + l[i];
  return ToQString(t);
}

// The file's first AMax bytes (all of a shorter file).
std::string ReadFirstBytes(const std::string& AFileName, int64_t AMax) {
  FILE* f = std::fopen(p3::OsPath(AFileName).c_str(), "rb");
  if (!f) return p3::ReadFileBytes(AFileName);  // raises the platform's error
  std::string data(size_t(AMax), '\0');
  // The buffer starts at AMax bytes and is cut to the count fread returns, so a shorter file
  // leaves no zero bytes at the end.
  data.resize(std::fread(data.data(), 1, data.size(), f));
  std::fclose(f);
  return data;
}

// One memo line per 16 bytes: a line feed among the characters is shown
// like a carriage return.
std::string HexDump(std::string_view AData) {
  p3::TStringList l;
  N_AddHexDump(AData, l, N_MaxHexViewBytes);
  std::string t = JoinLines(l);
  size_t lineStart = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    // A CR LF pair counts as the end of a dump line only from offset 64 of that line on. A pair at
    // offset 40 belongs to the dumped data and becomes two marks, while a pair at offset 70 ends
    // the line.
    if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n' && i - lineStart >= 64) {
      // The next line starts after the pair, and the extra step over the line feed keeps it from
      // being replaced in the next round.
      lineStart = i + 2;  // the dump's own line break
      ++i;
    } else if (t[i] == '\n' || t[i] == '\r') {
      // One byte replaces one byte, so the length and all later offsets stay as they were.
      t[i] = char(182);
    }
  }
  return t;
}

// The text of ALines added at the end of the file (a missing file is
// written anew).
void AppendLinesToFile(const std::string& AFileName, const p3::TStringList& ALines) {
  p3::TStringList all;
  // The file is read and rewritten whole rather than opened for appending, so the added text
  // starts on its own line even if the file has no final line break.
  if (p3::FileExists(AFileName)) all.LoadFromFile(AFileName);
  all.AddStrings(ALines);
  all.SaveToFile(AFileName);
}

// An HTML file's text: UTF-8 (as this editor writes it), else the
// system's code page.
QString HtmlText(const std::string& AData) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  // The decoding takes place when the result is converted to QString, so hasError means something
  // only after this statement. Declaring t as auto would put the decoding off.
  const QString t = utf8(QByteArrayView(AData.data(), qsizetype(AData.size())));
  return utf8.hasError() ? ToQString(AData) : t;
}

// Loading and saving in the rich editor both ask this, so a file is read and written in the same
// form. The case of the extension does not matter: ".HTM" counts too.
bool IsHtmlName(const std::string& AFileName) {
  const std::string e = p3::LowerCase(p3::ExtractFileExt(AFileName));
  return e == ".htm" || e == ".html";
}

QAction* MakeAction(QWidget* AOwner, const char* AName, const QString& ACaption,
                    const QKeySequence& AKey = QKeySequence()) {
  QAction* a = p3::AddAction(AOwner, AName, ACaption);
  if (!AKey.isEmpty()) a->setShortcut(AKey);
  return a;
}

// setChecked does not emit triggered, which is the signal the handlers here listen to. The initial
// mark therefore changes nothing in the window, and the caller must set up the widget to match it.
QAction* MakeCheck(QWidget* AOwner, const char* AName, const QString& ACaption, bool AChecked) {
  QAction* a = MakeAction(AOwner, AName, ACaption);
  a->setCheckable(true);
  a->setChecked(AChecked);
  return a;
}

// The editor windows' frame: a bare vertical layout with a menu bar of
// the window's own (not the desktop's).
QMenuBar* AddEditorMenuBar(QWidget* AForm, const char* AName, QVBoxLayout*& ALayout) {
  // Constructing the layout with the form installs it there. The caller gets it back through
  // ALayout to add its rows under the menu bar.
  ALayout = new QVBoxLayout(AForm);
  ALayout->setContentsMargins(0, 0, 0, 0);
  ALayout->setSpacing(0);
  auto* bar = new QMenuBar(AForm);
  bar->setObjectName(AName);
  bar->setNativeMenuBar(false);
  ALayout->setMenuBar(bar);
  return bar;
}

}  // namespace

// ---------------- TN_PlainEditorForm ----------------

TN_PlainEditorForm::TN_PlainEditorForm(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("N_PlainEditorForm");
  setWindowTitle(QStringLiteral("Plain Editor"));
  QVBoxLayout* lay;
  MainMenu = AddEditorMenuBar(this, "MainMenu", lay);
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar");
  edRowCol = new QLineEdit(ToolBar);
  edRowCol->setObjectName("edRowCol");
  edRowCol->setReadOnly(true);
  ToolBar->addWidget(edRowCol);
  lay->addWidget(ToolBar);
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName("Memo");
  // This wrap mode and the two scroll bar policies must agree with the starting marks that
  // BuildMenus gives to actWordWrap, actVerticalScrollBar and actHorizontalScrollBar.
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Key presses arrive at the memo itself but mouse presses at its viewport, so eventFilter has to
  // watch both.
  Memo->installEventFilter(this);
  Memo->viewport()->installEventFilter(this);
  lay->addWidget(Memo, 1);
  // The order matters: the panel creates the OK, Cancel and Apply actions, BuildMenus creates the
  // others, and ConnectCommands then needs all of them.
  BuildButtonsPanel(lay);
  BuildMenus();
  ConnectCommands();
  resize(520, 420);
}

void TN_PlainEditorForm::BuildButtonsPanel(QVBoxLayout* lay) {
  ButtonsPanel = new QWidget(this);
  ButtonsPanel->setObjectName("ButtonsPanel");
  auto* bl = new QHBoxLayout(ButtonsPanel);
  // The leading stretch pushes the buttons to the right edge.
  bl->addStretch(1);
  ControlOK = MakeAction(this, "ControlOK", QStringLiteral("OK"));
  ControlCancel = MakeAction(this, "ControlCancel", QStringLiteral("Cancel"));
  ControlApply = MakeAction(this, "ControlApply", QStringLiteral("Apply"));
  auto button = [&](const char* name, QAction* a) {
    auto* b = new QPushButton(a->text(), ButtonsPanel);
    b->setObjectName(name);
    // A button only triggers its action, so triggering the action from code takes the same path as
    // a click.
    connect(b, &QPushButton::clicked, a, &QAction::trigger);
    bl->addWidget(b);
    return b;
  };
  bnOK = button("bnOK", ControlOK);
  bnCancel = button("bnCancel", ControlCancel);
  bnApply = button("bnApply", ControlApply);
  lay->addWidget(ButtonsPanel);
}

void TN_PlainEditorForm::BuildMenus() {
  QMenu* file = MainMenu->addMenu(QStringLiteral("File"));
  actNew = MakeAction(this, "actNew", QStringLiteral("New"));
  actOpen = MakeAction(this, "actOpen", QStringLiteral("Open ..."));
  actOpenAsHex = MakeAction(this, "actOpenAsHex", QStringLiteral("Open As Hex  ..."));
  actSave = MakeAction(this, "actSave", QStringLiteral("Save"));
  actSaveAs = MakeAction(this, "actSaveAs", QStringLiteral("Save As ..."));
  actAppend = MakeAction(this, "actAppend", QStringLiteral("Append ..."));
  file->addActions({actNew, actOpen, actOpenAsHex, actSave, actSaveAs, actAppend});
  QMenu* edit = MainMenu->addMenu(QStringLiteral("Edit"));
  // These commands go straight to the memo's own slots and need no method of the form.
  for (auto [caption, slot] : std::initializer_list<std::pair<const char*, void (QPlainTextEdit::*)()>>{
           {"Undo", &QPlainTextEdit::undo},
           {"Cut", &QPlainTextEdit::cut},
           {"Copy", &QPlainTextEdit::copy},
           {"Paste", &QPlainTextEdit::paste},
           {"Select All", &QPlainTextEdit::selectAll}})
    connect(edit->addAction(QString::fromLatin1(caption)), &QAction::triggered, Memo, slot);
  QMenu* search = MainMenu->addMenu(QStringLiteral("Search"));
  connect(search->addAction(QStringLiteral("Find ...")), &QAction::triggered, this, [this] {
    bool ok = false;
    const QString t = QInputDialog::getText(this, QStringLiteral("Find"), QStringLiteral("Text:"), QLineEdit::Normal,
                                            {}, &ok);
    // The search runs from the caret on. After a miss it starts once more from the top, so a match
    // before the caret is found as well.
    if (ok && !t.isEmpty() && !Memo->find(t)) {
      Memo->moveCursor(QTextCursor::Start);
      Memo->find(t);
    }
  });
  QMenu* options = MainMenu->addMenu(QStringLiteral("Options"));
  actWordWrap = MakeCheck(this, "actWordWrap", QStringLiteral("Word Wrap"), false);
  actToolBar = MakeCheck(this, "actToolBar", QStringLiteral("Tool Bar"), true);
  actVerticalScrollBar = MakeCheck(this, "actVerticalScrollBar", QStringLiteral("Vertical ScrollBar"), true);
  actHorizontalScrollBar = MakeCheck(this, "actHorizontalScrollBar", QStringLiteral("Horizontal ScrollBar"), false);
  actButtons = MakeCheck(this, "actButtons", QStringLiteral("Buttons"), true);
  actDosToWin = MakeAction(this, "actDosToWin", QStringLiteral("Dos To Win"));
  actSort = MakeAction(this, "actSort", QStringLiteral("Sort All Strings"));
  // This one item switches both ways: miViewModeExecute picks the direction from HexViewOn and
  // changes the caption. The two one-way actions below are not put in the menu.
  miViewMode = MakeAction(this, "miViewMode", QStringLiteral("View As Hex"));
  actStayOnTop = MakeCheck(this, "actStayOnTop", QStringLiteral("Stay On Top"), false);
  actViewAsHex = MakeAction(this, "actViewAsHex", QStringLiteral("View As Hex "));
  actViewAsText = MakeAction(this, "actViewAsText", QStringLiteral("View As Text"));
  options->addActions({actWordWrap, actToolBar, actVerticalScrollBar, actHorizontalScrollBar, actButtons,
                       actDosToWin, actSort});
  options->addAction(QStringLiteral("&Customize"))->setEnabled(false);
  options->addActions({miViewMode, actStayOnTop});
}

void TN_PlainEditorForm::ConnectCommands() {
  // The method pointer is captured by value because the connection is used long after this helper
  // is gone. Every command connected through it runs inside K_RunGuarded.
  auto on = [this](QAction* a, void (TN_PlainEditorForm::*m)()) {
    connect(a, &QAction::triggered, this, [this, m] { K_RunGuarded([this, m] { (this->*m)(); }); });
  };
  on(actNew, &TN_PlainEditorForm::actNewExecute);
  on(actOpen, &TN_PlainEditorForm::actOpenExecute);
  on(actOpenAsHex, &TN_PlainEditorForm::actOpenAsHexExecute);
  on(actSave, &TN_PlainEditorForm::actSaveExecute);
  on(actSaveAs, &TN_PlainEditorForm::actSaveAsExecute);
  on(actAppend, &TN_PlainEditorForm::actAppendExecute);
  on(actToolBar, &TN_PlainEditorForm::actToolBarExecute);
  on(actVerticalScrollBar, &TN_PlainEditorForm::actScrollBarsExecute);
  on(actHorizontalScrollBar, &TN_PlainEditorForm::actScrollBarsExecute);
  on(actButtons, &TN_PlainEditorForm::actButtonsExecute);
  on(actDosToWin, &TN_PlainEditorForm::actDosToWinExecute);
  on(actSort, &TN_PlainEditorForm::actSortExecute);
  on(miViewMode, &TN_PlainEditorForm::miViewModeExecute);
  on(actViewAsHex, &TN_PlainEditorForm::actViewAsHexExecute);
  on(actViewAsText, &TN_PlainEditorForm::actViewAsTextExecute);
  on(actStayOnTop, &TN_PlainEditorForm::actStayOnTopExecute);
  on(ControlApply, &TN_PlainEditorForm::ControlApplyExecute);
  connect(actWordWrap, &QAction::triggered, this, [this](bool on) {
    Memo->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  });
  connect(ControlOK, &QAction::triggered, this, [this] {
    // The text is handed over before the window closes.
    K_RunGuarded([this] { ControlApplyExecute(); });
    // The result is stored in both cases, so it can also be read from a window that was not shown
    // modally. There, close() takes the place of SetModalResult.
    ModalResult = 1;
    if (IsModalShown()) SetModalResult(1);
    else close();
  });
  // Leaves without calling ApplyProc, so the receiver keeps the text it last got.
  connect(ControlCancel, &QAction::triggered, this, [this] {
    ModalResult = 2;
    if (IsModalShown()) SetModalResult(2);
    else close();
  });
  connect(Memo, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    // When code moves the caret while the focus is elsewhere, the current status message is left
    // alone.
    if (Memo->hasFocus()) ShowRowCol();
  });
}

// Gives what the memo shows at the moment, which in the hex view is the dump. The text itself is
// then in SavedText, if it was kept.
std::string TN_PlainEditorForm::Text() const { return EditorToSystem(Memo->toPlainText()); }
// setPlainText also resets the undo history, so commands that put their result back through here,
// such as sorting, cannot be undone from the Edit menu.
void TN_PlainEditorForm::SetText(const std::string& AText) { Memo->setPlainText(SystemToEditor(AText)); }
std::string TN_PlainEditorForm::StatusText() const { return FromQString(edRowCol->text()); }
// Messages share one field with the caret position, so whichever is written last is the one that
// shows.
void TN_PlainEditorForm::SetStatus(const std::string& AText) { edRowCol->setText(ToQString(AText)); }

void TN_PlainEditorForm::ShowRowCol() {
  const QTextCursor c = Memo->textCursor();
  char buf[64];
  // Qt counts blocks and positions from 0 and the display from 1, so a caret at the very start
  // shows "R: 1, C: 1". Blocks are the text's own lines, and a wrapped line still counts as one.
  std::snprintf(buf, sizeof buf, "R:%2d, C:%2d", c.blockNumber() + 1, c.positionInBlock() + 1);
  SetStatus(buf);
}

void TN_PlainEditorForm::showEvent(QShowEvent* AEvent) {
  TN_BaseForm::showEvent(AEvent);
  // Replaces a message set before the window appeared, such as the "Opened" of a LoadFile called
  // ahead of show().
  ShowRowCol();
}

// The filter sees an event before the memo does, hence the queued call. It also brings the
// position back over a message when a click leaves the caret where it was, a case
// cursorPositionChanged does not report. The event itself is passed on to the base class.
bool TN_PlainEditorForm::eventFilter(QObject* AObj, QEvent* AEvent) {
  if ((AObj == Memo || AObj == Memo->viewport()) &&
      (AEvent->type() == QEvent::MouseButtonPress || AEvent->type() == QEvent::KeyPress)) {
    // after the control has moved the caret
    QMetaObject::invokeMethod(this, [this] { ShowRowCol(); }, Qt::QueuedConnection);
  }
  return TN_BaseForm::eventFilter(AObj, AEvent);
}

// Resets only the state, not the memo, which may still show the dump, so callers put the new text
// in themselves. It also drops SavedText, so anyone who needs that must copy it first.
void TN_PlainEditorForm::LeaveHexView() {
  HexViewOn = false;
  TextKept = false;
  SavedText.clear();
  miViewMode->setVisible(true);
  miViewMode->setText(QStringLiteral("View As Hex"));
  actSave->setEnabled(true);
}

// Leaves SavedText and TextKept to the caller: LoadFileAsHex clears them, while
// actViewAsHexExecute fills them.
void TN_PlainEditorForm::EnterHexView(const std::string& ADump) {
  HexViewOn = true;
  actSave->setEnabled(false);  // Save would write the dump over the file
  SetText(ADump);
}

void TN_PlainEditorForm::LoadFile(const std::string& AFileName) {
  LeaveHexView();
  p3::TStringList lines;
  lines.LoadFromFile(AFileName);
  SetText(JoinLines(lines));
  ShowRowCol();
  // Save writes to this name. It has to be set here because the viewer hooks call LoadFile without
  // going through the dialog.
  OpenDialog.FileName = AFileName;
  SetCaption("Edit - " + AFileName);
  // Comes after ShowRowCol because both write to the same field.
  SetStatus("Opened");
}

void TN_PlainEditorForm::LoadFileAsHex(const std::string& AFileName) {
  // A file opened as hex has no text version to switch back to, so the toggle is hidden until
  // LeaveHexView shows it again.
  miViewMode->setVisible(false);
  SavedText.clear();
  TextKept = false;
  // Only the first N_MaxHexViewBytes are read, so a huge file is not loaded whole just for a look
  // at its start.
  EnterHexView(HexDump(ReadFirstBytes(AFileName, N_MaxHexViewBytes)));
  OpenDialog.FileName = AFileName;
  SetCaption("Hex View - " + AFileName);
  SetStatus("Opened");
}

void TN_PlainEditorForm::actNewExecute() {
  LeaveHexView();
  Memo->clear();
  // With this name actSaveExecute goes to Save As instead of writing a file called "Untitled".
  OpenDialog.FileName = kUntitled;
  SetCaption("Edit - " + OpenDialog.FileName);
  SetStatus("Cleared");
}

void TN_PlainEditorForm::actOpenExecute() {
  OpenDialog.Save = false;
  // LoadFile gets a reference to OpenDialog.FileName itself, so it must not change that field
  // before it has finished using its argument. A cancelled dialog changes nothing in the memo.
  if (N_ExecuteFileDialog(OpenDialog)) LoadFile(OpenDialog.FileName);
}

void TN_PlainEditorForm::actOpenAsHexExecute() {
  OpenDialog.Save = false;
  if (N_ExecuteFileDialog(OpenDialog)) LoadFileAsHex(OpenDialog.FileName);
}

void TN_PlainEditorForm::actSaveExecute() {
  if (HexViewOn) return;  // see EnterHexView
  // A text never named (a fresh window) is treated as a new one.
  if (!OpenDialog.FileName.empty() && OpenDialog.FileName != kUntitled) {
    // The lines are taken afresh from the memo, as no second copy of the text is kept while
    // editing.
    SplitLines(Text()).SaveToFile(OpenDialog.FileName);
    SetStatus("Saved OK");
    return;
  }
  // Being non-empty, this proposal keeps Save As from filling in the name from OpenDialog.
  SaveDialog.FileName = kUntitled;
  actSaveAsExecute();
}

void TN_PlainEditorForm::actSaveAsExecute() {
  // Only empty fields are filled in, so a folder or name that SaveDialog already has is offered
  // again.
  if (SaveDialog.InitialDir.empty()) SaveDialog.InitialDir = OpenDialog.InitialDir;
  if (SaveDialog.FileName.empty()) SaveDialog.FileName = OpenDialog.FileName;
  SaveDialog.Save = true;
  if (!N_ExecuteFileDialog(SaveDialog)) return;
  const std::string name = SaveDialog.FileName;
  // Appending leaves the caption and OpenDialog.FileName as they are, so a later Save still goes
  // to the document's own file and not to the one appended to.
  if (AppendMode) {
    AppendLinesToFile(name, SplitLines(Text()));
    SetStatus("App. OK");
    return;
  }
  SetCaption("Edit : " + name);
  SplitLines(Text()).SaveToFile(name);
  // Set only after the write, so a save that throws does not change where the next Save goes.
  OpenDialog.FileName = name;
  SetStatus("Saved OK");
}

void TN_PlainEditorForm::actAppendExecute() {
  // Turns the shared Save As path into an append for this one call. The flag must be cleared on
  // every way out, including an exception, or the next Save As would append instead of replacing
  // the file.
  AppendMode = true;
  try {
    actSaveAsExecute();
  } catch (...) {
    AppendMode = false;
    throw;
  }
  AppendMode = false;
}

// Qt flips a checkable action before it emits triggered, so isChecked already gives the wanted
// state.
void TN_PlainEditorForm::actToolBarExecute() { ToolBar->setVisible(actToolBar->isChecked()); }

// Serves both scroll bar actions by setting both policies from their marks, so it does not need to
// know which one was clicked.
void TN_PlainEditorForm::actScrollBarsExecute() {
  Memo->setVerticalScrollBarPolicy(actVerticalScrollBar->isChecked() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  Memo->setHorizontalScrollBarPolicy(actHorizontalScrollBar->isChecked() ? Qt::ScrollBarAlwaysOn
                                                                          : Qt::ScrollBarAlwaysOff);
}

void TN_PlainEditorForm::actButtonsExecute() {
  // Goes by the panel's own hidden flag and not by the check mark. isHidden also answers correctly
  // while the whole window is not shown, when isVisible would be false for every child.
  if (!ButtonsPanel->isHidden()) {
    ButtonsPanel->hide();
    // The tool bar goes away together with the buttons, but showing the buttons again does not
    // bring it back; that takes actToolBar.
    ToolBar->hide();
    actToolBar->setChecked(false);
    actButtons->setChecked(false);
  } else {
    ButtonsPanel->show();
    actButtons->setChecked(true);
  }
}

void TN_PlainEditorForm::actDosToWinExecute() {
  std::string r;
  N_DosToWinStr(Text(), r);
  SetText(r);
}

// Sorts the lines of the whole text, whatever is selected.
void TN_PlainEditorForm::actSortExecute() {
  p3::TStringList l = SplitLines(Text());
  l.Sort();
  SetText(JoinLines(l));
}

void TN_PlainEditorForm::miViewModeExecute() {
  if (HexViewOn) {
    actViewAsTextExecute();
    // The caption names what the next click will do, not the view now shown.
    miViewMode->setText(QStringLiteral("View As Hex"));
  } else {
    actViewAsHexExecute();
    miViewMode->setText(QStringLiteral("View As Text"));
  }
}

void TN_PlainEditorForm::actViewAsHexExecute() {
  if (HexViewOn) return;
  // The text must be read before EnterHexView overwrites the memo. It is in the system's form, so
  // the dump shows each line end as the CR LF pair and not as the editor's single line feed.
  const std::string text = Text();
  EnterHexView(HexDump(text));
  SavedText = text;
  TextKept = true;
}

void TN_PlainEditorForm::actViewAsTextExecute() {
  if (!HexViewOn) return;
  // Both values are copied first because LeaveHexView clears them. The separate TextKept flag is
  // needed since an empty SavedText can also be a kept text that was empty.
  const std::string text = SavedText;
  const bool kept = TextKept;
  LeaveHexView();
  if (kept) SetText(text);
}

void TN_PlainEditorForm::actStayOnTopExecute() {
  // Read before the flag changes, as a window that was hidden should stay hidden.
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, actStayOnTop->isChecked());
  if (visible) show();  // changing the flags hides the window
}

void TN_PlainEditorForm::ControlApplyExecute() {
  // ApplyProc is optional, and without a receiver Apply does nothing.
  if (ApplyProc) ApplyProc(Text());
}

// The window is created without a Qt parent and linked to AOwner by BaseFormInit. It comes back
// hidden, so the caller can load a text or set ApplyProc before showing it.
TN_PlainEditorForm* N_GetPlainEditorForm(TN_BaseForm* AOwner) {
  auto* f = new TN_PlainEditorForm;
  TN_BaseForm::BaseFormInit(f, AOwner);
  f->OpenDialog.InitialDir = N_TextFilesDir;
  f->AppendMode = false;
  return f;
}

// ---------------- TN_RichEditorForm ----------------

TN_RichEditorForm::TN_RichEditorForm(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("N_RichEditorForm");
  setWindowTitle(QStringLiteral("Rich Editor"));
  QVBoxLayout* lay;
  ActionMainMenuBar1 = AddEditorMenuBar(this, "ActionMainMenuBar1", lay);
  RichEdit = new QTextEdit(this);
  RichEdit->setObjectName("RichEdit");
  // As in the plain editor, keys reach the edit control and clicks its viewport, so both are
  // watched.
  RichEdit->installEventFilter(this);
  RichEdit->viewport()->installEventFilter(this);
  lay->addWidget(RichEdit, 1);
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  lay->addWidget(StatusBar);
  BuildFileMenu();
  BuildEditMenu();
  BuildSearchMenu();
  BuildFormatMenu();
  BuildOptionsMenu();
  // Has to follow the Build calls: it connects the actions of the File menu and also actDOS2WIN,
  // which BuildOptionsMenu creates.
  ConnectFileCommands();
  resize(560, 440);
}

void TN_RichEditorForm::BuildFileMenu() {
  QMenu* file = ActionMainMenuBar1->addMenu(QStringLiteral("&File"));
  aFileNew = MakeAction(this, "aFileNew", QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N));
  aFileOpen = MakeAction(this, "aFileOpen", QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O));
  aFileSave = MakeAction(this, "aFileSave", QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
  aFileSaveAs = MakeAction(this, "aFileSaveAs", QStringLiteral("Save &As..."));
  aFileAppend = MakeAction(this, "aFileAppend", QStringLiteral("Append..."));
  aFilePrintDlg = MakeAction(this, "aFilePrintDlg", QStringLiteral("&Print..."), QKeySequence(Qt::CTRL | Qt::Key_P));
  aFilePrintSetup = MakeAction(this, "aFilePrintSetup", QStringLiteral("Print Set&up..."));
  file->addActions({aFileNew, aFileOpen, aFileSave, aFileSaveAs, aFileAppend, aFilePrintDlg, aFilePrintSetup});
}

void TN_RichEditorForm::BuildEditMenu() {
  QMenu* edit = ActionMainMenuBar1->addMenu(QStringLiteral("&Edit"));
  aEditCut = MakeAction(this, "aEditCut", QStringLiteral("Cu&t"), QKeySequence::Cut);
  aEditCopy = MakeAction(this, "aEditCopy", QStringLiteral("&Copy"), QKeySequence::Copy);
  aEditPaste = MakeAction(this, "aEditPaste", QStringLiteral("&Paste"), QKeySequence::Paste);
  aEditSelectAll = MakeAction(this, "aEditSelectAll", QStringLiteral("Select &All"), QKeySequence::SelectAll);
  aEditUndo = MakeAction(this, "aEditUndo", QStringLiteral("&Undo"), QKeySequence::Undo);
  aEditDelete = MakeAction(this, "aEditDelete", QStringLiteral("&Delete"));
  edit->addActions({aEditCut, aEditCopy, aEditPaste, aEditSelectAll, aEditUndo, aEditDelete});
  // With this context the keys act only when a widget that holds the action has the focus itself.
  // While the user types, Ctrl+C and the like therefore reach QTextEdit's own handling and do not
  // compete with it.
  for (QAction* a : {aEditCut, aEditCopy, aEditPaste, aEditSelectAll, aEditUndo}) a->setShortcutContext(Qt::WidgetShortcut);
  connect(aEditCut, &QAction::triggered, RichEdit, &QTextEdit::cut);
  connect(aEditCopy, &QAction::triggered, RichEdit, &QTextEdit::copy);
  connect(aEditPaste, &QAction::triggered, RichEdit, &QTextEdit::paste);
  connect(aEditSelectAll, &QAction::triggered, RichEdit, &QTextEdit::selectAll);
  connect(aEditUndo, &QAction::triggered, RichEdit, &QTextEdit::undo);
  // textCursor() returns a copy, but an edit made through it still changes the document. Without a
  // selection nothing is removed.
  connect(aEditDelete, &QAction::triggered, this, [this] { RichEdit->textCursor().removeSelectedText(); });
}

void TN_RichEditorForm::BuildSearchMenu() {
  QMenu* search = ActionMainMenuBar1->addMenu(QStringLiteral("&Search"));
  aSearchFind = MakeAction(this, "aSearchFind", QStringLiteral("&Find..."), QKeySequence::Find);
  aSearchFindNext = MakeAction(this, "aSearchFindNext", QStringLiteral("Find &Next"), QKeySequence(Qt::Key_F3));
  aSearchReplace = MakeAction(this, "aSearchReplace", QStringLiteral("&Replace"));
  aSearchFindFirst = MakeAction(this, "aSearchFindFirst", QStringLiteral("F&ind First"));
  search->addActions({aSearchFind, aSearchFindNext, aSearchReplace, aSearchFindFirst});
  connect(aSearchFind, &QAction::triggered, this, [this] { K_RunGuarded([this] { aSearchFindExecute(false); }); });
  connect(aSearchReplace, &QAction::triggered, this, [this] { K_RunGuarded([this] { aSearchFindExecute(true); }); });
  connect(aSearchFindNext, &QAction::triggered, this, [this] { aSearchFindNextExecute(); });
  connect(aSearchFindFirst, &QAction::triggered, this, [this] {
    // Moving to the top first turns Find Next into Find First. If no text has been searched for
    // yet, only the caret moves.
    RichEdit->moveCursor(QTextCursor::Start);
    aSearchFindNextExecute();
  });
}

void TN_RichEditorForm::BuildFormatMenu() {
  QMenu* format = ActionMainMenuBar1->addMenu(QStringLiteral("F&ormat"));
  aFormatBold = MakeCheck(this, "aFormatBold", QStringLiteral("&Bold"), false);
  aFormatItalic = MakeCheck(this, "aFormatItalic", QStringLiteral("&Italic"), false);
  aFormatUnderline = MakeCheck(this, "aFormatUnderline", QStringLiteral("&Underline"), false);
  aFormatStrikeOut = MakeCheck(this, "aFormatStrikeOut", QStringLiteral("&Strikeout"), false);
  aFormatBullets = MakeCheck(this, "aFormatBullets", QStringLiteral("&Bullets"), false);
  aFormatAlignLeft = MakeCheck(this, "aFormatAlignLeft", QStringLiteral("Align &Left"), true);
  aFormatAlignRight = MakeCheck(this, "aFormatAlignRight", QStringLiteral("Align &Right"), false);
  aFormatAlignCenter = MakeCheck(this, "aFormatAlignCenter", QStringLiteral("&Center"), false);
  aFormatFont = MakeAction(this, "aFormatFont", QStringLiteral("&Font..."));
  format->addActions({aFormatBold, aFormatItalic, aFormatUnderline, aFormatStrikeOut, aFormatBullets,
                      aFormatAlignLeft, aFormatAlignRight, aFormatAlignCenter, aFormatFont});
  auto charFormat = [this](QAction* a, const std::function<void(QTextCharFormat&, bool)>& set) {
    connect(a, &QAction::triggered, this, [this, set](bool on) {
      // The format starts empty and gets a single property, so the merge changes, say, only the
      // weight and leaves font, size and the other styles of a mixed selection alone.
      QTextCharFormat f;
      set(f, on);
      RichEdit->mergeCurrentCharFormat(f);
    });
  };
  charFormat(aFormatBold, [](QTextCharFormat& f, bool on) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
  charFormat(aFormatItalic, [](QTextCharFormat& f, bool on) { f.setFontItalic(on); });
  charFormat(aFormatUnderline, [](QTextCharFormat& f, bool on) { f.setFontUnderline(on); });
  charFormat(aFormatStrikeOut, [](QTextCharFormat& f, bool on) { f.setFontStrikeOut(on); });
  connect(aFormatBullets, &QAction::triggered, this, [this](bool on) {
    QTextCursor c = RichEdit->textCursor();
    if (on) {
      c.createList(QTextListFormat::ListDisc);
    } else if (QTextList* l = c.currentList()) {
      // Only the block with the caret leaves the list, and the other items keep their bullets.
      l->remove(c.block());
      QTextBlockFormat bf = c.blockFormat();
      // QTextList::remove carries the list's indent over to the block, so without this reset the
      // paragraph would stay shifted to the right.
      bf.setIndent(0);
      c.setBlockFormat(bf);
    }
  });
  // The init-capture copies align into the lambda, since a structured binding may not be captured
  // directly in C++17.
  for (auto [a, align] : {std::pair{aFormatAlignLeft, Qt::AlignLeft}, std::pair{aFormatAlignRight, Qt::AlignRight},
                          std::pair{aFormatAlignCenter, Qt::AlignHCenter}})
    connect(a, &QAction::triggered, this, [this, align = align] {
      RichEdit->setAlignment(align);
      // All three marks are set on each click, which makes the actions behave like radio buttons.
      // Clicking the one already checked unchecks it first, and this puts the mark back.
      aFormatAlignLeft->setChecked(align == Qt::AlignLeft);
      aFormatAlignRight->setChecked(align == Qt::AlignRight);
      aFormatAlignCenter->setChecked(align == Qt::AlignHCenter);
    });
  connect(aFormatFont, &QAction::triggered, this, [this] {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, RichEdit->currentFont(), this);
    // A cancelled dialog leaves ok false and the font as it was.
    if (ok) RichEdit->setCurrentFont(f);
  });
  // Keeps the menu marks in step with the text at the caret. setChecked does not emit triggered,
  // so this does not loop back into the handlers that change the format.
  connect(RichEdit, &QTextEdit::currentCharFormatChanged, this, [this](const QTextCharFormat& f) {
    // Weights above Bold count as bold too.
    aFormatBold->setChecked(f.fontWeight() >= QFont::Bold);
    aFormatItalic->setChecked(f.fontItalic());
    aFormatUnderline->setChecked(f.fontUnderline());
    aFormatStrikeOut->setChecked(f.fontStrikeOut());
  });
}

void TN_RichEditorForm::BuildOptionsMenu() {
  QMenu* options = ActionMainMenuBar1->addMenu(QStringLiteral("O&ptions"));
  aOptionsWordWrap = MakeCheck(this, "aOptionsWordWrap", QStringLiteral("Word Wrap"), true);
  aOptionsPlainText = MakeCheck(this, "aOptionsPlainText", QStringLiteral("Plain Text"), false);
  actDOS2WIN = MakeAction(this, "actDOS2WIN", QStringLiteral("DOS To WIN"));
  options->addActions({aOptionsWordWrap, aOptionsPlainText, actDOS2WIN});
  connect(aOptionsWordWrap, &QAction::triggered, this, [this](bool on) {
    RichEdit->setLineWrapMode(on ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
  });
  connect(aOptionsPlainText, &QAction::triggered, this, [this](bool on) {
    // The flag decides whether Append is allowed, and setAcceptRichText governs what a paste may
    // bring in. Neither removes formatting already in the document, and the format of a saved file
    // depends on its extension alone.
    PlainText = on;
    RichEdit->setAcceptRichText(!on);
  });
}

void TN_RichEditorForm::ConnectFileCommands() {
  auto on = [this](QAction* a, void (TN_RichEditorForm::*m)()) {
    connect(a, &QAction::triggered, this, [this, m] { K_RunGuarded([this, m] { (this->*m)(); }); });
  };
  on(aFileNew, &TN_RichEditorForm::aFileNewExecute);
  on(aFileOpen, &TN_RichEditorForm::aFileOpenExecute);
  on(aFileSave, &TN_RichEditorForm::aFileSaveExecute);
  on(aFileSaveAs, &TN_RichEditorForm::aFileSaveAsExecute);
  on(aFileAppend, &TN_RichEditorForm::aFileAppendExecute);
  on(aFilePrintDlg, &TN_RichEditorForm::aFilePrintDlgExecute);
  on(actDOS2WIN, &TN_RichEditorForm::actDOS2WINExecute);
  connect(aFilePrintSetup, &QAction::triggered, this, [this] {
    // A caller can supply its own setup dialog here, and Qt's is used only when none is set.
    if (PrintSetupDialog) {
      PrintSetupDialog(Printer());
      return;
    }
    QPageSetupDialog dlg(&Printer(), this);
    dlg.exec();
  });
}

// QPrinter is not a QObject and so has no parent to free it. Deleting null is fine when nothing
// was ever printed.
TN_RichEditorForm::~TN_RichEditorForm() { delete printer_; }

// The printer is created on first use and then kept, so that settings made in the page setup still
// hold when printing.
QPrinter& TN_RichEditorForm::Printer() {
  if (!printer_) printer_ = new QPrinter(QPrinter::HighResolution);
  return *printer_;
}

std::string TN_RichEditorForm::StatusText() const { return FromQString(StatusBar->currentMessage()); }

// Formatting is lost on this path, which serves appending, the DOS conversion and saving under a
// name that is not HTML.
std::string TN_RichEditorForm::PlainLines() const { return EditorToSystem(RichEdit->toPlainText()); }

void TN_RichEditorForm::ShowRowCol() {
  const QTextCursor c = RichEdit->textCursor();
  char buf[64];
  std::snprintf(buf, sizeof buf, "Row : %3d,  Col : %2d", c.blockNumber() + 1, c.positionInBlock() + 1);
  StatusBar->showMessage(QString::fromLatin1(buf));
}

// The position is read through a queued call because the filter runs before RichEdit has moved the
// caret.
bool TN_RichEditorForm::eventFilter(QObject* AObj, QEvent* AEvent) {
  if ((AObj == RichEdit || AObj == RichEdit->viewport()) &&
      (AEvent->type() == QEvent::MouseButtonPress || AEvent->type() == QEvent::KeyPress))
    QMetaObject::invokeMethod(this, [this] { ShowRowCol(); }, Qt::QueuedConnection);
  return TN_BaseForm::eventFilter(AObj, AEvent);
}

void TN_RichEditorForm::LoadFile(const std::string& AFileName) {
  SetCaption("Edit : " + AFileName);
  const std::string data = p3::ReadFileBytes(AFileName);
  if (IsHtmlName(AFileName)) RichEdit->setHtml(HtmlText(data));
  else RichEdit->setPlainText(SystemToEditor(data));
  // Save writes to FileName, not to OpenDialog.FileName. It is set only once the file has been
  // read, so a failed read keeps the earlier target.
  FileName = AFileName;
  OpenDialog.FileName = AFileName;
  ShowRowCol();
}

void TN_RichEditorForm::SaveFile(const std::string& AFileName) {
  if (IsHtmlName(AFileName)) {
    // Written as UTF-8, the encoding HtmlText tries first when the file is opened again. The array
    // must outlive the call below, which gets only a view of its bytes.
    const QByteArray html = RichEdit->toHtml().toUtf8();
    p3::WriteFileAtomic(AFileName, std::string_view(html.constData(), size_t(html.size())));
  } else {
    SplitLines(PlainLines()).SaveToFile(AFileName);
  }
}

void TN_RichEditorForm::aFileNewExecute() {
  RichEdit->clear();
  // With no name, the next Save goes through Save As.
  FileName.clear();
  OpenDialog.FileName.clear();
  StatusBar->clearMessage();
}

void TN_RichEditorForm::aFileOpenExecute() {
  OpenDialog.Save = false;
  if (N_ExecuteFileDialog(OpenDialog)) LoadFile(OpenDialog.FileName);
}

void TN_RichEditorForm::aFileSaveExecute() {
  if (!FileName.empty()) {
    SaveFile(FileName);
    StatusBar->showMessage(QStringLiteral("File was saved OK"));
    return;
  }
  // A non-empty proposal, so Save As does not take over the name from OpenDialog.
  SaveAsDialog.FileName = "*.*";
  aFileSaveAsExecute();
}

void TN_RichEditorForm::aFileSaveAsExecute() {
  if (SaveAsDialog.InitialDir.empty()) SaveAsDialog.InitialDir = OpenDialog.InitialDir;
  if (SaveAsDialog.FileName.empty()) SaveAsDialog.FileName = OpenDialog.FileName;
  SaveAsDialog.Save = true;
  if (!N_ExecuteFileDialog(SaveAsDialog)) return;
  const std::string name = SaveAsDialog.FileName;
  if (!AppendMode) {
    SetCaption("Edit : " + name);
    SaveFile(name);
    // Both names change only after SaveFile has returned, so a failed write leaves the old target
    // in place.
    FileName = name;
    OpenDialog.FileName = name;
    StatusBar->showMessage(QStringLiteral("File was saved OK"));
    return;
  }
  // Only bare lines can be added to an existing file, so Append requires the Plain Text option.
  // This is checked after the dialog, when a name has already been chosen.
  if (!PlainText) {
    N_ShowWarning("Can not Append in not PlainText mode!");
    return;
  }
  AppendLinesToFile(name, SplitLines(PlainLines()));
  StatusBar->showMessage(ToQString("Text was Appended OK to file  \"" + name + "\""));
}

void TN_RichEditorForm::aFileAppendExecute() {
  // Same scheme as in the plain editor: the flag holds for one Save As and is cleared even when
  // that throws.
  AppendMode = true;
  try {
    aFileSaveAsExecute();
  } catch (...) {
    AppendMode = false;
    throw;
  }
  AppendMode = false;
}

// Prints without asking anything, so it can also be used with a printer that is already set up.
void TN_RichEditorForm::PrintTo(QPrinter& APrinter) {
  APrinter.setDocName(QStringLiteral("Printing from RichEdit"));
  RichEdit->document()->print(&APrinter);
}

void TN_RichEditorForm::aFilePrintDlgExecute() {
  QPrinter& p = Printer();
  bool go;
  // A dialog supplied from outside takes precedence over Qt's. In both cases false means
  // cancelled, and nothing is printed.
  if (PrintDialog) {
    go = PrintDialog(p);
  } else {
    QPrintDialog dlg(&p, this);
    go = dlg.exec() == QDialog::Accepted;
  }
  if (go) PrintTo(p);
}

void TN_RichEditorForm::actDOS2WINExecute() {
  std::string r;
  N_DosToWinStr(PlainLines(), r);
  // The converted text goes back in as plain text, so character formats and bullets are gone
  // afterwards.
  RichEdit->setPlainText(SystemToEditor(r));
}

void TN_RichEditorForm::aSearchFindExecute(bool AReplace) {
  // The last search text is offered again as the default.
  std::string text = findText_, by;
  bool ok;
  if (FindDialog) {
    ok = FindDialog(text, AReplace, by);
  } else {
    const QString t = QInputDialog::getText(this, AReplace ? QStringLiteral("Replace") : QStringLiteral("Find"),
                                            QStringLiteral("Text:"), QLineEdit::Normal, ToQString(text), &ok);
    text = FromQString(t);
    // The second question is asked only if the first was confirmed, and it reuses ok, so
    // cancelling either one abandons the replacement.
    if (ok && AReplace)
      by = FromQString(QInputDialog::getText(this, QStringLiteral("Replace"), QStringLiteral("Replace with:"),
                                             QLineEdit::Normal, {}, &ok));
  }
  // An empty search text is refused, but an empty replacement is allowed and deletes every match.
  if (!ok || text.empty()) return;
  // Remembered for Find Next and Find First, also after a replacement.
  findText_ = text;
  if (!AReplace) {
    aSearchFindNextExecute();
    return;
  }
  // Replaces through the whole document, wherever the caret was. Each insertion leaves the caret
  // behind the new text, so the loop ends even if the replacement contains the search text: "a" to
  // "aa" turns "aba" into "aabaa".
  RichEdit->moveCursor(QTextCursor::Start);
  while (RichEdit->find(ToQString(text))) RichEdit->textCursor().insertText(ToQString(by));
}

void TN_RichEditorForm::aSearchFindNextExecute() {
  if (findText_.empty()) return;
  // After a miss the search wraps to the top once. If that fails too, the caret stays at the start
  // of the document.
  if (!RichEdit->find(ToQString(findText_))) {
    RichEdit->moveCursor(QTextCursor::Start);
    RichEdit->find(ToQString(findText_));
  }
}

// Set up like the plain editor window: no Qt parent, linked to its owner by BaseFormInit and
// returned hidden.
TN_RichEditorForm* N_GetRichEditorForm(TN_BaseForm* AOwner) {
  auto* f = new TN_RichEditorForm;
  TN_BaseForm::BaseFormInit(f, AOwner);
  f->OpenDialog.InitialDir = N_TextFilesDir;
  f->AppendMode = false;
  return f;
}

// ---------------- the file-name frame's viewers ----------------

void N_InstallTextViewers() {
  // The frame passes a plain QWidget. The cast gives null when it is no TN_BaseForm, and the
  // window is then made without an owner.
  auto owner = [](QWidget* w) { return qobject_cast<TN_BaseForm*>(w); };
  // Starts from the hooks already installed, so any that are not assigned below keep their value.
  TN_FileViewerHooks h = N_FileViewerHooks();
  h.PlainText = [owner](const std::string& name, QWidget* ownerForm) {
    TN_PlainEditorForm* f = N_GetPlainEditorForm(owner(ownerForm));
    // Each call opens a window of its own, and the file is loaded before the window is shown.
    f->LoadFile(name);
    f->show();
  };
  h.RichText = [owner](const std::string& name, QWidget* ownerForm) {
    TN_RichEditorForm* f = N_GetRichEditorForm(owner(ownerForm));
    f->LoadFile(name);
    f->show();
  };
  h.Hex = [owner](const std::string& name, QWidget* ownerForm) {
    TN_PlainEditorForm* f = N_GetPlainEditorForm(owner(ownerForm));
    f->LoadFileAsHex(name);
    f->show();
  };
  h.Picture = [owner](const std::string& name, QWidget* ownerForm) { N_ViewPictureFile(name, owner(ownerForm)); };
  // h is a local copy, so the new viewers take effect only when it is handed back here.
  N_SetFileViewerHooks(h);
}
