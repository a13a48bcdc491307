// The record-array grid window: a QTableView whose model reads the frame's
// cell pointers through the viewers, a delegate that lets the viewers draw
// on a QPainter, kept text widths, colours by the frame description,
// selection, marks and navigation in grid coordinates.
#include "forms/ui/grid_frame.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/format.h"
#include "platform/ui/messages_qt.h"
#include "platform/ui_hooks.h"

namespace {

QColor ToQColor(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The viewers' canvas over a QPainter.
class PainterCanvas : public TK_RAFCanvas {
public:
  PainterCanvas(QPainter& p, int32_t brush) : p_(p), brush_(brush) {}
  void FillRect(const TK_RAFRect& r, int32_t color) override {
    p_.fillRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), ToQColor(color));
  }
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t color) override {
    p_.save();
    p_.setPen(QPen(ToQColor(color), width));
    p_.drawLine(x1, y1, x2, y2);
    p_.restore();
  }
  void Text(const TK_RAFRect& r, const std::string& text, int32_t hAlign, int32_t vAlign, int32_t color,
            int32_t margin) override {
    const QRect box(r.Left + margin, r.Top, std::max(0, r.Right - r.Left - 2 * margin), r.Bottom - r.Top);
    Qt::Alignment a = hAlign == 3 ? Qt::AlignRight : hAlign == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    a |= vAlign == 1 ? Qt::AlignTop : vAlign == 3 ? Qt::AlignBottom : Qt::AlignVCenter;
    p_.save();
    p_.setPen(ToQColor(color));
    p_.drawText(box, a, p_.fontMetrics().elidedText(p3::ToQString(text), Qt::ElideRight, box.width()));
    p_.restore();
  }
  void Icon(int32_t, int32_t, int32_t) override {}
  int32_t BrushColor() const override { return brush_; }

private:
  QPainter& p_;
  int32_t brush_;
};

}  // namespace

// ---------------------------------------------------------------- the model

class TK_RAGridModel : public QAbstractTableModel {
public:
  explicit TK_RAGridModel(TK_FrameRAEdit* f) : f_(f) {}
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : std::max(0, f_->GridRowCount() - 1);
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : std::max(0, f_->GridColCount() - 1);
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    int32_t dc, dr;
    f_->GetDataPos(index.column() + 1, index.row() + 1, dc, dr);
    return p3::ToQString(f_->CellText(dc, dr));
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (role != Qt::DisplayRole) return {};
    const bool fieldHeader = (o == Qt::Horizontal) == f_->FieldsInCols();
    return p3::ToQString(f_->HeaderText(fieldHeader, section + 1));
  }
  void Reset() {
    beginResetModel();
    endResetModel();
  }

private:
  TK_FrameRAEdit* f_;
};

namespace {

class ViewerDelegate : public QStyledItemDelegate {
public:
  explicit ViewerDelegate(TK_FrameRAEdit* f) : QStyledItemDelegate(f), f_(f) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    int32_t dc, dr;
    f_->GetDataPos(index.column() + 1, index.row() + 1, dc, dr);
    if (!f_->Columns || dc < 0 || size_t(dc) >= f_->Columns->size()) return;
    TK_RAFColumn& col = (*f_->Columns)[size_t(dc)];
    const bool selected = option.state & QStyle::State_Selected;
    const int32_t state = f_->GetCellState(dc, dr);
    f_->CellColors(dc, dr, index.row() + 1, selected, state);
    const QColor base = f_->palette().color(QPalette::Button);
    PainterCanvas canvas(*p, base.red() | (base.green() << 8) | (base.blue() << 16));
    const QRect r = option.rect;
    TK_RAFViewer* v = K_GetCellViewer(col, f_->DefViewerObj(), dc, dr);
    if (!v) return;
    v->DrawCell(f_->CellPtr(dc, dr), col, canvas, selected ? 1 : 0, {r.left(), r.top(), r.right() + 1, r.bottom() + 1},
                index.row() + 1, index.column() + 1);
  }

private:
  TK_FrameRAEdit* f_;
};

}  // namespace

