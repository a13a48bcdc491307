// TK_FormRAEdit: the generic editor window of a record array (a grid frame
// with Apply, OK, Cancel, OK to All and Cancel to All) and the edit
// functions that open it: for a data-tree record-array object, a bare
// record array, a list of record arrays. Every editor of typed data opens
// through the edit-function registry; these are its generic entries.
#pragma once
#include <QAction>
#include <QPushButton>
#include <QToolBar>

#include <cstdint>
#include <functional>
#include <string>

#include "forms/frame_data.h"
#include "forms/ui/base_form.h"
#include "forms/ui/grid_frame.h"

class TK_FormRAEdit : public TN_BaseForm {
  Q_OBJECT
public:
  explicit TK_FormRAEdit(QWidget* AParent = nullptr);
  ~TK_FormRAEdit() override;

  TK_FrameRAEdit* FrameRAEdit = nullptr;
  QToolBar* ToolBar = nullptr;
  QPushButton *BtApply = nullptr, *BtCancel = nullptr, *BtCancelToAll = nullptr, *BtOK = nullptr,
              *BtOKToAll = nullptr;
  QAction *ActApply = nullptr, *ActOK = nullptr, *ActCancel = nullptr, *ActOKToAll = nullptr,
          *ActCancelToAll = nullptr, *ActViewAsMatrix = nullptr;

  uint16_t SaveAnswer = 0;  // 0 ask, 6 store without asking, 7 do not store
  bool WasApplied = false;
  bool ToAllMode = false;
  uint8_t CloseCode = 4;  // 4 closed otherwise, 3 OK with changes, 2 OK to All with changes, 1 the rest
  bool DataChanged = false;
  bool DataStored = false;
  TK_FRAData* FRAData = nullptr;
  std::function<bool(void* sender, uint8_t code)> OnApply;
  // Where a modal caller reads DataStored after the window is gone.
  bool* DataStoredOut = nullptr;

  void InitState();
  void SetChangedLook();
  void SetUnchangedLook();
  void InitControls(const std::string& caption);
  void ApplyExecute();
  void OKExecute();
  void CancelExecute();
  void CancelToAllExecute();
  // byFrame: asked by the grid (a nested editor's OK to All).
  void OKToAllExecute(bool byFrame = false);
  void ViewAsMatrixExecute();

  bool FormCloseQuery() override;
  void FormClose(TN_CloseAction& Action) override;

protected:
  void showEvent(QShowEvent* e) override;

private:
  void Finish(int32_t modalResult);
};

// Fills a context from a record-array object: caption, caller block, data
// type; with setDefaults AddModes $5200 for fewer than 2 records, else $5308.
void K_InitRAEditFuncContByUDObj(TN_UDBase* obj, TK_RAEditContext& cont, bool setDefaults);
// The core editor: a new (or reused) editor form on the variable data;
// non-modal: shown, false; modal: whether the data was stored.
bool K_RAEditByCont(void* data, TK_RAEditContext& cont);
TK_FormRAEdit* K_CreateFormRAEdit(const TK_RAEditContext* cont);
bool K_EditUDRAObj(TN_UDBase*& obj, void* ownerForm, bool nonModal,
                   std::function<bool(void* sender, uint8_t code)> applyMethod);
// The registered edit function of record-array objects (data: the slot of
// the object); cont's frame settings keep their AddModes.
bool K_EditUDRAObjByCont(void* data, TK_RAEditFuncCont& cont);
// The registered edit function of "arrayof TK_RAList": always a new form,
// the frame built by the description type the list's attributes name, with
// its caption.
bool K_EditRAListByForm(void* data, TK_RAEditFuncCont& cont);
// A new editor (no context, no owner) with its frame prepared from the
// description object (the caption from the object when empty), not shown.
TK_FormRAEdit* K_PrepFormRAEditByFDObj(const TK_RAFrModeFlags& skipModes, const TK_RAFrModeFlags& addModes,
                                       void* data, TN_UDBase* frDescrObj, const std::string& caption,
                                       TK_SPLDataType dataType);
// The same shown modally; whether the data was stored.
bool K_EditRArrayByFDObj(const TK_RAFrModeFlags& skipModes, const TK_RAFrModeFlags& addModes, void* data,
                         TN_UDBase* frDescrObj, const std::string& caption, TK_SPLDataType dataType);
bool K_EditRArrayByForm(const TK_RAFrModeFlags& skipModes, const TK_RAFrModeFlags& addModes, void* data,
                        TK_SPLDataType dataType, const std::string& caption, const std::string& dataPath = {},
                        void* ownerForm = nullptr, const std::string& frDescrTypeName = {},
                        const std::string& formContext = {}, const TK_RAFrDescr* frDescr = nullptr,
                        std::function<bool(void* sender, uint8_t code)> applyMethod = {},
                        const TK_RAFrameSettings* callerBlock = nullptr, int32_t groupMask = 0,
                        uint32_t typeFlagsValue = 0, uint32_t typeFlagsMask = 0x7000);
// An object editor: the registered edit function of its class or type, else
// the generic editor form with {K_ramKeepOwnerWidth, K_ramFitColsToWindow}.
bool K_EditUDObjByForm(TN_UDBase* obj, TN_UDBase* parent, void* ownerForm,
                       std::function<bool(void* sender, uint8_t code)> applyMethod = {}, bool nonModal = false);
// Installs the generic editor behind the nested editors of the grid.
void K_InstallRAEditForms();
