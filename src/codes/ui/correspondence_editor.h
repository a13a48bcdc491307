// TK_FormUDCDCor, the correspondence editor, and its frame TK_FrameCDCor:
// for every entry of a primary list over the main dimension, the element
// of the linked dimension it corresponds to. A private primary list is
// edited in a TK_FormCSDim owned by this window. Opened by K_EditUDCDCor
// and the edit function "TK_UDCDCor".
#pragma once
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codes/ui/change_protocol.h"
#include "forms/frame_data.h"
#include "forms/ui/grid_frame.h"
#include "tree/record_lists.h"

class TK_FormCSDim;
class TK_UDCDCor;
class TK_UDCDIM;
class TK_UDCSDim;

class TK_FrameCDCor : public QWidget {
public:
  explicit TK_FrameCDCor(QWidget* AParent = nullptr);
  ~TK_FrameCDCor() override;

  TK_FrameRAEdit* GridSec = nullptr;   // "K_FrameRAEditSec": the linked dimension's elements
  TK_FrameRAEdit* GridPrim = nullptr;  // "K_FrameRAEditPrim": the correspondence rows
  QPushButton *BtAdd = nullptr, *BtAddAll = nullptr, *BtDel = nullptr, *BtDelAll = nullptr;
  TK_UDCDIM *LinkCDim = nullptr, *MainCDim = nullptr;

  void SetOnDataChange(std::function<void()> AProc) { onChange_ = std::move(AProc); }
  // Count primary rows: main elements of APrimInds, linked elements of
  // ASecInds (-1 and indices outside the dimension show nothing).
  void Init(TK_UDCDIM* AMainCDim, const int32_t* APrimInds, int32_t ACount, const int32_t* ASecInds,
            TK_UDCDIM* ALinkCDim);
  // For every primary row: its linked code looked up exactly among the
  // linked dimension's codes; -1 when empty or unknown.
  std::vector<int32_t> GetSecInds();
  // ">": selected linked rows paired with primary rows from the first
  // selected one; "X<": the linked cells of the selected rows cleared.
  void AddItems();
  void AddAllItems();
  void DelItems();
  void DelAllItems();

private:
  void Changed();
  TK_FRAData *dataSec_ = nullptr, *dataPrim_ = nullptr;
  p3::HRef varSec_ = 0, varPrim_ = 0;
  std::function<void()> onChange_;
};

class TK_FormUDCDCor : public TK_FormCSEditBase {
  Q_OBJECT
public:
  explicit TK_FormUDCDCor(QWidget* AParent = nullptr);

  QLineEdit *EdID = nullptr, *EdPrimCDimName = nullptr, *EdSecCDimName = nullptr;
  TK_FrameCDCor* FrameCDCor = nullptr;
  QPushButton *BtCreate = nullptr, *BtRename = nullptr, *BtChangeSec = nullptr, *BtChangePrim = nullptr,
              *BtRebuild = nullptr;
  TK_UDCDCor* Cor = nullptr;
  TK_UDCDIM *MainCDim = nullptr, *LinkCDim = nullptr;
  bool PrivatePrim = false;
  std::vector<int32_t> PrimInds;  // the kept copy of a private primary list
  int32_t PrimKind = 2;
  TK_UDCSDim* PrimObj = nullptr;  // a shared primary list
  TN_UDBase* NewObjFolder = nullptr;
  QPointer<TK_FormCSDim> PrimEditor;

  bool ShowCDCor(TK_UDCDCor* ACor);
  void CreateCDCor();
  void RenameCDCor();
  // The linked dimension replaced (none chosen: the main one); rows unlinked.
  void ChangeSecCDim();
  // The primary-list editor, opened once.
  void ChangePrimCSDim();
  void RebuildView();

protected:
  bool StoreCurrent() override;
  void ForgetCurrent() override;
  bool FormCloseQuery() override;
  bool ShowListed(TN_UDBase* AObj) override;
  TN_UDBase* ShownObject() const override;

private:
  void InitFrame(const std::vector<int32_t>& ASecInds);
  bool PrimEditorApply(uint8_t ACode);
};

bool K_EditUDCDCor(TN_UDBase* AObj, TN_BaseForm* AOwnerForm, bool AModeless,
                   std::function<bool(void* sender, uint8_t code)> AOnApply);
bool K_EditUDCDCorFunc(void* data, TK_RAEditFuncCont& cont);
