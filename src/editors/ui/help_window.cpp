// The help window (topics of plain-text help files with content, see-also
// and history menus) and the single memo window.
#include "editors/ui/help_window.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/text_scan.h"
#include "forms/hooks.h"
#include "raster/hooks.h"
#include "platform/ui/messages_qt.h"

namespace {

// The button takes no click action of its own: InstantPopup opens Menu at once. Hint may be null
// or empty, and then no tooltip is set.
QToolButton* MenuButton(QToolBar* Bar, const char* Name, const char* Caption, const char* Hint, QMenu* Menu) {
  auto* b = new QToolButton(Bar);
  b->setObjectName(Name);
  b->setText(Caption);
  if (Hint && *Hint) b->setToolTip(Hint);
  b->setMenu(Menu);
  b->setPopupMode(QToolButton::InstantPopup);
  Bar->addWidget(b);
  return b;
}

}  // namespace

TN_HelpForm::TN_HelpForm(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("N_HelpForm");
  SetCaption("Help Window");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  ContentMenu = new QMenu(this);
  ContentMenu->setObjectName("ContentMenu");
  SeeAlsoMenu = new QMenu(this);
  SeeAlsoMenu->setObjectName("SeeAlsoMenu");
  HistoryMenu = new QMenu(this);
  HistoryMenu->setObjectName("HistoryMenu");
  OtherMenu = new QMenu(this);
  OtherMenu->setObjectName("OtherMenu");
  OtherMenu->addAction("Not yet");
  tbContent = MenuButton(ToolBar1, "tbContent", " Content ", "Show Help Content", ContentMenu);
  tbSeeAlso = MenuButton(ToolBar1, "tbSeeAlso", " See Also ", "See Also", SeeAlsoMenu);
  tbHistory = MenuButton(ToolBar1, "tbHistory", " History ", "", HistoryMenu);
  tbOther = MenuButton(ToolBar1, "tbOther", " Other ", "Help Params and Actions", OtherMenu);
  bnCopyToClipboard = new QToolButton(ToolBar1);
  bnCopyToClipboard->setObjectName("bnCopyToClipboard");
  bnCopyToClipboard->setText("Copy");
  bnCopyToClipboard->setToolTip("Copy Topic to Clipboard");
  ToolBar1->addWidget(bnCopyToClipboard);
  v->addWidget(ToolBar1);
  RichEdit = new QTextEdit(this);
  RichEdit->setObjectName("RichEdit");
  RichEdit->setReadOnly(true);
  RichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The help files break their own lines.
  RichEdit->setLineWrapMode(QTextEdit::NoWrap);
  // The style hint and fixed pitch steer Qt to another monospaced font where Courier New is
  // missing, so text aligned with spaces keeps its columns.
  QFont f("Courier New");
  f.setStyleHint(QFont::Monospace);
  f.setFixedPitch(true);
  f.setPixelSize(13);
  RichEdit->setFont(f);
  v->addWidget(RichEdit, 1);
  // One handler serves the three topic menus; ShowTopic finds out which of them holds the item.
  // OtherMenu has no entry list and stays unconnected.
  for (QMenu* m : {ContentMenu, SeeAlsoMenu, HistoryMenu})
    connect(m, &QMenu::triggered, this, [this](QAction* a) { ShowTopic(a); });
  connect(bnCopyToClipboard, &QToolButton::clicked, this, [this] { bnCopyToClipboardClick(); });
  resize(720, 420);
}

TN_HelpForm::~TN_HelpForm() = default;

