// TK_FrameSRAList: the frame that edits a list of named value arrays (a
// "TK_RAList" array) in one grid described by the frame description the
// list's attributes name: a column per attribute, a row per block row or
// column. The extended data-block frame shows row and column attributes in
// it.
#pragma once
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "forms/frame_descriptions.h"

class QToolBar;
class TK_FRAData;
class TK_FrameRAEdit;

class TK_FrameSRAList : public QWidget {
public:
  explicit TK_FrameSRAList(QWidget* owner = nullptr);
  ~TK_FrameSRAList() override;

  QToolBar* ToolBar1 = nullptr;
  TK_FrameRAEdit* FrameRAEdit = nullptr;
  TK_FRAData* FRAData = nullptr;
  bool ReadOnly = false;
  bool FixedCount = false;

  // Prepares the grid over the list held in the variable listVar (a 4-byte
  // array slot), count values per attribute; addModes are added to the
  // description's modes and removeModes taken away (read-only and a fixed
  // count change both sets first).
  void SetList(void* listVar, int32_t count, const TK_RAFrModeFlags& addModes = {},
               const TK_RAFrModeFlags& removeModes = {});
  void StoreData();
  // For every shown row the element index it shows (identity: 0..n-1);
  // rows added in the grid carry the indexes past the old ones.
  std::vector<int32_t> GetRowsOrder(bool identity) const;
  void SetOnDataChange(std::function<void()> method, void* form = nullptr);

private:
  std::function<void()> onChange_;
};
