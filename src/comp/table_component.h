// TN_UDTable (class code 150, "Table"): a matrix of cells with column and
// row descriptions, each cell a text laid out like a paragraph box or a
// component drawn inside it, over panels; written as an HTML table when
// the context writes HTML; cells filled from user parameters of other
// components by set blocks. Used by the component run, the record-array
// editor (resizing) and scripts.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/array_types.h"
#include "comp/component_vis.h"
#include "comp/text_layout.h"
#include "comp/text_records.h"

inline constexpr int32_t N_UDTableCI = 150;

class TN_UDTable : public TN_UDCompVis {
public:
  N_UD_CLASS(TN_UDTable)
  // Class code 150, image 59, kind flags 3.
  TN_UDTable();
  ~TN_UDTable() override;

  // Run-time data: the text layout (made at the first drawing), the right
  // edge of every column and the bottom edge of every row of the last
  // cell layout.
  std::unique_ptr<TN_SRTextLayout> TaLayout;
  TN_IArray TaColEdges, TaRowEdges;

  const char* ParamsTypeName() const override { return "TN_RTable"; }
  // The visual defaults, one column, row and cell, then 5 columns by 3 rows
  // with the default cell texts.
  void SetDefParams() override;
  TN_RTable* GetStaticParams() const { return reinterpret_cast<TN_RTable*>(TN_UDCompBase::GetStaticParams()); }
  TN_RTable* GetCurParams() const { return reinterpret_cast<TN_RTable*>(TN_UDCompBase::GetCurParams()); }
  TN_CTable* GetStaticCTable() const;
  TN_CTable* GetCurCTable() const;

  // Resizes the static (Current false) or current params' table; cells keep
  // their place, the cells that drop out are freed. The cell array is a
  // matrix of the table's columns (its column count set), so that a matrix
  // editor shows it as the table's grid.
  void SetTableSize(bool Current, int32_t Columns, int32_t Rows);
  void EnsureTableSize(bool Current, int32_t Columns, int32_t Rows);
  // Columns x rows cells exactly, as a matrix of the table's columns.
  void SyncCellsCount(bool Current);
  // "Cell[row,column]" in every static cell.
  void SetDefCellTexts();
  void ApplySetBlocks();
  // The column and row edges of the current params over the inclusive
  // pixel rect R.
  void CalcCellsLayout(const TRect& R);

  void CollectMacroTexts() override;
  void BeforeAction() override;
};

// Sizes[i] = floor(Length x Weights[i] / sum of weights); the pixels still
// left go one each to the first sizes (no pixels for a Length below 0).
void N_SplitByWeights(const float* Weights, int32_t Count, int32_t Length, int32_t* Sizes);
