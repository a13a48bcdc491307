// TN_RAEdit2DForm: a record array shown as its matrix of columns and rows,
// one record per cell, with OK, Close and Apply; opened from a grid cell
// that holds such an array by the cell editor "NRAFRAEd2DEditor" or the
// edit function "N_RAEdit2DForm". Its main use is a table's cell matrix.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "forms/frame_data.h"
#include "forms/ui/base_form.h"
#include "editors/ui/cell_binding.h"
#include "forms/ui/grid_frame.h"

class QPushButton;
class QStatusBar;
class QToolBar;

class TN_RAEdit2DForm : public TN_BaseForm {
  Q_OBJECT
public:
  explicit TN_RAEdit2DForm(QWidget* AParent = nullptr);
  ~TN_RAEdit2DForm() override;

  TK_FrameRAEdit* RAEditFrame = nullptr;
  QPushButton *bnOK = nullptr, *bnCancel = nullptr, *bnApply = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QStatusBar* StatusBar = nullptr;
  bool DataChanged = false;
  TK_FRAData* FRAData = nullptr;
  std::function<void(TN_RAEdit2DForm* Form, int32_t Mode)> OnApply;
  TN_UDBase* FrameDescrObj = nullptr;  // the named description, one reference held
  void* EditedRAVar = nullptr;
  TN_EditTarget NestedCell;  // the grid cell it was opened from (none: a variable)

  void bnApplyClick();
  void bnOKClick();
  void bnCancelClick();
  void FrameApply();
  void FrameCancel();
  void FrameOK();
  void FormClose(TN_CloseAction& Action) override;
};

TN_RAEdit2DForm* N_CreateRAEdit2DForm(TN_BaseForm* Owner);
// The frame mode set of the matrix: {1, 3, 8, 9, 10, 16, 17, 18, 19, 26}.
TK_RAFrModeFlags N_RAEdit2DModes();
TN_RAEdit2DForm* N_PrepRAEdit2DForm(uint8_t ArrayKindFlags, void* RAVar, const std::string& DescrName,
                                     TN_BaseForm* Owner, TN_UDBase* UDObj,
                                     std::function<void(TN_RAEdit2DForm*, int32_t)> OnApply);
// The editor on the frame's current cell at the mouse (not modal); null
// when the cell has no field.
TN_RAEdit2DForm* N_EditRAFieldIn2DForm(void* RAVar, TK_FrameRAEdit* Frame);
// The edit function registered as "N_RAEdit2DForm"; answers false.
bool N_RAEdit2DFormEditFunc(void* RAVar, TK_RAEditFuncCont& Cont);

// The cell editor "NRAFRAEd2DEditor": a "TN_TaCell" field shows the cell's
// text (the string after its first four bytes); Edit opens the 2D editor.
class TN_RAFRAEd2DEditor : public TK_RAFEditor1 {
public:
  void GetText(const void* Data, TK_RAFColumn& Column, std::string& Text, uint8_t* HAlign, int32_t Row,
               int32_t Col) override;
  bool Edit(void* Data) override;
};
