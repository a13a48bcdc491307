// The table editor's wizard: the start page, the copied fragment, the
// fragment reduced to the elements of the linked subspace with its
// non-numeric texts resolved, and the table filled from it; and the
// correspondence dialog it asks with. The fragment logic is
// atlas/table_wizard's.
#include "atlas/ui/wizard_pages.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "atlas/data_objects.h"
#include "atlas/hooks.h"
#include "atlas/special_values.h"
#include "atlas/table_wizard.h"
#include "atlas/ui/table_editor.h"
#include "base/info_watch.h"
#include "codes/data_spaces.h"
#include "codes/ui/link_form.h"
#include "forms/ui/string_grid.h"
#include "forms/ui/tree_select.h"
#include "forms/ui/window_kit.h"
#include "platform/clipboard.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/sections.h"

namespace {

// Carries a block of cells from the clipboard into a new table, or gives the table an empty
// structure from a chosen subspace. The clipboard text becomes Fragment, which is shown in the
// first grid; that grid, with the user's edits, is read back into Fragment and linked to a
// subspace. The second grid holds one row per subspace element, and its texts, once the
// correspondence dialog has replaced the non-numeric ones, are what the table is filled from. Each
// page relies on the state left by the one before: Fragment, Links and then ChosenSS. The dialog's
// window is reused while open and writes its answers straight into the caller's array.
QPointer<TK_FormLLCor> g_llCorForm;

void SetCell(QTableWidget* g, int row, int col, const std::string& text) {
  g->setItem(row, col, new QTableWidgetItem(p3::ToQString(text)));
}

// A cell that was never set has no item and reads as empty text.
std::string CellText(const QTableWidget* g, int row, int col) {
  const QTableWidgetItem* i = g->item(row, col);
  return i ? p3::FromQString(i->text()) : std::string();
}

// The grid's rows (from row 1) as fragment lines, the header row first.
TK_QzCellMatrix GridMatrix(const QTableWidget* g) {
  TK_QzCellMatrix m;
  for (int r = 0; r < g->rowCount(); ++r) {
    std::vector<std::string> line;
    // Every line gets a cell for each column, so lines of unequal length come back from the grid
    // equally long.
    for (int c = 0; c < g->columnCount(); ++c) line.push_back(CellText(g, r, c));
    m.push_back(std::move(line));
  }
  return m;
}

// The special values the wizard maps texts to: the archive's default set,
// else the program's list.
TK_RArray* WizardSpecValues() {
  // An unset default, an object of another class and a set without an array all fall through to
  // the program's list.
  if (auto* o = dynamic_cast<TK_UDRArray*>(K_DefSpecValsSet); o && o->R) return o->R.operator->();
  return K_DataSpecValues;
}

// Refits the fragment's columns when its panel is resized.
class ResizeRefit : public QObject {
public:
  ResizeRefit(QObject* parent, std::function<void()> f) : QObject(parent), f_(std::move(f)) {}
  // Returns false so that the panel still gets the event itself.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Resize) f_();
    return false;
  }

private:
  std::function<void()> f_;
};

}  // namespace

// ---------------------------------------------------------------- TK_FormLLCor

TK_FormLLCor::TK_FormLLCor(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("K_FormLLCor");
  auto* main = new QVBoxLayout(this);
  auto* split = new QSplitter(Qt::Horizontal, this);
  auto* left = new QWidget(split);
  auto* ll = new QVBoxLayout(left);
  SGS = new QTableWidget(0, 1, left);
  SGS->setObjectName("SGS");
  Button1 = new QPushButton(">>", left);
  Button1->setObjectName("Button1");
  ll->addWidget(SGS, 1);
  ll->addWidget(Button1);
  auto* right = new QWidget(split);
  auto* rl = new QVBoxLayout(right);
  SGD = new QTableWidget(0, 2, right);
  SGD->setObjectName("SGD");
  BtOK = new QPushButton(p3::RuQString("Выход"), right);
  BtOK->setObjectName("BtOK");
  rl->addWidget(SGD, 1);
  rl->addWidget(BtOK);
  main->addWidget(split, 1);
  for (QTableWidget* g : {SGS, SGD}) {
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
  }
  connect(Button1, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { Button1Click(); }); });
  connect(BtOK, &QPushButton::clicked, this, [this] {
    // A modal window ends its loop through the modal result; otherwise it is simply closed.
    if (IsModalShown()) SetModalResult(p3::mrOk);
    else close();
  });
  resize(520, 360);
}