// ---------------------------------------------------------------- the frame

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
  SGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  InitEditing();
}

TK_FrameRAEdit::~TK_FrameRAEdit() {
  TK_FrameRAEdit::FreeContext();
  SGrid->setModel(nullptr);
  delete model_;
}

TK_RAFViewer* TK_FrameRAEdit::DefViewerObj() const { return DefViewer; }

int32_t TK_FrameRAEdit::GridColCount() const {
  return 1 + std::max<int32_t>(1, int32_t(FieldsInCols() ? ColInds.size() : RowInds.size()) - 1);
}
int32_t TK_FrameRAEdit::GridRowCount() const {
  return 1 + std::max<int32_t>(1, int32_t(FieldsInCols() ? RowInds.size() : ColInds.size()) - 1);
}

void TK_FrameRAEdit::GetDataPos(int32_t gridCol, int32_t gridRow, int32_t& dataCol, int32_t& dataRow) const {
  const int32_t fieldLine = FieldsInCols() ? gridCol : gridRow, recLine = FieldsInCols() ? gridRow : gridCol;
  auto map = [](const std::vector<int32_t>& m, int32_t line, int32_t count) {
    if (count == 0 && line >= 1) return -3;
    if (line < 0 || size_t(line) >= m.size()) return -2;
    return m[size_t(line)];
  };
  dataCol = map(ColInds, fieldLine, ColCount);
  dataRow = map(RowInds, recLine, RowCount);
}

void TK_FrameRAEdit::GetGridPos(int32_t dataColLine, int32_t dataRowLine, int32_t& gridCol, int32_t& gridRow) const {
  gridCol = FieldsInCols() ? dataColLine : dataRowLine;
  gridRow = FieldsInCols() ? dataRowLine : dataColLine;
}

