// The data-block editor's frames: TK_FrameCSDBDataEdit, the value matrix
// captioned by the tuples of the column and row relations, and
// TK_FrameCSDBlockEdit, the whole block on four pages (values, row
// structure, column structure, common links) over private working copies
// that StoreBlock writes back. Leaving a structure page applies its edits
// to the values: rows (columns) follow the relation's rows as they were
// moved, deleted or added.
#pragma once
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codes/ui/block_frame_base.h"
#include "forms/frame_data.h"
#include "forms/ui/grid_frame.h"
#include "platform/heap.h"

class TK_RArray;
class TN_UDBase;

// One caption per relation row: the element names of its cells joined by
// ", " in column order (an empty name for -1 or an unknown element).
std::vector<std::string> K_CDRelTupleCaptions(const TK_RArray* rel);

// The rows (cols false: the columns) of a value matrix rebuilt by an order
// of old lines (-1: a new line, initialised); lines not named are freed.
void K_ReorderMatrixLines(TK_RArray* matrix, bool rows, const std::vector<int32_t>& order);

class TK_FrameCSDBDataEdit : public TK_FrameRAEdit {
public:
  explicit TK_FrameCSDBDataEdit(QWidget* owner = nullptr);
  ~TK_FrameCSDBDataEdit() override;

  TK_FRAData* Data = nullptr;
  std::function<void()> OnOuterChange;
  void* MatrixVar = nullptr;

  // The matrix in *matrixVar shown with captions from the relations (either
  // may be null: its lines can then be added, inserted and deleted).
  void SetBlockData(void* matrixVar, const TK_RArray* cols, const TK_RArray* rows, const TK_RAFrModeFlags& skip,
                    const TK_RAFrModeFlags& add);
  void StoreBlockData();
};

class TK_FrameCSDBlockEdit : public TK_FrameDBlockBase {
public:
  explicit TK_FrameCSDBlockEdit(QWidget* owner = nullptr);
  ~TK_FrameCSDBlockEdit() override;

  static constexpr TPage CSItemsPage = LinksPage;

  TK_FrameCSDBDataEdit* FrameCSDBDataEdit = nullptr;

  // The working relations: an object's records (not owned) or a private copy.
  TN_UDBase *ColsObj = nullptr, *RowsObj = nullptr;
  TK_RArray *ColsRel = nullptr, *RowsRel = nullptr;

  void SetBlock(TK_RArray* block);
  void StoreBlock();

  void PageControlChange(int32_t newPage);
  void AddCDItemExecute() override;

private:
  void ShowData();
  void PutCDRel(bool rows, TN_UDBase* chosen, TK_UDRArray* ra, TK_UDCDIM* d) override;
  void ClearCDRel(bool rows) override;
  void DropRel(bool rows);
  // The page's edits applied to the values; true when the matrix changed.
  bool ApplyStructure(bool rows);
  void ShowStructure(bool rows);
  void StoreAxis(int32_t offset, TN_UDBase* obj, TK_RArray* rel);
  bool colsOwned_ = false, rowsOwned_ = false;
};

// The common-links command of the block frames: asks for a code dimension
// (from ASelRoot, the current archive when null) until one is neither an axis
// dimension of the row or column relation nor linked already, each refusal
// told through AWarn, and appends its link (element -1) to AGrid's array,
// which ALinks gives anew after the row is added.
void K_AddBlockCDILink(TK_FrameRAEdit* AGrid, const std::function<TK_RArray*()>& ALinks, const TK_RArray* ARowsRel,
                       const TK_RArray* AColsRel, TN_UDBase* ASelRoot, const std::function<void(const char*)>& AWarn);