// Loads a topic into this window, rebuilds the see-also menu, adds a history item and shows the
// window. An empty file name returns before anything is changed or shown.
void TN_HelpForm::ShowHelpTopic(const std::string& AFileName, const std::string& ATopic) {
  if (AFileName.empty()) return;
  const TN_HelpTopicText t = N_ReadHelpTopic(AFileName, ATopic);
  // A fresh document: nothing of the last topic's formats is carried over.
  RichEdit->clear();
  // clear() keeps the current character format when the caret is already at the start, which is
  // where this method leaves it, inside the bold title. Without this reset setPlainText could make
  // the whole next topic bold.
  RichEdit->setCurrentCharFormat(QTextCharFormat());
  // Menu and entry list are cleared and refilled together, because ShowTopicOf uses an item's
  // position in the menu as its index in the list.
  SeeAlsoMenu->clear();
  SeeAlsoEntries.clear();
  QStringList lines;
  for (const std::string& l : t.Lines) lines << p3::ToQString(l);
  RichEdit->setPlainText(lines.join('\n'));
  for (const TN_HelpEntry& e : t.SeeAlso) {
    SeeAlsoEntries.push_back(e);
    SeeAlsoMenu->addAction(p3::ToQString(e.Caption));
  }
  // Newest first and without removing repeats: showing A, then B, then picking A from the history
  // gives A, B, A. A topic without a user name is listed under its topic name.
  HistoryEntries.insert(HistoryEntries.begin(), TN_HelpEntry{AFileName, ATopic, t.UserName.empty() ? ATopic : t.UserName});
  auto* item = new QAction(p3::ToQString(HistoryEntries.front().Caption), HistoryMenu);
  // The new item goes before the former first one, to match the insertion at the front of
  // HistoryEntries.
  const QList<QAction*> old = HistoryMenu->actions();
  if (old.isEmpty()) HistoryMenu->addAction(item);
  else HistoryMenu->insertAction(old.front(), item);
  CurFileName = AFileName;
  CurTopic = ATopic;
  // The first line bold and centred, the caret at the start.
  QTextCursor c(RichEdit->document());
  // Each line of the plain text is a block of its own, so start to end of block selects exactly
  // the title line.
  c.movePosition(QTextCursor::Start);
  c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  c.mergeCharFormat(bold);
  QTextBlockFormat centre;
  centre.setAlignment(Qt::AlignHCenter);
  c.mergeBlockFormat(centre);
  c.movePosition(QTextCursor::Start);
  RichEdit->setTextCursor(c);
  show();
}

void TN_HelpForm::ShowTopicOf(QMenu* AMenu, int32_t AIndex, bool AShift) {
  const std::vector<TN_HelpEntry>* list = AMenu == ContentMenu   ? &ContentEntries
                                          : AMenu == SeeAlsoMenu ? &SeeAlsoEntries
                                          : AMenu == HistoryMenu ? &HistoryEntries
                                                                 : nullptr;
  if (!list || AIndex < 0 || size_t(AIndex) >= list->size()) return;
  // A copy, not a reference: ShowHelpTopic clears SeeAlsoEntries and inserts into HistoryEntries,
  // either of which would invalidate the strings it is still reading.
  const TN_HelpEntry e = (*list)[size_t(AIndex)];
  // With Shift the topic opens in a new window, which starts a history of its own; otherwise this
  // window is reused.
  if (AShift) N_ShowHelpTopic(e.FileName, e.Topic, this);
  else ShowHelpTopic(e.FileName, e.Topic);
}

void TN_HelpForm::ShowTopic(QAction* AItem) {
  if (!AItem) return;
  const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
  for (QMenu* m : {ContentMenu, SeeAlsoMenu, HistoryMenu}) {
    // indexOf gives -1 for a menu that doesn't hold the item, so the search goes on to the next
    // menu.
    const int32_t ind = int32_t(m->actions().indexOf(AItem));
    if (ind >= 0) {
      ShowTopicOf(m, ind, shift);
      return;
    }
  }
}

void TN_HelpForm::bnCopyToClipboardClick() {
  // The copy leaves the window's own selection as it was.
  if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(RichEdit->toPlainText());
}

std::string TN_HelpForm::TopicText() const { return p3::FromQString(RichEdit->toPlainText()); }

void TN_HelpForm::FormClose(TN_CloseAction& Action) {
  ContentEntries.clear();
  SeeAlsoEntries.clear();
  HistoryEntries.clear();
  // N_CloseActionFree comes after the base class, so the base handler can't overwrite what it puts
  // in Action.
  TN_BaseForm::FormClose(Action);
  N_CloseActionFree(Action);
}

void TN_HelpForm::CurStateToMemIni() { TN_BaseForm::CurStateToMemIni(); }
void TN_HelpForm::MemIniToCurState() { TN_BaseForm::MemIniToCurState(); }

