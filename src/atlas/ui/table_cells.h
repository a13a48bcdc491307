// The atlas cells of the record-array grids: values of a table's vectors
// shown by the caption of their special value, edited in a combo of the
// column's special values; the field naming a window or frame of a window
// layout, chosen in the data tree.
#pragma once
#include <QPointer>

#include <functional>
#include <string>

#include "forms/cell_viewers.h"
#include "forms/ui/reference_editors.h"

class QComboBox;
class TK_FrameRAEdit;
class TN_UDBase;

// A double value: its special value's caption when the column has special
// values and the value is one of them, else the plain number.
class TK_RAFQzTabViewer : public TK_RAFViewer {
public:
  TK_RAFQzTabViewer() { ClassName = "TK_RAFQzTabViewer"; }
  void GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t* hAlign, int32_t row,
               int32_t col) override;
};

// The inline combo of a double value: the column's special values as items;
// a typed text is stored as a number, a chosen item as its value. Enter
// applies and closes, Escape closes, Up and Down apply and move one row.
class TK_RAFQzTabEditor : public TK_RAFEditor1 {
public:
  TK_RAFQzTabEditor() { ClassName = "TK_RAFQzTabEditor"; }
  ~TK_RAFQzTabEditor() override;
  bool CanUseEditor(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) override;
  bool Edit(void* data) override;
  void HideInlineEditor() override;
  // The combo's key (Qt key code) with the Shift state; true when taken.
  bool CmBKeyDown(int key, bool shift);
  void ApplyValue();
  void CloseCombo();

  QPointer<QComboBox> CmB;
  void* Data = nullptr;
  TK_RAFColumn* Column = nullptr;

private:
  TK_FrameRAEdit* GridFrame() const;
};

// A text field naming a window (class 193) or a frame (194) of a window
// layout: the data-tree selection starts at the named one.
class TK_RAQzVWinNameEditor : public TK_RAFUDRefEditor {
public:
  TK_RAQzVWinNameEditor();
  bool Edit(void* data) override;
  // The object is chosen through TK_QzEditorChoiceHooks::ChooseVWinName
  // (atlas/hooks.h), else in the data-tree selection window.

protected:
  // Whatever the parameters: windows, frames and frame sets only.
  void SetFilterParams(TK_RAFParamTokens& tokens) override;
};
