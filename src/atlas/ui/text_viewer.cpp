// The viewer's frame: the memo shows exactly a page of rows, the scroll bar
// runs over the file's bytes and stands at the first shown row; line and
// page steps, thumb moves and the keys move the pager and show the page
// again, keeping the caret where it was on the screen.
#include "atlas/ui/text_viewer.h"

#include <QEvent>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>
#include <climits>

#include "platform/text.h"
#include "platform/ui/messages_qt.h"

// Ties a pager, which decides which rows make up the page, to a read-only memo and a scroll bar. A
// bar action, a key or a resize first changes the pager's position or page height, and ShowPage
// then reads the rows back and redraws memo and bar from them. The handlers share the byte-to-bar
// scale and the starts of the first and last rows drawn, and they do nothing until OpenFile has
// succeeded. The modal opener builds a form around one such frame and lays it out before opening
// the file.
TK_FrameTextView::TK_FrameTextView(QWidget* AParent) : QWidget(AParent) {
  setObjectName("K_FrTextView");
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName("Memo");
  Memo->setReadOnly(true);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Memo->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  Memo->installEventFilter(this);
  Memo->viewport()->installEventFilter(this);
  ScrollBar = new QScrollBar(Qt::Vertical, this);
  ScrollBar->setObjectName("ScrollBar");
  ScrollBar->setRange(0, 0);
  ScrollBar->setPageStep(0);
  lay->addWidget(Memo, 1);
  lay->addWidget(ScrollBar);
  pager_ = std::make_unique<TK_TextPager>(disk_);
  // Qt emits actionTriggered once the slider position is set but before the value follows, so the
  // handler can still correct the position to a row start.
  connect(ScrollBar, &QScrollBar::actionTriggered, this, [this](int a) { ScrollBarAction(a); });
  connect(ScrollBar, &QScrollBar::sliderReleased, this, [this] {
    if (Opened()) ScrollBar->setValue(BarPos(pager_->TopPos()));
  });
}

TK_FrameTextView::~TK_FrameTextView() = default;

// The old pager's position goes with it; forgetting the last drawn rows makes the next page count
// as new.
void TK_FrameTextView::SetReader(TK_TextFileReader* AReader) {
  pager_ = std::make_unique<TK_TextPager>(AReader ? *AReader : static_cast<TK_TextFileReader&>(disk_));
  lastFirst_ = lastLast_ = -1;
}

// QFontInfo describes the font really in use and gives a pixel size even when the font was set in
// points.
int32_t TK_FrameTextView::MemoPageLines() const {
  const QFontInfo fi(Memo->font());
  return K_TextViewPageLines(Memo->viewport()->height(), fi.pixelSize());
}

int32_t TK_FrameTextView::BarPos(int64_t APos) const { return int32_t(APos / scale_); }

bool TK_FrameTextView::OpenFile(const std::string& AFileName, double RelPos) {
  pager_->SetPageLines(MemoPageLines());
  if (!pager_->OpenFile(AFileName, RelPos)) return false;
  lastFirst_ = lastLast_ = -1;
  const int64_t size = pager_->FileSize();
  // Keeps the bar's maximum within an int: 5,000,000,000 bytes give 2 + 1 = 3, so the bar ends at
  // 1,666,666,666.
  scale_ = size / INT_MAX + 1;
  ScrollBar->setRange(0, BarPos(size));
  ScrollBar->setValue(0);
  ShowPage(true);
  return true;
}

void TK_FrameTextView::ShowPage(bool Force) {
  if (!Opened()) return;
  if (window()->isVisible()) Memo->setFocus();
  const std::vector<TK_TextRow> rows = pager_->Page();
  const int64_t size = pager_->FileSize();  // the file may have grown
  scale_ = size / INT_MAX + 1;
  ScrollBar->setRange(0, BarPos(size));
  const int64_t first = rows.empty() ? -1 : rows.front().Start;
  const int64_t last = rows.empty() ? -1 : rows.back().Start;
  // During a thumb drag the bar is left alone, or the thumb would jump away from the mouse.
  if (!scrolling_ || !ScrollBar->isSliderDown()) ScrollBar->setValue(BarPos(pager_->TopPos()));
  // A page shorter than the memo keeps its first and last rows when the height changes, so
  // FrameResize has to force the redraw that adds blank lines.
  if (!Force && first == lastFirst_ && last == lastLast_) return;
  QStringList lines;
  int64_t shown = 0;
  for (const TK_TextRow& r : rows) {
    QString t = p3::ToQString(r.Text);
    t.replace(QChar(0), QChar(' '));
    lines << t;
    // Row terminators count too, since the page step below is measured in file bytes.
    shown += int64_t(r.Text.size()) + r.TermLen;
  }
  while (lines.size() < pager_->PageLines()) lines << QString();
  // setPlainText resets the caret, so its row and column are kept and put back afterwards.
  const QTextCursor old = Memo->textCursor();
  const int block = old.blockNumber(), column = old.positionInBlock();
  Memo->setUpdatesEnabled(false);
  Memo->setPlainText(lines.join('\n'));
  QTextCursor c(Memo->document()->findBlockByNumber(std::min(block, Memo->document()->blockCount() - 1)));
  // A block's length includes its separator: on a 12-character row it is 13, and a caret from
  // column 40 lands at 12, the row's end.
  c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, std::min(column, c.block().length() - 1));
  Memo->setTextCursor(c);
  Memo->setUpdatesEnabled(true);
  ScrollBar->setPageStep(int32_t(std::max<int64_t>(shown / scale_, 1)));
  lastFirst_ = first;
  lastLast_ = last;
}

