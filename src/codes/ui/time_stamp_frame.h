// TK_FrameTStamps: the frame that edits a set of time stamps (a
// "TK_TimeStamps" array): its start date and period kind in a one-record
// grid on top, the period numbers below with every row captioned by the date
// it stands for, and a fill by a step. The extended data-block frame places
// one for rows and one for columns.
#pragma once
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/frame_descriptions.h"

class QLineEdit;
class QPushButton;
class QToolBar;
class TK_FRAData;
class TK_FrameRAEdit;
class TK_RArray;

class TK_FrameTStamps : public QWidget {
public:
  explicit TK_FrameTStamps(QWidget* owner = nullptr);
  ~TK_FrameTStamps() override;

  TK_FrameRAEdit* AttrsFrameRAEdit = nullptr;  // start date and period kind
  TK_FrameRAEdit* FrameRAEdit = nullptr;       // the period numbers
  QToolBar* ToolBar1 = nullptr;
  QWidget* Panel1 = nullptr;
  QLineEdit* EdStep = nullptr;
  QPushButton* BtFill = nullptr;

  TK_FRAData* FRAData = nullptr;       // over FrameRAEdit
  TK_FRAData* AttrsFRAData = nullptr;  // over AttrsFrameRAEdit
  int32_t TSStep = 0;                  // shown (and used) as at least 1
  bool ReadOnly = false;
  bool FixedCount = false;
  std::string DateFormat;  // empty: captions "dd.mm.yyyy", fill the platform's default

  // Prepares both grids over the array held in the variable tsVar (a
  // 4-byte array slot); the option sets are added to each grid's own.
  void SetTimeStamps(void* tsVar, const TK_RAFrModeFlags& valuesAdd = {}, const TK_RAFrModeFlags& attrsAdd = {});
  // Values first, then the attributes.
  void StoreData();
  void SetOnDataChange(std::function<void()> method, void* form = nullptr);
  // The step under prefix + "TSStep" in a section of the program's memory
  // ini; reading keeps the current step as default and shows it.
  void StepToMemIni(std::string_view section, std::string_view prefix);
  void MemIniToStep(std::string_view section, std::string_view prefix);
  // For every shown row the stamp it shows (identity: 0..n-1); rows added
  // in the grid carry the indexes past the old ones.
  std::vector<int32_t> GetRowsOrder(bool identity) const;

  void EdStepExit();
  void BtFillClick();
  void FrameRAEditAddRowExecute();

private:
  void ShowStep();
  // The date text of a period number by the start and kind shown in the
  // attributes grid (the frame's format; empty: the platform's default).
  bool ShownAttrs(double& start, int32_t& kind) const;
  std::string FillCaption(int32_t number, double start, int32_t kind) const;
  TK_RArray* Stamps() const;
  void* tsVar_ = nullptr;
  std::function<void()> onChange_;
};
