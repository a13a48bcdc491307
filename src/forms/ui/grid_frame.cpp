// The record-array grid window: a QTableView whose model reads the frame's
// cell pointers through the viewers, a delegate that lets the viewers draw
// on a QPainter, kept text widths, colours by the frame description,
// selection, marks and navigation in grid coordinates.
#include "forms/ui/grid_frame.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QAction>
#include <QItemSelectionModel>
#include <qdrawutil.h>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

#include "forms/grid_widths.h"
#include "forms/ui/startup_forms.h"
#include "platform/format.h"
#include "platform/ui/messages_qt.h"
#include "platform/window_system.h"

namespace {

// Colours are packed as 0x00BBGGRR, with red in the low byte, so 0x0000FF becomes pure red. The
// top byte is ignored, which means -1 would come out as white; callers that use -1 for "no colour"
// have to test for it first.
QColor ToQColor(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The viewers' canvas over a QPainter.
class PainterCanvas : public TK_RAFCanvas {
public:
  // The painter is kept by reference, so a canvas must not outlive the paint call it was made in.
  PainterCanvas(QPainter& p, int32_t brush) : p_(p), brush_(brush) {}
  void FillRect(const TK_RAFRect& r, int32_t color) override {
    // Right and Bottom lie one past the last pixel, hence plain differences give the size: Left 10
    // and Right 30 fill 20 pixels.
    p_.fillRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), ToQColor(color));
  }
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t color) override {
    // Saving and restoring keeps this pen from leaking into whatever the viewer or the view draws
    // next with the same painter.
    p_.save();
    p_.setPen(QPen(ToQColor(color), width));
    p_.drawLine(x1, y1, x2, y2);
    p_.restore();
  }
  void Text(const TK_RAFRect& r, const std::string& text, int32_t hAlign, int32_t vAlign, int32_t color,
            int32_t margin) override {
    // The margin comes off both sides but not off the height. A cell 10 pixels wide with a margin
    // of 6 would give -2, so the width stops at 0.
    const QRect box(r.Left + margin, r.Top, std::max(0, r.Right - r.Left - 2 * margin), r.Bottom - r.Top);
    // Codes without a case of their own fall back to left here and to vertically centred on the
    // next line.
    Qt::Alignment a = hAlign == 3 ? Qt::AlignRight : hAlign == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    a |= vAlign == 1 ? Qt::AlignTop : vAlign == 3 ? Qt::AlignBottom : Qt::AlignVCenter;
    p_.save();
    p_.setPen(ToQColor(color));
    // measured widths are whole pixels: a text as wide as its box stays whole
    const QString t = p3::ToQString(text);
    const bool fits = p_.fontMetrics().horizontalAdvance(t) <= box.width();
    p_.drawText(box, a, fits ? t : p_.fontMetrics().elidedText(t, Qt::ElideRight, box.width()));
    p_.restore();
  }
  void Icon(int32_t index, int32_t x, int32_t yCentre) override {
    // With no buttons form, or an index outside its list, no icon is drawn and the rest of the
    // cell is unaffected.
    if (!N_ButtonsForm || index < 0 || index >= N_ButtonsForm->IconsList.size()) return;
    const QPixmap& icon = N_ButtonsForm->IconsList[index];
    p_.drawPixmap(x, yCentre - icon.height() / 2, icon);
  }
  int32_t BrushColor() const override { return brush_; }

private:
  QPainter& p_;
  int32_t brush_;
};

}  // namespace

// ---------------------------------------------------------------- the model

class TK_RAGridModel : public QAbstractTableModel {
public:
  // No QObject parent is passed, so the frame's destructor has to delete the model itself.
  explicit TK_RAGridModel(TK_FrameRAEdit* f) : f_(f) {}
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : std::max(0, f_->GridRowCount() - 1);
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : std::max(0, f_->GridColCount() - 1);
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // Colours, fonts and alignment are not offered as roles, because the delegate draws through
    // the frame and does not ask the model for them.
    if (role != Qt::DisplayRole) return {};
    int32_t dc, dr;
    f_->GetDataPos(index.column() + 1, index.row() + 1, dc, dr);
    return p3::ToQString(f_->CellText(dc, dr));
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (role != Qt::DisplayRole) return {};
    // The two tests agree when this header runs along the fields: horizontal with fields as
    // columns, or vertical with fields as rows. Otherwise it heads records.
    const bool fieldHeader = (o == Qt::Horizontal) == f_->FieldsInCols();
    return p3::ToQString(f_->HeaderText(fieldHeader, section + 1));
  }
  // The counts are computed live from the frame's maps, so the view learns of a change only
  // through a reset. The counts told to the view are stored for Sync to compare with.
  void Reset() {
    beginResetModel();
    rows_ = rowCount({});
    cols_ = columnCount({});
    endResetModel();
  }
  // Reset when the grid's line counts changed since the last reset.
  void Sync() {
    // A reset makes the view drop its current index and selection, so it is avoided while the
    // dimensions are the same.
    if (rows_ != rowCount({}) || cols_ != columnCount({})) Reset();
  }

private:
  TK_FrameRAEdit* f_;
  int rows_ = 0, cols_ = 0;
};

namespace {

class ViewerDelegate : public QStyledItemDelegate {
public:
  explicit ViewerDelegate(TK_FrameRAEdit* f) : QStyledItemDelegate(f), f_(f) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The base class paint is not called: background, text and selection colours are all up to
    // DrawDataCell. Model indexes become grid lines by adding 1.
    f_->DrawDataCell(*p, option.rect, index.column() + 1, index.row() + 1, option.state & QStyle::State_Selected);
  }

private:
  TK_FrameRAEdit* f_;
};

}  // namespace

