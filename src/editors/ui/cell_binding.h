// What the non-modal editors of one grid cell share: the cell kept as grid
// frame, field and record (its address found again before every write, so
// a rebuilt working copy is never written through an old pointer), the keys
// held at the moment a command runs, and placement at the mouse cursor.
// Used by the value, colour, nested and two-dimensional editors.
#pragma once
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/ui/grid_frame.h"

class QHBoxLayout;
class QPushButton;
class QWidget;
class TK_FRAData;
class TN_BaseForm;

// Either a fixed address (a caller's variable or buffer) or a grid cell.
class TN_EditTarget {
public:
  TN_EditTarget() = default;
  explicit TN_EditTarget(void* Fixed) : fixed_(Fixed) {}
  // The frame's current cell (its data column and record).
  static TN_EditTarget CurrentCell(TK_FrameRAEdit* Frame);
  // The address now: the fixed one, or the cell's pointer while the frame,
  // its record and its field still exist; null when gone.
  void* Address() const;
  // A nested editor whose data is the cell itself follows the cell when the
  // frame's working copy moved: Var and the adapter's data pointers that
  // named the old address name the new one. False when the cell is gone.
  bool Follow(void*& Var, TK_FRAData& Data);
  TK_FrameRAEdit* Frame() const { return frame_.data(); }
  bool IsCell() const { return cell_; }
  int32_t DataCol() const { return col_; }
  int32_t DataRow() const { return row_; }

private:
  void* fixed_ = nullptr;
  bool cell_ = false;
  QPointer<TK_FrameRAEdit> frame_;
  int32_t col_ = -1, row_ = -1;
  void* last_ = nullptr;  // the cell's address when last seen
};

// The keys held now (the Qt state or the platform's key table).
bool N_ShiftHeld();
bool N_CtrlHeld();

// The grid frame an editor of the record-array grid works for (null when
// its frame is no window).
TK_FrameRAEdit* N_EditorGridFrame(const TK_RAFViewer* Editor);
// The window that holds the frame when it is a TN_BaseForm, else null.
TN_BaseForm* N_FrameOwnerBaseForm(TK_FrameRAEdit* Frame);
// The text parameter of the current column's viewer/editor entry, empty
// when it has four characters or fewer (a nested editor's description).
std::string N_CurColumnDescrName(TK_FrameRAEdit* Frame);
// Left = cursor X, Top = cursor Y + 16, kept inside the work area.
void N_PlaceFormAtCursor(QWidget* Form);

// A grid frame's apply notification for an editor form of type F: the
// frame's nested-edit notice while the frame exists.
template <class F> std::function<void(F*, int32_t)> N_NotifyFrame(TK_FrameRAEdit* Frame) {
  return [frame = QPointer<TK_FrameRAEdit>(Frame)](F* sender, int32_t mode) {
    if (frame) frame->EditorNotify(sender, uint8_t(mode));
  };
}
// A nested editor opened from the frame's current cell: its frame's data
// path prefix is the cell's path, it keeps the cell, takes the column
// caption and is shown at the cursor.
void N_ShowNestedAtCursor(TN_BaseForm* Form, TK_FrameRAEdit* NewFrame, TN_EditTarget& Cell, TK_FrameRAEdit* Frame);
// A row of push buttons (no default button) made from (slot, caption)
// pairs, in order.
QHBoxLayout* N_ButtonRow(std::initializer_list<std::pair<QPushButton**, const char*>> Buttons);

// The grid frame an edit function's context names (null without one).
TK_FrameRAEdit* N_EditFuncFrame(TK_RAEditFuncCont& Cont);

// The undo history of Shift+Apply and Undo (Shift: redo, Ctrl: the first
// state): Items[0] is the state the editor opened with.
template <class T> struct TN_UndoStack {
  std::vector<T> Items;
  int32_t Pos = 0, Max = 0;
  bool InRedo = false;
  void Reset(const T& First) {
    Items.assign(1, First);
    Pos = 1;
    Max = 0;
  }
  // Shift+Apply (not while a redo sets the state); grows by 10 entries.
  void Push(const T& V) {
    if (InRedo) return;
    if (Pos >= int32_t(Items.size())) Items.resize(size_t(Pos) + 10);
    Items[size_t(Pos)] = V;
    Max = Pos;
    ++Pos;
  }
  void Undo(bool Shift, bool Ctrl, const std::function<void(const T&)>& Set) {
    if (Items.empty()) return;
    if (Shift) {
      if (Max >= Pos) {
        InRedo = true;
        Set(Items[size_t(Pos)]);
        InRedo = false;
        ++Pos;
      }
    } else if (Ctrl) {
      Set(Items[0]);
      Pos = 1;
    } else {
      Set(Items[size_t(Pos - 1)]);
      if (Pos > 1) --Pos;
    }
  }
};