// Builds the form and fills its content menu, list and menu in the same order, but doesn't show
// it; ShowHelpTopic does that.
TN_HelpForm* N_CreateHelpForm(TN_BaseForm* AOwner) {
  auto* f = new TN_HelpForm;
  TN_BaseForm::BaseFormInit(f, AOwner);
  for (const TN_HelpEntry& e : N_GetHelpContent()) {
    f->ContentEntries.push_back(e);
    f->ContentMenu->addAction(p3::ToQString(e.Caption));
  }
  return f;
}

TN_HelpForm* N_ShowHelpTopic(const std::string& AFileName, const std::string& ATopic, TN_BaseForm* AOwner) {
  TN_HelpForm* f = N_CreateHelpForm(AOwner);
  f->ShowHelpTopic(AFileName, ATopic);
  return f;
}

TN_HelpForm* N_ShowHelpByText(const std::string& AText, TN_BaseForm* AOwner) {
  // Both scans work on the same local copy: the first token is the file, the second the topic, and
  // the rest is ignored.
  std::string rest = AText, file, topic;
  N_ScanToken(rest, file);
  N_ScanToken(rest, topic);
  return N_ShowHelpTopic(file, topic, AOwner);
}

void N_InstallHelpWindow() {
  // Starting from the installed hooks and replacing one member keeps the others as they were.
  TN_HelpHooks h = N_HelpHooks();
  h.ShowTopic = [](const std::string& ATopic, void* AOwnerForm) {
    // The pointer must have been a QWidget* when it became void*, since this cast can't check it.
    // A null or a widget that isn't a TN_BaseForm gives a null owner.
    auto* w = static_cast<QWidget*>(AOwnerForm);
    N_ShowHelpByText(ATopic, qobject_cast<TN_BaseForm*>(w));
  };
  N_SetHelpHooks(h);
  // the raster frame's numbered status lines go to the memo window
  TN_RFMemoHooks m = N_RFMemoHooks();
  m.GetMemo = [](bool AOpen) -> TN_RFMemo* { return AOpen ? N_GetMemoForm() : N_MemoFormIfOpen(); };
  N_SetRFMemoHooks(m);
}

// ---------------------------------------------------------------- memo window

namespace {
// Becomes null by itself when the form is deleted on closing, so the next N_GetMemoForm builds a
// new one.
QPointer<TN_MemoForm> g_memoForm;
}

TN_MemoForm::TN_MemoForm(QWidget* AParent) : QWidget(AParent) {
  setObjectName("N_MemoForm");
  setWindowTitle("N_MemoForm");
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName("Memo");
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  v->addWidget(Memo);
  resize(500, 160);
}

void TN_MemoForm::AddLine(const std::string& ALine) {
  MemoLines.push_back(ALine);
  Memo->appendPlainText(p3::ToQString(ALine));
}

// Rebuilds the shown text from MemoLines after the list was changed directly; text typed into the
// memo is lost. AddLine needs no such rebuild, as it extends both.
void TN_MemoForm::LinesChanged() {
  std::string text;
  for (size_t i = 0; i < MemoLines.size(); ++i) {
    if (i) text += '\n';
    text += MemoLines[i];
  }
  Memo->setPlainText(p3::ToQString(text));
}

TN_MemoForm* N_MemoFormIfOpen() { return g_memoForm.data(); }

TN_MemoForm* N_GetMemoForm() {
  if (g_memoForm) return g_memoForm.data();
  auto* f = new TN_MemoForm;
  g_memoForm = f;
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect wa = s->availableGeometry();
    // QRect::bottom() is top + height - 1, hence the + 1. With a work area from 0 to 1039 and a
    // form height of 160, the form's y is 1040 - 160 = 880.
    f->move(wa.left(), wa.bottom() + 1 - f->height());
  }
  // Read before show(), so that a window that loses activation to the memo despite
  // WA_ShowWithoutActivating gets it back.
  QWidget* focused = QApplication::activeWindow();
  f->show();
  if (focused && focused != f) focused->activateWindow();
  return f;
}
