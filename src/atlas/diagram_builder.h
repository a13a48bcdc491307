// Diagram and table builders: fill the parameter arrays of a diagram or
// table drawing component from atlas rows (an indicator vector with its
// caption and attribute record each): a matrix of values, value texts,
// colours and style indices, per-row axis settings and per-element names and
// numbers, ordered by the first row's values. The Word document builder
// prints the atlas's diagram and table windows through it.
//
// Target arrays are the component's user parameters, looked up by name
// (document_services.h); a name the component lacks is skipped. Matrices
// ("Values", "Colors", "ValTexts", "ValStyleInds") have one column per
// builder row (the columns "LHColNames" names) and one matrix row per
// element (the rows "RowNames" / "LHRowNames" names), as the histogram
// diagram reads them: element i of row h is at column h, row i. Every array is written by its own element type: a number
// into a String array as its text, a text into a number array read as one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TK_RArray;
class TN_UDBase;
class TK_UDVector;
class TK_UDDCSSpace;

class TK_QzLDiagramAndTableBuilder0 {
public:
  TK_QzLDiagramAndTableBuilder0() = default;
  virtual ~TK_QzLDiagramAndTableBuilder0();
  TK_QzLDiagramAndTableBuilder0(const TK_QzLDiagramAndTableBuilder0&) = delete;
  TK_QzLDiagramAndTableBuilder0& operator=(const TK_QzLDiagramAndTableBuilder0&) = delete;

  // Empties the rows (their attribute records are released).
  void Clear();
  // Appends a row: its caption, its vector, and the record array of the
  // attribute object (one TK_QzVAttrs record; held with a counted reference
  // until the rows are cleared). A row without an attribute record is kept
  // but its elements all show as absent.
  void AddRow(const std::string& caption, TK_UDVector* vector, TN_UDBase* attrsObj);
  int32_t RowCount() const { return int32_t(rows_.size()); }
  const std::string& RowCaption(int32_t i) const { return rows_[size_t(i)].Caption; }
  TK_UDVector* RowVector(int32_t i) const { return rows_[size_t(i)].Vector; }

  // Fills the target. Row and element lists select (and order) what is
  // used; a zero count or nil list means all. Unless keepScales, each row's
  // scale is rebuilt from its vector with the colour-path index first.
  virtual void Build(int32_t colorPathInd, int32_t elemCount, const int32_t* elemInds, int32_t rowCount,
                     const int32_t* rowInds, bool keepScales) = 0;

protected:
  struct Row {
    std::string Caption;
    TK_UDVector* Vector = nullptr;
    TK_RArray* Attrs = nullptr;  // counted
  };
  std::vector<Row> rows_;
};

class TK_QzLDiagramAndTableBuilder1 : public TK_QzLDiagramAndTableBuilder0 {
public:
  // Options: bit 0 sort descending, bit 1 ascending by the first row's
  // values; neither keeps the given order.
  explicit TK_QzLDiagramAndTableBuilder1(uint8_t options = 0) : Options(options) {}
  uint8_t Options;

  // Marked subspace (its first element is the highlighted one, row style
  // 1), extra subspaces 2 and 3 (row styles 2 and 3), the cross-reference
  // subspace (nil: the code space's full subspace) and the vector of
  // element names (nil: each row's attribute element captions).
  void SetSubspaces(TK_UDDCSSpace* marked, TK_UDDCSSpace* extra2, TK_UDDCSSpace* crossRef, TK_UDVector* elemNames,
                    TK_UDDCSSpace* extra3 = nullptr);
  // Binds the component's parameter arrays by name and sets its String
  // parameter "HeaderText".
  void SetTarget(TN_UDBase* comp, const std::string& headerText);
  TN_UDBase* Target() const { return target_; }

  void Build(int32_t colorPathInd, int32_t elemCount, const int32_t* elemInds, int32_t rowCount,
             const int32_t* rowInds, bool keepScales) override;

  // The element order of the last build (positions in the element subspace).
  const std::vector<int32_t>& ElemOrder() const { return order_; }

private:
  TK_UDDCSSpace* marked_ = nullptr;
  TK_UDDCSSpace* extra2_ = nullptr;
  TK_UDDCSSpace* extra3_ = nullptr;
  TK_UDDCSSpace* crossRef_ = nullptr;
  TK_UDVector* elemNames_ = nullptr;
  TK_UDDCSSpace* elemCSS_ = nullptr;
  TN_UDBase* target_ = nullptr;
  // Bound parameter arrays (nil when the component lacks the name).
  TK_RArray *lhColNames_ = nullptr, *values_ = nullptr, *colors_ = nullptr, *valTexts_ = nullptr;
  TK_RArray *valStyleInds_ = nullptr, *rowStyleInds_ = nullptr, *rowNames_ = nullptr, *lhRowNums_ = nullptr;
  TK_RArray *crRowNames_ = nullptr, *crRowNums_ = nullptr;
  TK_RArray *funcsMin_ = nullptr, *funcsMax_ = nullptr, *funcsBase_ = nullptr, *funcsTicks_ = nullptr;
  TK_RArray *axisStep10_ = nullptr, *axisStep5_ = nullptr, *axisStep1_ = nullptr;
  TK_RArray *axisMarkText_ = nullptr, *axisTickFormat_ = nullptr, *useColors_ = nullptr;
  std::vector<int32_t> order_;
};