// Row 0 of both grids is the header, so grid row k stands for index k - 1: with source row 3 and
// target row 2 selected, the text Allowed[2] is shown and (*Cor)[1] becomes 2. A header row, no
// selection (-1) or an index past either list changes nothing.
void TK_FormLLCor::Button1Click() {
  const int s = SGS->currentRow(), d = SGD->currentRow();
  if (s < 1 || d < 1 || !Cor || size_t(d - 1) >= Cor->size() || size_t(s - 1) >= Allowed.size()) return;
  SetCell(SGD, d, 0, Allowed[size_t(s - 1)]);
  (*Cor)[size_t(d - 1)] = s - 1;
}

// The last column of each grid takes the width left over, but at least 20 pixels, so that a narrow
// window can't produce a zero or negative width.
void TK_FormLLCor::FitColumns() {
  SGS->setColumnWidth(0, std::max(SGS->viewport()->width() - 4, 20));
  SGD->setColumnWidth(1, std::max(SGD->viewport()->width() - SGD->columnWidth(0) - 5, 20));
}

void TK_FormLLCor::resizeEvent(QResizeEvent* e) {
  TN_BaseForm::resizeEvent(e);
  FitColumns();
}

// A closed form may not be deleted yet, so the pointer alone doesn't prove that the window can be
// used again.
TK_FormLLCor* K_LLCorForm() {
  TK_FormLLCor* f = g_llCorForm.data();
  return f && !f->IsClosed() ? f : nullptr;
}

// Blocks until the window is closed. Assignments go into cor as they are made, so there is no way
// to cancel them. cor needs one entry per item, because Button1Click ignores rows beyond its size.
void K_ShowLLCor(std::vector<int32_t>& cor, const std::vector<std::string>& allowed,
                 const std::string& allowedHeader, TN_BaseForm* ownerForm, const std::string& caption,
                 const std::string& itemsHeader, const std::vector<std::string>& items) {
  TK_FormLLCor* f = K_LLCorForm();
  if (!f) {
    f = new TK_FormLLCor;
    TN_BaseForm::BaseFormInit(f, ownerForm);
    g_llCorForm = f;
  }
  // Points into the caller's vector, so it holds only while the modal loop runs and is cleared
  // right after it.
  f->Cor = &cor;
  f->Allowed = allowed;
  f->SGS->setRowCount(int(allowed.size()) + 1);
  SetCell(f->SGS, 0, 0, allowedHeader);
  for (size_t i = 0; i < allowed.size(); ++i) SetCell(f->SGS, int(i) + 1, 0, allowed[i]);
  f->SGD->setRowCount(int(items.size()) + 1);
  SetCell(f->SGD, 0, 0, allowedHeader);
  SetCell(f->SGD, 0, 1, itemsHeader);
  for (size_t i = 0; i < items.size(); ++i) {
    // An index that is missing, negative or past the allowed list shows as an empty cell, meaning
    // not assigned.
    const int32_t k = i < cor.size() ? cor[i] : -1;
    SetCell(f->SGD, int(i) + 1, 0, k >= 0 && size_t(k) < allowed.size() ? allowed[size_t(k)] : std::string());
    SetCell(f->SGD, int(i) + 1, 1, items[i]);
  }
  // Column 0 has to be sized first: FitColumns gives column 1 what column 0 leaves.
  f->SGD->resizeColumnToContents(0);
  f->SetCaption(caption);
  f->FitColumns();
  f->ShowModal();
  f->Cor = nullptr;
}

// ---------------------------------------------------------------- the wizard's pages

