// The editors of record tables (TK_UDRPTab): TK_FrameRARPTabEdit shows the
// table's children, one record each, as the rows of one grid and stores the
// rows back as the children; TK_FormUDRPTab wraps it with OK, Cancel and the
// save question. The edit function of "TK_UDRPTab" opens the form.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/ui/base_form.h"
#include "forms/ui/grid_frame.h"
#include "platform/managed.h"
#include "tree/type_codes.h"

class QPushButton;
class QToolBar;
class TK_FRAData;
class TK_UDRPTab;
class TN_UDBase;
struct TK_RAEditFuncCont;

// The row type (counting of references aside) and the row class the
// table's record names; false when it has no record or names no plain type.
bool K_GetRPTabRowType(const TK_UDRPTab* table, TK_SPLDataType& rowType, int32_t& rowClass);
// Appends a new row object to the table: an object of the table's row class
// with one record of the row type, named by the name made unique among the
// children; null when the table's record names no usable row class.
TN_UDBase* K_AddRPTabRow(TK_UDRPTab* table, const std::string& name);

class TK_FrameRARPTabEdit : public TK_FrameRAEdit {
public:
  explicit TK_FrameRARPTabEdit(QWidget* owner = nullptr);
  ~TK_FrameRARPTabEdit() override;

  TK_FRAData* Data = nullptr;
  TK_UDRPTab* RPTab = nullptr;
  TK_SPLDataType RowType;   // from the table's record
  int32_t RowClass = 0;     // class code of the row objects
  int32_t LoadedCount = 0;  // rows loaded from the children
  std::string NameBase;     // the name of new row objects (made unique)
  // Makes the row object of a row added in the grid: (table, name base) ->
  // a child of the table (or an object the store adds to it). SetRPTab sets
  // K_AddRPTabRow unless the caller set one.
  std::function<TN_UDBase*(TK_UDRPTab* table, const std::string& name)> OnNewRow;
  // Per work-array element: the child it was loaded from or stored into
  // (null: a row added in the grid and not stored yet). Counted.
  std::vector<TN_UDBase*> RowObjs;
  // The children after the rows loaded (the first child of another record
  // type and every later one), in their order; null for an empty entry.
  // Counted. A store keeps them after the rows.
  std::vector<TN_UDBase*> Unloaded;

  // The work array: a copy of every row's record.
  TK_RArray* WorkArray() const;
  // Loads the table: rows from its children while they hold a record of
  // the row type; columns by the form description fdName, else by the row
  // type's registered description, else one per field. False (the frame
  // empty) when the table or its record does not name a row type.
  bool SetRPTab(const TK_RAFrModeFlags& modes, TK_UDRPTab* table, const std::string& nameBase,
                const std::string& fdName);
  // The children become the rows in grid order (a row added in the grid a
  // new child, a deleted row's child leaves), followed by the children not
  // loaded; each row's record is written from its cells (direct) or its
  // work-array element. With reload the table is loaded again.
  void StoreRPTab(bool direct, bool reload);
  // The frame's context, the work array and the references to the rows.
  void FreeContext() override;

private:
  p3::HRef var_ = 0;  // holds the work array
  TK_RAFrModeFlags modes_;
  std::string fdName_;
  void DropRows();
};

class TK_FormUDRPTab : public TN_BaseForm {
  Q_OBJECT
public:
  explicit TK_FormUDRPTab(QWidget* AParent = nullptr);

  QToolBar* ToolBar = nullptr;
  TK_FrameRARPTabEdit* RARPTabFrame = nullptr;
  QPushButton *BtCancel = nullptr, *BtOK = nullptr;

  TK_UDRPTab* Table = nullptr;
  TK_RAFrModeFlags FrameModes;
  std::string NameBase;
  std::function<bool(void* sender, uint8_t code)> OnNotify;
  int32_t ModalAnswer = 0;   // 0 none, p3::mrOk, p3::mrCancel
  bool Changed = false;
  bool Applied = false;      // data were applied at least once
  bool Result = false;       // data were stored
  bool* ResultOut = nullptr; // where the modal opener reads Result after the close
  uint8_t CloseCode = 4;     // 4 closed unchanged, 1 cancelled, 3 saved, 0 applied

  void FormShow();
  void SetChanged();
  void SetUnchanged();
  // The frame's apply: the rows stored, the caller told 0.
  void ApplyData();
  bool FormCloseQuery() override;
  void FormClose(TN_CloseAction& Action) override;
};

// Opens the record-table form modally: caption (empty: the table's alias or
// name), the frame modes (row numbers, inserting and adding rows, adding on
// paste and fitting the columns added), the caller's method for the close
// codes and the name base of new rows; true when data were stored.
bool K_EditUDRPTab(TK_UDRPTab* table, const std::string& caption, const TK_RAFrModeFlags& modes,
                   std::function<bool(void* sender, uint8_t code)> onNotify, TN_BaseForm* ownerForm,
                   const std::string& nameBase);
// The open record-table form (null when none).
TK_FormUDRPTab* K_UDRPTabForm();
// The edit function registered for "TK_UDRPTab": data is the variable
// holding the table; the context's frame modes are added.
bool K_EditUDRPTabObj(void* data, TK_RAEditFuncCont& cont);
