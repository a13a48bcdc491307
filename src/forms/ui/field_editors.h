// Cell editors of the record-array grid that open a dialog: the colour
// dialog (a QColorDialog unless the colour-dialog hook is filled) and the
// text editor for multi-line strings and string arrays. The grid frame
// starts them by their registered names.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "forms/field_cells.h"

// Colours are $00BBGGRR. The colour dialog: TK_ColorDialogHooks::ChooseColor
// (forms/hooks.h), else Qt's; true with the chosen colour in color.
bool K_ExecuteColorDialog(int32_t& color);
// Answers queued with Push (a colour, or nullopt for Cancel), then Cancel;
// the colours each call started with are kept. Tests install one as the
// ChooseColor member of the colour-dialog hooks.
class TK_ScriptedColorDialog {
public:
  bool Execute(int32_t& color);
  void Push(std::optional<int32_t> answer) { answers_.push_back(answer); }
  std::vector<int32_t> Calls;

private:
  std::deque<std::optional<int32_t>> answers_;
};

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
