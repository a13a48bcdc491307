// What the non-modal editors of one grid cell share: the cell kept as grid
// frame, field and record (its address found again before every write, so
// a rebuilt working copy is never written through an old pointer), the keys
// held at the moment a command runs, and placement at the mouse cursor.
// Used by the value, colour, nested and two-dimensional editors.
#pragma once
#include <QPointer>

#include <cstdint>
#include <string>

#include "forms/ui/grid_frame.h"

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