void TK_FormQzTabEd::BuildWizardPanels() {
  auto button = [](QWidget* parent, const char* name, const char* text) {
    return p3::NewButton(parent, name, p3::RuQString(text));
  };
  auto row = [](std::initializer_list<QPushButton*> buttons) { return p3::RightButtonRow(buttons); };
  // the start page
  PnNewStart = new QWidget(this);
  PnNewStart->setObjectName("PnNewStart");
  auto* sl = new QVBoxLayout(PnNewStart);
  RGCreateMode = new QGroupBox(p3::RuQString("  Режим создания таблицы  "), PnNewStart);
  RGCreateMode->setObjectName("RGCreateMode");
  auto* gl = new QVBoxLayout(RGCreateMode);
  RBImport = new QRadioButton(p3::RuQString("импорт из буфера"), RGCreateMode);
  RBEmpty = new QRadioButton(p3::RuQString("пустая таблица заданной структуры"), RGCreateMode);
  RBImport->setChecked(true);
  gl->addWidget(RBImport);
  gl->addWidget(RBEmpty);
  sl->addWidget(RGCreateMode);
  MemoNewStart = new QPlainTextEdit(PnNewStart);
  MemoNewStart->setObjectName("MemoNewStart");
  MemoNewStart->setReadOnly(true);
  MemoNewStart->setPlainText(p3::RuQString("В буфер должен быть помещен фрагмент таблицы,\n"
                               "верхняя строка которой содержит названия столбцов с\n"
                               "данными, а левый столбец содержит названия элементов\n"
                               "данных столбцов"));
  sl->addWidget(MemoNewStart, 1);
  BtNSNext = button(PnNewStart, "BtNSNext", "Далее >");
  BtNSCancel = button(PnNewStart, "BtNSCancel", "Отказ");
  sl->addLayout(row({BtNSNext, BtNSCancel}));
  Panels->addWidget(PnNewStart);

  // the fragment
  PnImp1 = new QWidget(this);
  PnImp1->setObjectName("PnImp1");
  auto* il = new QVBoxLayout(PnImp1);
  SGridImp1 = new QTableWidget(PnImp1);
  SGridImp1->setObjectName("SGridImp1");
  il->addWidget(SGridImp1, 1);
  BtImp1Back = button(PnImp1, "BtImp1Back", "< Назад");
  BtImp1Next = button(PnImp1, "BtImp1Next", "Далее >");
  // Stays off until ShowFragment has filled the grid.
  BtImp1Next->setEnabled(false);
  il->addLayout(row({BtImp1Back, BtImp1Next}));
  Panels->addWidget(PnImp1);

  // the linked fragment
  PnImp2 = new QWidget(this);
  PnImp2->setObjectName("PnImp2");
  auto* jl = new QVBoxLayout(PnImp2);
  SGridImp2 = new QTableWidget(PnImp2);
  SGridImp2->setObjectName("SGridImp2");
  jl->addWidget(SGridImp2, 1);
  BtImp2Back = button(PnImp2, "BtImp2Back", "< Назад");
  BtImp2Next = button(PnImp2, "BtImp2Next", "Заполнить таблицу");
  jl->addLayout(row({BtImp2Back, BtImp2Next}));
  Panels->addWidget(PnImp2);

  for (QTableWidget* g : {SGridImp1, SGridImp2}) {
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
  }
  // The filter object belongs to the panel and is deleted with it. Before a fragment is shown the
  // grid has no columns and there is nothing to fit.
  PnImp1->installEventFilter(new ResizeRefit(PnImp1, [this] {
    if (SGridImp1->columnCount() > 0) FitImpColumns(SGridImp1, SGridImp1->viewport()->width());
  }));
  // The hint describes the clipboard's layout, so it is shown only while import is chosen.
  connect(RBImport, &QRadioButton::toggled, MemoNewStart, &QWidget::setVisible);
  // The returned lambda holds its own copy of the handler, as the connections outlive this method.
  auto guarded = [](std::function<void()> f) { return [f] { K_RunGuarded(f); }; };
  connect(BtNSNext, &QPushButton::clicked, this, guarded([this] { NSNextClick(); }));
  connect(BtNSCancel, &QPushButton::clicked, this, [this] {
    ModalAnswer = p3::mrCancel;
    if (IsModalShown()) SetModalResult(p3::mrCancel);
    else close();
  });
  connect(BtImp1Next, &QPushButton::clicked, this, guarded([this] { Imp1NextClick(); }));
  connect(BtImp1Back, &QPushButton::clicked, this, guarded([this] { Imp1BackClick(); }));
  connect(BtImp2Next, &QPushButton::clicked, this, guarded([this] { Imp2NextClick(); }));
  connect(BtImp2Back, &QPushButton::clicked, this, guarded([this] { Imp2BackClick(); }));
}

