// Editing commands of the record-array grid window: the frame's actions,
// the inline editor and the editors started by keys and clicks, records and
// fields added, inserted, deleted and dragged, clearing, copying to the
// clipboard and the shared typed buffer, pasting, turning the grid and the
// search operations the search and replace dialog drives.
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

#include <QItemSelectionModel>

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/clipboard_text.h"
#include "base/table_text.h"
#include "forms/dialog_routines.h"
#include "forms/ui/base_form.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/grid_frame.h"
#include "forms/ui/record_editor.h"
#include "forms/ui/search_replace.h"
#include "forms/ui/startup_forms.h"
#include "forms/ui/value_delivery.h"
#include "forms/ui/window_kit.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window_system.h"
#include "platform/ui/messages_qt.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"

namespace {

uint8_t ShiftOf(Qt::KeyboardModifiers m) {
  return uint8_t(((m & Qt::ShiftModifier) ? 1 : 0) | ((m & Qt::ControlModifier) ? 2 : 0) |
                 ((m & Qt::AltModifier) ? 4 : 0));
}

// Flag bits outside K_ffLowMask are ignored, so types differing only in those still count as the
// same for a paste.
bool SameValueType(TK_SPLDataType a, TK_SPLDataType b) {
  const uint32_t keep = K_ffLowMask;
  return a.TypeCode == b.TypeCode && (a.TypeFlags & keep) == (b.TypeFlags & keep);
}

}  // namespace

QAction* TK_FrameRAEdit::Action(const std::string& name) const {
  // An unknown name gives null, which is why most callers test the result before using it.
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

void* TK_FrameRAEdit::OwnerFormPtr() { return K_GetFrameOwnerForm(this); }

void TK_FrameRAEdit::InitEditing() {
  // Starts with the mode last chosen in any frame, since EditPasteMode stores its result in the
  // shared buffer.
  PasteMode = K_RAFClipBuffer().Mode;
  // A child of the viewport, so the rectangles from visualRect can be used for its geometry
  // without conversion.
  InlineEdit = new QLineEdit(SGrid->viewport());
  InlineEdit->setObjectName("InlineEdit");
  InlineEdit->hide();
  InlineEdit->installEventFilter(this);
  BtExtEditor = new QToolButton(SGrid->viewport());
  BtExtEditor->setObjectName("BtExtEditor");
  BtExtEditor->setText("...");
  BtExtEditor->hide();
  Timer = new QTimer(this);
  Timer->setObjectName("Timer");
  connect(BtExtEditor, &QToolButton::clicked, this, [this] { K_RunGuarded([this] { CallCellEditor(); }); });
  // Both objects need the filter: key presses go to the grid, mouse events to its viewport.
  SGrid->installEventFilter(this);
  SGrid->viewport()->installEventFilter(this);
  // Qt's own cell editing is switched off, as StartCellEdit decides which editor opens.
  SGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // a header line dragged elsewhere moves a record or field in the map; the
  // view's own moved section goes back (the map decides the order)
  for (QHeaderView* h : {SGrid->horizontalHeader(), SGrid->verticalHeader()}) {
    h->setSectionsMovable(true);
    const bool gridColumn = h == SGrid->horizontalHeader();
    connect(h, &QHeaderView::sectionMoved, this, [this, h, gridColumn](int, int from, int to) {
      // Without the block, moving the section back would raise sectionMoved again and re-enter
      // this handler.
      const QSignalBlocker block(h);
      h->moveSection(to, from);
      // records stay in place under K_ramFixRowOrder, fields under K_ramFixColOrder
      if (Modes.Has(gridColumn == FieldsInCols() ? K_ramFixColOrder : K_ramFixRowOrder)) return;
      K_RunGuarded([&] { MoveGridLine(gridColumn, from + 1, to + 1); });
    });
  }
  SGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(SGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    K_RunGuarded([this, pos] { BuildEditMenu()->popup(SGrid->viewport()->mapToGlobal(pos)); });
  });
  auto add = [this](const char* name, const std::string& caption, std::function<void()> run) {
    actions_[name] = p3::NewAction(this, name, p3::ToQString(caption), {}, std::move(run));
  };
  auto recLines = [this](int32_t& first, int32_t& count) {
    const TGridRect r = Selection;
    first = std::max(1, FieldsInCols() ? r.Top : r.Left);
    const int32_t last = FieldsInCols() ? r.Bottom : r.Right;
    count = r.Left < 0 ? 1 : std::max(1, last - first + 1);
  };
  auto fieldLines = [this](int32_t& first, int32_t& count) {
    const TGridRect r = Selection;
    first = std::max(1, FieldsInCols() ? r.Left : r.Top);
    const int32_t last = FieldsInCols() ? r.Right : r.Bottom;
    count = r.Left < 0 ? 1 : std::max(1, last - first + 1);
  };
  // Position 0 means append at the end; InsRow passes the first selected line instead.
  add("AddRow", p3::Ru("Добавить строку"), [this] { InsRows(0, 1); });
  add("InsRow", p3::Ru("Вставить строку"), [this, recLines] {
    int32_t f, n;
    recLines(f, n);
    InsRows(f, 1);
  });
  add("DelRow", p3::Ru("Удалить выделенные"), [this, recLines] {
    int32_t f, n;
    recLines(f, n);
    DelRows(f, n);
  });
  add("AddCol", p3::Ru("Добавить столбец"), [this] { InsCols(0, 1); });
  add("InsCol", p3::Ru("Вставить столбец"), [this, fieldLines] {
    int32_t f, n;
    fieldLines(f, n);
    InsCols(f, 1);
  });
  add("DelCol", p3::Ru("Удалить выделенные"), [this, fieldLines] {
    int32_t f, n;
    fieldLines(f, n);
    DelCols(f, n);
  });
  add("CallEditor", p3::Ru("Вызов внешнего редактора ..."), [this] { CallCellEditor(); });
  add("ClearSelected", p3::Ru("Очистить данные"), [this] { ClearSelected(); });
  add("CopyToClipBoard", p3::Ru("Копировать"), [this] {
    CopyWithHeaders = 0;
    CopyToClipboard(false);
  });
  add("CopyToClipBoardE", p3::Ru("Копировать с \"шапкой\" и \"боковиком\""), [this] {
    CopyWithHeaders = 1;
    CopyToClipboard(true);
  });
  // copying with headers while Shift is held; its drop-down menu offers
  // both ways and checks the one used last
  add("CopyToClipboardA", p3::Ru("Копировать"), [this] {
    const bool shift = (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) || p3::AsyncKeyDown(p3::VK_SHIFT);
    CopyWithHeaders = shift ? 1 : 0;
    CopyToClipboard(shift);
  });
  PUCopyToClipBoardMenu = new QMenu(this);
  PUCopyToClipBoardMenu->setObjectName("PUCopyToClipBoardMenu");
  // The menu items take their captions from the two copy actions and trigger them, so those must
  // already be registered.
  PUMItemCopy = PUCopyToClipBoardMenu->addAction(Action("CopyToClipBoard")->text());
  PUMItemECopy = PUCopyToClipBoardMenu->addAction(Action("CopyToClipBoardE")->text());
  for (QAction* item : {PUMItemCopy, PUMItemECopy}) item->setCheckable(true);
  connect(PUMItemCopy, &QAction::triggered, Action("CopyToClipBoard"), &QAction::trigger);
  connect(PUMItemECopy, &QAction::triggered, Action("CopyToClipBoardE"), &QAction::trigger);
  connect(PUCopyToClipBoardMenu, &QMenu::aboutToShow, this, [this] { PopUpCopyToClipBoardMenu(); });
  Action("CopyToClipboardA")->setMenu(PUCopyToClipBoardMenu);
  add("PasteFromClipBoard", p3::Ru("Вставить"), [this] { PasteFromClipboard(); });
  add("RenameCol", "RenameCol", [this] { RenameColExecute(); });
  Action("RenameCol")->setEnabled(false);  // a renamable column current enables it
  add("ShowHelp", "Help", [this] { ShowHelpExecute(); });
  Action("ShowHelp")->setVisible(N_HelpTopicsAvailable());
  add("TranspGrid", p3::Ru("Повернуть"), [this] { TranspGrid(); });
  add("RebuildGrid", p3::Ru("Перестроить"), [this] { RebuildGridInfo(); });
  add("SwitchSRecordMode", p3::Ru("Режим показа одной записи"), [this] { SwitchSRecordMode(); });
  add("ScrollToNextRow", p3::Ru("Следующая запись "), [this] { ScrollToNextRow(); });
  add("ScrollToPrevRow", p3::Ru("Предыдущая запись "), [this] { ScrollToPrevRow(); });
  add("ScrollToFirstRow", p3::Ru("Первая запись "), [this] { ScrollToFirstRow(); });
  add("ScrollToLastRow", p3::Ru("Последняя запись "), [this] { ScrollToLastRow(); });
  add("SetPasteFromClipboardMode", p3::Ru("Режим вставки из буфера ..."), [this] { EditPasteMode(); });
  add("SendFVals", p3::Ru("Рассылка данных ..."), [this] {
    // The form is made on first use and kept; later calls only show it again.
    if (!DeliveryForm) {
      DeliveryForm = new TK_FRADataDeliveryForm;
      DeliveryForm->ShowFor(this);
    } else {
      DeliveryForm->show();
    }
  });
  add("Search", p3::Ru("Найти ..."), [this] { K_ShowRASearchReplace(this, false); });
  add("Replace", p3::Ru("Замена"), [this] { K_ShowRASearchReplace(this, true); });
}

