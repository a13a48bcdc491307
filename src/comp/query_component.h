// TN_UDQuery1 (class code 113, "Query1"): the non-visual component that
// turns queries over atlas tables into time series of one territory code:
// for every query element it gathers the table's vectors of a range of
// years (TK_QzQRVectors, atlas/vector_query) and writes the times, values
// and ranks of the code into the first record of a result object. Used by
// component trees that chart the history of one territory.
#pragma once
#include <cstddef>
#include <cstdint>

#include "comp/component_base.h"

inline constexpr int32_t N_UDQuery1CI = 113;

#pragma pack(push, 1)
// SPL "TN_CodeSpaceItem" (8 bytes): a code space and a code in it.
struct TN_CodeSpaceItemRec {
  N_PackedUDRef CSIUDCSpace;
  K_PackedString CSICode;
};

// SPL "TN_CQ1Elem" (57 bytes): one query. Years, code, result, modes,
// table and component that are 0 or empty take the component's defaults.
struct TN_CQ1Elem {
  uint8_t QEFlags;  // 1: also the ranks
  K_PackedValue<double> QEFromYear;
  K_PackedValue<double> QEToYear;  // 0: no end
  TN_CodeSpaceItemRec QECode;
  N_PackedUDRef QEResult;          // a record-array object whose first record receives the answer
  K_PackedValue<int32_t> QEModeA;  // must be 0
  N_PackedUDRef QETable;           // an atlas table
  K_PackedValue<int32_t> QEModeB;  // must be 0
  N_PackedUDRef QEComp;
  K_PackedValue<int32_t> QEResTag;  // copied into the result
  uint8_t QEReserved[8];
};

// SPL "TN_CQuery1" (49 bytes): the own part of a query: flags, the query
// elements, then the defaults of the elements' fields from the from year
// to the component.
struct TN_CQuery1 {
  uint8_t Q1Flags;        // 1: also the ranks
  K_PackedArray Q1Elems;  // TN_CQ1Elem
  K_PackedValue<double> Q1FromYear;
  K_PackedValue<double> Q1ToYear;
  TN_CodeSpaceItemRec Q1Code;
  N_PackedUDRef Q1Result;
  K_PackedValue<int32_t> Q1ModeA;
  N_PackedUDRef Q1Table;
  K_PackedValue<int32_t> Q1ModeB;
  N_PackedUDRef Q1Comp;  // nil: the query component
};

// SPL "TN_RQuery1" (93 bytes).
struct TN_RQuery1 {
  K_PackedArray CSetParams;
  TN_CCompBase CCompBase;
  TN_CQuery1 CQuery1;
};

// SPL "TN_Query1Res" (28 bytes): the answer of one query element: times
// (fractional years, the middle of each period), values, ranks, a slot
// not written, the element's tag, the caption of the first vector's table
// and the code's name.
struct TN_Query1Res {
  K_PackedArray QRTimes;   // Double
  K_PackedArray QRValues;  // Double
  K_PackedArray QRRanks;   // Double
  K_PackedValue<int32_t> QRReserved;
  K_PackedValue<int32_t> QRTag;
  K_PackedString QRTableCapt;
  K_PackedString QRCodeName;
};
#pragma pack(pop)

static_assert(sizeof(TN_CQ1Elem) == 57 && offsetof(TN_CQ1Elem, QEFromYear) == 1 &&
              offsetof(TN_CQ1Elem, QEToYear) == 9 && offsetof(TN_CQ1Elem, QECode) == 17 &&
              offsetof(TN_CQ1Elem, QEResult) == 25 && offsetof(TN_CQ1Elem, QEModeA) == 29 &&
              offsetof(TN_CQ1Elem, QETable) == 33 && offsetof(TN_CQ1Elem, QEModeB) == 37 &&
              offsetof(TN_CQ1Elem, QEComp) == 41 && offsetof(TN_CQ1Elem, QEResTag) == 45);
static_assert(sizeof(TN_CQuery1) == 49 && offsetof(TN_CQuery1, Q1Elems) == 1 && offsetof(TN_CQuery1, Q1FromYear) == 5 &&
              offsetof(TN_CQuery1, Q1Code) == 21 && offsetof(TN_CQuery1, Q1Comp) == 45);
static_assert(sizeof(TN_RQuery1) == 93 && offsetof(TN_RQuery1, CQuery1) == 44);
static_assert(sizeof(TN_Query1Res) == 28 && offsetof(TN_Query1Res, QRTag) == 16 &&
              offsetof(TN_Query1Res, QRCodeName) == 24);

class TN_UDQuery1 : public TN_UDCompBase {
public:
  N_UD_CLASS(TN_UDQuery1)
  // Class code 113 with the component flag, image 82.
  TN_UDQuery1();

  const char* ParamsTypeName() const override { return "TN_RQuery1"; }
  TN_RQuery1* GetStaticParams() const { return reinterpret_cast<TN_RQuery1*>(TN_UDCompBase::GetStaticParams()); }
  TN_RQuery1* GetCurParams() const { return reinterpret_cast<TN_RQuery1*>(TN_UDCompBase::GetCurParams()); }
  void CopyFields(const TN_UDBase* src) override;
  // Runs every query element in order; an element that asks for no ranks
  // leaves none in its result. Mode A or B not 0 fails the
  // assertion "Not yet!"; a year outside 0..65535 raises a range error; an
  // element without a result object (or one whose record is no
  // TN_Query1Res) is skipped with a line on the context's status.
  void BeforeAction() override;
};

// The class registered as 113 "Query1" (comp_init).
void N_InitQueryComp();