// Column 0 is fitted to its texts and the others share the rest equally. With a client width of
// 600, a first column of 118 and 5 columns, each gets (600 - 118 - 3 - 5) / 4 = 118 pixels. Below
// 50 they stop shrinking and the grid scrolls instead. Returns the common width.
int32_t TK_FormQzTabEd::FitImpColumns(QTableWidget* grid, int32_t clientWidth) {
  K_FitSGridColWidth(grid, 0, 0, 16);
  const int32_t n = grid->columnCount();
  int32_t w = 50;
  if (n > 1) w = std::max<int32_t>(50, (clientWidth - grid->columnWidth(0) - 3 - n) / (n - 1));
  for (int32_t c = 1; c < n; ++c) grid->setColumnWidth(c, w);
  return w;
}

// For an empty table the wizard ends here: the subspace is chosen, the table gets its structure
// and the editor loads it. For an import only the next page is shown and the table stays untouched
// until Imp2NextClick.
void TK_FormQzTabEd::NSNextClick() {
  if (RBEmpty->isChecked()) {
    const std::string caption = p3::Ru("Выбор кодового подпространства");
    TN_UDBase* chosen = nullptr;
    // An installed hook takes the place of the selection window; with neither a hook nor a root,
    // chosen stays null and counts as a cancel.
    if (const auto& choose = K_QzEditorChoiceHooks().ChooseSubspace) {
      chosen = choose(K_CurDCSpacesRoot, caption);
    } else if (K_CurDCSpacesRoot) {
      chosen = K_SelectUDB(K_CurDCSpacesRoot, "", nullptr, {}, false, false, caption,
                           [](const TN_DirEntryPar& e) { return e.Child && e.Child->CI() == 182; });
    }
    // A cancelled selection and an object of another class both end up null here, and both close
    // the editor as cancelled.
    auto* css = dynamic_cast<TK_UDDCSSpace*>(chosen);
    if (!css) {
      ModalAnswer = p3::mrCancel;
      if (IsModalShown()) SetModalResult(p3::mrCancel);
      else close();
      return;
    }
    Table->InitChilds(css);
    // Set at once, because the table itself already has its new structure whatever the user does
    // in the editor afterwards.
    Result = true;
    if (OnNotify) OnNotify(this, 3);
    LoadTable();
    return;
  }
  ShowFragment();
}

// Reads the clipboard anew on each call, so coming here again from the start page replaces earlier
// edits of the grid.
void TK_FormQzTabEd::ShowFragment() {
  Fragment = K_QzSplitFragment(p3::GetClipboard().GetText8());
  // The first line sets the number of columns, and longer lines are cut to it. An empty clipboard
  // gives one column with just the header cell.
  const int cols = Fragment.empty() || Fragment[0].empty() ? 1 : int(Fragment[0].size());
  SGridImp1->clear();
  SGridImp1->setRowCount(int(Fragment.size()) + 1);
  SGridImp1->setColumnCount(cols);
  SetCell(SGridImp1, 0, 0, p3::Ru("Названия из буфера"));
  // The added header row numbers the data columns from 0, so a fragment of 4 lines and 3 columns
  // fills 5 rows with "0" and "1" above the last two columns.
  for (int c = 1; c < cols; ++c) SetCell(SGridImp1, 0, c, std::to_string(c - 1));
  for (size_t r = 0; r < Fragment.size(); ++r)
    for (int c = 0; c < cols && size_t(c) < Fragment[r].size(); ++c) SetCell(SGridImp1, int(r) + 1, c, Fragment[r][size_t(c)]);
  ShowPanel(PnImp1, p3::Ru("Задание значений"));
  FitImpColumns(SGridImp1, SGridImp1->viewport()->width());
  BtImp1Next->setEnabled(true);
}

