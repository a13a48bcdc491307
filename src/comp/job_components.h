// Non-visual components that do a job during a run instead of drawing: the
// iterator (115, "Iterator") runs its children several times and
// publishes the pass in the global user parameters; the coordinate
// conversion (118, "NonLinConv") copies coordinate layers and moves them by
// steps measured in a reference component's rectangle; the user-parameter
// calculator (121, "CalcUParams") compiles script procedures of its
// parameters into its generated unit and runs them. Used by component
// trees of map archives and reports.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "comp/component_base.h"
#include "draw/array_utils.h"
#include "geom/affine.h"

inline constexpr int32_t N_UDNonLinConvCI = 118;
inline constexpr int32_t N_UDCalcUParamsCI = 121;

#pragma pack(push, 1)
// SPL "TN_CIterator" (16 bytes).
struct TN_CIterator {
  uint8_t ITReserved[8];
  K_PackedValue<int32_t> ITCount;  // 0 nothing; negative: until a child sets the last-pass flag
  K_PackedString ITName;           // the end of "_ii_" + name and "_li_" + name
};

// SPL "TN_RIterator" (60 bytes).
struct TN_RIterator {
  K_PackedArray CSetParams;
  TN_CCompBase CCompBase;
  TN_CIterator CIterator;
};

// SPL "TN_OneNonLinConv" (49 bytes): one conversion step, in percent of
// the reference rectangle.
struct TN_OneNonLinConv {
  uint8_t NCFlags;  // N_nlc...
  K_PackedValue<TFPoint> NCPoint;
  K_PackedValue<TFPoint> NCShift;
  K_PackedValue<float> NCAngle;  // degrees
  K_PackedValue<TFPoint> NCScale;
  K_PackedValue<TFPoint> NCPoint1, NCPoint2;  // not read
  K_PackedValue<float> NCCoef;                // not read
};

// SPL "TN_CNonLinConv" (16 bytes).
struct TN_CNonLinConv {
  N_PackedUDRef NLCSrcDir;
  N_PackedUDRef NLCDstDir;
  N_PackedUDRef NLCRefComp;  // a visual component
  K_PackedArray NLCSteps;    // TN_OneNonLinConv
};

// SPL "TN_RNonLinConv" (60 bytes).
struct TN_RNonLinConv {
  K_PackedArray CSetParams;
  TN_CCompBase CCompBase;
  TN_CNonLinConv CNonLinConv;
};

// SPL "TN_CalcUParamsElem" (12 bytes): one procedure of a calculator.
struct TN_CalcUParamsElem {
  uint8_t CUFlags;  // 1: skipped
  uint8_t CUReserved[7];
  K_PackedString CUText;  // declarations and body
};

// SPL "TN_RCalcUParams" (48 bytes).
struct TN_RCalcUParams {
  K_PackedArray CSetParams;
  TN_CCompBase CCompBase;
  K_PackedArray CVElems;  // CCalcUParams.CVElems: TN_CalcUParamsElem
};
#pragma pack(pop)

static_assert(sizeof(TN_CIterator) == 16 && offsetof(TN_CIterator, ITCount) == 8 &&
              offsetof(TN_CIterator, ITName) == 12);
static_assert(sizeof(TN_RIterator) == 60 && offsetof(TN_RIterator, CIterator) == 44);
static_assert(sizeof(TN_OneNonLinConv) == 49 && offsetof(TN_OneNonLinConv, NCPoint) == 1 &&
              offsetof(TN_OneNonLinConv, NCShift) == 9 && offsetof(TN_OneNonLinConv, NCAngle) == 17 &&
              offsetof(TN_OneNonLinConv, NCScale) == 21 && offsetof(TN_OneNonLinConv, NCPoint1) == 29 &&
              offsetof(TN_OneNonLinConv, NCCoef) == 45);
static_assert(sizeof(TN_CNonLinConv) == 16 && offsetof(TN_CNonLinConv, NLCSteps) == 12);
static_assert(sizeof(TN_RNonLinConv) == 60 && offsetof(TN_RNonLinConv, CNonLinConv) == 44);
static_assert(sizeof(TN_CalcUParamsElem) == 12 && offsetof(TN_CalcUParamsElem, CUText) == 8);
static_assert(sizeof(TN_RCalcUParams) == 48 && offsetof(TN_RCalcUParams, CVElems) == 44);

// Conversion step flags.
enum : uint8_t { N_nlcOff = 1, N_nlcRotate = 2, N_nlcScale = 4, N_nlcScaleXY = 8, N_nlcShift = 0x10 };