void TK_FrameRAEdit::SetActionStates() {
  auto enable = [this](const char* name, bool on) {
    if (QAction* a = Action(name)) a->setEnabled(on);
  };
  const bool addCol = Modes.Has(K_ramAddCols), addRow = Modes.Has(K_ramAddRows);
  enable("AddCol", addCol);
  // Inserting needs its own mode on top of the right to add, so a grid may allow appending but not
  // inserting.
  enable("InsCol", addCol && Modes.Has(K_ramInsCols));
  enable("AddRow", addRow);
  enable("InsRow", addRow && Modes.Has(K_ramInsRows));
  enable("DelCol", ColCount > 0 && addCol);
  enable("DelRow", RowCount > 0 && addRow);
  enable("PasteFromClipBoard", !Modes.Has(K_ramNoPaste));
  // The scroll actions are hidden when records cannot be added, and greyed while there is at most
  // one record.
  for (const char* name : {"ScrollToNextRow", "ScrollToPrevRow", "ScrollToFirstRow", "ScrollToLastRow", "SwitchSRecordMode"})
    if (QAction* a = Action(name)) {
      a->setEnabled(RowCount > 1);
      a->setVisible(addRow);
    }
}

void TK_FrameRAEdit::PopUpCopyToClipBoardMenu() {
  PUMItemCopy->setChecked(CopyWithHeaders == 0);
  PUMItemECopy->setChecked(CopyWithHeaders != 0);
}

bool TK_FrameRAEdit::RenameColExecute() {
  TK_RAFColumn* col = ColumnAt(CurDataCol);
  if (!col || !col->Flags.Has(K_racRenamable)) return false;
  // The dialog edits copies, so Cancel leaves the column untouched.
  std::string name = col->Name, caption = col->Caption;
  if (!K_EditNameAndAliase(name, caption)) return false;
  col->Name = name;
  col->Caption = caption;
  if (OnColRename) OnColRename(*col, caption);
  // Either header may carry the field names, depending on the orientation, so both are redrawn.
  SGrid->horizontalHeader()->viewport()->update();
  SGrid->verticalHeader()->viewport()->update();
  Repaint();
  return true;
}

bool TK_FrameRAEdit::ShowHelpExecute() {
  const TK_RAFColumn* col = ColumnAt(CurDataCol);
  return col && !col->HelpTopic.empty() && N_ShowHelpTopic(col->HelpTopic, OwnerFormPtr());
}