void TK_FormQzTabEd::Imp1NextClick() {
  // the grid's cells as the user left them
  TK_QzCellMatrix m = GridMatrix(SGridImp1);
  // Drops the header row that ShowFragment added, so that Fragment[0] is again the line of column
  // titles.
  if (!m.empty()) m.erase(m.begin());
  Fragment = m;
  const std::vector<std::string> names = K_QzFragmentNames(Fragment);
  TK_UDDCSSpace* chosen = nullptr;
  // The result is picked up in the callback; if the link form closes without calling it, chosen
  // stays null.
  TK_FormDCSSLink* lf = K_GetFormDCSSLink(this, "", [&chosen](void* sender, uint8_t) {
    chosen = static_cast<TK_FormDCSSLink*>(sender)->ResultSS;
    return true;
  });
  lf->SetCaption(p3::Ru("Привязка данных"));
  lf->SetBounds(Left(), Top(), Width(), Height());
  // Links is passed by address and must stay in step with names: entry i belongs to fragment line
  // i + 1.
  lf->SetItems(&Links, names, K_QzFragmentCaption(Fragment));
  lf->ShowModal();
  // The callback refers to the local variable chosen and must not be called after this method
  // returns.
  lf->OnApply = nullptr;
  // Without a subspace the user stays on the fragment page, and the edits remain in its grid.
  if (!chosen) return;
  ChosenSS = chosen;
  ShowLinkedFragment();
}

// Builds the second grid in the subspace's order, not the clipboard's, because Imp2NextClick
// writes grid row r to vector element r - 1. The texts that are no numbers are then resolved in
// the grid itself, and Fragment keeps the originals.
void TK_FormQzTabEd::ShowLinkedFragment() {
  TK_UDDCSSpace* css = ChosenSS;
  TK_UDDCSpace* space = css ? css->GetDCSpace() : nullptr;
  const int32_t n = css ? css->Count() : 0;
  const int cols = SGridImp1->columnCount();
  // each linked line goes to the row of its element in the subspace
  Imp2Lines.assign(size_t(n), -1);
  for (int32_t line : K_QzLinkedLines(Fragment, Links))
    for (int32_t p = 0; p < n; ++p)
      if (css->Entry(p) == Links[size_t(line - 1)] && Imp2Lines[size_t(p)] < 0) {
        Imp2Lines[size_t(p)] = line;
        break;
      }
  SGridImp2->clear();
  SGridImp2->setRowCount(n + 1);
  SGridImp2->setColumnCount(cols);
  SetCell(SGridImp2, 0, 0, p3::Ru("Названия по кодовому пространству"));
  for (int c = 1; c < cols; ++c)
    SetCell(SGridImp2, 0, c, !Fragment.empty() && size_t(c) < Fragment[0].size() ? Fragment[0][size_t(c)] : "");
  for (int32_t p = 0; p < n; ++p) {
    // A negative entry has no element in the code space, so its name stays empty.
    const int32_t e = css->Entry(p);
    SetCell(SGridImp2, p + 1, 0, e >= 0 && space ? std::string(space->PItemInfo(1, e)->view()) : std::string());
    // An element without a linked line still gets its row, with empty cells, so the rows keep
    // matching the vector's elements.
    const int32_t line = Imp2Lines[size_t(p)];
    for (int c = 1; c < cols; ++c)
      SetCell(SGridImp2, p + 1, c,
              line >= 0 && size_t(c) < Fragment[size_t(line)].size() ? Fragment[size_t(line)][size_t(c)] : "");
  }
  // Off until the texts below have been given their special values.
  BtImp2Next->setEnabled(false);
  ShowPanel(PnImp2, p3::Ru("Уточнение нечисловых значений"));
  FitImpColumns(SGridImp2, SGridImp1->viewport()->width());

  // the texts that are no numbers, given a special value each
  const TK_QzCellMatrix shown = GridMatrix(SGridImp2);
  std::vector<int32_t> lines;
  for (int32_t r = 1; r <= n; ++r) lines.push_back(r);
  const std::vector<std::string> texts = K_QzNonNumericTexts(shown, lines);
  if (!texts.empty()) {
    TK_RArray* specs = WizardSpecValues();
    std::vector<std::string> allowed;
    for (int32_t i = 0; i < TK_RArray::ALength(specs); ++i) allowed.push_back(K_SpecValCaption(specs->ElemPtr(i)));
    // Each text starts at index 0, so one the user leaves alone gets the first special value. With
    // an empty allowed list the check below fails and the text stays as it is.
    std::vector<int32_t> cor(texts.size(), 0);
    K_ShowLLCor(cor, allowed, p3::Ru("Допустимые значения"), this,
                p3::Ru("Установление соответствия для нечисловых значений"), p3::Ru("Нечисловые значения в таблице"),
                texts);
    for (int32_t r = 1; r <= n; ++r)
      for (int c = 1; c < cols; ++c) {
        // Cells are compared by their whole text, so one answer serves all cells holding that
        // text.
        const auto it = std::find(texts.begin(), texts.end(), CellText(SGridImp2, r, c));
        if (it == texts.end()) continue;
        const int32_t k = cor[size_t(it - texts.begin())];
        if (k >= 0 && size_t(k) < allowed.size()) SetCell(SGridImp2, r, c, allowed[size_t(k)]);
      }
  }
  BtImp2Next->setEnabled(true);
}