class TN_UDIterator : public TN_UDCompBase {
public:
  N_UD_CLASS(TN_UDIterator)
  // Class code 115 with the component flag, image 84.
  TN_UDIterator();
  const char* ParamsTypeName() const override { return "TN_RIterator"; }
  // Count 1, name "???".
  void SetDefParams() override;
  TN_RIterator* GetCurParams() const { return reinterpret_cast<TN_RIterator*>(TN_UDCompBase::GetCurParams()); }
  TN_CIterator* GetStaticCIterator() const;
  void CopyFields(const TN_UDBase* src) override;
  // Pass i = 0, 1, ...: publishes i and the last-pass flag, prepares, runs
  // and clears the children, and stops when the flag read back is set (a
  // child may set or clear it) or the context's stop flag is. Without the
  // global user-parameter component a pass with no planned end is the
  // last.
  void BeforeAction() override;
};

class TN_UDNonLinConv : public TN_UDCompBase {
public:
  N_UD_CLASS(TN_UDNonLinConv)
  // Class code 118 with the component flag, image 81.
  TN_UDNonLinConv();
  const char* ParamsTypeName() const override { return "TN_RNonLinConv"; }
  // One step: shift (0, 0) about (50, 50), scale (1, 1), points (30, 30)
  // and (70, 70), coefficient 1.
  void SetDefParams() override;
  TN_RNonLinConv* GetStaticParams() const {
    return reinterpret_cast<TN_RNonLinConv*>(TN_UDCompBase::GetStaticParams());
  }
  TN_RNonLinConv* GetCurParams() const { return reinterpret_cast<TN_RNonLinConv*>(TN_UDCompBase::GetCurParams()); }
  void CopyFields(const TN_UDBase* src) override;
  // The six coefficients of the steps: user coordinates of the reference
  // rectangle to percent, every step not switched off, back to user
  // coordinates.
  static TN_AffCoefs6 StepsCoefs(const TFRect& R, const TK_RArray* Steps);
  // Every coordinate layer of the source folder copied into the
  // destination layer of its name and converted.
  void BeforeAction() override;
};

class TN_UDCalcUParams : public TN_UDCompBase {
public:
  N_UD_CLASS(TN_UDCalcUParams)
  // Class code 121 with the component flag, image 92.
  TN_UDCalcUParams();
  const char* ParamsTypeName() const override { return "TN_RCalcUParams"; }
  TN_RCalcUParams* GetCurCUParams() const { return reinterpret_cast<TN_RCalcUParams*>(TN_UDCompBase::GetCurParams()); }
  void CopyFields(const TN_UDBase* src) override;
  // The generated unit with a procedure "CalcUP_" + two digits for every
  // record not skipped that has text, compiled, then those run in order.
  void BeforeAction() override;
};

// The global user parameters of an iterator named Name: "_ii_" + Name
// ("Iterator Index") and "_li_" + Name ("LastIteration Flag"), Integer,
// added or set in the global user-parameter component (N_GlobUserParams);
// nothing for the no-integer index or without that component.
void N_SetIteratorUPs(const std::string& Name, int32_t Index, int32_t Last);
// Whether "_li_" + Name holds a non-zero Integer; Index receives "_ii_" +
// Name (-1 when it is no Integer).
bool N_GetIteratorUPs(const std::string& Name, int32_t* Index = nullptr);

// ---- dynamic-picture procedures ----
// They take the arguments of an action procedure (TN_ActionProc); the
// list is case-insensitive and made on first use. Nothing in the program
// looks one up by name yet.
extern p3::THashedStringList* N_DynPictProcs;
int32_t N_RegDynPictProc(std::string_view Name, TN_ActionProc Proc);
TN_ActionProc N_FindDynPictProc(std::string_view Name);
void N_FreeDynPictProcs();
// "JustCreate" and "LinHist_2Page": when the type of Comp's current record
// holds a source object, a destination folder, a component and a String at
// bytes 52, 56, 64 and 68, and source and destination are given, the
// destination's children make way for an independent copy of the source's
// sub-tree, marked as a run-time object (never saved), which the component,
// when given, gets in its user parameter of that name. Else nothing.
void N_DynPictJustCreate(void* ActionPart, TN_UDBase*& Comp, int32_t Aux);

// The classes registered as 115 "Iterator", 118 "NonLinConv" and 121
// "CalcUParams" (comp_init).
void N_InitJobComps();