QMenu* TK_FrameRAEdit::BuildEditMenu() {
  // One menu object serves all popups and is refilled each time.
  if (!editMenu_) editMenu_ = new QMenu(this);
  editMenu_->clear();  // frees the items made for the last popup
  if (OnEditMenuPopup) OnEditMenuPopup(editMenu_);
  // An empty group marks the place of the current cell's editors; the other groups list action
  // names. Hidden or unknown actions are passed over.
  for (const std::vector<std::string>& group : ActionGroups) {
    if (group.empty()) {
      // the editors of the current cell: its slots and the attributes editor
      const TK_RAFColumn* col = ColumnAt(CurDataCol);
      void* cell = CellPtr(CurDataCol, CurDataRow);
      if (col && cell && !Modes.Has(K_ramReadOnly)) {
        const TK_RArray* arr = (col->FieldType.TypeFlags & K_ffArray) ? K_GetRArrayAt(cell) : nullptr;
        std::vector<TK_RAFEditor*> typeEditors;
        const auto items =
            K_BuildRAFEditorMenuItems(*col, cell != nullptr, arr && arr->AttrsType().TypeCode != 0, typeEditors);
        // The list comes back with editors that this method must free. The items are used below
        // only for their tag and caption.
        for (TK_RAFEditor* e : typeEditors) delete e;
        for (const TK_RAFEditorMenuItem& it : items) {
          if (it.Tag >= 100) continue;  // the type's own editors are offered by their slots
          QAction* a = new QAction(p3::ToQString(it.Caption), editMenu_);
          connect(a, &QAction::triggered, this, [this, tag = it.Tag] {
            K_RunGuarded([this, tag] {
              // The forced slot picks the editor for this start. It stays set afterwards, and
              // CallCellEditor resets it to -1.
              ForcedVEIndex = tag;
              StartCellEdit(false);
            });
          });
          editMenu_->addAction(a);
        }
      }
    } else {
      for (const std::string& name : group)
        if (QAction* a = Action(name); a && a->isVisible()) editMenu_->addAction(a);
    }
    editMenu_->addSeparator();
  }
  // the current column's help topic ends the menu (while help can be shown)
  const TK_RAFColumn* col = ColumnAt(CurDataCol);
  QAction* help = Action("ShowHelp");
  help->setVisible(N_HelpTopicsAvailable());
  if (col && !col->HelpTopic.empty() && help->isVisible()) editMenu_->addAction(help);
  return editMenu_;
}

bool TK_FrameRAEdit::EditPasteMode() {
  const TK_SPLDataType t = K_GetExtSPLTypeCode("TK_RAFPasteFromClipboardMode");
  if (t.TypeCode < 0) return false;
  // The form works on a copy, so Cancel changes neither this frame nor the shared mode.
  uint8_t mode = PasteMode;
  if (!K_EditRArrayByForm({}, {}, &mode, t, p3::Ru("Режим вставки из буфера"), {}, OwnerFormPtr())) return false;
  PasteMode = mode;
  K_RAFClipBuffer().Mode = mode;  // new frames start with it
  return true;
}

void TK_FrameRAEdit::SyncSelectionFromView() {
  const QItemSelection sel = SGrid->selectionModel()->selection();
  // With nothing selected in the view the previous Selection is kept.
  if (sel.isEmpty()) return;
  // Starts inverted so that the first range sets every side. The result is the bounding box: view
  // columns 0 to 1 plus column 3 give Left 1 and Right 4, including the unselected column between
  // them.
  TGridRect r{INT32_MAX, INT32_MAX, -1, -1};
  for (const QItemSelectionRange& i : sel) {
    r.Left = std::min(r.Left, i.left() + 1);
    r.Top = std::min(r.Top, i.top() + 1);
    r.Right = std::max(r.Right, i.right() + 1);
    r.Bottom = std::max(r.Bottom, i.bottom() + 1);
  }
  Selection = r;
}

// Three answers are possible: true stops the event, false lets it go on to the widget, and nullopt
// says that nothing here concerned it.
std::optional<bool> TK_FrameRAEdit::EditingEventFilter(QObject* watched, QEvent* event) {
  // a selection made with the mouse or the keys is the commands' selection
  if ((watched == SGrid->viewport() && event->type() == QEvent::MouseButtonRelease) ||
      (watched == SGrid && event->type() == QEvent::KeyRelease))
    SyncSelectionFromView();
  if (watched == InlineEdit) {
    if (event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      // Enter with Shift or Ctrl does not end the edit and passes on to the line edit.
      const bool enter = (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
                         !(k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
      if (enter || k->key() == Qt::Key_Up || k->key() == Qt::Key_Down || k->key() == Qt::Key_Escape) {
        // Putting the original text back makes InlineEditExit find no difference, so Escape stores
        // nothing.
        if (k->key() == Qt::Key_Escape) InlineEdit->setText(p3::ToQString(EditText));
        K_RunGuarded([this] { InlineEditExit(); });
        SGrid->setFocus();
        // The key is consumed, so Up and Down end the edit without also moving the current cell.
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      K_RunGuarded([this] { InlineEditExit(); });
    }
    return false;
  }
  if (watched == SGrid && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    bool taken = false;
    K_RunGuarded([&] {
      ShiftState = ShiftOf(k->modifiers());
      // The owner's handler sees the key first and can take it away from all the handling below.
      if (OnGridKeyDown && OnGridKeyDown(k->key(), k->modifiers())) {
        taken = true;
        return;
      }
      const bool ctrl = k->modifiers() & Qt::ControlModifier, shift = k->modifiers() & Qt::ShiftModifier;
      switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
          CallCellEditor();
          taken = true;
          return;
        case Qt::Key_Insert:
          if (ctrl) CopyToClipboard(false);
          else if (shift && !Modes.Has(K_ramNoPaste)) PasteFromClipboard();
          // Shift+Insert is consumed even when pasting is forbidden, so the view does not act on
          // it either.
          taken = ctrl || shift;
          return;
        case Qt::Key_Delete:
          ClearSelected();
          taken = true;
          return;
        default:
          break;
      }
      const QString t = k->text();
      // Only a single letter or digit without Ctrl or Alt starts an edit by typing.
      if (t.size() == 1 && t[0].isLetterOrNumber() && !ctrl && !(k->modifiers() & Qt::AltModifier)) {
        // Shift made the character (a capital): it chooses no other editor
        ShiftState &= uint8_t(~1u);
        // Must come before the query below, because StartCellEdit does not add the missing record
        // when it is only asked.
        TakeEmptyLine();
        if (StartCellEdit(true)) {
          // The typed character replaces the cell's text in the editor, while Escape can still
          // bring the old text back.
          StartInlineEdit(p3::FromQString(t));
          taken = true;
        }
      }
    });
    return taken;
  }
  if (watched == SGrid->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* m = static_cast<QMouseEvent*>(event);
    K_RunGuarded([&] {
      ShiftState = ShiftOf(m->modifiers());
      const QModelIndex idx = SGrid->indexAt(m->position().toPoint());
      if (!idx.isValid()) return;
      // The cell is made current before the view handles the press, so the tests below read the
      // clicked cell. The model counts from 0, the grid from 1.
      SetCurCell(idx.column() + 1, idx.row() + 1);
      const TK_RAFColumn* col = ColumnAt(CurDataCol);
      if (!col || !CellPtr(CurDataCol, CurDataRow)) {
        BtExtEditor->hide();
        return;
      }
      if (col->Flags.Has(K_racUseVEList) && col->Flags.Has(K_racEditButton)) {
        const QRect r = SGrid->visualRect(idx);
        // A square button of at most 18 pixels at the cell's right edge, centred vertically. In a
        // cell 30 high whose right edge is 99, it is 18 wide, starts at x 82 and sits 6 below the
        // top.
        const int h = std::min(r.height(), 18);
        BtExtEditor->setGeometry(r.right() - h + 1, r.top() + (r.height() - h) / 2, h, h);
        // the caption and image of the editor's action
        int32_t code = 0;
        const TK_RAFEditor* ed = GetCellEditor(CurDataCol, CurDataRow, code);
        const QAction* look = ed && N_ButtonsForm ? N_ButtonsForm->EditorAction(ed->ClassName) : nullptr;
        BtExtEditor->setToolTip(look ? look->text() : QString());
        BtExtEditor->setIcon(look ? look->icon() : QIcon());
        BtExtEditor->show();
        return;
      }
      BtExtEditor->hide();
      // A click on a switchable cell changes its value at once, with no editor; for other cells
      // SwitchCell returns false.
      if (SwitchCell(CurDataCol, CurDataRow)) {
        CellChanged(CurDataCol, CurDataRow);
        Repaint();
      }
    });
    // The press goes on to the view, which still has to make its selection.
    return false;
  }
  if (watched == SGrid->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    K_RunGuarded([this] { CallCellEditor(); });
    return true;
  }
  return std::nullopt;
}

void TK_FrameRAEdit::GridKey(int key, Qt::KeyboardModifiers mods, const QString& text) {
  // Sends the key through the installed filter, so it takes the same path as a real key press.
  QKeyEvent ev(QEvent::KeyPress, key, mods, text);
  QCoreApplication::sendEvent(SGrid, &ev);
}

void TK_FrameRAEdit::GridClick(int32_t gridCol, int32_t gridRow, Qt::KeyboardModifiers mods) {
  const QModelIndex idx = SGrid->model()->index(gridRow - 1, gridCol - 1);
  const QPoint p = SGrid->visualRect(idx).center();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), SGrid->viewport()->mapToGlobal(QPointF(p)), Qt::LeftButton,
                    Qt::LeftButton, mods);
  QCoreApplication::sendEvent(SGrid->viewport(), &press);
  // The release is needed as well, since that is when the filter copies the view's selection into
  // Selection.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), SGrid->viewport()->mapToGlobal(QPointF(p)),
                      Qt::LeftButton, Qt::NoButton, mods);
  QCoreApplication::sendEvent(SGrid->viewport(), &release);
}