// Header lines painted by the frame: marks, separators, disabled lines.
class TK_RAGridHeader : public QHeaderView {
public:
  TK_RAGridHeader(Qt::Orientation o, TK_FrameRAEdit* f) : QHeaderView(o, f), f_(f) {}

protected:
  void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override {
    // DrawHeaderCell changes the pen and the font and leaves them so; the state is put back here
    // for the next section.
    p->save();
    if (orientation() == Qt::Horizontal) f_->DrawHeaderCell(*p, rect, logicalIndex + 1, 0);
    else f_->DrawHeaderCell(*p, rect, 0, logicalIndex + 1);
    p->restore();
  }

private:
  TK_FrameRAEdit* f_;
};

// ---------------------------------------------------------------- the frame

void TK_FrameRAEdit::InstallHeadersAndFilters() {
  for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
    auto* h = new TK_RAGridHeader(o, this);
    // Without a zero minimum the style's own minimum would widen narrow lines such as separators.
    // Settings made on the view's earlier headers do not carry over to these new ones.
    h->setMinimumSectionSize(0);
    if (o == Qt::Horizontal) {
      // A QHeaderView created directly is not clickable by default, and sectionClicked would not
      // be emitted.
      h->setSectionsClickable(true);
      SGrid->setHorizontalHeader(h);
    } else {
      h->setDefaultSectionSize(21);
      h->setSectionsClickable(true);
      SGrid->setVerticalHeader(h);
    }
  }
  // Connected after both headers are in place, because replacing a header destroys the one before
  // it along with its connections.
  connect(SGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int s) { HeaderClicked(s + 1, 0); });
  connect(SGrid->verticalHeader(), &QHeaderView::sectionClicked, this, [this](int s) { HeaderClicked(0, s + 1); });
  // QTableView has no accessor for its top-left button, so it is looked up by type, and the code
  // carries on without it if none is found.
  corner_ = SGrid->findChild<QAbstractButton*>();
  if (corner_) {
    corner_->installEventFilter(this);
    connect(corner_, &QAbstractButton::clicked, this, [this] { HeaderClicked(0, 0); });
  }
  SGrid->viewport()->installEventFilter(this);
  // Move events then arrive with no mouse button held.
  SGrid->viewport()->setMouseTracking(true);
  // Carries moves made in the view, by mouse or keys, over to the frame's current cell. The flag
  // stops a loop, because SetCurCell itself changes the view's current index and would be entered
  // again from here.
  connect(SGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& cur, const QModelIndex&) {
            if (!inSetCurCell_ && cur.isValid()) SetCurCell(cur.column() + 1, cur.row() + 1);
          });
}

void TK_FrameRAEdit::DrawDataCell(QPainter& p, const QRect& r, int32_t gridCol, int32_t gridRow, bool selected) {
  int32_t dc, dr;
  GetDataPos(gridCol, gridRow, dc, dr);
  // Negative positions mean that no field stands on this line, as in an empty grid, and the cell
  // is left undrawn.
  if (!Columns || dc < 0 || size_t(dc) >= Columns->size()) return;
  TK_RAFColumn& col = (*Columns)[size_t(dc)];
  if (col.Flags.Has(K_racSeparator)) {
    // a raised bar across the grid; with fields as rows its caption on it
    qDrawShadePanel(&p, r, palette(), false, 1, &palette().brush(QPalette::Button));
    if (!FieldsInCols())
      p.drawText(r.adjusted(CellMargin, 0, -CellMargin, 0), Qt::AlignLeft | Qt::AlignVCenter,
                 p3::ToQString(col.Caption));
    return;
  }
  const int32_t state = GetCellState(dc, dr);
  // The colours are written into the column, which all cells of the field share, so this has to
  // run for each cell right before its viewer draws.
  CellColors(dc, dr, gridRow, selected, state);
  // the grid's own brush: the button face, the highlight for a selected cell
  const QColor base = palette().color(selected ? QPalette::Highlight : QPalette::Button);
  // Packs the colour back into 0x00BBGGRR, the reverse of ToQColor.
  PainterCanvas canvas(p, base.red() | (base.green() << 8) | (base.blue() << 16));
  TK_RAFViewer* v = K_GetCellViewer(col, DefViewer, dc, dr);
  if (!v) return;
  // QRect::right() is the last pixel inside, while the viewers expect the edge one past it: a cell
  // at x 10 that is 20 wide has right() 29 and passes 30.
  v->DrawCell(CellPtr(dc, dr), col, canvas, selected ? 1 : 0, {r.left(), r.top(), r.right() + 1, r.bottom() + 1},
              gridRow, gridCol);
}

