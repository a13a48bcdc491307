// The inline cell editors of the record-array grid: a combo box over the
// cell for enumerations (with a cycle mode), the combo box of remembered
// file names and a date-time picker that comes back through the frame's
// timer after a mode switch. The grid frame starts them like any editor;
// each control is made on the first CanUseEditor and kept for the column.
#pragma once
#include <QPointer>

#include <cstdint>
#include <string>
#include <vector>

#include "forms/file_name_cells.h"

class QComboBox;
class QDateTimeEdit;
class QWidget;
class TK_FrameRAEdit;

class TK_RAFExtCmBEditor : public TK_RAFEditor1 {
public:
  TK_RAFExtCmBEditor() { ClassName = "TK_RAFExtCmBEditor"; }
  ~TK_RAFExtCmBEditor() override;
  bool CanUseEditor(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) override;
  // Shows the box over the current cell with the value's item selected;
  // false: the value changes only through ApplyItem.
  bool Edit(void* data) override;
  void HideInlineEditor() override;

  virtual void CmBKeyDown(int key);
  virtual void CmBExit();
  // The list opened: in cycle mode the next item (after the last the
  // first) is chosen and applied.
  virtual void SelectNextItem();
  virtual void ApplyItem();

  QPointer<QComboBox> CmB;
  void* Data = nullptr;
  int32_t GridCol = 0, GridRow = 0;
  TK_RAFColumn* Column = nullptr;
  std::vector<int32_t> Values;  // allowed values; empty: the item index is the value
  int32_t ValueSize = 4;
  bool DropDownOnStart = false;

protected:
  TK_FrameRAEdit* GridFrame() const;
  // The box placed over the current cell, shown and focused.
  void PlaceAndShow();
  // The value's item: its index in Values, else the value; beyond the
  // items: none.
  virtual void SelectValue();
  void OpenList();
  // The frame told that the current cell changed.
  void TellChanged();
};

// The combo box of the names remembered in the history section.
// Parameters: the file-name parameters.
class TK_RAFFNameCmBEditor : public TK_RAFExtCmBEditor {
public:
  TK_RAFFNameCmBEditor() { ClassName = "TK_RAFFNameCmBEditor"; }
  void SetContext(std::string_view params) override;
  bool CanUseEditor(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) override;
  void ApplyItem() override;
  TK_RAFFNamePars Pars;

protected:
  void SelectValue() override;
};

// The date-time picker over a TDate or TDateTime cell. Parameters: a comma
// text of DateMode=0|1 (drop-down calendar or up-down, 1 by default),
// Format=..., MinDate=..., MaxDate=....
class TK_RAFDateTimePicEditor : public TK_RAFEditor1 {
public:
  TK_RAFDateTimePicEditor() { ClassName = "TK_RAFDateTimePicEditor"; }
  ~TK_RAFDateTimePicEditor() override;
  void SetContext(std::string_view params) override;
  bool CanUseEditor(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) override;
  bool Edit(void* data) override;
  void HideInlineEditor() override;

  virtual void PickerKeyDown(int key);
  virtual void PickerExit();
  virtual void ApplyValue();
  virtual void ReShowPicker();

  QPointer<QDateTimeEdit> Picker;
  void* Data = nullptr;
  int32_t GridCol = 0, GridRow = 0;
  bool ModeSwitchPending = false;
  int32_t DateMode = 1;     // 0 drop-down calendar, 1 up-down
  bool TimeKind = false;    // editing the time instead of the date
  std::string Format;       // from the parameters; empty: by the column's type
  std::string DateFormat;   // the format in use for dates
  double MinDate = 0, MaxDate = 0;  // 0: no limit

private:
  TK_FrameRAEdit* GridFrame() const;
  void ApplyKindAndMode();
  bool showing_ = false;
};