void TK_FrameRAEdit::Relayout() {
  for (auto& row : textWidths_) row.resize(size_t(ColCount), -1);
  // with the record count it has, growing resets the model and measures
  GrowRows(RowCount);
}

// ---------------------------------------------------------------- starting editors

bool TK_FrameRAEdit::TakeEmptyLine() {
  // the line an empty record list shows (no record behind it) becomes the
  // first record when records may be added, as "Добавить строку" adds it
  if (CurDataRow != -3 || RowCount != 0 || Modes.Has(K_ramReadOnly)) return false;
  const TK_RAFColumn* col = ColumnAt(CurDataCol);
  // No record is added when the current column could not be edited anyway.
  if (!col || col->Flags.Has(K_racReadOnly) || col->Flags.Has(K_racSwitchBits)) return false;
  QAction* add = Action("AddRow");
  if (!add || !add->isEnabled()) return false;
  // Adding a record moves the current cell to the first field, so the position is remembered and
  // restored.
  const int32_t gc = CurGridCol, gr = CurGridRow;
  add->trigger();
  // The action may have added nothing; then there is no record to edit.
  if (RowCount == 0) return false;
  SetCurCell(gc, gr);
  return CurDataRow >= 0;
}

// With query set, this only answers whether typing may open the inline editor; it opens nothing
// and adds no record. Without it, an editor is started, and the result stays true even if its
// dialog is cancelled.
bool TK_FrameRAEdit::StartCellEdit(bool query) {
  if (!query) TakeEmptyLine();
  const int32_t dc = CurDataCol, dr = CurDataRow;
  TK_RAFColumn* col = ColumnAt(dc);
  // Bit 4 of ShiftState is Alt, which keeps any editor from starting.
  if (!col || dr < 0 || col->Flags.Has(K_racReadOnly) || Modes.Has(K_ramReadOnly) || (ShiftState & 4)) return false;
  InlineData = CellPtr(dc, dr);
  if (col->Flags.Has(K_racSwitchBits)) return false;
  int32_t code = K_raeInline;
  TK_RAFEditor* ed = col->Flags.Has(K_racUseVEList) ? GetCellEditor(dc, dr, code) : nullptr;
  if (!ed) {
    // No editor object means the inline editor, provided the lookup left the code at K_raeInline
    // and the cell's state is 0.
    if (code != K_raeInline || GetCellState(dc, dr) != 0) return false;
    if (!query) ShowInlineEditor();
    return true;
  }
  // A cell whose editor is a dialog is not opened by typing.
  if (query) return false;
  // The editor writes straight into the cell's memory. Only a true result marks the cell and the
  // data as changed.
  if (ed->Edit(InlineData)) {
    CellChanged(dc, dr);
    DoDataChange();
    Repaint();
  }
  return true;
}

void TK_FrameRAEdit::CallCellEditor() {
  // Drops a slot forced earlier from the popup menu, so the column's usual choice applies again.
  ForcedVEIndex = -1;
  StartCellEdit(false);
}

void TK_FrameRAEdit::ShowInlineEditor() { StartInlineEdit(CellText(CurDataCol, CurDataRow)); }

void TK_FrameRAEdit::StartInlineEdit(const std::string& text) {
  if (CurDataCol < 0 || CurDataRow < 0) return;
  // Remembers the cell's own text, not the text put into the editor. With "12" in the cell and "7"
  // typed, EditText is "12", so leaving the editor sees a difference and stores "7".
  EditText = CellText(CurDataCol, CurDataRow);
  InlineData = CellPtr(CurDataCol, CurDataRow);
  const QRect r = SGrid->visualRect(SGrid->model()->index(CurGridRow - 1, CurGridCol - 1));
  InlineEdit->setGeometry(r.left() + 3, r.top() + 2, r.width(), std::max(r.height() - 2, 8));
  InlineEdit->setText(p3::ToQString(text));
  InlineEdit->setEnabled(true);
  InlineEdit->show();
  InlineEdit->setFocus();
  // The cursor goes to the end, so the characters typed next follow the one that opened the
  // editor.
  InlineEdit->setCursorPosition(InlineEdit->text().size());
}

