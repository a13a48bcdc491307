// Cell editors of the record-array grid that open a dialog: the colour
// dialog (a QColorDialog behind an interface that tests script) and the
// text editor for multi-line strings and string arrays. The grid frame
// starts them by their registered names.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "forms/field_cells.h"

// Colours are $00BBGGRR. Execute: true with the chosen colour in color.
class TK_ColorDialogIntf {
public:
  virtual ~TK_ColorDialogIntf() = default;
  virtual bool Execute(int32_t& color) = 0;
};
// Answers queued with Push (a colour, or nullopt for Cancel), then Cancel;
// the colours each call started with are kept.
class TK_ScriptedColorDialog : public TK_ColorDialogIntf {
public:
  bool Execute(int32_t& color) override;
  void Push(std::optional<int32_t> answer) { answers_.push_back(answer); }
  std::vector<int32_t> Calls;

private:
  std::deque<std::optional<int32_t>> answers_;
};
// The installed dialog (the Qt colour dialog until one is set); nullptr
// restores it. Returns the previous one.
TK_ColorDialogIntf* K_SetColorDialog(TK_ColorDialogIntf* dialog);
TK_ColorDialogIntf& K_ColorDialog();

class TK_RAFColorDialogEditor : public TK_RAFEditor1 {
public:
  TK_RAFColorDialogEditor() { ClassName = "TK_RAFColorDialogEditor"; }
  bool Edit(void* data) override;
};

// A String field or an "arrayof String" field in the modal text editor,
// captioned by the column.
class TK_RAFSArrayEditor : public TK_RAFEditor1 {
public:
  TK_RAFSArrayEditor() { ClassName = "TK_RAFSArrayEditor"; }
  bool Edit(void* data) override;
};

// A string field's new text: the editor's text without its final line
// break. An array's lines: one element per line.
std::string K_RAFTextWithoutLastBreak(const std::string& text);
