// The find and replace dialog of the record-array grid: "Find next" with
// wrapping, "Replace" that continues the search, "Replace all" that stops at
// the run's first match, and the check boxes that restart the search.
#include "forms/ui/search_replace.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include "base/message_box.h"
#include "forms/ui/window_kit.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"

// StartSearch reads the text, check boxes and area and hands them to the grid frame; later clicks
// only move CurCol and CurRow on through SearchNext. StartAnew chooses between the two: while it
// is set, the next click reads the dialog again. Showing a match changes the grid's selection, so
// a search limited to the selection keeps its bounds in Area and puts them back before restarting.
// A single replace needs Found from an earlier search, while replacing all runs its own loop.
TK_FormRASearchReplace* K_FormRASearchReplace = nullptr;

namespace {

void Warn(const char* utf8) { K_ShowMessage(p3::Ru(utf8), {}, K_msWarning); }

}  // namespace

TK_FormRASearchReplace::TK_FormRASearchReplace(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("FormRASearchReplace");
  auto* grid = new QGridLayout(this);
  auto label = [this](const char* name, const char* utf8) {
    auto* l = new QLabel(p3::RuQString(utf8), this);
    l->setObjectName(name);
    return l;
  };
  auto button = [this](const char* name, const char* utf8) { return p3::NewButton(this, name, p3::RuQString(utf8)); };
  auto check = [this](const char* name, const char* utf8) {
    auto* c = new QCheckBox(p3::RuQString(utf8), this);
    c->setObjectName(name);
    connect(c, &QCheckBox::toggled, this, [this] { K_RunGuarded([this] { SetStartModeClick(); }); });
    return c;
  };
  LbSearch = label("LbSearch", "Что:");
  LbReplace = label("LbReplace", "Заменить на:");
  LbSearchCaption = label("LbSearchCaption", "Найти");
  LbReplaceCaption = label("LbReplaceCaption", "Заменить");
  // These two stay hidden and only hold the window titles that SetReplaceMode chooses between.
  LbSearchCaption->hide();
  LbReplaceCaption->hide();
  EdiSearch = new QLineEdit(this);
  EdiSearch->setObjectName("EdiSearch");
  EdReplace = new QLineEdit(this);
  EdReplace->setObjectName("EdReplace");
  BtToReplace = button("BtToReplace", "Заменить ...");
  BtSearch = button("BtSearch", "Найти далее");
  BtReplace = button("BtReplace", "Заменить");
  BtReplaceAll = button("BtReplaceAll", "Заменить все");
  BtClose = button("BtClose", "Закрыть");
  ChBCase = check("ChBCase", "Учитывать регистр");
  ChBCell = check("ChBCell", "Ячейка целиком");
  ChBSearhInSelected = check("ChBSearhInSelected", "Искать в выделенном");
  grid->addWidget(LbSearch, 0, 0);
  grid->addWidget(EdiSearch, 0, 1);
  grid->addWidget(BtSearch, 0, 2);
  grid->addWidget(LbReplace, 1, 0);
  grid->addWidget(EdReplace, 1, 1);
  grid->addWidget(BtReplace, 1, 2);
  grid->addWidget(ChBCase, 2, 0, 1, 2);
  grid->addWidget(BtReplaceAll, 2, 2);
  grid->addWidget(ChBCell, 3, 0, 1, 2);
  grid->addWidget(BtToReplace, 3, 2);
  grid->addWidget(ChBSearhInSelected, 4, 0, 1, 2);
  grid->addWidget(BtClose, 4, 2);
  connect(BtSearch, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { BtSearchClick(); }); });
  connect(BtReplace, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { BtReplaceClick(); }); });
  connect(BtReplaceAll, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { BtReplaceAllClick(); }); });
  connect(BtToReplace, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { SetReplaceMode(true); }); });
  connect(BtClose, &QPushButton::clicked, this, [this] { Finish(2); });
}

void TK_FormRASearchReplace::Finish(int32_t result) {
  if (IsModalShown()) SetModalResult(result);
  else Close();
}

void TK_FormRASearchReplace::SetReplaceMode(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{BtReplaceAll, BtReplace, LbReplace, EdReplace}) w->setVisible(on);
  BtToReplace->setVisible(!on);
  setWindowTitle((on ? LbReplaceCaption : LbSearchCaption)->text());
}

