// Maps stored as script program text (string literals holding delta-coded
// line coordinates and region definitions) turned into an SVG text file
// (JavaToSVG1) or into a line layer with region codes (JavaToULines).
// Run by action components through the named-procedure list; the reader
// and the writer are open to tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/array_types.h"
#include "raster/action_args.h"

namespace p3 {
class TStringList;
}

// The file's procedures by name, for the action-procedure list.
extern const std::vector<TN_ActProcName> N_ScriptMapActionProcs;

void N_JavaToSVG1(TN_ActArgs& A);
void N_JavaToULines(TN_ActArgs& A);

// One input line after joining continuations: its text and the number (from
// 1) of the physical line it starts on.
struct TN_ScriptLine {
  std::string Text;
  int32_t LineNum = 0;
};
// Joins the continued lines (a line of more than two characters ending in a
// double quote and a plus sign goes on in the next line).
std::vector<TN_ScriptLine> N_JoinScriptLines(const p3::TStringList& Lines);

// The points of a line definition: the text after the line marker, an
// absolute pair and then differences, up to the first pair that cannot be
// read. More than 2000 points raise "Err!" for the line number.
std::vector<TDPoint> N_DecodeScriptLine(const std::string& Text, int32_t LineNum);

// The SVG text lines of a script-text map (what JavaToSVG1 saves); the limits
// raise "Err!" with the input line number.
void N_ScriptMapToSVG(const p3::TStringList& Input, p3::TStringList& Output);