void TK_FrameRAEdit::InlineEditExit() {
  // Hiding the editor takes its focus away, and the focus-out event calls this method again. That
  // second call finds the editor hidden and returns, so the text is applied once.
  if (InlineEdit->isHidden()) return;
  InlineEdit->hide();
  const std::string text = p3::FromQString(InlineEdit->text());
  // Unchanged text is not written back, so opening and leaving a cell never parses its display
  // text into the value.
  if (text != EditText) {
    // An installed handler replaces the normal store, including the CellChanged call. It is
    // cleared below, so it serves one edit.
    if (OnInlineEditApply) OnInlineEditApply(text, InlineData);
    else if (SetValueFromText(text, InlineData)) CellChanged(CurDataCol, CurDataRow);
    Repaint();
  }
  OnInlineEditApply = nullptr;
}

// ---------------------------------------------------------------- records and fields

namespace {
// The grid rectangle of lines first..last of records (or fields).
TK_FrameRAEdit::TGridRect LinesRect(const TK_FrameRAEdit& f, bool records, int32_t first, int32_t last) {
  const bool recordsAreRows = f.Modes.Has(K_ramFieldsInCols);
  TK_FrameRAEdit::TGridRect r;
  // Covers the lines across the whole grid without the header. Records 2 to 3 as rows in a grid 5
  // columns wide give left 1, top 2, right 4, bottom 3.
  if (records == recordsAreRows) r = {1, first, f.GridColCount() - 1, last};
  else r = {first, 1, last, f.GridRowCount() - 1};
  return r;
}
}  // namespace

bool TK_FrameRAEdit::AppendLines(bool records, int32_t pos, int32_t count, bool onPaste) {
  // The flag is raised only around the insertion and lowered whether or not lines were added.
  appending_ = true;
  const bool done = records ? InsRecordLines(pos, count, onPaste) : InsFieldLines(pos, count, onPaste);
  appending_ = false;
  return done;
}

void TK_FrameRAEdit::InsRows(int32_t pos, int32_t count) {
  // The map has an entry for the header, so its old size is also the grid line of the first
  // appended record: with 3 records it is 4.
  const int32_t oldLen = int32_t(RowInds.size()), oldRows = RowCount;
  if (!AppendLines(true, pos, count, false)) return;
  if (RowCount > oldRows && textWidths_.size() == size_t(RowCount)) {
    // the data side grew the grid (measured, model reset): only the order moved
    emit SGrid->model()->layoutAboutToBeChanged();
    emit SGrid->model()->layoutChanged();
  } else {
    Relayout();
  }
  // A position inside the old map is where the new lines start; 0 or one past the end means they
  // were appended.
  const int32_t first = pos > 0 && pos < oldLen ? pos : oldLen;
  const TGridRect r = LinesRect(*this, true, first, first + count - 1);
  // The argument order is left, top, bottom, right, unlike the field order of TGridRect.
  SetGridSelection(r.Left, r.Top, r.Bottom, r.Right);
  int32_t gc, gr;
  // Takes a field line and a record line and gives the grid column and row for the current
  // orientation.
  GetGridPos(1, first, gc, gr);
  SetCurCell(gc, gr);
  if (QAction* a = Action("DelRow")) a->setEnabled(true);
  DoDataChange();
  RebuildGridInfo();
  // Set a second time so that the new lines are selected whatever the rebuild did to the
  // selection.
  SetGridSelection(r.Left, r.Top, r.Bottom, r.Right);
  Repaint();
}

void TK_FrameRAEdit::DelRows(int32_t first, int32_t count) {
  const TGridRect keep = Selection;
  if (!DelRecordLines(first, count)) return;
  // One entry left in the map is the header alone, so nothing remains to delete.
  if (QAction* a = Action("DelRow")) a->setEnabled(RowInds.size() > 1);
  Relayout();
  // The same grid rectangle is selected again, so it now covers the lines that moved up. A
  // negative Left means there was no selection to restore.
  if (keep.Left >= 0) SetGridSelection(keep.Left, keep.Top, keep.Bottom, keep.Right);
  DoDataChange();
  Repaint();
}

void TK_FrameRAEdit::InsCols(int32_t pos, int32_t count) {
  const int32_t oldLen = int32_t(ColInds.size());
  if (!AppendLines(false, pos, count, false)) return;
  Relayout();
  // The number of new fields is taken from the growth of the map, which need not equal count; the
  // selection below covers at least one line.
  const int32_t added = int32_t(ColInds.size()) - oldLen;
  const int32_t first = pos > 0 && pos < oldLen ? pos : oldLen;
  const TGridRect r = LinesRect(*this, false, first, first + std::max(added, 1) - 1);
  SetGridSelection(r.Left, r.Top, r.Bottom, r.Right);
  int32_t gc, gr;
  GetGridPos(first, 1, gc, gr);
  SetCurCell(gc, gr);
  if (QAction* a = Action("DelCol")) a->setEnabled(true);
  DoDataChange();
  RebuildGridInfo();
  SetGridSelection(r.Left, r.Top, r.Bottom, r.Right);
  Repaint();
}

void TK_FrameRAEdit::DelCols(int32_t first, int32_t count) {
  const TGridRect keep = Selection;
  if (!DelFieldLines(first, count)) return;
  // As with records, the map's header entry does not count as a field.
  if (QAction* a = Action("DelCol")) a->setEnabled(ColInds.size() > 1);
  Relayout();
  if (keep.Left >= 0) SetGridSelection(keep.Left, keep.Top, keep.Bottom, keep.Right);
  DoDataChange();
  Repaint();
}

void TK_FrameRAEdit::MoveGridLine(bool gridColumn, int32_t from, int32_t to) {
  // A dragged column is a field when fields run across, and a record otherwise; for a dragged row
  // it is the reverse.
  const bool fields = gridColumn == FieldsInCols();
  MoveLine(fields, from, to);
  Relayout();
  Repaint();
}

// ---------------------------------------------------------------- clearing

void TK_FrameRAEdit::ClearSelected() {
  if (Modes.Has(K_ramReadOnly)) return;
  TGridRect r = Selection;
  // With no selection, the current cell alone is cleared.
  if (r.Left < 0) r = {CurGridCol, CurGridRow, CurGridCol, CurGridRow};
  bool any = false;
  for (int32_t gr = std::max(1, r.Top); gr <= r.Bottom; ++gr)
    for (int32_t gc = std::max(1, r.Left); gc <= r.Right; ++gc) {
      int32_t dc, dr;
      GetDataPos(gc, gr, dc, dr);
      // CellChanged runs just for cells that ClearCell reports as cleared; if there are none, the
      // data is not marked changed.
      if (ClearCell(dc, dr)) {
        CellChanged(dc, dr);
        any = true;
      }
    }
  if (!any) return;
  DoDataChange();
  Repaint();
}

