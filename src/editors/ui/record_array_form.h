// TN_RAEditForm: the drawing side's general record-array editor window. It
// hosts one grid frame, chooses the frame description by the edited type,
// applies to the objects marked in the objects-tree window ("To Marked"),
// opens nested editors at the mouse, and reports to its caller through one
// apply notification. Also the adapter that shows a grid frame's current
// cell to the drawing library (TN_RAFrameCells). Opened by the map editor's
// launch routines, the field editors and its own nested-edit function.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "draw/array_utils.h"
#include "draw/tree_utils.h"
#include "editors/ui/cell_binding.h"
#include "forms/frame_data.h"
#include "forms/ui/base_form.h"
#include "forms/ui/grid_frame.h"

class QAction;
class QCheckBox;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QToolBar;
class QVBoxLayout;

// Parameters of copying one field into the same field of several objects:
// byte 0 (ApplyToAll, the part flag) is set by a value editor only while it
// applies one value; OldValues are the values before the change, raw, at
// the field's stride.
using TN_SetFieldParams = TN_RAApplyMode;

// The grid frame's current cell as the drawing library asks for it.
class TN_GridFrameCells : public TN_RAFrameCells {
public:
  explicit TN_GridFrameCells(const TK_FrameRAEditCore* Frame) : frame_(Frame) {}
  bool HasCurrentCell() const override;
  TK_SPLDataType CurrentFieldType() const override;
  void* CurrentCellData() const override;

private:
  const TK_FrameRAEditCore* frame_;
};

class TN_RAEditForm : public TN_BaseForm {
  Q_OBJECT
public:
  explicit TN_RAEditForm(QWidget* AParent = nullptr);
  ~TN_RAEditForm() override;

  TK_FrameRAEdit* RAEditFrame = nullptr;
  QToolBar *ToolBarOwn = nullptr, *ToolBarComp = nullptr, *ToolBarArray = nullptr;
  QMenuBar* MainMenu = nullptr;
  QMenu *CompMMI = nullptr, *EditMMI = nullptr, *ArrayEditMMI = nullptr, *miOther = nullptr, *ViewMMI = nullptr,
        *miDebug = nullptr;
  QAction *aAEEditAs1DRArray = nullptr, *aAEEditAs2DRArray = nullptr;
  QPushButton *bnApply = nullptr, *bnCancel = nullptr, *bnOK = nullptr;
  QCheckBox* cbApplyToMarked = nullptr;
  QStatusBar* StatusBar = nullptr;

  // The current field, recomputed by GetCurFieldInfo.
  struct TN_CurFieldInfo {
    std::string ColName;
    int32_t DataCol = -1;
    std::string TypeName;
    TN_UDBase* UDObj = nullptr;
    TK_SPLDataType Type{-1, 0};
    bool UndefType = false;
    TK_RAFColumn* Column = nullptr;
    void* FieldPtr = nullptr;
    void* RAVar = nullptr;
    std::string DataPath;
  } CurField;

  void* EditedRAVar = nullptr;
  std::string EditedTypeName;
  TK_SPLDataType EditedType;
  uint8_t ArrayKindFlags = 0;
  uint8_t CurView = 0;  // 0: a plain record array
  TK_RAFrModeFlags FrameModeSet;
  TN_UDBase* EditedUDObj = nullptr;
  TN_UDBase* FrameDescrObj = nullptr;  // one reference held
  std::string FrameDescrName;          // the description type in use (empty: by fields or matrix)
  bool DataChanged = false;
  TK_FRAData* FRAData = nullptr;
  std::function<void(TN_RAEditForm* Form, int32_t Mode)> OnApply;
  TN_SetFieldParams SetFieldParams;
  // A nested editor's grid cell (none for a caller's variable).
  TN_EditTarget NestedCell;

  void GetCurFieldInfo();
  void CurCellChanged();
  void PrepFrameForType(const std::string& DescrName);
  void ShowArrayToolBar(bool Visible);
  void ShowStatus(const std::string& Text);
  std::string StatusText() const;
  void EditAs1DRArray();
  void EditAs2DRArray();

