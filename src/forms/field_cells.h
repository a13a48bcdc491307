// Grid cell viewers and editors that need no window of their own: colour
// swatches and stripes, the switch-enabling viewer, records shown by a
// template, record-array objects shown or edited by an inner viewer or
// editor, and the editor registered for an object's class. The parameter
// tokens they all read come from here too. The grid frame draws and starts
// them; the window-side editors build on the same tokens.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/tokenizer.h"
#include "forms/cell_viewers.h"

class TK_FrameRAEditCore;

// The tokens of a viewer's or an editor's parameter text: blank-separated,
// quotes group. Next gives "" at the end; Rest is the text from the current
// position on (leading blanks dropped).
class TK_RAFParamTokens {
public:
  explicit TK_RAFParamTokens(std::string_view text);
  bool HasMore();
  std::string Next();
  std::string Rest() const;

private:
  TK_Tokenizer tok_;
};

// The text of a string slot (a 4-byte managed string reference) and its
// assignment (the old string released).
std::string K_RAFStringAt(const void* data);
void K_RAFSetStringAt(void* data, std::string_view text);

// The grid frame behind a viewer or an editor (null when it has none).
TK_FrameRAEditCore* K_RAFCoreFrame(const TK_RAFViewer* ve);

// A plain Color column: the value fills the cell.
class TK_RAFColorViewer : public TK_RAFViewer {
public:
  TK_RAFColorViewer() { ClassName = "TK_RAFColorViewer"; }
  void DrawCell(const void* data, TK_RAFColumn& column, TK_RAFCanvas& canvas, int32_t state, const TK_RAFRect& rect,
                int32_t row, int32_t col) override;
};

// An "arrayof Color" column: one stripe per colour across the cell.
class TK_RAFColorArrayViewer : public TK_RAFViewer {
public:
  TK_RAFColorArrayViewer() { ClassName = "TK_RAFColorArrayViewer"; }
  void DrawCell(const void* data, TK_RAFColumn& column, TK_RAFCanvas& canvas, int32_t state, const TK_RAFRect& rect,
                int32_t row, int32_t col) override;
  void GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t* hAlign, int32_t row,
               int32_t col) override;
};
// The stripes of n colours over a cell: each starts one pixel left of the
// previous one's right edge; the last ends at the cell's right edge.
std::vector<TK_RAFRect> K_RAFColorStripes(const TK_RAFRect& rect, int32_t n);

// Enables its column while the low byte of the switch column's value in the
// first record lies in [Min, Max]; draws through an inner viewer.
// Parameters: switch column, minimum (0), maximum (= minimum), inner viewer
// name and its parameters.
class TK_RAFSwitchEnablingViewer : public TK_RAFViewer {
public:
  TK_RAFSwitchEnablingViewer() { ClassName = "TK_RAFSwitchEnablingViewer"; }
  ~TK_RAFSwitchEnablingViewer() override;
  void SetContext(std::string_view params) override;
  bool IfUseViewer(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) override;
  void DrawCell(const void* data, TK_RAFColumn& column, TK_RAFCanvas& canvas, int32_t state, const TK_RAFRect& rect,
                int32_t row, int32_t col) override;
  void GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t* hAlign, int32_t row,
               int32_t col) override;

  std::string SwitchName;
  int32_t Min = 0, Max = 0;
  TK_RAFViewer* Inner = nullptr;  // owned

private:
  int32_t switchCol_ = -2;  // -2: not looked up yet
};

// A record shown by a template of tokens: "#Field" is the field's value
// text, other tokens stay as written.
class TK_RAFRecViewer : public TK_RAFViewer {
public:
  TK_RAFRecViewer() { ClassName = "TK_RAFRecViewer"; }
  void SetContext(std::string_view params) override;
  void GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t* hAlign, int32_t row,
               int32_t col) override;
  std::vector<std::string> Template;
};

// The record array a field holds through a record-array data-tree object:
// the object, its array's slot and the array type; null obj when the field
// holds none.
struct TK_RAFUDRAField {
  TN_UDBase* Obj = nullptr;
  void* Slot = nullptr;
  TK_SPLDataType Type;
};
TK_RAFUDRAField K_RAFUDRAOfField(const void* data, const TK_RAFColumn& column);

// A field holding a record-array object, shown by an inner viewer (the
// first parameter) on the object's array.
class TK_RAFUDRAViewer : public TK_RAFViewer {
public:
  TK_RAFUDRAViewer() { ClassName = "TK_RAFUDRAViewer"; }
  ~TK_RAFUDRAViewer() override;
  void SetContext(std::string_view params) override;
  bool IfUseViewer(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) override;
  void DrawCell(const void* data, TK_RAFColumn& column, TK_RAFCanvas& canvas, int32_t state, const TK_RAFRect& rect,
                int32_t row, int32_t col) override;
  void GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t* hAlign, int32_t row,
               int32_t col) override;
  TK_RAFViewer* Inner = nullptr;  // owned
};

// The same for editing: the inner editor works on the object's array and
// a change marks the object changed.
class TK_RAFUDRAEditor : public TK_RAFEditor1 {
public:
  TK_RAFUDRAEditor() { ClassName = "TK_RAFUDRAEditor"; }
  ~TK_RAFUDRAEditor() override;
  void SetContext(std::string_view params) override;
  bool CanUseEditor(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) override;
  bool Edit(void* data) override;
  void HideInlineEditor() override;
  TK_RAFEditor* Inner = nullptr;  // owned
};

// The editor registered under the class tag of the object a field holds.
class TK_RAFUDEditor : public TK_RAFEditor1 {
public:
  TK_RAFUDEditor() { ClassName = "TK_RAFUDEditor"; }
  ~TK_RAFUDEditor() override;
  bool Edit(void* data) override;
  TK_RAFEditor* Inner = nullptr;  // owned, replaced when another class needs another
  std::string InnerTag;
};
