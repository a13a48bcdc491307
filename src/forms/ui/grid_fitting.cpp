// How the record-array grid window fits: the owner window sized to the
// grid, spare width spread over the columns, resizes handled once per
// event-loop turn, the current column kept as wide as its data, hints over
// the cell the mouse rests on and the top-left cell's text.
#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

#include "forms/grid_widths.h"
#include "forms/ui/grid_frame.h"
#include "forms/ui/base_form.h"
#include "platform/ui/messages_qt.h"

namespace {
int32_t ScrollBarExtent(const QWidget* w) { return w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w); }
}  // namespace

// The frame border counts twice, for top and bottom, and a hidden column header counts as nothing.
// The result is what the rows ask for, not what the widget has now; FitOwnerForm works from the
// difference.
int32_t TK_FrameRAEdit::GetGridHeight() const {
  const QHeaderView* top = SGrid->horizontalHeader();
  const QHeaderView* left = SGrid->verticalHeader();
  const int32_t header = top->isHidden() ? 0 : top->sizeHint().height();
  int32_t rows = left->length();
  // With one record shown and the fields across, a single row is the whole view, so the first
  // row's height stands for all. The count check keeps an empty grid from asking for section 0.
  if (Modes.Has(K_ramSingleRecord) && FieldsInCols() && left->count() > 0) rows = left->sectionSize(0);
  return 2 * SGrid->frameWidth() + header + rows;
}

int32_t TK_FrameRAEdit::GetGridWidth() const {
  const QHeaderView* top = SGrid->horizontalHeader();
  const QHeaderView* left = SGrid->verticalHeader();
  const int32_t header = left->isHidden() ? 0 : left->width();
  int32_t cols = top->length();
  if (Modes.Has(K_ramSingleRecord) && !FieldsInCols() && top->count() > 0) cols = top->sectionSize(0);
  return 2 * SGrid->frameWidth() + header + cols;
}

// Every row counts here, even in single-record mode where GetGridHeight takes just the first. Rows
// that fit exactly need no bar.
bool TK_FrameRAEdit::RowsNeedVScroll() const {
  const QHeaderView* top = SGrid->horizontalHeader();
  const int32_t header = top->isHidden() ? 0 : top->sizeHint().height();
  return 2 * SGrid->frameWidth() + header + SGrid->verticalHeader()->length() > height();
}

int32_t TK_FrameRAEdit::CompactAvailableWidth() const {
  const QHeaderView* left = SGrid->verticalHeader();
  const int32_t header = left->isHidden() ? 0 : left->width();
  // GridColCount() includes the heading column, so a count of 5 means 4 data columns and 4 pixels
  // of grid lines.
  const int32_t gridLines = SGrid->showGrid() ? GridColCount() - 1 : 0;
  return width() - 2 * SGrid->frameWidth() - header - gridLines - (RowsNeedVScroll() ? ScrollBarExtent(this) : 0);
}

// Works by difference: the owner changes by as much as this frame is short or over, on the
// assumption that the frame follows its owner pixel for pixel.
void TK_FrameRAEdit::FitOwnerForm() {
  QWidget* owner = window();
  if (NoOwnerFit || owner == this || !Columns) return;
  const int32_t needH = GetGridHeight(), needW = GetGridWidth();
  const bool keepH = Modes.Has(K_ramKeepOwnerHeight), keepW = Modes.Has(K_ramKeepOwnerWidth);
  const bool onlyGrow = Modes.Has(K_ramOnlyGrowOwner);
  QSize size = owner->size();
  // Negative means the frame is larger than the grid needs; K_ramOnlyGrowOwner ignores that side.
  // For example, a need of 300 in a frame of 260 takes an owner 400 high to 440.
  const int32_t dh = needH - height(), dw = needW - width();
  if (!keepH && !(onlyGrow && dh < 0)) size.rheight() += dh;
  if (!keepW && !(onlyGrow && dw < 0)) size.rwidth() += dw;
  const QRect work = owner->screen() ? owner->screen()->availableGeometry() : QRect();
  if (work.isValid()) size = size.boundedTo(work.size());
  // scroll-bar allowance: a short side makes room for the other's bar,
  // as far as the room is not there already
  const int32_t sb = ScrollBarExtent(this);
  // The frame's size as it will be after the resize: a frame 260 high in an owner going from 400
  // to 380 comes out at 240. Both tests below use these values, so the height added by the first
  // does not affect the second.
  const int32_t frameW = width() + size.width() - owner->width(), frameH = height() + size.height() - owner->height();
  if (frameW < needW && GridColCount() > 2 && !keepH && frameH < needH + sb)
    size.rheight() += std::min(sb, needH + sb - frameH);
  // Only the missing part is added: with a 16 pixel bar, a needed width of 300 and a frame of 310,
  // the owner gains 6.
  if (frameH < needH && !keepW && frameW < needW + sb) size.rwidth() += std::min(sb, needW + sb - frameW);
  // The bar allowance may have passed the work area again. The tool bar width comes after this
  // bound and so wins over it.
  if (work.isValid()) size = size.boundedTo(work.size());
  // never narrower than the window's tool bars need
  if (owner->isWindow()) size.setWidth(std::max(size.width(), K_ToolBarsWidth(owner)));
  if (size == owner->size()) return;
  owner->resize(size);
  // inside the work area, narrower rather than moved (the window keeps its
  // place; its grid scrolls)
  if (work.isValid() && owner->isWindow())
    K_KeepInWorkArea(owner, std::max(owner->minimumWidth(), owner->minimumSizeHint().width()));
  if (owner->layout()) {
    // a hidden owner gets no resize event: lay it out now
    owner->layout()->invalidate();
    owner->layout()->activate();
  }
}

