// The info window and the "Watch Info" window.
#include "forms/ui/info_forms.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>
#include <QVBoxLayout>

#include "forms/ui/window_kit.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/ui/messages_qt.h"

using p3::FromQString;
using p3::ToQString;

namespace {
// One name for the three file buttons, so that they append to, read and delete the same file.
const char kInfoFile[] = "a_info.txt";

// Returned by reference so that N_GetInfoForm and N_FreeInfoForm can set the pointer; null means
// there is no window now.
TN_InfoForm*& InfoForm() {
  static TN_InfoForm* f = nullptr;
  return f;
}

// Takes one line from each text block. A memo holding a single empty line cannot be told from an
// empty one and gives no lines, while two empty lines stay two.
p3::TStringList MemoLines(const QPlainTextEdit* m) {
  p3::TStringList l;
  for (QTextBlock b = m->document()->begin(); b.isValid(); b = b.next()) l.Add(FromQString(b.text()));
  if (l.Count() == 1 && l[0].empty()) l.Clear();  // an empty document has one empty block
  return l;
}
}  // namespace

// ---- info window ----

TN_InfoForm::TN_InfoForm(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("N_InfoForm");
  SetCaption("N_InfoForm");
  resize(388, 481);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  ToolBar = new QToolBar(this);
  auto add = [this](const char* hint, const char* name) {
    return p3::AddAction(ToolBar, name, QString::fromLatin1(hint), QString::fromLatin1(hint));
  };
  tbClearLines = add("Clear all lines", "tbClearLines");
  ToolButton2 = add("Clear file a_info.txt", "ToolButton2");
  ToolBar->addSeparator();
  ToolButton4 = add("Add to file a_info.txt", "ToolButton4");
  ToolButton5 = add("Read from file a_info.txt", "ToolButton5");
  ToolBar->addSeparator();
  tbWrap = add("Word wrap", "tbWrap");
  tbWrap->setCheckable(true);
  tbWrap->setChecked(true);
  lay->addWidget(ToolBar);
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName("Memo");
  Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  lay->addWidget(Memo, 1);
  // Called by hand because the button was checked before the memo existed and before toggled was
  // connected, so no signal has set the wrap mode yet.
  tbWrapClick(true);
  connect(tbClearLines, &QAction::triggered, this, &TN_InfoForm::tbClearLinesClick);
  connect(ToolButton2, &QAction::triggered, this, &TN_InfoForm::ToolButton2Click);
  connect(ToolButton4, &QAction::triggered, this, &TN_InfoForm::ToolButton4Click);
  connect(ToolButton5, &QAction::triggered, this, &TN_InfoForm::ToolButton5Click);
  connect(tbWrap, &QAction::toggled, this, &TN_InfoForm::tbWrapClick);
}

void TN_InfoForm::Append(const std::string& ALine) { Memo->appendPlainText(ToQString(ALine)); }

// Brings back a window the user has closed, unless Showing is off. AFocus is the control that had
// the focus before the lines were added; it gets the focus back only when RestoreFocus is on and
// the focus has really moved.
void TN_InfoForm::AfterAdd(QWidget* AFocus) {
  if (isHidden() && Showing) show();
  if (RestoreFocus && AFocus && QApplication::focusWidget() != AFocus) {
    AFocus->activateWindow();
    AFocus->setFocus();
  }
}

void TN_InfoForm::ShowStr(const std::string& AText) {
  // A control text is a zero character and one letter. It is consumed here and never reaches the
  // memo, even when the letter is neither F nor S.
  if (AText.size() == 2 && AText[0] == '\0') {
    if (AText[1] == 'F') {
      RestoreFocus = !RestoreFocus;
    } else if (AText[1] == 'S') {
      Showing = !Showing;
      setVisible(!isVisible());
      if (isVisible() && HiddenLines.Count() > 0) {
        // The lines held back go in in their order of arrival, and the list is then emptied so
        // that they do not appear twice.
        for (int i = 0; i < HiddenLines.Count(); ++i) Append(HiddenLines[i]);
        HiddenLines.Clear();
      }
    }
    return;
  }
  // Read before anything is added, since AfterAdd may show the window and so move the focus.
  QWidget* focus = QApplication::focusWidget();
  if (Showing)
    Append(AText);
  else
    HiddenLines.Add(AText);
  AfterAdd(focus);
}

// AfterAdd runs once for the whole batch, also for an empty list, which can therefore still bring
// the window back.
void TN_InfoForm::ShowStrings(const p3::TStringList& ALines) {
  QWidget* focus = QApplication::focusWidget();
  for (int i = 0; i < ALines.Count(); ++i) {
    if (Showing)
      Append(ALines[i]);
    else
      HiddenLines.Add(ALines[i]);
  }
  AfterAdd(focus);
}