// Fills the table from the second grid: the structure first, then one vector per data column, then
// what depends on the values. The opener is told of the saved data as soon as the structure
// exists, before the vectors are added.
void TK_FormQzTabEd::Imp2NextClick() {
  if (!ChosenSS || !Table) return;
  Table->InitChilds(ChosenSS);
  Result = true;
  if (OnNotify) OnNotify(this, 3);
  TK_RArray* specs = WizardSpecValues();
  const int rows = SGridImp2->rowCount();
  for (int c = 1; c < SGridImp2->columnCount(); ++c) {
    const int32_t i = K_AddTableVector(Table, CellText(SGridImp2, 0, c));
    TK_UDQzVector* v = i >= 0 ? K_GetTableVector(Table, i) : nullptr;
    // A column that yields no vector is skipped, and the remaining ones are still imported.
    if (!v) continue;
    // Row 0 holds the vector names, so values start at row 1; the length check keeps the write
    // inside the vector.
    for (int r = 1; r < rows && r - 1 < v->VLength(); ++r) {
      std::string warning;
      // A warning doesn't stop the import: it goes to the information window and the returned
      // value is stored all the same.
      const double value = K_QzWizardCellValue(CellText(SGridImp2, r, c), specs, r, c, &warning);
      if (!warning.empty()) TK_InfoWatch::AddInfoLine(K_InfoWatch, warning);
      // PElem is used as raw memory, so the value is copied as the 8 bytes of a double.
      std::memcpy(v->PElem(r - 1), &value, 8);
    }
  }
  if (TN_UDBase* vectors = Table->Vectors()) TN_UDBase::RebuildVNodes(vectors);
  // Has to follow the loop, since the scales are rebuilt from values that must already be in
  // place.
  K_RebuildTableScales(Table, -1);
  K_SetChangeSubTreeFlags(Table, 0);
  // Comes last, so that the editor shows the finished vectors and scales.
  LoadTable();
}

// Next goes off again because ShowFragment will fill the grid anew and switch it back on.
void TK_FormQzTabEd::Imp1BackClick() {
  BtImp1Next->setEnabled(false);
  ShowPanel(PnNewStart, p3::Ru("Выбор способа создания таблицы"));
}

// The first grid isn't refilled, so the user finds the fragment there with earlier edits, and the
// table has not been changed yet.
void TK_FormQzTabEd::Imp2BackClick() { ShowPanel(PnImp1, p3::Ru("Задание значений")); }