std::string TK_FrameRAEdit::CellText(int32_t dataCol, int32_t dataRow) {
  if (!Columns || dataCol < 0 || size_t(dataCol) >= Columns->size()) return {};
  TK_RAFColumn& col = (*Columns)[size_t(dataCol)];
  TK_RAFViewer* v = K_GetCellViewer(col, DefViewer, dataCol, dataRow);
  std::string text;
  if (v) v->GetText(CellPtr(dataCol, dataRow), col, text, nullptr, dataRow, dataCol);
  return text;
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

int32_t TK_FrameRAEdit::KeptTextWidth(int32_t dataCol, int32_t dataRow) {
  if (dataRow < 0 || size_t(dataRow) >= textWidths_.size()) return 0;
  auto& row = textWidths_[size_t(dataRow)];
  if (dataCol < 0 || size_t(dataCol) >= row.size()) return 0;
  int32_t& w = row[size_t(dataCol)];
  if (w < 0) w = TextWidth(CellText(dataCol, dataRow));
  return w;
}

void TK_FrameRAEdit::CellChanged(int32_t dataCol, int32_t dataRow) {
  if (dataRow >= 0 && size_t(dataRow) < textWidths_.size() && dataCol >= 0 &&
      size_t(dataCol) < textWidths_[size_t(dataRow)].size())
    textWidths_[size_t(dataRow)][size_t(dataCol)] = -1;
}

namespace {
int32_t LineAdd(const TK_RAFColumn& c, const TK_RAFrDescr* d) {
  return c.DataWidthAdd != 0 ? c.DataWidthAdd : (d ? d->DataWidthAdd.Get() : 0);
}
}  // namespace

int32_t TK_FrameRAEdit::LineWidth(int32_t line, bool kept) {
  // line: a field when fields are columns, else a record
  auto width = [&](int32_t c, int32_t r) { return kept ? KeptTextWidth(c, r) : TextWidth(CellText(c, r)); };
  if (!Columns) return 0;
  int32_t widest = 0;
  if (FieldsInCols()) {
    if (line < 0 || size_t(line) >= Columns->size()) return 0;
    for (int32_t r = 0; r < RowCount; ++r) widest = std::max(widest, width(line, r));
    return widest + LineAdd((*Columns)[size_t(line)], FrDescr) + 2 * CellMargin;
  }
  for (int32_t c = 0; c < ColCount; ++c)
    widest = std::max(widest, width(c, line) + LineAdd((*Columns)[size_t(c)], FrDescr));
  return widest + 2 * CellMargin;
}

int32_t TK_FrameRAEdit::DataLineWidth(int32_t line) { return LineWidth(line, true); }
int32_t TK_FrameRAEdit::MeasureDataLine(int32_t line) { return LineWidth(line, false); }

int32_t TK_FrameRAEdit::GridColWidth(int32_t c) const {
  if (c == 0) return SGrid->verticalHeader()->isVisible() ? SGrid->verticalHeader()->width() : 0;
  return SGrid->columnWidth(c - 1);
}

void TK_FrameRAEdit::MeasureAndSetWidths() {
  const int32_t mode = forcedMode_ >= 0 ? forcedMode_ : (FrDescr ? int32_t(FrDescr->ColResizeMode) : int32_t(K_crmCompact));
  const int32_t pad = 2 * CellMargin;
  const int32_t dataLines = GridColCount() - 1;
  for (int32_t g = 1; g <= dataLines; ++g) {
    int32_t dc, dr;
    GetDataPos(g, 0, dc, dr);
    const int32_t line = FieldsInCols() ? dc : dr;
    if (line < 0) continue;
    const int32_t header = TextWidth(HeaderText(FieldsInCols(), g)) + pad;
    int32_t data = DataLineWidth(line);
    const TK_RAFColumn* col = FieldsInCols() && Columns ? &(*Columns)[size_t(line)] : nullptr;
    if (col && col->Flags.Has(K_racSeparator)) data = FrDescr ? FrDescr->SepWidth.Get() : 0;
    int32_t w = mode == K_crmNormal ? std::max(header, data) : mode == K_crmByHeader ? header
              : mode == K_crmCompact   ? std::min(header, data) : data;
    const int32_t limit = col && col->MaxWidth ? col->MaxWidth : (FrDescr ? FrDescr->ColMaxWidth.Get() : 0);
    if (limit > 0) w = std::min(w, limit);
    if (mode != K_crmNormal && FrDescr) w = std::max({w, FrDescr->ColMinWidth.Get(), FrDescr->SepWidth.Get()});
    SGrid->setColumnWidth(g - 1, w + (SGrid->showGrid() ? 1 : 0));  // the grid line takes a pixel of the cell
  }
  const bool hideHeaderRow = FieldsInCols() ? Modes.Has(K_ramHideFieldCaptions) : Modes.Has(K_ramHideElemCaptions);
  const bool hideHeaderCol = FieldsInCols() ? Modes.Has(K_ramHideElemCaptions) : Modes.Has(K_ramHideFieldCaptions);
  SGrid->horizontalHeader()->setVisible(!hideHeaderRow);
  SGrid->verticalHeader()->setVisible(!hideHeaderCol);
}

void TK_FrameRAEdit::SetGridInfo(const TK_RAFrModeFlags& modes, TK_RAFCArray& columns,
                                 const std::vector<int32_t>& cellColorInds, const std::vector<int32_t>& rowColorInds,
                                 const std::vector<std::string>& rowCaptions, int32_t rowCount, TK_RAFrDescr& frDescr) {
  const bool keep = Rebuilding && textWidths_.size() == size_t(std::max(rowCount, 0));
  TK_FrameRAEditCore::SetGridInfo(modes, columns, cellColorInds, rowColorInds, rowCaptions, rowCount, frDescr);
  if (!keep) textWidths_.assign(size_t(RowCount), std::vector<int32_t>(size_t(ColCount), -1));
  model_->Reset();
  MeasureAndSetWidths();
  Selection = {};
}

void TK_FrameRAEdit::SetRowsCount(int32_t count, bool resetColMap) {
  TK_FrameRAEditCore::SetRowsCount(count, resetColMap);
  textWidths_.assign(size_t(RowCount), std::vector<int32_t>(size_t(ColCount), -1));
  model_->Reset();
  MeasureAndSetWidths();
}

void TK_FrameRAEdit::GrowRows(int32_t rows) {
  TK_FrameRAEditCore::GrowRows(rows);
  textWidths_.resize(size_t(RowCount), std::vector<int32_t>(size_t(ColCount), -1));
  model_->Reset();
  MeasureAndSetWidths();
}

void TK_FrameRAEdit::CellPointersSet() {
  if (appending_) {  // records or fields appended: the others keep their values and widths
    textWidths_.resize(size_t(RowCount));
    for (auto& row : textWidths_) row.resize(size_t(ColCount), -1);
    return;
  }
  textWidths_.assign(size_t(RowCount), std::vector<int32_t>(size_t(ColCount), -1));
  MeasureAndSetWidths();
  Repaint();
}

void TK_FrameRAEdit::FreeContext() {
  TK_FrameRAEditCore::FreeContext();
  textWidths_.clear();
  if (model_) model_->Reset();
}

void TK_FrameRAEdit::Repaint() { SGrid->viewport()->update(); }

void TK_FrameRAEdit::RebuildGridInfo() {
  if (!Columns || !FrDescr) return;
  const bool shift = p3::AsyncKeyDown(p3::VK_SHIFT), ctrl = p3::AsyncKeyDown(p3::VK_CONTROL);
  forcedMode_ = shift && ctrl ? K_crmByData : shift ? K_crmNormal : ctrl ? K_crmCompact : -1;
  Rebuilding = true;
  MeasureAndSetWidths();
  Rebuilding = false;
  forcedMode_ = -1;
}

// ---------------------------------------------------------------- colours

void TK_FrameRAEdit::CellColors(int32_t dataCol, int32_t dataRow, int32_t gridRow, bool selected, int32_t state) {
  if (!Columns || dataCol < 0 || size_t(dataCol) >= Columns->size() || !FrDescr) return;
  TK_RAFColumn& col = (*Columns)[size_t(dataCol)];
  col.BgColor = col.TextColor = -1;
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
  const size_t cell = size_t(dataCol) * size_t(RowCount) + size_t(std::max(dataRow, 0));
  if (cell < CellColorInds.size()) ci = CellColorInds[cell];
  if (ci == -1 || col.Flags.Has(K_racColColorFirst)) ci = col.ColorInd;
  if (col.Flags.Has(K_racRowColor)) {
    int32_t ri;
    if (Modes.Has(K_ramAltRowColors)) {
      const int32_t parity = Modes.Has(K_ramAltByGridRow) ? gridRow : dataRow;
      ri = (parity & 1) ? FrDescr->OddRowColorInd : FrDescr->EvenRowColorInd;
    } else {
      ri = dataRow >= 0 && size_t(dataRow) < RowColorInds.size() ? RowColorInds[size_t(dataRow)] : 0;
      if (ri == -1) ri = 0;
    }
    const TK_RArray* pal = FrDescr->Palette.Get();
    const int32_t palLen = TK_RArray::ALength(pal);
    col.BgColor = col.Flags.Has(K_racTableColor) ? arrayColor(FrDescr->CellColorTable, ri * palLen + ci, 0xFFFFFF)
                                                 : arrayColor(FrDescr->RowColors, ri, 0xFFFFFF);
  } else if (col.Flags.Has(K_racDirectColor) || Modes.Has(K_ramDirectColors)) {
    col.BgColor = ci;
  } else {
    col.BgColor = arrayColor(FrDescr->Palette, ci, 0xFFFFFF);
  }
}

// ---------------------------------------------------------------- selection and navigation

void TK_FrameRAEdit::SetCurCell(int32_t gridCol, int32_t gridRow) {
  CurGridCol = gridCol;
  CurGridRow = gridRow;
  GetDataPos(gridCol, gridRow, CurDataCol, CurDataRow);
  if (gridCol >= 1 && gridRow >= 1) SGrid->setCurrentIndex(model_->index(gridRow - 1, gridCol - 1));
}

void TK_FrameRAEdit::SetGridSelection(int32_t left, int32_t top, int32_t bottom, int32_t right) {
  const int32_t lastCol = GridColCount() - 1, lastRow = GridRowCount() - 1;
  auto clear = [&] {
    Selection = {};
    SGrid->clearSelection();
  };
  if (left == -2 || top == -2 || bottom == -2 || right == -2) return clear();
  if (left == -3 || top == -3 || bottom == -3 || right == -3) {
    const bool fieldOnly = CurDataCol >= 0 && CurDataRow < 0, recordOnly = CurDataRow >= 0 && CurDataCol < 0;
    if (!fieldOnly && !recordOnly) return clear();
    int32_t gc, gr;
    GetGridPos(fieldOnly ? CurDataCol + 1 : 0, recordOnly ? CurDataRow + 1 : 0, gc, gr);
    Selection = {gc, gr, gc, gr};
    return;
  }
  left = std::max(left, 0);
  top = std::max(top, 0);
  if (right <= 0) right = lastCol;
  if (bottom <= 0) bottom = lastRow;
  right = std::min(right, lastCol);
  bottom = std::min(bottom, lastRow);
  Selection = {left, top, right, bottom};
  SetCurCell(std::max(1, left), std::max(1, top));
  SGrid->clearSelection();
  const QModelIndex a = model_->index(std::max(1, top) - 1, std::max(1, left) - 1),
                    b = model_->index(bottom - 1, right - 1);
  if (a.isValid() && b.isValid())
    SGrid->selectionModel()->select(QItemSelection(a, b), QItemSelectionModel::ClearAndSelect);
  SGrid->scrollTo(b);
  SGrid->scrollTo(a);
}

namespace {
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

void TK_FrameRAEdit::ScrollToNextRow() {
  if (FieldsInCols()) SetCurCell(CurGridCol, Clamp(CurGridRow + 1, 1, GridRowCount() - 1));
  else SetCurCell(Clamp(CurGridCol + 1, 1, GridColCount() - 1), CurGridRow);
}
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

void TK_FrameRAEdit::ToggleColMark(int32_t field) {
  if (!Columns || field < 0 || size_t(field) >= Columns->size()) return;
  TK_RAFColumn& c = (*Columns)[size_t(field)];
  c.Marked ^= 1;
  if (c.Marked) {
    if (Modes.Has(K_ramSingleColMark)) {
      for (int32_t f : MarkedCols) (*Columns)[size_t(f)].Marked = 0;
      MarkedCols.clear();
    }
    MarkedCols.push_back(field);
  } else {
    MarkedCols.erase(std::remove(MarkedCols.begin(), MarkedCols.end(), field), MarkedCols.end());
  }
  Repaint();
}

void TK_FrameRAEdit::ToggleRowMark(int32_t record) {
  if (record < 0 || size_t(record) >= RowMarks.size()) return;
  RowMarks[size_t(record)] ^= 1;
  if (RowMarks[size_t(record)]) {
    if (Modes.Has(K_ramSingleRowMark)) {
      for (int32_t r : MarkedRows) RowMarks[size_t(r)] = 0;
      MarkedRows.clear();
    }
    MarkedRows.push_back(record);
  } else {
    MarkedRows.erase(std::remove(MarkedRows.begin(), MarkedRows.end(), record), MarkedRows.end());
  }
  Repaint();
}