  void bnApplyClick();
  void bnOKClick();
  void bnCancelClick();
  void FrameApply();
  void FrameCancel();
  void FrameOK();

  void CurStateToMemIni() override;
  void FormClose(TN_CloseAction& Action) override;

  // ---- the component views (editors/ui/component_views.cpp): a component's
  // own record array shown as views of its parts, static or run-time.
  // Each action carries its image index in the property "imageIndex".
  QAction *aCompSetParams = nullptr, *aCompUserParams = nullptr, *aCompCommonParams = nullptr,
          *aCompLayoutParams = nullptr, *aCompCoordsParams = nullptr, *aCompPanelParams = nullptr,
          *aCompIndivParams = nullptr, *aCompExportParams = nullptr;
  QAction *aCompViewExecute = nullptr, *aCompViewMain = nullptr, *aCompViewByCurAux = nullptr,
          *aCompViewSetCurAux = nullptr, *aCompViewPictInMem = nullptr, *aCompViewHTMLFile = nullptr,
          *aCompViewInMSWord = nullptr, *aCompViewInMSExcel = nullptr, *aCompViewPictFromFile = nullptr,
          *aCompViewInExtBrowser = nullptr, *aCompViewAsSrcText = nullptr;
  QAction *aEdCreateSetParams = nullptr, *aEdCreateUserParams = nullptr, *aEdCreatePanelParams = nullptr,
          *aEdCreateExportParams = nullptr;
  QAction *aDebToggleStatDyn = nullptr, *aDebEditCompSPLText = nullptr, *aDebClearSelfRTI = nullptr,
          *aDebTmpAction1 = nullptr, *aDebTmpAction2 = nullptr, *aDebTmpAction3 = nullptr;
  QAction* tbIndEdit1 = nullptr;  // the individual edit button (a table's "Set Table Dimensions")
  std::string CompTypeName;
  std::string ViewPrefix = "Static Params";
  bool ViewStatic = true;
  void* CompRecordVar = nullptr;  // the static record array's slot, or DynSlot
  uint32_t DynSlot = 0;           // one reference to the component's DynParams while they are shown
  TN_UDBase* EditedCompObj() const;
  void BuildCompActions();
  void PrepCompViews(const std::string& TypeName);
  void ShowCurView();
  void SetViewActions();
  // SetViewActions for the export flags (1 run, 2 canvas, 8 picture file,
  // 0x10 text document, 0x20 Word, 0x40 Excel).
  void SetViewActionsByFlags(uint8_t Flags);
  void SetCompRecordMode();
  void PrepFrameByDescr(const std::string& DescrName, bool IsArray);
  void aCompSetParamsExecute();
  void aCompUserParamsExecute();
  void aCompExportParamsExecute();
  void aCompCommonParamsExecute();
  void aCompLayoutParamsExecute();
  void aCompCoordsParamsExecute();
  void aCompPanelParamsExecute();
  void aCompIndivParamsExecute();
  void aCompViewExecuteExecute();
  void aCompViewMainExecute();
  void aCompViewByCurAuxExecute();
  void aCompViewSetCurAuxExecute();
  void aEdCreateSetParamsExecute();
  void aEdCreateUserParamsExecute();
  void aEdCreatePanelParamsExecute();
  void aEdCreateExportParamsExecute();
  void aDebToggleStatDynExecute();
  void aDebEditCompSPLTextExecute();
  void aDebClearSelfRTIExecute();
  void aDebTmpAction1Execute();

  // ---- the edit actions (editors/ui/edit_actions.cpp)
  QAction *aEdCopySelected = nullptr, *aEdPasteInsteadOfSelected = nullptr, *aEdPasteInsideSelected = nullptr,
          *aEdPasteAndFillAllSelected = nullptr, *aEdClearSelected = nullptr, *aSECopyFullFieldName = nullptr,
          *aSESetUObj = nullptr, *aViewFieldInfo = nullptr, *aViewObjHelp = nullptr;
  void BuildEditActions();
  // The frame's paste from the clipboard with the paste mode set first.
  void PasteWithMode(uint8_t Mode);
  void aSECopyFullFieldNameExecute();
  void aSESetUObjExecute();
  // The report of aViewFieldInfo, line by line (the info form shows it).
  std::vector<std::string> FieldInfoLines();
  void aViewFieldInfoExecute();
  // The help window on the edited object's topic ("Help File Not Found!"
  // without one).
  void aViewObjHelpExecute();