p3::TStringList TN_InfoForm::Lines() const { return MemoLines(Memo); }

void TN_InfoForm::tbClearLinesClick() { Memo->clear(); }

void TN_InfoForm::ToolButton2Click() {
  if (p3::FileExists(kInfoFile)) p3::DeleteFile(kInfoFile);
}

// Appends by reading the old bytes, adding a dated heading, the memo's lines and a blank line, and
// writing the whole back. A file that does not exist yet counts as empty.
void TN_InfoForm::ToolButton4Click() {
  std::string bytes;
  if (!p3::TryReadFileBytes(kInfoFile, bytes)) bytes.clear();
  bytes += "InfoForm.Memo from  " + p3::FormatDateTime("dd.mm.yyyy hh:nn:ss", p3::Now()) + "\r\n";
  const p3::TStringList lines = Lines();
  for (int i = 0; i < lines.Count(); ++i) bytes += lines[i] + "\r\n";
  bytes += "\r\n";
  p3::WriteFileAtomic(kInfoFile, bytes);
}

void TN_InfoForm::ToolButton5Click() {
  if (p3::FileExists(kInfoFile)) {
    p3::TStringList l;
    l.LoadFromFile(kInfoFile);
    QStringList q;
    for (int i = 0; i < l.Count(); ++i) q << ToQString(l[i]);
    // Replaces the memo's text rather than adding to it. Without the file the text stays and only
    // a beep is heard; the cursor goes to the end in both cases.
    Memo->setPlainText(q.join('\n'));
  } else {
    QApplication::beep();
  }
  Memo->moveCursor(QTextCursor::End);
  Memo->ensureCursorVisible();
}

void TN_InfoForm::tbWrapClick(bool AWrap) {
  Memo->setLineWrapMode(AWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  Memo->setHorizontalScrollBarPolicy(AWrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
}

// Hiding keeps the object and its text, so the pointer behind N_GetInfoForm stays valid after the
// user closes the window.
void TN_InfoForm::FormClose(TN_CloseAction& Action) { Action = caHide; }

TN_InfoForm* N_GetInfoForm() {
  // Made without a parent, so no other widget deletes it; N_FreeInfoForm has to.
  if (!InfoForm()) InfoForm() = new TN_InfoForm;
  return InfoForm();
}

TN_InfoForm* N_OpenInfoForm() { return InfoForm() && InfoForm()->isVisible() ? InfoForm() : nullptr; }

void N_FreeInfoForm() {
  delete InfoForm();
  // Reset so that a later N_GetInfoForm makes a new window instead of returning a deleted one.
  InfoForm() = nullptr;
}

// ---- watch window ----

TK_FormInfoWatch::TK_FormInfoWatch(TK_InfoWatch* AWatch, QWidget* AParent) : TN_BaseForm(AParent), watch_(AWatch) {
  setObjectName("K_FormInfoWatch");
  SetCaption("Watch Info");
  resize(500, 300);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName("Memo");
  Memo->setReadOnly(true);
  Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  lay->addWidget(Memo);
}

void TK_FormInfoWatch::SetPlacement(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  // A zero width or height keeps the present one: 0 by 400 on a window 500 wide gives 500 by 400.
  SetBounds(ALeft, ATop, AWidth ? AWidth : Width(), AHeight ? AHeight : Height());
}

void TK_FormInfoWatch::GetPlacement(int32_t& ALeft, int32_t& ATop, int32_t& AWidth, int32_t& AHeight) const {
  ALeft = Left();
  ATop = Top();
  AWidth = Width();
  AHeight = Height();
}

void TK_FormInfoWatch::ShowWindow() { show(); }

void TK_FormInfoWatch::AppendLine(const std::string& ALine) { Memo->appendPlainText(ToQString(ALine)); }

void TK_FormInfoWatch::DeleteFirstLine() {
  QTextCursor c(Memo->document()->firstBlock());
  c.select(QTextCursor::BlockUnderCursor);
  // Extends the selection over the line break, as otherwise an empty line would remain at the top.
  // With a single line there is no next block, and just its text goes.
  c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
  c.removeSelectedText();
}

void TK_FormInfoWatch::Release() {
  // Cleared first so that a later close does not call back into the watch. deleteLater leaves the
  // object alive until control is back in the event loop, so Release may be called from the
  // window's own handlers.
  watch_ = nullptr;
  hide();
  deleteLater();
}

void TK_FormInfoWatch::FormClose(TN_CloseAction& Action) {
  // The pointer is null after Release or an earlier close, so the watch is told at most once.
  if (watch_) watch_->WindowClosed();
  watch_ = nullptr;
  TN_BaseForm::FormClose(Action);
}

p3::TStringList TK_FormInfoWatch::Lines() const { return MemoLines(Memo); }
