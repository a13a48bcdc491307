// Sizes with units as the component parameters hold them (value and unit:
// LSU, millimetres, pixels, per cent) and the cell-distribution record.
// The drawing context turns them into destination pixels (its SizeToPix
// family and DistributeCells); legends, axes, tables and panels use them.
#pragma once
#include <cstddef>
#include <cstdint>

// Size units (TN_MSizeUnit); 4 to 6 have names but convert to 0.
enum : uint8_t {
  N_msuLSU = 0,
  N_msuMM = 1,
  N_msuPixels = 2,
  N_msuPercents = 3,
  N_msuUser = 4,
  N_msuSpecial1 = 5,
  N_msuUnknown = 6
};

#pragma pack(push, 1)
// One size (8 bytes).
struct TN_MScalSize {
  float Value;
  uint8_t Unit;
  uint8_t Reserved[3];
};
// A pair of sizes (12 bytes).
struct TN_MPointSize {
  float X, Y;
  uint8_t UnitX, UnitY;
  uint8_t Reserved[2];
};
// Four sizes (20 bytes): values left, top, right, bottom, then their units.
struct TN_MRectSize {
  float Left, Top, Right, Bottom;
  uint8_t UnitLeft, UnitTop, UnitRight, UnitBottom;
};
// Flags of the cell distribution.
enum : uint8_t { N_cdfWholePixels = 2, N_cdfCentre = 4 };
// Cell distribution (32 bytes): margins X leading, Y trailing; cell size 0
// is computed; a gap in per cent is per cent of the cell size.
struct TN_CellsDistrParams {
  uint8_t Flags;
  uint8_t Reserved[3];
  TN_MPointSize Margins;
  TN_MScalSize CellSize;
  TN_MScalSize Gap;
};
#pragma pack(pop)
static_assert(sizeof(TN_MScalSize) == 8 && sizeof(TN_MPointSize) == 12 && sizeof(TN_MRectSize) == 20);
static_assert(sizeof(TN_CellsDistrParams) == 32 && offsetof(TN_CellsDistrParams, Margins) == 4 &&
              offsetof(TN_CellsDistrParams, CellSize) == 16 && offsetof(TN_CellsDistrParams, Gap) == 24);
