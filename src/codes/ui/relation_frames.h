// The relation editor's frames: TK_FrameCDRel, a grid of element indexes
// with one column per dimension (captions by dimension, cells chosen from
// the dimension's elements); TK_FrameECDRel, that frame with the relation
// type, union and production with an operand shown in TK_FormCDRelShow, and
// binding to an external sub-dimension. Used by the relation and data-block
// editor windows.
#pragma once
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codes/relation_rows.h"
#include "forms/ui/grid_frame.h"
#include "platform/heap.h"

class QAction;
class QComboBox;
class QToolBar;
class QToolButton;
class TK_FRAData;
class TK_FormCDRelShow;
class TK_RArray;
class TK_UDCSDim;
class TN_UDBase;

class TK_FrameCDRel : public TK_FrameRAEdit {
public:
  explicit TK_FrameCDRel(QWidget* owner = nullptr);
  ~TK_FrameCDRel() override;

  TK_FRAData* Data = nullptr;
  bool Changed = false;
  std::function<void()> OnOuterChange;
  std::string ElemTextList;
  int32_t ElemTextMode = 1;
  bool ReadOnly = false, OldFormat = false, FixedRowCount = false;
  TN_UDBase* SelRoot = nullptr;  // where the dimension choice starts; the current archive when null
  std::vector<TN_UDBase*> CDims;  // one per data column, not counted
  TK_UDCSDim* CUDCSDim = nullptr;
  QAction *AddCDim = nullptr, *DelCDim = nullptr;

  // The dimension list (count 0: one empty entry), the bound sub-dimension
  // and the row-major matrix of rows x max(count, 1) indexes.
  void SetRelData(TN_UDBase* const* dims, int32_t count, TK_UDCSDim* bound, int32_t rows, const int32_t* inds);
  // The dimensions in the columns' shown order.
  std::vector<TN_UDBase*> GetCDims();
  // The shown cells, rows and columns in shown order.
  TK_RelRows GetInds();
  // The data row of every shown row (new rows carry the indexes past the
  // old ones).
  std::vector<int32_t> ShownRows() const;
  void SetOnDataChange(std::function<void()> method) { OnOuterChange = std::move(method); }
  TK_RAFrModeFlags OptionSet() const;
  void RebuildView();
  void RebuildHeaders(int32_t fromCol);
  void AddCDimExecute();
  void DelCDimExecute();
  // Through the grid: n rows (n columns) at the end with every cell -1.
  void AppendRows(int32_t n);
  void AppendCols(int32_t n);
  // Shown rows deleted, runs (shown first, count) from the last.
  void DeleteShownRows(const std::vector<std::pair<int32_t, int32_t>>& runs);
  int32_t* ShownCell(int32_t col, int32_t row) const;

private:
  void CellsChanged();
  p3::HRef var_ = 0;
};

class TK_FormCDRelShow : public QWidget {
public:
  explicit TK_FormCDRelShow(QWidget* owner);
  TK_FrameCDRel* FrameCDRel = nullptr;
  std::string BaseCaption;
  // Told (form, code 4) when the window closes; cleared by a frame that goes first.
  std::function<void(TK_FormCDRelShow*, int32_t)> OnClose;
  void ShowRelation(const TK_RArray* rel, const std::string& name);
  void ShowUDRelation(TN_UDBase* obj, const std::string& name);

protected:
  void closeEvent(QCloseEvent* e) override;
};

class TK_FrameECDRel : public QWidget {
public:
  explicit TK_FrameECDRel(QWidget* owner = nullptr);
  ~TK_FrameECDRel() override;

  TK_FrameCDRel* FrRACDRel = nullptr;
  QToolBar* ToolBar = nullptr;
  QComboBox* CmBIndsType = nullptr;
  QToolButton* ToolButtonCorUDCSDim = nullptr;
  QAction *SelectROperand = nullptr, *RUnion = nullptr, *RCProduction = nullptr, *SetCorUDCSDim = nullptr,
          *ClearCorUDCSdim = nullptr, *AddCDim = nullptr;
  QPointer<TK_FormCDRelShow> OperandForm;
  TK_RArray* Relation = nullptr;  // the edited array (not owned)
  std::function<void()> OnOuterChange;
  TN_UDBase* Operand = nullptr;
  bool NoCorUDCSDim = false, FixedType = false, ReadOnlyMode = false, FixedRowCount = false;
  TN_UDBase* SelRoot = nullptr;
  int32_t RelType = 0;
  bool RowsOrderKnown = false;

  void SetRelation(TK_RArray* rel);
  void StoreRelation();
  std::vector<int32_t> GetRowsOrder(bool identity);
  void NormalizeRows();
  void SetOnDataChange(std::function<void()> method) { OnOuterChange = std::move(method); }
  void CmBIndsTypeChange(int32_t index);
  void SelectROperandExecute();
  void SetCorUDCSDimExecute();
  void ClearCorUDCSdimExecute();
  void RUnionExecute();
  void RCProductionExecute();
  void AddCDimExecute();
  // Binds to a sub-dimension: rows brought to its element count, type 1.
  void BindTo(TK_UDCSDim* sub);

private:
  void OuterChange();
  void OperandClosed();
  // The rows of rows from before on appended through the grid, then the
  // duplicate removal and the change notification.
  void AppendComputedRows(const TK_RelRows& rows, int32_t before);
  void ShowBinding(bool bound);
};

// The messages of union and production.
extern const char* const K_RelMsgNoUnionBlock;
extern const char* const K_RelMsgNoSharedDims;
extern const char* const K_RelMsgNoProductRows;
extern const char* const K_RelMsgNoProductBlock;