// ---------------------------------------------------------------- copy and paste

std::string TK_FrameRAEdit::CopyToClipboard(bool withHeaders) {
  TGridRect r = Selection;
  if (r.Left < 0) r = {CurGridCol, CurGridRow, CurGridCol, CurGridRow};
  r.Left = std::max(1, r.Left);
  r.Top = std::max(1, r.Top);
  std::string text;
  if (withHeaders) {
    text += FrDescr ? FrDescr->TopLeftText.Str() : std::string();
    // Each name is preceded by a tab because the corner text comes first. One record of two fields
    // gives "corner, tab, A, tab, B" and then "record, tab, 1, tab, 2", both ended by a line
    // break.
    for (int32_t gc = r.Left; gc <= r.Right; ++gc) text += "\t" + HeaderText(FieldsInCols(), gc);
    text += "\r\n";
  }
  // each field's number or string texts are appended in place; the kind is
  // looked up once per field (-2: not yet)
  std::vector<int32_t> plainCode(Columns ? Columns->size() : 0, -2);
  // The test keeps a reversed rectangle from turning into a huge unsigned size. Eight bytes per
  // cell is only an estimate; the string still grows when needed.
  if (r.Right >= r.Left && r.Bottom >= r.Top)
    text.reserve(text.size() + size_t(r.Right - r.Left + 1) * size_t(r.Bottom - r.Top + 1) * 8);
  for (int32_t gr = r.Top; gr <= r.Bottom; ++gr) {
    if (withHeaders) text += HeaderText(!FieldsInCols(), gr) + "\t";
    for (int32_t gc = r.Left; gc <= r.Right; ++gc) {
      if (gc > r.Left) text += '\t';
      int32_t dc, dr;
      GetDataPos(gc, gr, dc, dr);
      const TK_RAFColumn* col = ColumnAt(dc);
      const void* p = CellPtr(dc, dr);
      // The tab is already written, so a separator or missing cell leaves an empty column and the
      // others stay aligned.
      if (!col || !p || col->Flags.Has(K_racSeparator)) continue;
      int32_t& code = plainCode[size_t(dc)];
      if (code == -2) code = K_SPLPlainTextCode(col->FieldType);
      if (code >= 0) K_AppendBaseValueText(text, p, code, col->Format);
      else text += K_SPLValueToString(p, col->FieldType, 0, col->Format);
    }
    text += "\r\n";
  }
  K_PutTextToClipboard(text, false);
  // Kept so that a later paste can tell whether the clipboard still holds what was copied here.
  K_RAFClipBuffer().Text = text;
  const TGridRect keep = Selection;
  // The buffer copy reads Selection, so the clamped rectangle is put there for the call and the
  // user's selection is restored afterwards.
  Selection = r;
  CopySelectionToBuffer();
  Selection = keep;
  return text;
}

void TK_FrameRAEdit::CopySelectionToBuffer() {
  TK_RAFClipBuffer& b = K_RAFClipBuffer();
  // The buffer owns its arrays and releases the previous ones before taking new ones.
  for (TK_RArray* a : b.Arrays) TK_RArray::ARelease(a);
  b.Arrays.clear();
  TGridRect r = Selection;
  if (r.Left < 0) r = {CurGridCol, CurGridRow, CurGridCol, CurGridRow};
  const int32_t f0 = std::max(1, FieldsInCols() ? r.Left : r.Top), f1 = FieldsInCols() ? r.Right : r.Bottom;
  const int32_t r0 = std::max(1, FieldsInCols() ? r.Top : r.Left), r1 = FieldsInCols() ? r.Bottom : r.Right;
  // One array is made for each field, whatever the orientation. Separators get none, so the fields
  // after them close up.
  for (int32_t fl = f0; fl <= f1 && fl < int32_t(ColInds.size()); ++fl) {
    const int32_t dc = ColInds[size_t(fl)];
    const TK_RAFColumn* col = ColumnAt(dc);
    if (!col || col->Flags.Has(K_racSeparator)) continue;
    const TK_SPLDataType t(col->FieldType.TypeCode, col->FieldType.TypeFlags & ~uint32_t(K_ffCountUDRef | K_ffNotCountUDRef));
    TK_RArray* a = K_RCreateByTypeCode(std::max(r1 - r0 + 1, 0), 1 | 4, t);  // counting, array flags kept
    // numbers hold nothing to count or copy deeply: their bytes are the value
    const int32_t plainCode = K_SPLPlainTextCode(t);
    // Strings are left out of the byte copy because they need a real copy of their contents; a
    // size of 0 sends a type to the deep copy below.
    const size_t plainSize = plainCode >= 0 && plainCode != K_isString ? size_t(K_GetSPLTypeSize(t)) : 0;
    for (int32_t rl = r0; rl <= r1 && rl < int32_t(RowInds.size()); ++rl)
      if (const void* p = CellPtr(dc, RowInds[size_t(rl)])) {
        if (plainSize > 0) std::memcpy(a->ElemPtr(rl - r0), p, plainSize);
        else K_MoveSPLData(p, a->ElemPtr(rl - r0), t, K_mdfCountUDRef | K_mdfDeepCopy);
      }
    b.Arrays.push_back(a);
  }
}

void TK_FrameRAEdit::PasteFromClipboard() {
  const std::string text = K_GetTextFromClipboard();
  const TK_RAFClipBuffer& b = K_RAFClipBuffer();
  bool done;
  // Equal text means the clipboard was not replaced since the last copy in a grid, so the typed
  // values are used and no text is parsed. Any other text is split into cells.
  if (!b.Arrays.empty() && text == b.Text) {
    const std::vector<TK_RArray*> arrays = b.Arrays;
    done = PasteFromBuffer(PasteMode, arrays);
  } else {
    done = PasteFromText(PasteMode, text);
  }
  if (!done) return;
  DoDataChange();
  Repaint();
}