void TK_FrameRAEdit::FitColsToWindow() {
  if (!Modes.Has(K_ramFitColsToWindow) || !Columns) return;
  const int32_t need = GetGridWidth() + (RowsNeedVScroll() ? ScrollBarExtent(this) : 0);
  const int32_t spare = width() - need;
  const int32_t lines = GridColCount() - 1;
  if (lines <= 0 || spare == 0) return;
  std::vector<int32_t> widths(size_t(lines), 0);
  std::vector<uint8_t> skipped(size_t(lines), 0);
  for (int32_t i = 0; i < lines; ++i) {
    widths[size_t(i)] = SGrid->columnWidth(i);
    int32_t dc, dr;
    GetDataPos(i + 1, 1, dc, dr);
    skipped[size_t(i)] = FieldsInCols() && dc >= 0 && size_t(dc) < Columns->size() &&
                         (*Columns)[size_t(dc)].Flags.Has(K_racSeparator);
  }
  if (spare > 0) {
    // GetGridWidth counted only the first column here, since each column is a whole record, so
    // each one gets the full spare width instead of a share.
    if (Modes.Has(K_ramSingleRecord) && !FieldsInCols())
      for (int32_t& w : widths) w += spare;
    else
      K_SpreadSpareWidth(widths, skipped, spare);
  } else {
    // When space is short only the last column gives way, and only if it stays above the floor.
    // With a floor of 50, a last column of 120 and 30 missing, it becomes 90; with 80 missing it
    // stays 120 and the grid scrolls.
    const int32_t mode = WidthMode();
    const int32_t floor = FrDescr ? std::max(FrDescr->ColMinWidth.Get(), FrDescr->SepWidth.Get()) : 0;
    if ((mode == K_crmCompact || mode == K_crmNormal || GridColCount() == 2) && widths.back() + spare > floor)
      widths.back() += spare;
  }
  for (int32_t i = 0; i < lines; ++i)
    if (SGrid->columnWidth(i) != widths[size_t(i)]) SGrid->setColumnWidth(i, widths[size_t(i)]);
}

void TK_FrameRAEdit::FrameResize() {
  // FitOwnerForm reads this flag, and the viewport's paint event clears Built, so a resize that
  // finds Built false leaves the owner's size alone.
  NoOwnerFit = !Built;
  RebuildGridInfo();
  FitOwnerForm();
  FitColsToWindow();
}

void TK_FrameRAEdit::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (resizePending_) return;
  resizePending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the work, because fitting the owner can resize this frame again and that
        // resize must queue its own turn.
        resizePending_ = false;
        FrameResize();
      },
      Qt::QueuedConnection);
}

void TK_FrameRAEdit::FitCurColAfterMove(int32_t oldGridCol, int32_t oldDataLine) {
  if (!Modes.Has(K_ramFitCurCol) || WidthMode() == K_crmNormal || !Columns) return;
  // The caller's oldDataLine must be of the same kind: a data column when fields run across,
  // otherwise a data row.
  const int32_t line = FieldsInCols() ? CurDataCol : CurDataRow;
  if (CurGridCol == 0 || line != oldDataLine || CurGridCol != oldGridCol) RebuildGridInfo();
}

void TK_FrameRAEdit::GridMouseMove(int32_t gridCol, int32_t gridRow) {
  int32_t dc = -1, dr = -1;
  if (gridCol >= 1 && gridRow >= 1) GetDataPos(gridCol, gridRow, dc, dr);
  if (dc < 0 || dr < 0 || !Columns || size_t(dc) >= Columns->size()) {
    HintCol = HintRow = -1;
    GridHint.clear();
    return;
  }
  // The first move onto a cell only records it and clears the hint; a second move within the same
  // cell sets the text. The comparison must therefore come before HintCol and HintRow are
  // overwritten.
  const bool same = dc == HintCol && dr == HintRow;
  HintCol = dc;
  HintRow = dr;
  GridHint = same ? (*Columns)[size_t(dc)].Hint : std::string();
}

bool TK_FrameRAEdit::eventFilter(QObject* watched, QEvent* e) {
  if (const std::optional<bool> taken = EditingEventFilter(watched, e)) return *taken;
  if (watched == SGrid->viewport()) {
    switch (e->type()) {
      case QEvent::Paint:
        Built = false;
        break;
      case QEvent::MouseMove: {
        // Model indexes start at 0 while grid positions keep 0 for the headings, hence the added
        // 1. Past the last cell the index is invalid and the hint is dropped.
        const QModelIndex i = SGrid->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        if (i.isValid()) GridMouseMove(i.column() + 1, i.row() + 1);
        else GridMouseMove(-1, -1);
        break;
      }
      case QEvent::Leave:
        GridMouseMove(-1, -1);
        break;
      case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(e);
        if (GridHint.empty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), p3::ToQString(GridHint), SGrid->viewport());
        // Taking the event keeps the view from showing a tool tip of its own.
        return true;
      }
      default:
        break;
    }
  } else if (watched == corner_ && e->type() == QEvent::Paint) {
    QPainter p(corner_);
    const QRect r = corner_->rect();
    p.fillRect(r, palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::ButtonText));
    if (FrDescr)
      p.drawText(r.adjusted(CellMargin, 0, -CellMargin, 0), Qt::AlignLeft | Qt::AlignVCenter,
                 p3::ToQString(FrDescr->TopLeftText.Str()));
    // Returning true replaces the button's own painting, which would otherwise draw over this
    // text.
    return true;
  }
  return QWidget::eventFilter(watched, e);
}