bool TK_FormRASearchReplace::StartSearch() {
  const std::string text = p3::FromQString(EdiSearch->text());
  // Returning before anything is assigned keeps the old Area and position, and StartAnew stays
  // set, so the next click reads the dialog again.
  if (text.empty()) {
    Warn("Строка поиска не может быть пуста");
    return false;
  }
  AreaIsSelection = ChBSearhInSelected->isChecked();
  Area = AreaIsSelection ? Frame->Selection : TK_FrameRAEdit::TGridRect{1, 1, -1, -1};
  // The flags add up: case gives 1, whole cell gives 2, both ticked give 3.
  Frame->SearchInit((ChBCase->isChecked() ? 1 : 0) | (ChBCell->isChecked() ? 2 : 0), text, Area);
  CurCol = Area.Left;
  CurRow = Area.Top;
  return true;
}

void TK_FormRASearchReplace::BtSearchClick() {
  if (!Frame) return;
  // Saved because StartAnew changes below; it limits wrapping to one nested call. After the last
  // match wasNew is false, so a miss calls this method again; there it is true, and a second miss
  // ends the search.
  const bool wasNew = StartAnew;
  if (StartAnew && !StartSearch()) return;
  Found = Frame->SearchNext(CurCol, CurRow);
  if (Found) {
    StartAnew = false;
    Frame->SetGridSelection(CurCol, CurRow, CurRow, CurCol);
    return;
  }
  // The last match left a single cell selected. StartSearch takes its area from the grid's
  // selection, so without this the wrapped search would cover only that cell.
  if (AreaIsSelection) Frame->SetGridSelection(Area.Left, Area.Top, Area.Bottom, Area.Right);
  StartAnew = true;
  if (!wasNew) BtSearchClick();  // wraps to the area's beginning
  else if (!Replacing) Warn("Данные удовлетворяющие условию не обнаружены");
}

void TK_FormRASearchReplace::BtReplaceClick() {
  if (!Frame) return;
  if (!Found) {
    Warn("В текущей ячейке образец не найден");
    return;
  }
  Frame->ReplaceCurrent(p3::FromQString(EdReplace->text()));
  Frame->Repaint();
  // Silences the "nothing found" warning when the match just replaced was the last one.
  Replacing = true;
  BtSearchClick();
  Replacing = false;
}

void TK_FormRASearchReplace::BtReplaceAllClick() {
  if (!Frame) return;
  // An earlier search may have narrowed the selection to its match; StartSearch below must read
  // the full area again.
  if (!StartAnew && AreaIsSelection) Frame->SetGridSelection(Area.Left, Area.Top, Area.Bottom, Area.Right);
  StartAnew = true;
  // The first match marks where a full round ends; -1 means none yet. With matches at column 2,
  // row 3 and column 4, row 5, and a replacement that still contains the text, both are replaced,
  // the search wraps to 2, 3 and the loop stops before replacing it twice.
  int32_t firstCol = -1, firstRow = -1;
  const std::string replacement = p3::FromQString(EdReplace->text());
  for (;;) {
    const bool wasNew = StartAnew;
    if (StartAnew) {
      if (!StartSearch()) return;
      StartAnew = false;
    }
    Found = Frame->SearchNext(CurCol, CurRow);
    if (!Found && !wasNew) {
      // wrap once from the beginning of the area
      StartAnew = true;
      continue;
    }
    if (!Found) {
      Warn("Данные удовлетворяющие условию не обнаружены");
      break;
    }
    if (CurCol == firstCol && CurRow == firstRow) break;
    if (firstCol < 0) {
      firstCol = CurCol;
      firstRow = CurRow;
    }
    Frame->ReplaceCurrent(replacement);
  }
  Frame->Repaint();
  StartAnew = true;
  Finish(1);
}

// Runs on a toggle of any of the three check boxes. AreaIsSelection still describes the previous
// search here, so the selection comes back even when the selection box was just cleared.
void TK_FormRASearchReplace::SetStartModeClick() {
  StartAnew = true;
  if (AreaIsSelection && Frame) Frame->SetGridSelection(Area.Left, Area.Top, Area.Bottom, Area.Right);
}

void TK_FormRASearchReplace::FormClose(TN_CloseAction& Action) {
  if (K_FormRASearchReplace == this) K_FormRASearchReplace = nullptr;
  TN_BaseForm::FormClose(Action);
  // Set after the base handler so that caFree is the final answer.
  Action = caFree;
}

void K_ShowRASearchReplace(TK_FrameRAEdit* frame, bool replaceMode) {
  auto* f = new TK_FormRASearchReplace;
  TN_BaseForm::BaseFormInit(f, nullptr);
  f->SetReplaceMode(replaceMode);
  f->StartAnew = true;
  f->AreaIsSelection = f->Replacing = false;
  f->Frame = frame;
  K_FormRASearchReplace = f;
  // The closing form asks to be freed, so f is not used after this call.
  f->ShowModal();
  K_FormRASearchReplace = nullptr;
}