// scrolling_ shuts out nested calls and tells ShowPage that a drag may be under way.
void TK_FrameTextView::ScrollBarAction(int AAction) {
  if (!Opened() || scrolling_) return;
  scrolling_ = true;
  switch (AAction) {
    case QAbstractSlider::SliderSingleStepAdd: pager_->LineDown(); break;
    case QAbstractSlider::SliderSingleStepSub: pager_->LineUp(); break;
    case QAbstractSlider::SliderPageStepAdd: pager_->PageDown(); break;
    case QAbstractSlider::SliderPageStepSub: pager_->PageUp(); break;
    case QAbstractSlider::SliderToMinimum: pager_->MoveToStart(); break;
    case QAbstractSlider::SliderToMaximum: pager_->MoveToEnd(); break;
    case QAbstractSlider::SliderMove: {
      const int64_t pos = int64_t(ScrollBar->sliderPosition()) * scale_;
      // BarPos rounds down, so the maximum can stand for a byte before the file's end; the last
      // unit therefore means the end itself.
      if (ScrollBar->sliderPosition() >= ScrollBar->maximum()) pager_->MoveToEnd();
      else pager_->MoveTo(pos);
      break;
    }
    default: break;
  }
  ShowPage();
  // the bar stands at the first shown row (not under a dragged thumb)
  if (!ScrollBar->isSliderDown()) ScrollBar->setSliderPosition(BarPos(pager_->TopPos()));
  scrolling_ = false;
}

// True means the key is used up; false lets the memo handle it, so Up and Down move the caret
// inside the page and scroll only from its first or last row.
bool TK_FrameTextView::MemoKeyDown(int AKey, Qt::KeyboardModifiers AModifiers) {
  if (!Opened()) return false;
  const bool ctrl = AModifiers & Qt::ControlModifier;
  const int line = Memo->textCursor().blockNumber();
  switch (AKey) {
    case Qt::Key_PageUp: ctrl ? pager_->MoveToStart() : pager_->PageUp(); break;
    case Qt::Key_PageDown: ctrl ? pager_->MoveToEnd() : pager_->PageDown(); break;
    case Qt::Key_Up:
      if (line != 0) return false;
      pager_->LineUp();
      break;
    case Qt::Key_Down:
      if (line != Memo->document()->blockCount() - 1) return false;
      pager_->LineDown();
      break;
    default: return false;
  }
  ShowPage();
  return true;
}

void TK_FrameTextView::FrameResize() {
  if (!Opened()) return;
  const int32_t n = MemoPageLines();
  if (n == pager_->PageLines()) return;
  // a view of the file's end (a log's newest lines) stays at the end
  const std::vector<TK_TextRow> rows = pager_->Page();
  // Has to be worked out while the pager still has the old height, because the new one changes
  // which row is last.
  const bool atEnd = !rows.empty() && rows.back().End() >= pager_->FileSize();
  pager_->SetPageLines(n);
  if (atEnd) pager_->MoveToEnd();
  ShowPage(true);
}

// The viewport is watched for resizing, not the memo, because its height also changes when the
// horizontal scroll bar appears.
bool TK_FrameTextView::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == Memo && AEvent->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(AEvent);
    if (MemoKeyDown(k->key(), k->modifiers())) return true;
  } else if (AWatched == Memo->viewport() && AEvent->type() == QEvent::Resize) {
    FrameResize();
  }
  return QWidget::eventFilter(AWatched, AEvent);
}

// ---- the form ----

TK_FormViewTextFile::TK_FormViewTextFile(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("K_FormViewTextFile");
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  Frame = new TK_FrameTextView(this);
  lay->addWidget(Frame);
  resize(640, 420);
}

bool K_ViewTextFile(const std::string& AFileName, const std::string& ACaption, TN_BaseForm* AOwner, double RelPos) {
  if (!TK_DiskTextReader().Exists(AFileName)) return false;
  auto* form = new TK_FormViewTextFile;
  TN_BaseForm::BaseFormInit(form, AOwner);
  if (!ACaption.empty()) form->SetCaption(ACaption);
  // Gives the memo its real size now; OpenFile counts the page's rows from the viewport's height.
  if (QLayout* l = form->layout()) l->activate();
  if (!form->Frame->OpenFile(AFileName, RelPos)) {
    form->Close();  // gone between the check and the opening
    return false;
  }
  form->ShowModal();
  return true;
}
