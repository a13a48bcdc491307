// The sub-dimension editors: two frames that edit an index list against the
// elements of its dimension (TK_FrameCSDim1, a check-box grid for ordered
// sets; TK_FrameCSDim2, an element grid and a list grid for sets and lists)
// and their two windows: TK_FormCSDim edits a TK_CSDim array held in a
// variable or field (and serves the correspondence editor as its primary-
// list editor), TK_FormUDCSDim edits, creates and renames sub-dimension
// objects. Opened through "arrayof TK_CSDim" and "TK_UDCSDim".
#pragma once
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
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

class TK_UDCDIM;
class TK_UDCSDim;
class TN_UDBase;

// Check-box frame: every (shown) element with its "IndUse" flag.
class TK_FrameCSDim1 : public QWidget {
public:
  explicit TK_FrameCSDim1(QWidget* AParent = nullptr);
  ~TK_FrameCSDim1() override;

  TK_UDCDIM* CDim = nullptr;
  std::vector<int32_t> ShowInds;  // the elements shown (empty with HasShowInds false: all)
  bool HasShowInds = false;
  bool ReadOnly = false;  // a full sub-dimension
  int32_t Kind = 2;
  TK_FrameRAEdit* GridS = nullptr;  // "K_FrameRAEditS"
  QPushButton *BtAddAll = nullptr, *BtDelAll = nullptr;

  virtual void SetOnDataChange(std::function<void()> AProc);
  virtual void InitCDim(TK_UDCDIM* ACDim, const int32_t* AShowInds, int32_t AShowCount);
  virtual void InitCSDim(int32_t AKind, const int32_t* AInds, int32_t ACount, TK_UDCDIM* ACDim);
  virtual std::vector<int32_t> GetCSDimInds();
  // "Добавить все", "Удалить все": every flag set or cleared.
  void SetAllFlags(bool AOn);

protected:
  struct TwoList {};
  TK_FrameCSDim1(QWidget* AParent, TwoList);
  // The element of record r of the element grid.
  int32_t ElemOfRecord(int32_t r) const;
  int32_t ShownCount() const;
  std::function<void()> onChange_;

private:
  TK_FRAData* dataS_ = nullptr;
  p3::HRef varS_ = 0;
};

// Two-list frame: the dimension's elements on the left, the list on the right.
class TK_FrameCSDim2 : public TK_FrameCSDim1 {
public:
  explicit TK_FrameCSDim2(QWidget* AParent = nullptr);
  ~TK_FrameCSDim2() override;

  TK_FrameRAEdit* GridLeft = nullptr;   // "K_FrameRAEditS"
  TK_FrameRAEdit* GridRight = nullptr;  // "K_FrameRAEditSS"
  QPushButton *BtAdd = nullptr, *BtAddAllItems = nullptr, *BtDel = nullptr, *BtDelAllItems = nullptr;

  void SetOnDataChange(std::function<void()> AProc) override;
  void InitCDim(TK_UDCDIM* ACDim, const int32_t* AShowInds, int32_t AShowCount) override;
  void InitCSDim(int32_t AKind, const int32_t* AInds, int32_t ACount, TK_UDCDIM* ACDim) override;
  std::vector<int32_t> GetCSDimInds() override;
  // "Добавить элементы": the selected left rows appended (an element already
  // listed only under kind 1), then selected.
  void AddCSDimItems();
  void AddAllCSDItems();
  void DelAllCSDItems();

private:
  void BuildRight(const std::vector<int32_t>& AElems);
  void FillRightRecord(int32_t ARecord, int32_t AElem);
  TK_FRAData *dataL_ = nullptr, *dataR_ = nullptr;
  p3::HRef varL_ = 0, varR_ = 0;
  std::vector<int32_t> rightElems_;  // element of each record of the right grid
  std::vector<int32_t> pending_;     // elements the next added records get
  std::function<void(int32_t)> rightAdd_;
};

// The list-kind combo, the two frames and the frame switch common to both
// windows.
class TK_FormCSDimBase : public TK_FormCSEditBase {
  Q_OBJECT
public:
  explicit TK_FormCSDimBase(QWidget* AParent = nullptr);

  QLineEdit* EdCDim = nullptr;
  QLabel* LbIndsType = nullptr;
  QComboBox* CmBIndsType = nullptr;
  TK_FrameCSDim1* FrameCDSetInds = nullptr;
  TK_FrameCSDim2* FrameCSDim = nullptr;
  QPushButton* BtCreate = nullptr;  // "Создать ..."
  TK_UDCDIM* CDim = nullptr;
  int32_t CurKind = 0;

  // The frame of a kind shows the list.
  void ShowList(int32_t AKind, const std::vector<int32_t>& AInds, TK_UDCDIM* ACDim, bool AReadOnly = false);
  // The shown frame's list.
  std::vector<int32_t> GetCSDimInds();
  // The kind combo changed: the list rewritten for the new kind.
  void KindChanged(int32_t ANewKind);
  TK_FrameCSDim1* ShownFrame() const;

protected:
  TN_UDBase* ChooseCDim(const std::string& ACaption);
  TK_UDFilter* cdimFilter_ = nullptr;
  bool settingKind_ = false;
};

class TK_FormCSDim : public TK_FormCSDimBase {
  Q_OBJECT
public:
  explicit TK_FormCSDim(QWidget* AParent = nullptr);

  void* PVar = nullptr;  // the variable or field holding the TK_CSDim array
  bool Counted = false;
  bool ObjMode = false;  // the correspondence editor's primary-list editor

  // Object mode: the list AInds over ACDim in the frame of AKind.
  void InitByCDim(TK_UDCDIM* ACDim, int32_t AKind, const std::string& ACaption, bool AHideKind, int32_t ACount,
                  const int32_t* AInds);
  // Asks to save, then edits the array in *APVar.
  bool SetRArray(void* APVar, const std::string& ACaption);
  // "Создать ...": a new array over a chosen dimension, kind 0.
  void CreateCSDim();

protected:
  bool StoreCurrent() override;
  void showEvent(QShowEvent* e) override;

private:
  bool shownOnce_ = false;
};

class TK_FormUDCSDim : public TK_FormCSDimBase {
  Q_OBJECT
public:
  explicit TK_FormUDCSDim(QWidget* AParent = nullptr);

  QLineEdit* EdID = nullptr;
  QPushButton* BtRename = nullptr;
  TK_UDCSDim* CSDim = nullptr;
  TN_UDBase* NewObjFolder = nullptr;

  // Asks to save, then shows the object's list (read-only for a full one).
  bool ShowCSDim(TK_UDCSDim* AObj);
  // "Создать ...": folder, dimension, names; a sub-dimension of all elements.
  void CreateCSDim();
  void RenameCSDim();

protected:
  bool StoreCurrent() override;
  void ForgetCurrent() override;
  bool ShowListed(TN_UDBase* AObj) override;
  TN_UDBase* ShownObject() const override;
};

bool K_EditCSDimRArray(void* APVar, TN_BaseForm* AOwnerForm, bool AModeless, bool ACounted,
                       std::function<bool(void* sender, uint8_t code)> AOnApply);
bool K_EditUDCSDim(TN_UDBase* AObj, TN_BaseForm* AOwnerForm, bool AModeless,
                   std::function<bool(void* sender, uint8_t code)> AOnApply);
// The edit functions "arrayof TK_CSDim" and "TK_UDCSDim".
bool K_EditCSDimRArrayFunc(void* data, TK_RAEditFuncCont& cont);
bool K_EditUDCSDimFunc(void* data, TK_RAEditFuncCont& cont);
