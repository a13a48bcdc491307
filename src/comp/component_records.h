// The parameter records of the drawing components as the SPL units N_Types
// and N_Comps lay them out (packed): the common head TN_RCompBase with
// TN_CCompBase, the set-params entry, the user parameter, the coordinates
// of a visual component and the visual head TN_RCompVis. Read by every
// component, the set-params engine, the layout and the layout test.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/not_set.h"
#include "draw/output_params.h"
#include "forms/frame_descriptions.h"
#include "tree/record_array.h"

// A data-tree reference slot of a packed record.
struct N_PackedUDRef {
  uint8_t Raw[4];
  TN_UDBase* Get() const { return K_GetUDRefAt(Raw); }
};

#pragma pack(push, 1)
// SPL "TN_OneSetParam" (40 bytes): one set-params entry.
struct TN_OneSetParam {
  uint8_t SPPhase;      // 0 first run, 1 after BeforeAction, 2 after the children, 3 after AfterAction
  uint8_t SPCondFlags;  // bit 0: only when the boolean user param SPText of the source is true
  uint8_t SPType;       // 0 copy, 1 procedure, 2 globals, 3 disabled, 4 from text, 5 set bits, 6 clear bits, 7 convert
  uint8_t SPReserved1;
  uint8_t SPSrcFlags;  // 1 static params, 2 SPSrcField names a user param, 4 its whole value array
  uint8_t SPDstFlags;  // 1 static params (references counted)
  uint8_t SPReserved2[2];
  K_PackedString SPText;
  N_PackedUDRef SPSrcUObj;
  K_PackedString SPSrcPath;
  K_PackedString SPSrcField;
  N_PackedUDRef SPDstUObj;
  K_PackedString SPDstPath;
  K_PackedString SPDstField;
  K_PackedString SPProcText;
};

// SPL "TN_OneUserParam" (12 bytes).
struct TN_OneUserParam {
  K_PackedString UPName;
  K_PackedString UPDescr;
  K_PackedArray UPValue;  // the value or values, of the parameter's value type
};

// SPL "TN_CCompBase" (40 bytes): the parameters common to every component.
struct TN_CCompBase {
  uint8_t CBSkipSelf;  // non-zero: neither run nor found under a point
  uint8_t CBStopRun;   // non-zero: the run stops here
  uint8_t CBFlags1;    // N_cbf...
  uint8_t CBReserved1;
  uint8_t CBTimerFlags;  // N_ctf...
  uint8_t CBReserved2[3];
  K_PackedArray CBUserParams;  // TN_OneUserParam; nil until the first one
  K_PackedString CBSPLGlobals;
  K_PackedString CBAuxText;
  K_PackedString CBComment;
  N_PackedUDRef CBUPComp8;
  N_PackedUDRef CBUPComp9;
  N_PackedUDRef CBUDBase1;
  K_PackedArray CBExpParams;  // TN_ExpParams; nil: the defaults
};

// SPL "TN_RCompBase" (44 bytes): the head of every component's record.
struct TN_RCompBase {
  K_PackedArray CSetParams;  // TN_OneSetParam
  TN_CCompBase CCompBase;
};

// SPL "TN_CompCoords" (81 bytes): placement and size of a visual component.
struct TN_CompCoords {
  K_PackedValue<TFPoint> CCPos;
  K_PackedValue<TFPoint> CCShift;   // LSU
  K_PackedValue<TFPoint> CCAnchor;  // fractions of the width and height
  K_PackedValue<TFPoint> CCFarPos;
  K_PackedValue<TFPoint> CCSize;
  K_PackedValue<float> CCAspect;  // -1 from CCSize, -2 from CCUserRect
  K_PackedValue<float> CCResDPI;
  K_PackedValue<TFRect> CCUserRect;
  K_PackedValue<float> CCUAspectCoef;
  uint8_t CCPosUnitX, CCPosUnitY;
  uint8_t CCFarUnitX, CCFarUnitY;
  uint8_t CCSizeUnitX, CCSizeUnitY;
  uint8_t CCUCoordsType;
  uint8_t CCPlaceMode;
  K_PackedValue<uint16_t> CCLayoutFlags;
  uint8_t CCAspectMode;
  uint8_t CCReserved;
  uint8_t CCTransform;  // 0 none, 1 and 2 mirrors, 3 and 4 quarter turns
};

// SPL "TN_RCompVis" (133 bytes): the head of every visual component's record.
struct TN_RCompVis {
  K_PackedArray CSetParams;
  TN_CCompBase CCompBase;
  K_PackedArray CLayout;
  TN_CompCoords CCoords;
  K_PackedArray CPanel;  // TN_CPanel; nil: no panel
};
#pragma pack(pop)

static_assert(sizeof(TN_OneSetParam) == 40 && offsetof(TN_OneSetParam, SPSrcFlags) == 4 &&
              offsetof(TN_OneSetParam, SPText) == 8 && offsetof(TN_OneSetParam, SPSrcUObj) == 12 &&
              offsetof(TN_OneSetParam, SPSrcField) == 20 && offsetof(TN_OneSetParam, SPDstField) == 32 &&
              offsetof(TN_OneSetParam, SPProcText) == 36);
static_assert(sizeof(TN_OneUserParam) == 12 && offsetof(TN_OneUserParam, UPValue) == 8);
static_assert(sizeof(TN_CCompBase) == 40 && offsetof(TN_CCompBase, CBTimerFlags) == 4 &&
              offsetof(TN_CCompBase, CBUserParams) == 8 && offsetof(TN_CCompBase, CBSPLGlobals) == 12 &&
              offsetof(TN_CCompBase, CBUPComp8) == 24 && offsetof(TN_CCompBase, CBUDBase1) == 32 &&
              offsetof(TN_CCompBase, CBExpParams) == 36);
static_assert(sizeof(TN_RCompBase) == 44 && offsetof(TN_RCompBase, CCompBase) == 4);
static_assert(sizeof(TN_CompCoords) == 81 && offsetof(TN_CompCoords, CCAspect) == 40 &&
              offsetof(TN_CompCoords, CCUserRect) == 48 && offsetof(TN_CompCoords, CCUAspectCoef) == 64 &&
              offsetof(TN_CompCoords, CCPosUnitX) == 68 && offsetof(TN_CompCoords, CCLayoutFlags) == 76 &&
              offsetof(TN_CompCoords, CCAspectMode) == 78 && offsetof(TN_CompCoords, CCTransform) == 80);
static_assert(sizeof(TN_RCompVis) == 133 && offsetof(TN_RCompVis, CLayout) == 44 &&
              offsetof(TN_RCompVis, CCoords) == 48 && offsetof(TN_RCompVis, CPanel) == 129);

// CBFlags1 bits.
enum : uint8_t {
  N_cbfWordDoc = 0x01,    // run in a context of its own, paste into the main Word document
  N_cbfUPMacros = 0x02,   // "_UP" macros
  N_cbfSPLMacros = 0x04,  // "(#" ... "#)" macros through the generated unit
  N_cbfMRMacros = 0x08,   // "(##" ... "##)" macros through the macro processor
  N_cbfClip = 0x10,       // clip drawing to the internal rectangle
  N_cbfNoPanel = 0x20,    // the internal rectangle is the outer one
  N_cbfFreshCopy = 0x80,  // fresh run-time copy even when run-time data is kept
};
// CBTimerFlags bits.
enum : uint8_t { N_ctfWhole = 1, N_ctfBefore = 2, N_ctfChildren = 4, N_ctfEachChild = 8, N_ctfAfter = 0x10 };