  // ---- the special edit actions (editors/ui/special_edit_actions.cpp):
  // code-space items into fields, a table sized from the spreadsheet's
  // selection or by a dialog, the edited object's info string.
  QAction *aSESetCSAndCSCode = nullptr, *aSEImportUDTable = nullptr, *aSEExportUDTable = nullptr,
          *aIESetTableSize = nullptr, *aViewEditObjInfo = nullptr;
  void BuildSpecialEditActions();
  void aSESetCSAndCSCodeExecute();
  void aSEImportUDTableExecute();
  void aSEExportUDTableExecute();
  void aIESetTableSizeExecute();
  void aViewEditObjInfoExecute();
  // ---- records, array sizes and test-data fills (editors/ui/record_size_actions.cpp)
  QAction *aEdCreateNewRecords = nullptr, *aEdDestroySelectedRecords = nullptr, *aAESetRArraySize = nullptr,
          *aAESet2DRArraySize = nullptr, *aAESetRArraysSizes = nullptr, *aAEFillRArray = nullptr,
          *aAEFill2DRArray = nullptr, *aIEView2DRArray = nullptr;
  void BuildRecordSizeActions();
  // The selected record lines of the grid (First: the first line, 1-based);
  // false when nothing is selected or the grid has no records.
  bool SelectedRecordLines(int32_t& First, int32_t& Count) const;
  void aEdCreateNewRecordsExecute();
  void aEdDestroySelectedRecordsExecute();
  void aAESetRArraySizeExecute();
  void aAESet2DRArraySizeExecute();
  void aAESetRArraysSizesExecute();
  void aAEFillRArrayExecute();
  void aAEFill2DRArrayExecute();
  void aIEView2DRArrayExecute();

private:
  void ArrayView(int View, void* FieldVar, const std::string& TypeName, const std::string& Prefix,
                 const std::string& Descr);
  void RecordView(int View, const std::string& Descr);
  void ReleaseDynSlot();
  void PrepFixedDescr(const std::string& Name);
  void ReleaseDescrObj();
  bool OwnerIsRAEditForm() const;
  // The constructor's parts, top to bottom.
  void BuildMenus(QVBoxLayout* v);
  void BuildToolBars(QVBoxLayout* v);
  void BuildButtonsPanel(QVBoxLayout* v);
};

// A new form registered under the owner (not shown).
TN_RAEditForm* N_CreateRAEditForm(TN_BaseForm* Owner);
// The prepared form (the caller shows it). FormVar, when given, receives
// the form and is cleared when it closes; a form it already holds is closed
// first (unless the owner is itself a record-array editor) and the new one
// takes its place.
TN_RAEditForm* N_PrepRAEditForm(uint8_t ArrayKindFlags, TN_RAEditForm** FormVar, void* RAVar,
                                 const std::string& TypeName, const std::string& DescrName,
                                 std::function<void(TN_RAEditForm*, int32_t)> OnApply, TN_UDBase* UDObj,
                                 TN_BaseForm* Owner);
// A nested editor on the frame's current cell, at the mouse (not modal).
TN_RAEditForm* N_EditRAFieldInRAEditForm(void* RAVar, TK_FrameRAEdit* Frame);
// The edit function registered as "N_RAEditForm": the context's frame is the
// grid frame the nested editor works for. Answers false.
bool N_RAEditFormEditFunc(void* RAVar, TK_RAEditFuncCont& Cont);
// An action of the form named Name whose run shows its errors rather than
// throwing them (K_RunGuarded), put at the end of Menu when one is given.
QAction* N_NewRAEditFormAction(TN_RAEditForm* Form, QMenu* Menu, const char* Name, const char* Caption,
                               const char* Hint, std::function<void()> Run);