void TK_FrameRAEdit::DrawHeaderCell(QPainter& p, const QRect& r, int32_t gridCol, int32_t gridRow) {
  const bool rowHeader = gridCol == 0;  // column 0: a header of a grid row
  const int32_t gridLine = rowHeader ? gridRow : gridCol;
  // Column 0 heads fields when fields are rows, and row 0 heads fields when they are columns; in
  // the other two cases the header belongs to a record.
  const bool fieldHeader = rowHeader != FieldsInCols();
  int32_t dc, dr;
  GetDataPos(gridCol, gridRow, dc, dr);
  const TK_RAFColumn* col =
      fieldHeader && Columns && dc >= 0 && size_t(dc) < Columns->size() ? &(*Columns)[size_t(dc)] : nullptr;
  const QPalette& pal = palette();
  if (col && col->Flags.Has(K_racSeparator)) {
    qDrawShadePanel(&p, r, pal, false, 1, &pal.brush(QPalette::Button));
    if (rowHeader) p.drawText(r.adjusted(CellMargin, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, p3::ToQString(col->Caption));
    return;
  }
  // A field's mark is kept in its column description, a record's in RowMarks by record index, so
  // marks follow the data when lines are reordered.
  const bool marked = fieldHeader ? (col && col->Marked)
                                  : (dr >= 0 && size_t(dr) < RowMarks.size() && RowMarks[size_t(dr)]);
  p.fillRect(r, pal.color(marked ? QPalette::Dark : QPalette::Button));
  p.setPen(pal.color(QPalette::Mid));
  p.drawLine(r.topRight(), r.bottomRight());
  p.drawLine(r.bottomLeft(), r.bottomRight());
  int32_t textColor = -1;
  // The position across the header is passed as -1 to ask about a whole field or a whole record.
  // As read below, 3 greys a field header, 2 a record header, and 4 either of them.
  const int32_t state = fieldHeader ? (col ? GetCellState(dc, -1) : 0) : (dr >= 0 ? GetCellState(-1, dr) : 0);
  const bool disabled = fieldHeader ? (state == 3 || state == 4) : (state == 2 || state == 4);
  if (disabled) textColor = FrDescr ? FrDescr->DisTextColor.Get() : -1;
  // A disabled colour of -1, or no description at all, falls back to the palette's disabled text
  // colour.
  const QColor pen = !disabled ? pal.color(QPalette::ButtonText)
                     : textColor == -1 ? pal.color(QPalette::Disabled, QPalette::Text) : ToQColor(textColor);
  const QString text = p3::ToQString(HeaderText(fieldHeader, gridLine));
  QFont font = SGrid->font();
  font.setUnderline(marked);
  p.setFont(font);
  p.setPen(pen);
  const QRect box = r.adjusted(CellMargin, 0, -CellMargin, 0);
  // Column captions are centred only while they fit. A longer one is left-aligned so that its
  // beginning stays visible, and row headers are left-aligned at any width.
  const bool centre = !rowHeader && QFontMetrics(font).horizontalAdvance(text) < box.width();
  p.drawText(box, (centre ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, text);
}

// The model is set before InstallHeadersAndFilters, which needs the selection model, and the view
// exists before the menu and the editing parts are prepared.
TK_FrameRAEdit::TK_FrameRAEdit(QWidget* owner) : QWidget(owner) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  SGrid = new QTableView(this);
  lay->addWidget(SGrid);
  model_ = new TK_RAGridModel(this);
  SGrid->setModel(model_);
  SGrid->setItemDelegate(new ViewerDelegate(this));
  SGrid->verticalHeader()->setDefaultSectionSize(21);
  SGrid->verticalHeader()->setMinimumSectionSize(0);
  SGrid->horizontalHeader()->setMinimumSectionSize(0);
  // Limits the view to one rectangle of cells, which is what Selection can hold.
  SGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  InstallHeadersAndFilters();
  CreateWidthModeMenu();
  InitEditing();
}

TK_FrameRAEdit::~TK_FrameRAEdit() {
  // The qualified name states which version runs, as virtual calls in a destructor do not reach
  // derived classes. It resets the model, so it comes while model and view are both alive.
  TK_FrameRAEdit::FreeContext();
  // The view is a child widget, destroyed after this body by the QWidget base, so it is detached
  // before its model is deleted.
  SGrid->setModel(nullptr);
  delete model_;
}

TK_RAFViewer* TK_FrameRAEdit::DefViewerObj() const { return DefViewer; }

int32_t TK_FrameRAEdit::GridColCount() const {
  // The maps hold the header at entry 0. A map of 4 entries gives 4 lines, header plus 3; a map of
  // 1 or 0 entries still gives 2, so an empty grid shows one blank data line.
  return 1 + std::max<int32_t>(1, int32_t(FieldsInCols() ? ColInds.size() : RowInds.size()) - 1);
}
int32_t TK_FrameRAEdit::GridRowCount() const {
  return 1 + std::max<int32_t>(1, int32_t(FieldsInCols() ? RowInds.size() : ColInds.size()) - 1);
}

void TK_FrameRAEdit::GetDataPos(int32_t gridCol, int32_t gridRow, int32_t& dataCol, int32_t& dataRow) const {
  const int32_t fieldLine = FieldsInCols() ? gridCol : gridRow, recLine = FieldsInCols() ? gridRow : gridCol;
  auto map = [](const std::vector<int32_t>& m, int32_t line, int32_t count) {
    // Tested before the range, so the blank line of an empty grid reports -3 whether or not the
    // map has an entry for it.
    if (count == 0 && line >= 1) return -3;
    if (line < 0 || size_t(line) >= m.size()) return -2;
    return m[size_t(line)];
  };
  dataCol = map(ColInds, fieldLine, ColCount);
  dataRow = map(RowInds, recLine, RowCount);
}

// Only swaps the axes by orientation. It takes line numbers and not data indexes, and does not
// consult the maps, so it is not the inverse of GetDataPos.
void TK_FrameRAEdit::GetGridPos(int32_t dataColLine, int32_t dataRowLine, int32_t& gridCol, int32_t& gridRow) const {
  gridCol = FieldsInCols() ? dataColLine : dataRowLine;
  gridRow = FieldsInCols() ? dataRowLine : dataColLine;
}

std::string TK_FrameRAEdit::CellText(int32_t dataCol, int32_t dataRow, int32_t* iconWidth) {
  // Zeroed first, so the early return and a cell without a viewer both report no icon.
  if (iconWidth) *iconWidth = 0;
  if (!Columns || dataCol < 0 || size_t(dataCol) >= Columns->size()) return {};
  TK_RAFColumn& col = (*Columns)[size_t(dataCol)];
  TK_RAFViewer* v = K_GetCellViewer(col, DefViewer, dataCol, dataRow);
  std::string text;
  if (v) v->GetText(CellPtr(dataCol, dataRow), col, text, nullptr, dataRow, dataCol);
  if (v && iconWidth) *iconWidth = v->IconWidth;
  return text;
}

int32_t TK_FrameRAEdit::CellTextWidth(int32_t dataCol, int32_t dataRow) {
  int32_t icon = 0;
  const std::string text = CellText(dataCol, dataRow, &icon);
  return TextWidth(text) + icon;
}

std::string TK_FrameRAEdit::HeaderText(bool fieldHeader, int32_t gridLine) const {
  if (fieldHeader) {
    const int32_t f = gridLine < int32_t(ColInds.size()) ? ColInds[size_t(gridLine)] : -1;
    if (!Columns || f < 0 || size_t(f) >= Columns->size()) return {};
    std::string t = Modes.Has(K_ramColNumbers) ? p3::Format("#%.3d ", gridLine - 1) : std::string();
    return t + (*Columns)[size_t(f)].Caption;
  }
  const int32_t r = gridLine < int32_t(RowInds.size()) ? RowInds[size_t(gridLine)] : -1;
  std::string t = Modes.Has(K_ramRowNumbers) ? p3::Format("%.3d) ", gridLine - 1) : std::string();
  if (r >= 0 && size_t(r) < RowCaptions.size()) t += RowCaptions[size_t(r)];
  return t;
}

int32_t TK_FrameRAEdit::TextWidth(const std::string& text) const {
  return SGrid->fontMetrics().horizontalAdvance(p3::ToQString(text));
}

// Measures on first request and then answers from the table; -1 marks an entry not yet measured.
// Positions outside the table count as width 0.
int32_t TK_FrameRAEdit::KeptTextWidth(int32_t dataCol, int32_t dataRow) {
  if (dataRow < 0 || size_t(dataRow) >= textWidths_.size()) return 0;
  auto& row = textWidths_[size_t(dataRow)];
  if (dataCol < 0 || size_t(dataCol) >= row.size()) return 0;
  int32_t& w = row[size_t(dataCol)];
  if (w < 0) w = CellTextWidth(dataCol, dataRow);
  return w;
}

// Only forgets the kept width. The column on screen keeps its size until widths are next computed.
void TK_FrameRAEdit::CellChanged(int32_t dataCol, int32_t dataRow) {
  if (dataRow >= 0 && size_t(dataRow) < textWidths_.size() && dataCol >= 0 &&
      size_t(dataCol) < textWidths_[size_t(dataRow)].size())
    textWidths_[size_t(dataRow)][size_t(dataCol)] = -1;
}

namespace {
int32_t LineAdd(const TK_RAFColumn& c, const TK_RAFrDescr* d) {
  // A column's own addition replaces the description's and is not summed with it; 0 in the column
  // means "use the description's".
  return c.DataWidthAdd != 0 ? c.DataWidthAdd : (d ? d->DataWidthAdd.Get() : 0);
}
}  // namespace

// The shared work of DataLineWidth and MeasureDataLine, which differ in whether kept widths may be
// used. All records or fields of the data are covered, including those the maps do not show.
int32_t TK_FrameRAEdit::LineWidth(int32_t line, bool kept) {
  // line: a field when fields are columns, else a record
  auto width = [&](int32_t c, int32_t r) { return kept ? KeptTextWidth(c, r) : CellTextWidth(c, r); };
  if (!Columns) return 0;
  int32_t widest = 0;
  if (FieldsInCols()) {
    if (line < 0 || size_t(line) >= Columns->size()) return 0;
    for (int32_t r = 0; r < RowCount; ++r) widest = std::max(widest, width(line, r));
    return widest + LineAdd((*Columns)[size_t(line)], FrDescr) + 2 * CellMargin;
  }
  // Each field has its own addition here, so it is added before taking the maximum: texts of 40
  // and 50 with additions of 20 and 0 give 60, not 50. With fields as columns a single addition
  // after the loop is enough.
  for (int32_t c = 0; c < ColCount; ++c)
    widest = std::max(widest, width(c, line) + LineAdd((*Columns)[size_t(c)], FrDescr));
  return widest + 2 * CellMargin;
}

int32_t TK_FrameRAEdit::DataLineWidth(int32_t line) { return LineWidth(line, true); }
int32_t TK_FrameRAEdit::MeasureDataLine(int32_t line) { return LineWidth(line, false); }

int32_t TK_FrameRAEdit::GridColWidth(int32_t c) const {
  // A hidden header counts as 0 even though the widget may still remember a width.
  if (c == 0) return SGrid->verticalHeader()->isHidden() ? 0 : SGrid->verticalHeader()->width();
  return SGrid->columnWidth(c - 1);
}

int32_t TK_FrameRAEdit::WidthMode() const {
  // forcedMode_ is non-negative only during RebuildGridInfo; otherwise the description decides,
  // and compact is used without one.
  return forcedMode_ >= 0 ? forcedMode_ : (FrDescr ? int32_t(FrDescr->ColResizeMode) : int32_t(K_crmCompact));
}

// Computes a width for each data column from its header and data, lets compact mode shrink them to
// the window, applies the minimums and hands the result to the view. Column 0, header visibility
// and row heights follow. The model must already have been reset to the current counts, since the
// view sizes only sections it knows about.
void TK_FrameRAEdit::MeasureAndSetWidths() {
  const int32_t mode = WidthMode();
  const int32_t pad = 2 * CellMargin;
  const int32_t sepWidth = FrDescr ? FrDescr->SepWidth.Get() : 0;
  const int32_t minWidth = FrDescr ? FrDescr->ColMinWidth.Get() : 0;
  const size_t dataLines = size_t(GridColCount() - 1);
  const bool fitCur = Modes.Has(K_ramFitCurCol) && mode != K_crmNormal;
  // The caption modes are named by fields and elements, so which of them hides the top row and
  // which hides column 0 depends on the orientation.
  const bool hideHeaderRow = FieldsInCols() ? Modes.Has(K_ramHideFieldCaptions) : Modes.Has(K_ramHideElemCaptions);
  const bool hideHeaderCol = FieldsInCols() ? Modes.Has(K_ramHideElemCaptions) : Modes.Has(K_ramHideFieldCaptions);
  // fields as rows: no header row when it would show nothing
  bool emptyHeaderRow = hideHeaderRow;
  if (!FieldsInCols() && !emptyHeaderRow) {
    const std::string topLeft = FrDescr ? FrDescr->TopLeftText.Str() : std::string();
    emptyHeaderRow = topLeft.find_first_not_of(' ') == std::string::npos && !Modes.Has(K_ramRowNumbers) &&
                     std::all_of(RowCaptions.begin(), RowCaptions.end(), [](const std::string& c) { return c.empty(); });
  }
  // fields as rows: one limit for every record column
  int32_t rowsLimit = FrDescr ? FrDescr->ColMaxWidth.Get() : 0;
  // A record column holds values of all fields, so the most generous of the field limits and the
  // description's limit applies.
  if (!FieldsInCols() && Columns)
    for (const TK_RAFColumn& c : *Columns) rowsLimit = std::max(rowsLimit, c.MaxWidth);
  std::vector<int32_t> header(dataLines, 0), data(dataLines, 0), widths(dataLines, 0);
  std::vector<uint8_t> excluded(dataLines, 0), fixedWidth(dataLines, 0);
  for (size_t i = 0; i < dataLines; ++i) {
    const int32_t g = int32_t(i) + 1;
    int32_t dc, dr;
    GetDataPos(g, 0, dc, dr);
    const int32_t line = FieldsInCols() ? dc : dr;
    // A line without data is left out of compaction at width 0; in modes other than normal the
    // minimum applied later can still widen it.
    if (line < 0) {
      excluded[i] = 1;
      continue;
    }
    // A width set by SetRowsCount overrides the width mode and needs no measuring.
    if (recordColWidth_ >= 0 && !FieldsInCols()) {
      widths[i] = recordColWidth_;
      excluded[i] = fixedWidth[i] = 1;  // neither compacted nor widened
      continue;
    }
    const TK_RAFColumn* col = FieldsInCols() && Columns ? &(*Columns)[size_t(line)] : nullptr;
    if (col && col->Flags.Has(K_racSeparator)) {
      header[i] = data[i] = widths[i] = sepWidth;
      excluded[i] = fixedWidth[i] = 1;
      continue;
    }
    header[i] = (!FieldsInCols() && emptyHeaderRow) ? 0 : TextWidth(HeaderText(FieldsInCols(), g)) + pad;
    data[i] = DataLineWidth(line);
    // The column's own limit comes before the description's, and 0 means no limit.
    const int32_t limit = col ? (col->MaxWidth ? col->MaxWidth : (FrDescr ? FrDescr->ColMaxWidth.Get() : 0))
                              : rowsLimit;
    int32_t normal = std::max(header[i], data[i]);
    // The header width itself is not limited. With header 150, data 200 and limit 120, normal and
    // data become 120, so compact gives 120 with fields as columns, but by-header still gives 150.
    if (limit > 0) {
      normal = std::min(normal, limit);
      data[i] = std::min(data[i], limit);
    }
    // The current column gets the full width of what the cursor stands on, header or data, and is
    // excluded so that compaction does not take it back.
    if (fitCur && g == CurGridCol) {
      widths[i] = CurGridRow == 0 ? header[i] : data[i];
      excluded[i] = 1;
      continue;
    }
    // With header 80 and data 50, normal and by-header give 80, while compact and by-data give 50.
    widths[i] = mode == K_crmNormal ? normal : mode == K_crmByHeader ? header[i]
              : mode == K_crmCompact ? std::min(header[i], data[i]) : data[i];
    // records as columns: a column by its data, or compacted, still starts
    // from the record's index shown whole (a plain array's short values
    // would cut it); compaction takes from it only what the window lacks
    if ((mode == K_crmByData || mode == K_crmCompact) && !FieldsInCols()) widths[i] = std::max(widths[i], header[i]);
  }
  // Done once all widths are known, as the available space is shared between the columns.
  if (mode == K_crmCompact) K_CompactLineWidths(widths, excluded, CompactAvailableWidth());
  // Applied after compaction, so many narrow columns may together exceed the window again. Fixed
  // columns and normal mode are left as they are.
  for (size_t i = 0; i < dataLines; ++i)
    if (mode != K_crmNormal && !fixedWidth[i]) widths[i] = std::max({widths[i], minWidth, sepWidth});
  // All record columns take the widest one's width, after the minimums so that these count too.
  if (Modes.Has(K_ramSingleRecord) && !FieldsInCols() && !widths.empty()) {
    const int32_t widest = *std::max_element(widths.begin(), widths.end());
    std::fill(widths.begin(), widths.end(), widest);
  }
  const int32_t gridLine = SGrid->showGrid() ? 1 : 0;  // the grid line takes a pixel of the cell
  for (size_t i = 0; i < dataLines; ++i) SGrid->setColumnWidth(int(i), widths[i] + gridLine);
  // column 0: the widest header of its lines
  if (!hideHeaderCol) {
    int32_t widest = 0;
    const int32_t rows = GridRowCount();
    const bool recordHeaders = FieldsInCols();
    // Also true for an empty caption list. It saves measuring a header for each record, which
    // matters with long arrays.
    const bool plainNumbers = recordHeaders && std::all_of(RowCaptions.begin(), RowCaptions.end(),
                                                           [](const std::string& c) { return c.empty(); });
    if (plainNumbers) {
      // digits are of one width: the last number is the widest
      widest = TextWidth(HeaderText(false, rows - 1)) + pad;
    } else {
      // Field headers, or records with captions, can be widest on any line, so each one is
      // measured.
      for (int32_t r = 1; r < rows; ++r) widest = std::max(widest, TextWidth(HeaderText(!recordHeaders, r)) + pad);
    }
    if (FrDescr) widest = std::max(widest, TextWidth(FrDescr->TopLeftText.Str()) + pad);
    if (mode != K_crmNormal) widest = std::max(widest, sepWidth);
    if (!FieldsInCols() && FrDescr) widest = std::max(widest, FrDescr->HeaderColMinWidth.Get());
    SGrid->verticalHeader()->setFixedWidth(widest);
  }
  SGrid->horizontalHeader()->setVisible(!emptyHeaderRow);
  SGrid->verticalHeader()->setVisible(!hideHeaderCol);
  // separator field rows: the default height less 2 with a caption, else the separator width
  if (!FieldsInCols() && Columns)
    for (int32_t r = 1; r < GridRowCount(); ++r) {
      int32_t dc, dr;
      // Column 0 is passed because only the field of the row is wanted. Rows without a field keep
      // their height.
      GetDataPos(0, r, dc, dr);
      if (dc < 0 || size_t(dc) >= Columns->size()) continue;
      const TK_RAFColumn& c = (*Columns)[size_t(dc)];
      const int32_t def = SGrid->verticalHeader()->defaultSectionSize();
      SGrid->setRowHeight(r - 1, c.Flags.Has(K_racSeparator) ? (c.Caption.empty() ? sepWidth : def - 2) : def);
    }
}

void TK_FrameRAEdit::SetGridInfo(const TK_RAFrModeFlags& modes, TK_RAFCArray& columns,
                                 const std::vector<int32_t>& cellColorInds, const std::vector<int32_t>& rowColorInds,
                                 const std::vector<std::string>& rowCaptions, int32_t rowCount, TK_RAFrDescr& frDescr) {
  // Decided before the base call, against the table of the previous build. Widths survive only a
  // rebuild with the same number of records; a fresh build may bring other data, so everything is
  // measured again.
  const bool keep = Rebuilding && textWidths_.size() == size_t(std::max(rowCount, 0));
  TK_FrameRAEditCore::SetGridInfo(modes, columns, cellColorInds, rowColorInds, rowCaptions, rowCount, frDescr);
  // A fresh build puts the current cell on the top-left header cell, while a rebuild leaves it
  // where it was.
  if (!Rebuilding) {
    CurGridCol = CurGridRow = 0;
    SetActionStates();
  }
  if (!keep) textWidths_.assign(size_t(RowCount), std::vector<int32_t>(size_t(ColCount), -1));
  recordColWidth_ = -1;
  SyncMarkLists();
  // The reset comes before the widths, because the view must know the new columns before they can
  // be sized.
  model_->Reset();
  MeasureAndSetWidths();
  Selection = {};
  HintCol = HintRow = -1;
  GridHint.clear();
  // The owner is fitted first, so that spare width is spread over the window's resulting size.
  FitOwnerForm();
  FitColsToWindow();
  if (!Rebuilding) Built = true;
}

void TK_FrameRAEdit::SetRowsCount(int32_t count, bool resetColMap) {
  TK_FrameRAEditCore::SetRowsCount(count, resetColMap);
  // Kept widths are indexed by record, so a new count discards them all rather than risk pairing
  // old widths with new values.
  textWidths_.assign(size_t(RowCount), std::vector<int32_t>(size_t(ColCount), -1));
  SyncMarkLists();
  // fields as rows: every record column as wide as the description says
  // (the grid's default width when it says 0) until the next rebuild
  recordColWidth_ = -1;
  // The fixed width is set before measuring, and MeasureAndSetWidths then takes it for each mapped
  // record instead of reading the data.
  if (!FieldsInCols()) {
    const int32_t w = FrDescr ? FrDescr->ElemColWidth.Get() : 0;
    recordColWidth_ = w > 0 ? w : SGrid->horizontalHeader()->defaultSectionSize();
  }
  model_->Reset();
  MeasureAndSetWidths();
  FitColsToWindow();
  Selection = {};
  SGrid->clearSelection();
  FitOwnerForm();
  // deleting needs something to delete: records for both, fields for DelCol
  if (QAction* a = Action("DelRow")) a->setEnabled(RowCount > 0 && Modes.Has(K_ramAddRows));
  if (QAction* a = Action("DelCol")) a->setEnabled(RowCount > 0 && ColCount > 0 && Modes.Has(K_ramAddCols));
}

void TK_FrameRAEdit::GrowRows(int32_t rows) {
  TK_FrameRAEditCore::GrowRows(rows);
  // Existing records keep their measured widths and the added ones start unmeasured, so growing
  // does not measure the old cells again.
  textWidths_.resize(size_t(RowCount), std::vector<int32_t>(size_t(ColCount), -1));
  model_->Reset();
  MeasureAndSetWidths();
}

// Called once the cells point at their data. Unless lines are being appended, each pointer may now
// lead to another value, so no kept width can be relied on.
void TK_FrameRAEdit::CellPointersSet() {
  model_->Sync();
  if (appending_) {  // records or fields appended: the others keep their values and widths
    // New records start as empty rows; the loop below then fills every row up to the field count
    // with -1 and leaves existing entries alone. Column widths are not recomputed on this path.
    textWidths_.resize(size_t(RowCount));
    for (auto& row : textWidths_) row.resize(size_t(ColCount), -1);
    return;
  }
  textWidths_.assign(size_t(RowCount), std::vector<int32_t>(size_t(ColCount), -1));
  MeasureAndSetWidths();
  FitColsToWindow();
  Repaint();
}

void TK_FrameRAEdit::FreeContext() {
  TK_FrameRAEditCore::FreeContext();
  MarkedCols.clear();
  MarkedRows.clear();
  recordColWidth_ = -1;
  textWidths_.clear();
  // Reset last, so the view reads its counts after the base class and the lists have been cleared.
  if (model_) model_->Reset();
}

// Queues a paint of the cell area; several calls in one event-loop turn are merged by Qt.
void TK_FrameRAEdit::Repaint() { SGrid->viewport()->update(); }

void TK_FrameRAEdit::RebuildGridInfo() {
  if (!Columns || !FrDescr) return;
  const bool shift = p3::AsyncKeyDown(p3::VK_SHIFT), ctrl = p3::AsyncKeyDown(p3::VK_CONTROL);
  // Both keys are tested first, otherwise Shift alone would win when both are held. -1 leaves the
  // choice to the description.
  forcedMode_ = shift && ctrl ? K_crmByData : shift ? K_crmNormal : ctrl ? K_crmCompact : -1;
  CheckWidthModeItem(WidthMode());
  recordColWidth_ = -1;
  Rebuilding = true;
  MeasureAndSetWidths();
  Rebuilding = false;
  // The keys count for this one rebuild; later builds follow the description again.
  forcedMode_ = -1;
}

// ---------------------------------------------------------------- colours

void TK_FrameRAEdit::CellColors(int32_t dataCol, int32_t dataRow, int32_t gridRow, bool selected, int32_t state) {
  if (!Columns || dataCol < 0 || size_t(dataCol) >= Columns->size() || !FrDescr) return;
  TK_RAFColumn& col = (*Columns)[size_t(dataCol)];
  col.BgColor = col.TextColor = -1;
  // Reads a 32-bit colour from a packed array, whose elements must be at least 4 bytes. A null
  // array or an index out of range gives the default. memcpy avoids relying on the element's
  // alignment.
  auto arrayColor = [](const K_PackedArray& a, int32_t i, int32_t def) {
    const TK_RArray* r = a.Get();
    if (!r || i < 0 || i >= r->ElemCount) return def;
    int32_t c;
    std::memcpy(&c, r->ElemPtr(i), 4);
    return c;
  };
  if (state != 0) {
    col.TextColor = FrDescr->DisTextColor;
    col.BgColor = FrDescr->DisBgColor;
    return;
  }
  if (selected) {
    col.TextColor = FrDescr->SelTextColor;
    col.BgColor = FrDescr->SelBgColor;
    return;
  }
  if (!Modes.Has(K_ramUseColors) && !col.Flags.Has(K_racUseColors)) return;
  int32_t ci = -1;
  // Cell colours are stored field by field: with 10 records, field 2 and record 3 are at entry 23.
  // A list that is too short leaves the index at -1, and the column's own index is used.
  const size_t cell = size_t(dataCol) * size_t(RowCount) + size_t(std::max(dataRow, 0));
  if (cell < CellColorInds.size()) ci = CellColorInds[cell];
  if (ci == -1 || col.Flags.Has(K_racColColorFirst)) ci = col.ColorInd;
  if (col.Flags.Has(K_racRowColor)) {
    int32_t ri;
    if (Modes.Has(K_ramAltRowColors)) {
      // By data row the first record is even; by grid row the first data line is 1, hence odd, and
      // the stripes stay regular when records are reordered.
      const int32_t parity = Modes.Has(K_ramAltByGridRow) ? gridRow : dataRow;
      ri = (parity & 1) ? FrDescr->OddRowColorInd : FrDescr->EvenRowColorInd;
    } else {
      // Records beyond the list, and those marked -1, use row colour 0.
      ri = dataRow >= 0 && size_t(dataRow) < RowColorInds.size() ? RowColorInds[size_t(dataRow)] : 0;
      if (ri == -1) ri = 0;
    }
    const TK_RArray* pal = FrDescr->Palette.Get();
    const int32_t palLen = TK_RArray::ALength(pal);
    // The table holds one palette-long run per row colour: row colour 2, a palette of 16 and cell
    // index 3 read entry 35. Without a table the row colour is used alone; white is the fallback
    // for both.
    col.BgColor = col.Flags.Has(K_racTableColor) ? arrayColor(FrDescr->CellColorTable, ri * palLen + ci, 0xFFFFFF)
                                                 : arrayColor(FrDescr->RowColors, ri, 0xFFFFFF);
  } else if (col.Flags.Has(K_racDirectColor) || Modes.Has(K_ramDirectColors)) {
    // In direct mode the index is itself the colour and is not looked up.
    col.BgColor = ci;
  } else {
    col.BgColor = arrayColor(FrDescr->Palette, ci, 0xFFFFFF);
  }
}

// ---------------------------------------------------------------- selection and navigation

void TK_FrameRAEdit::SetCurCell(int32_t gridCol, int32_t gridRow) {
  // Taken before the overwrite, since FitCurColAfterMove needs to know which line was left.
  const int32_t oldGridCol = CurGridCol, oldLine = FieldsInCols() ? CurDataCol : CurDataRow;
  CurGridCol = gridCol;
  CurGridRow = gridRow;
  GetDataPos(gridCol, gridRow, CurDataCol, CurDataRow);
  inSetCurCell_ = true;
  if (gridCol >= 1 && gridRow >= 1) SGrid->setCurrentIndex(model_->index(gridRow - 1, gridCol - 1));
  inSetCurCell_ = false;
  FitCurColAfterMove(oldGridCol, oldLine);
  if (QAction* a = Action("RenameCol")) {
    const TK_RAFColumn* col = ColumnAt(CurDataCol);
    // Renaming needs a real record as well as a renamable field, so it is off while a header cell
    // is current.
    a->setEnabled(col && CurDataRow >= 0 && col->Flags.Has(K_racRenamable));
  }
}

// Mind the argument order: bottom comes before right, unlike in TGridRect. The view's selection
// and Selection are set together for ordinary values.
void TK_FrameRAEdit::SetGridSelection(int32_t left, int32_t top, int32_t bottom, int32_t right) {
  const int32_t lastCol = GridColCount() - 1, lastRow = GridRowCount() - 1;
  auto clear = [&] {
    Selection = {};
    SGrid->clearSelection();
  };
  if (left == -2 || top == -2 || bottom == -2 || right == -2) return clear();
  if (left == -3 || top == -3 || bottom == -3 || right == -3) {
    // A header cell is current when exactly one data index is valid. On a data cell, or the
    // top-left corner, there is no single header to select and the selection is cleared.
    const bool fieldOnly = CurDataCol >= 0 && CurDataRow < 0, recordOnly = CurDataRow >= 0 && CurDataCol < 0;
    if (!fieldOnly && !recordOnly) return clear();
    int32_t gc, gr;
    GetGridPos(fieldOnly ? CurDataCol + 1 : 0, recordOnly ? CurDataRow + 1 : 0, gc, gr);
    Selection = {gc, gr, gc, gr};
    return;
  }
  left = std::max(left, 0);
  top = std::max(top, 0);
  // A last index of 0 or less means the last line, so 0, 0, 0, 0 selects the whole grid including
  // its headers.
  if (right <= 0) right = lastCol;
  if (bottom <= 0) bottom = lastRow;
  right = std::min(right, lastCol);
  bottom = std::min(bottom, lastRow);
  Selection = {left, top, right, bottom};
  // Comes before the view is selected, because setting the current index makes the view select
  // that one cell and would undo the range.
  SetCurCell(std::max(1, left), std::max(1, top));
  SGrid->clearSelection();
  const QModelIndex a = model_->index(std::max(1, top) - 1, std::max(1, left) - 1),
                    b = model_->index(bottom - 1, right - 1);
  if (a.isValid() && b.isValid())
    SGrid->selectionModel()->select(QItemSelection(a, b), QItemSelectionModel::ClearAndSelect);
  // The far corner first, then the near one, so a range larger than the window ends up showing its
  // beginning.
  SGrid->scrollTo(b);
  SGrid->scrollTo(a);
}

namespace {
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

// "Row" means record here: the move goes down when fields are columns and to the right when
// records are. It stops at the last line, and from a header line it enters the first data line.
void TK_FrameRAEdit::ScrollToNextRow() {
  if (FieldsInCols()) SetCurCell(CurGridCol, Clamp(CurGridRow + 1, 1, GridRowCount() - 1));
  else SetCurCell(Clamp(CurGridCol + 1, 1, GridColCount() - 1), CurGridRow);
}
// The lower bound is 1, so stepping back does not land on the header.
void TK_FrameRAEdit::ScrollToPrevRow() {
  if (FieldsInCols()) SetCurCell(CurGridCol, Clamp(CurGridRow - 1, 1, GridRowCount() - 1));
  else SetCurCell(Clamp(CurGridCol - 1, 1, GridColCount() - 1), CurGridRow);
}
void TK_FrameRAEdit::ScrollToFirstRow() {
  if (FieldsInCols()) SetCurCell(CurGridCol, 1);
  else SetCurCell(1, CurGridRow);
}
void TK_FrameRAEdit::ScrollToLastRow() {
  if (FieldsInCols()) SetCurCell(CurGridCol, GridRowCount() - 1);
  else SetCurCell(GridColCount() - 1, CurGridRow);
}

// Marked in the column and MarkedCols must agree; both change here, before the callback sees them.
// MarkedCols keeps the order in which fields were marked.
void TK_FrameRAEdit::ToggleColMark(int32_t field) {
  if (!Columns || field < 0 || size_t(field) >= Columns->size()) return;
  TK_RAFColumn& c = (*Columns)[size_t(field)];
  c.Marked ^= 1;
  if (c.Marked) {
    if (Modes.Has(K_ramSingleColMark)) {
      // The new field is not in the list yet, so clearing the earlier marks leaves its own set.
      for (int32_t f : MarkedCols) (*Columns)[size_t(f)].Marked = 0;
      MarkedCols.clear();
    }
    MarkedCols.push_back(field);
  } else {
    MarkedCols.erase(std::remove(MarkedCols.begin(), MarkedCols.end(), field), MarkedCols.end());
  }
  if (OnColMarkChange) OnColMarkChange(field);
  Repaint();
}

void TK_FrameRAEdit::ToggleRowMark(int32_t record) {
  if (record < 0 || size_t(record) >= RowMarks.size()) return;
  RowMarks[size_t(record)] ^= 1;
  if (RowMarks[size_t(record)]) {
    if (Modes.Has(K_ramSingleRowMark)) {
      // Indexes RowMarks without a range check, relying on MarkedRows holding only valid records,
      // which SyncMarkLists maintains after the record count changes.
      for (int32_t r : MarkedRows) RowMarks[size_t(r)] = 0;
      MarkedRows.clear();
    }
    MarkedRows.push_back(record);
  } else {
    MarkedRows.erase(std::remove(MarkedRows.begin(), MarkedRows.end(), record), MarkedRows.end());
  }
  if (OnRowMarkChange) OnRowMarkChange(record);
  Repaint();
}

// Goes through ToggleRowMark, so the callback runs for each record that gets marked. Under
// K_ramSingleRowMark each new mark clears the one before, leaving just one record marked. Entry 0,
// the header, is skipped.
void TK_FrameRAEdit::MarkAllRows() {
  for (size_t i = 1; i < RowInds.size(); ++i) {
    const int32_t r = RowInds[i];
    if (r >= 0 && size_t(r) < RowMarks.size() && !RowMarks[size_t(r)]) ToggleRowMark(r);
  }
}

void TK_FrameRAEdit::ReverseRowsMark() {
  // Works on the mapped records, so hidden ones keep their marks. Negative entries are rejected
  // inside ToggleRowMark.
  for (size_t i = 1; i < RowInds.size(); ++i) ToggleRowMark(RowInds[i]);
}

void TK_FrameRAEdit::MarkAllCols() {
  if (!Columns) return;
  for (size_t i = 1; i < ColInds.size(); ++i) {
    const int32_t f = ColInds[i];
    // Already marked fields are passed over, because toggling would unmark them.
    if (f >= 0 && size_t(f) < Columns->size() && !(*Columns)[size_t(f)].Marked) ToggleColMark(f);
  }
}

void TK_FrameRAEdit::ReverseColsMark() {
  for (size_t i = 1; i < ColInds.size(); ++i) ToggleColMark(ColInds[i]);
}

void TK_FrameRAEdit::HeaderClicked(int32_t gridCol, int32_t gridRow) {
  // Zeros for the last lines stand for "to the end": a click on column 3 selects 3, 1 to 3, last
  // row, and one on row 5 selects 1, 5 to last column, 5.
  if (gridCol == 0 && gridRow == 0) SetGridSelection(0, 0, 0, 0);
  else if (gridRow == 0) SetGridSelection(gridCol, 1, 0, gridCol);
  else if (gridCol == 0) SetGridSelection(1, gridRow, gridRow, 0);
  else return;
  // the header cell itself is current: the line it heads, -1 across
  CurGridCol = gridCol;
  // Set after the selection, which had moved the current cell to the first data cell of the line.
  // The marks below depend on the header's position: a field header has no record and a record
  // header no field, so at most one mark is toggled.
  CurGridRow = gridRow;
  GetDataPos(gridCol, gridRow, CurDataCol, CurDataRow);
  if (!Modes.Has(K_ramNoColMarkByClick) && CurDataCol >= 0) ToggleColMark(CurDataCol);
  if (Modes.Has(K_ramRowMarkByClick) && CurDataRow >= 0) ToggleRowMark(CurDataRow);
}
