// The code-item cell editors of record-array grids: an element index shown
// and chosen as the element's name in an inline combo box. "RAFCDItemEditor0"
// shows the elements of one dimension its user binds; "RAFCDItemEditor"
// takes the dimension row by row from a sibling column of the same record
// (named by the editor's parameter). Registered by the code-space start-up.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "forms/ui/inline_editors.h"

class QComboBox;
class TK_RArray;
class TN_UDBase;

// The inline combo box of the forms layer over an Integer cell: its items
// are the names of the bound dimension's elements (or of the column's index
// list), its allowed values the index list.
class TK_RAFCDItemEditor0 : public TK_RAFExtCmBEditor {
public:
  TK_RAFCDItemEditor0();
  ~TK_RAFCDItemEditor0() override;

  // Binds the editor to a dimension; another names array empties the combo
  // list (refilled on next use). Null changes nothing.
  void SetCDim(TN_UDBase* cdimObj);
  TN_UDBase* BoundCDim() const { return cdim_; }
  // The name of the element at list position pos (through the column's index
  // list when it has one); empty for no element or no bound dimension.
  void GetItemText(int32_t pos, std::string& text);
  // Fills an empty combo list: one item per index-list entry, else per element.
  void FillItems();

  void GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t* hAlign, int32_t row,
               int32_t col) override;
  // The combo box prepared (value width 4, allowed values = the column's
  // index list) and filled. Edit (inherited) shows it over the current cell
  // with the value's item selected; the value changes only through
  // ApplyItem, and a chosen item ends the edit.
  bool CanUseEditor(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) override;
  // The selected item into the value (its index-list entry when the column
  // has a list); the frame is told only when the value differs.
  void ApplyItem() override;

  QComboBox* ComboBox() const { return CmB; }

protected:
  // The index list of the column's current slot; null when it has none.
  const std::vector<int32_t>* IndexList(const TK_RAFColumn& column) const;
  const TK_RAFColumn* column_ = nullptr;

private:
  const TK_RArray* Names() const;
  TN_UDBase* cdim_ = nullptr;  // counted
  const TK_RArray* names_ = nullptr;
};

class TK_RAFCDItemEditor : public TK_RAFCDItemEditor0 {
public:
  TK_RAFCDItemEditor();
  // The parameter names the sibling column that holds the dimension.
  void SetContext(std::string_view params) override;
  // For row >= 0: finds the dimension column once, then binds to the
  // object in that column's cell of the same record.
  void BindToRow(const TK_RAFColumn& column, int32_t row);
  bool CanUseEditor(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) override;
  void GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t* hAlign, int32_t row,
               int32_t col) override;

  std::string CDimColName;
  int32_t CDimColPos = 0;  // position + 1 of the dimension column; 0 until looked up
};

// "RAFCDItemEditor" and "RAFCDItemEditor0", each as viewer and as editor.
void K_RegisterCDItemEditors();
