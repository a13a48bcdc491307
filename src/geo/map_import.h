// The MIF/MID map import: reads one MIF file (and the MID file of the same
// name) into a points layer of object positions, a lines layer of polylines
// or a points layer of label anchors with their texts, under "CObjects" of
// a data root, and asks the components layer (through a hook) to prepare
// the map layer component that draws it. Used by the "ImportMIF1" action.
#pragma once
#include <cstdint>
#include <string>

class TN_UDBase;

// The action parameters of one import run.
struct TN_MIFImportParams {
  // bits 0-3: debug lines on when not 0; bits 4-5: ORed into a lines map
  // layer's flags; bit 8: clear both roots first; bit 9: append to the lines
  // layer; bits 12-15: sign shape, bits 16-19: sign size of a points map layer
  int32_t Flags = 0;
  int32_t Color1 = 0;  // pen colour (points, lines), label colour (labels)
  int32_t Color2 = 0;  // brush colour (points, lines)
  std::string Kind;    // "POINTS", "LINES" or "LABELS", any case
  std::string Suffix;  // S of the object names "P" + S, "L" + S, "DS" + S, "ML" + S
  std::string FileName;  // the MIF file; file-name macros are expanded
  TN_UDBase* DataRoot = nullptr;
  TN_UDBase* MapRoot = nullptr;
  // "channel codeColumn labelColumn codeDim": the debug channel, the 1-based
  // MID columns of the codes and the labels (0: none) and the code dimension
  // (its low 4 bits); missing numbers count as 0
  std::string Params;
};

// What the map layer component "ML" + S is to be set to: its parameters
// reset for the layer type, then the fields of that type.
struct TN_MapLayerSetup {
  TN_UDBase* MapRoot = nullptr;
  std::string Name;           // "ML" + S
  int32_t LayerType = 0;      // 1 points, 3 lines, 5 horizontal labels
  int32_t PenColor = 0;       // types 1 and 3
  int32_t BrushColor = 0;     // types 1 and 3
  int32_t LabelColor = 0;     // type 5
  int32_t SignShape = 0;      // type 1
  float SignSize = 0;         // type 1: the sign's width and height
  uint32_t FlagsOr = 0;       // type 3: bits 4-5 of the import flags
  TN_UDBase* CObj = nullptr;  // the coordinates layer
  TN_UDBase* LabelTexts = nullptr;  // type 5: the "DS" + S string array
};
// The step goes through the map layer setup hooks (geo/hooks.h); without
// them it is skipped.

// Runs one import and returns the number of objects read. Failures (a
// malformed or cut MIF file, "Not Implemented!" for more than one section,
// "Bad Code!", a short MID file) raise TK_LoadUDDataError naming the file
// and its line; the items appended before stay.
int32_t N_ImportMIF(const TN_MIFImportParams& params);