bool TK_FrameRAEdit::PasteFromText(uint8_t mode, const std::string& text) {
  auto put = [](std::string_view cell, void* dst, TK_RAFColumn& col) {
    // The old value is cleared before parsing, so nothing of it remains beneath the new text.
    // Parse messages are not reported.
    K_ClearRAFCellValue(dst, col.FieldType);
    std::string err;
    K_SPLValueFromString(dst, cell, err, col.FieldType);
  };
  TK_PlainTabCells plain;
  // The quick splitter gets the first try; text it refuses goes to the general loader below. In
  // both cases the first row sets the number of columns.
  if (plain.Split(text)) {
    const int32_t rows = plain.Rows(), cols = plain.CellCount(0);
    return PasteMatrix(mode, cols, rows, [&](int32_t r, int32_t c, void* dst, TK_RAFColumn& col) {
      put(plain.Cell(r, c), dst, col);
    });
  }
  TN_ASArray m;
  K_LoadStrMatrFromText(m, text, 1);
  const int32_t rows = m.Length(), cols = rows > 0 ? m[0].Length() : 0;
  return PasteMatrix(mode, cols, rows, [&](int32_t r, int32_t c, void* dst, TK_RAFColumn& col) {
    const TN_SArray& row = m[r];
    // A row shorter than the first supplies empty text for its missing cells.
    put(c < row.Length() ? row[c].view() : std::string_view(), dst, col);
  });
}

bool TK_FrameRAEdit::PasteFromBuffer(uint8_t mode, const std::vector<TK_RArray*>& arrays) {
  // The first array sets the number of rows; positions beyond a shorter array are skipped in the
  // callback.
  const int32_t cols = int32_t(arrays.size()), rows = cols > 0 ? TK_RArray::ALength(arrays[0]) : 0;
  return PasteMatrix(mode, cols, rows, [&](int32_t r, int32_t c, void* dst, TK_RAFColumn& col) {
    const TK_RArray* a = arrays[size_t(c)];
    // A target field of another type keeps its value, as no conversion is tried between typed
    // values.
    if (!a || r >= a->ElemCount || !SameValueType(a->ElemSType, col.FieldType)) return;
    K_MoveSPLData(a->ElemPtr(r), dst, col.FieldType, K_mdfDeepCopy | K_mdfFreeDest);
  });
}

bool TK_FrameRAEdit::PasteMatrix(uint8_t mode, int32_t srcCols, int32_t srcRows,
                                 const std::function<void(int32_t, int32_t, void*, TK_RAFColumn&)>& put) {
  // The source indices are taken modulo these sizes further down, so empty sources must be turned
  // away here.
  if (Modes.Has(K_ramReadOnly) || srcCols <= 0 || srcRows <= 0) return false;
  TGridRect sel = Selection;
  if (sel.Left < 0) sel = {1, 1, GridColCount() - 1, GridRowCount() - 1};  // nothing selected: all lines
  int32_t recFirst = std::max(1, FieldsInCols() ? sel.Top : sel.Left);
  int32_t recLast = FieldsInCols() ? sel.Bottom : sel.Right;
  int32_t fldFirst = std::max(1, FieldsInCols() ? sel.Left : sel.Top);
  int32_t fldLast = FieldsInCols() ? sel.Right : sel.Bottom;
  bool linesChanged = false;
  // one dimension: bits (ins, fit, fitNoAdd, keep) at shift; the lines and
  // their map; the add and delete commands of the paste modes
  auto fit = [&](int32_t shift, int32_t& first, int32_t& last, bool records, int32_t srcLen) -> bool {
    // The mode holds four bits for records and the same four, shifted by 4, for fields. Mode 0x21
    // inserts new records (1) and fits the field selection to the source (2 shifted by 4).
    const bool ins = mode & (1 << shift), fitLen = mode & (2 << shift), noAdd = mode & (4 << shift),
               keepSel = mode & (8 << shift);
    const int32_t addFlag = records ? K_ramAddRowsOnPaste : K_ramAddColsOnPaste;
    // The header entry is subtracted, so this is the number of the last line.
    auto mapLen = [&] { return int32_t(records ? RowInds.size() : ColInds.size()) - 1; };
    auto insert = [&](int32_t pos, int32_t n) {
      const bool done = AppendLines(records, pos, n, true);
      linesChanged |= done;
      return done;
    };
    auto remove = [&](int32_t pos, int32_t n) {
      const bool done = records ? DelRecordLines(pos, n, true) : DelFieldLines(pos, n, true);
      linesChanged |= done;
      return done;
    };
    if (ins) {
      // An insert paste is refused outright where adding on paste is not allowed.
      if (!Modes.Has(addFlag)) return false;
      const int32_t before = mapLen();
      if (!insert(first, srcLen)) return false;
      // A start past the end is brought back to the first new line: with 3 records and first at 6,
      // the new lines begin at 4.
      if (first > before) first = before + 1;
      last = first + srcLen - 1;
      return true;
    }
    if (fitLen) {
      if (keepSel) return true;
      const int32_t selLen = last - first + 1;
      if (Modes.Has(addFlag) && !noAdd) {
        if (selLen < srcLen) insert(first, srcLen - selLen);
        else if (selLen > srcLen) remove(first, selLen - srcLen);
        last = std::min(first + srcLen - 1, mapLen());
      } else {
        // With adding barred, the target can shrink to the source but does not grow.
        last = std::min(last, first + srcLen - 1);
      }
      return true;
    }
    // neither: a selection of several lines is the target; one line takes
    // as many lines as the source has, added at the end when missing
    if (last > first) return true;
    last = std::min(mapLen(), first + srcLen - 1);
    const int32_t missing = first + srcLen - 1 - last;
    if (missing > 0 && Modes.Has(addFlag)) {
      // The handler gets true for fields and false for records; without a handler the answer is
      // yes.
      const bool yes = OnAskAddOnPaste ? OnAskAddOnPaste(!records) : true;
      if (yes && insert(0, missing)) last = std::min(mapLen(), first + srcLen - 1);
    }
    return true;
  };
  if (!fit(0, recFirst, recLast, true, srcRows)) return false;
  if (!fit(4, fldFirst, fldLast, false, srcCols)) return false;
  if (linesChanged) Relayout();  // the pasted values are measured at the next layout
  // Clamped to the maps as they are now, since the loops below index them directly.
  recLast = std::min<int32_t>(recLast, int32_t(RowInds.size()) - 1);
  fldLast = std::min<int32_t>(fldLast, int32_t(ColInds.size()) - 1);
  for (int32_t rl = recFirst; rl <= recLast; ++rl)
    for (int32_t fl = fldFirst; fl <= fldLast; ++fl) {
      const int32_t dr = RowInds[size_t(rl)], dc = ColInds[size_t(fl)];
      TK_RAFColumn* col = ColumnAt(dc);
      void* p = CellPtr(dc, dr);
      if (!col || !p || col->Flags.Has(K_racReadOnly) || col->Flags.Has(K_racSeparator) ||
          col->Flags.Has(K_racNoPaste))
        continue;
      // A target larger than the source is filled by repeating it: 5 lines from a source of 2 take
      // rows 0, 1, 0, 1, 0. Skipped cells still use up their place in the pattern.
      put((rl - recFirst) % srcRows, (fl - fldFirst) % srcCols, p, *col);
      CellChanged(dc, dr);
    }
  int32_t l, t, rr, b;
  // The target corners go back to grid positions, so the whole pasted area is selected, skipped
  // cells included.
  GetGridPos(fldFirst, recFirst, l, t);
  GetGridPos(fldLast, recLast, rr, b);
  SetGridSelection(l, t, b, rr);
  return true;
}

// ---------------------------------------------------------------- turning

void TK_FrameRAEdit::TranspGrid() {
  // Done before the turn, while the position still fits the old layout; cell (1, 1) names the same
  // field and record line in both orientations.
  SetCurCell(1, 1);
  Modes.Set(K_ramFieldsInCols, !Modes.Has(K_ramFieldsInCols));
  Relayout();
  RebuildGridInfo();
}

void TK_FrameRAEdit::SwitchSRecordMode() {
  Modes.Set(K_ramSingleRecord, !Modes.Has(K_ramSingleRecord));
  Relayout();
  RebuildGridInfo();
}

// ---------------------------------------------------------------- search

void TK_FrameRAEdit::SearchInit(int32_t flags, const std::string& text, TGridRect& rect) {
  const int32_t lastCol = GridColCount() - 1, lastRow = GridRowCount() - 1;
  rect.Left = std::max(1, rect.Left);
  rect.Top = std::max(1, rect.Top);
  // A right or bottom of 0 or less means up to the last line. The clamped rectangle also goes back
  // to the caller.
  rect.Right = rect.Right <= 0 ? lastCol : std::min(rect.Right, lastCol);
  rect.Bottom = rect.Bottom <= 0 ? lastRow : std::min(rect.Bottom, lastRow);
  search_ = {};
  search_.Rect = rect;
  search_.Flags = flags;
  // Flag 1 means match case. Otherwise the text is upper-cased once here and each cell in
  // SearchNext.
  search_.Text = (flags & 1) ? text : p3::AnsiUpperCase(text);
}

bool TK_FrameRAEdit::TypingOpensInlineEditor(int32_t dataCol, int32_t dataRow) {
  TK_RAFColumn* col = ColumnAt(dataCol);
  if (!col || dataRow < 0 || col->Flags.Has(K_racSwitchBits) || Modes.Has(K_ramReadOnly) ||
      GetCellState(dataCol, dataRow) != 0)
    return false;
  // Without an editor list there is no slot to choose, so the plain inline test decides.
  if (!col->Flags.Has(K_racUseVEList)) return CanEditInline(dataCol, dataRow, false);
  // a column with a list of editors: its first (no key held) may be the
  // inline one, which a typed letter opens
  const uint8_t keys = ShiftState;
  const int32_t slot = col->VEIndex, forced = ForcedVEIndex;
  // The lookup depends on the held keys and the forced slot, so both are neutral while it runs.
  // They are restored afterwards, together with the column's slot, so that asking does not alter
  // which editor opens next.
  ShiftState = 0;
  ForcedVEIndex = -1;
  int32_t code = K_raeInline;
  const TK_RAFEditor* ed = GetCellEditor(dataCol, dataRow, code);
  ShiftState = keys;
  ForcedVEIndex = forced;
  col->VEIndex = slot;
  return !ed && code == K_raeInline;
}

bool TK_FrameRAEdit::SearchNext(int32_t& gridCol, int32_t& gridRow) {
  const TGridRect& r = search_.Rect;
  const int32_t w = r.Right - r.Left + 1, h = r.Bottom - r.Top + 1;
  if (w <= 0 || h <= 0 || search_.Text.empty()) return false;
  // fields within a record, then the next record
  const bool fieldsAcross = FieldsInCols();
  const int32_t total = w * h;
  // Resumes just after the previous match, so one cell is reported at most once, even if the text
  // occurs in it several times.
  for (int32_t i = search_.Pos + 1; i < total; ++i) {
    // Turns the running number into a position. With Left and Top 1 and i = 5, three fields across
    // give column 3, row 2; three fields down give column 2, row 3.
    const int32_t gc = fieldsAcross ? r.Left + i % w : r.Left + i / h;
    const int32_t gr = fieldsAcross ? r.Top + i / w : r.Top + i % h;
    int32_t dc, dr;
    GetDataPos(gc, gr, dc, dr);
    // Only cells that typing could edit inline are searched, so every match can be offered for
    // replacement.
    if (!TypingOpensInlineEditor(dc, dr)) continue;
    std::string cell = CellText(dc, dr);
    if (!(search_.Flags & 1)) cell = p3::AnsiUpperCase(cell);
    size_t at = std::string::npos;
    // Flag 2 demands that the whole cell equals the text; otherwise the first occurrence counts.
    if (search_.Flags & 2) at = cell == search_.Text ? 0 : std::string::npos;
    else at = cell.find(search_.Text);
    if (at == std::string::npos) continue;
    search_.Pos = i;
    search_.MatchStart = int32_t(at);
    search_.Col = gridCol = gc;
    search_.Row = gridRow = gr;
    return true;
  }
  // Marks the search as finished: further calls return false until SearchInit starts a new one.
  search_.Pos = total;
  return false;
}

void TK_FrameRAEdit::ReplaceCurrent(const std::string& text) {
  // Needs a match from SearchNext that has not been replaced yet.
  if (search_.Col < 1 || search_.MatchStart < 0) return;
  int32_t dc, dr;
  GetDataPos(search_.Col, search_.Row, dc, dr);
  const TK_RAFColumn* col = ColumnAt(dc);
  if (!col || col->Flags.Has(K_racReadOnly) || !TypingOpensInlineEditor(dc, dr)) return;
  SetCurCell(search_.Col, search_.Row);
  std::string cell = CellText(dc, dr);
  // A whole-cell match is replaced entirely, otherwise just the matched part: "abcabc" searched
  // for "bc" and replaced with "X" becomes "aXabc".
  if (search_.Flags & 2) cell = text;
  else cell.replace(size_t(search_.MatchStart), search_.Text.size(), text);
  if (SetValueFromText(cell, CellPtr(dc, dr))) CellChanged(dc, dr);
  // Uses up the match, so a second call changes nothing until SearchNext finds another.
  search_.MatchStart = -1;
}
