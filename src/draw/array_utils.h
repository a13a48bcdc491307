// Record-array helpers of the drawing library: element access that takes a
// record array or the record-array object holding one, type-pair tests,
// preparation of destination arrays, the element initialiser of
// "TN_ContAttr", copying one edited field into many marked objects, a text
// description of an array, splitting an integer by weights and the
// test-data fills of the record-array editor. Used by the drawing
// components, the map editor and the record-array editor forms.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/array_types.h"
#include "forms/frame_descriptions.h"
#include "platform/strings.h"
#include "tree/record_array.h"

class TN_UDBase;
class TK_UDRArray;

// Wherever an argument is "array or object" (ArrOrObj), a TK_RArray stands
// for itself and anything else is taken to be a TK_UDRArray whose records
// are used. Null gives null.
TK_RArray* N_RArrayOf(const void* ArrOrObj);

// ---- element access and type pairs ----
void* N_GetRAElemPtr(const void* ArrOrObj, int32_t Ind);
void* N_GetUDRAFirstElemPtr(const void* ArrOrObj);
// Element Row * columns + Col of a Double or Float array; 0 for other
// element types and for a column or row outside the matrix.
double N_Get2DRAValue(const void* ArrOrObj, int32_t Col, int32_t Row);
// The address of the field named by Path inside the array (the array
// variable walked with its element type marked "arrayof"); null when the
// path does not resolve. FieldType receives the field's type pair, UDObj
// the record-array object when one was given (else null), ErrPos (when
// given) the 1-based position in Path where resolving stopped.
void* N_GetRAFieldPtr(const void* ArrOrObj, std::string_view Path, TK_SPLDataType& FieldType,
                      TN_UDBase*& UDObj, int32_t* ErrPos = nullptr);
// A variable holding an object gets a new array copying the object's whole
// array (K_RCreateCopy with Mode; the object is not released: the variable
// did not count it). An array is left as it is. Answers the array.
TK_RArray* N_ReplaceUDRAByCopy(void*& ArrOrObj, int32_t Mode);
// False when A's code is -1; else equal codes and equal low flag bytes.
bool N_SameDTCodes(TK_SPLDataType A, TK_SPLDataType B);
// (flags shr 8) and 3: how the record-array editor forms treat the type.
int32_t N_GetTypeArrayKind(TK_SPLDataType T);
// The type of the name (unknown names raise); Mode bit 0 adds flag 1
// ("arrayof"), bit 1 flag 2 ("varrayof").
void N_SetTypeFlags(uint8_t Mode, std::string_view TypeName, TK_SPLDataType& Type);
// The name starts with the seven characters "arrayof" (letter case kept).
bool N_IsArrayOfTypeName(std::string_view TypeName);

// ---- preparation ----
// Null: a new array of the type and count (an empty type name fails with
// "Bad TypeName!"); otherwise grown to Count (initialised), never shrunk.
void N_PrepRArray(TK_RArray*& A, int32_t Count, std::string_view TypeName);
// How many elements of Src from SrcInd to copy into Dst from DstInd (Count
// 0 or below: up to Src's end less |Count|); Dst is grown (or created with
// TypeName) to hold them. The caller copies.
int32_t N_PrepDstRARange(const TK_RArray* Src, int32_t SrcInd, TK_RArray*& Dst, std::string_view TypeName,
                         int32_t Count, int32_t DstInd);
// N_PrepRArray of "TN_ContAttrArray"; every element of the first Count
// without an array gets a new empty "TN_ContAttr" array.
void N_PrepContAttrArray(TK_RArray*& A, int32_t Count);
// A holds exactly one zeroed "TN_ContAttr"; its address.
void* N_PrepOneContAttr(TK_RArray*& A);
// Releases the array in the reference field and stores a counted
// reference to A.
void N_SetRArrayRef(TK_RArray*& Field, TK_RArray* A);

// ---- element initialisers (registered by type name at start-up) ----
// "TN_ContAttr": border width 1.0 and fill colour $FFBCDE.
void N_InitContAttrElems(TK_RArray* A, int32_t Ind, int32_t Count);
// "TN_ExpParams": a copy of the default export parameters (N_DefExpParams).
void N_InitExpParamsElems(TK_RArray* A, int32_t Ind, int32_t Count);

// ---- editing many objects ----
// The apply mode the record-array edit form keeps for its value editors.
struct TN_RAApplyMode {
  uint8_t PartFlag = 0;    // apply only part of the field
  uint8_t DeltaFlag = 0;   // add the change instead of copying
  int32_t Offset = 0;      // byte offset of the part; in delta mode the stride between the parts
  uint8_t ValueType = 0;   // 1 Integer, 2 Float, 3 Double
  uint8_t OldValues[32] = {};  // the parts before editing, at the same stride
  int32_t NumParts = 0;
};
// Copies the field at Src into the field named by Path of every
// record-array object of the list whose field has the type pair FieldType
// (objects whose path does not resolve, resolves to Src itself or to
// another type are skipped). The number of objects changed. A bad value
// type fails with "Bad ValueType!".
int32_t N_SetFieldInRArrays(const void* Src, TN_UDBase* const* Objs, int32_t NumObjs,
                            const TN_RAApplyMode* ApplyMode, TK_SPLDataType FieldType, std::string_view Path);
// Description lines: "RArray is nil", or the dimensions and the type names.
void N_AddRArrayInfo(const void* ArrOrObj, p3::TStringList& Strings);

// ---- named action procedures ----
// An action procedure: the action part (TN_CAction) of the calling
// component's current record, the component (a procedure may replace it)
// and an auxiliary integer, 0 from the action components.
using TN_ActionProc = void (*)(void* ActionPart, TN_UDBase*& Comp, int32_t Aux);
extern p3::THashedStringList* N_ActionProcs;
// Registers Proc under Name (letter case ignored); the action components
// look it up by name. The index in the list.
int32_t N_RegActionProc(std::string_view Name, TN_ActionProc Proc);
TN_ActionProc N_FindActionProc(std::string_view Name);
void N_FreeActionProcs();

// ---- splitting and test-data fills ----
// Splits Total into N parts by the first N weights: Floor(Total * w / S),
// the remainder one by one from part 0. Weights adding up to 0 or less
// split as equal weights. Nothing happens for N <= 0.
void N_SplitIntByWeights(const TN_FArray& Weights, int32_t N, int32_t Total, TN_IArray& Parts);

#pragma pack(push, 1)
// The fill records as the SPL unit lays them out (packed).
struct TN_RAFillNumParams {
  uint8_t AddFlag;
  uint8_t FuncType;   // 0 ramp, 1 zero, 2 linear, 3 power, 4 sine
  int32_t FirstInd;
  int32_t NumInds;
  double V1, V2, RandAmpl, Shift, Scale;
  int32_t NumDigits;
  double Exponent, Angle1, Angle2;
};
struct TN_2DRAFillNumParams {
  uint8_t Flags;      // bit 0: start from zeros
  uint8_t FuncType;   // 0 linear, 1 plane, 2 exponential peak, 3 paraboloid
  double A, B, C;
  TDPoint Center;     // (column, row)
  double Peak, XCoef, YCoef, Base, RadiusX, RadiusY;
  K_PackedString Format;  // of the texts written into String elements
};
struct TN_RAFillColParams {
  uint8_t Mode;
  int32_t FirstInd;
  int32_t NumInds;
  int32_t Color1, Color2;
};
struct TN_RAFillStrParams {
  uint8_t Mode;       // 0 integer text, 1 floating text, 2 character
  uint8_t Flags;      // bit 0 appends
  int32_t FirstInd;
  int32_t NumInds;
  K_PackedString Format;
  K_PackedArray Numbers;  // arrayof Double (null: the element numbers)
};
#pragma pack(pop)
static_assert(sizeof(TN_RAFillNumParams) == 78);
static_assert(sizeof(TN_2DRAFillNumParams) == 94 && offsetof(TN_2DRAFillNumParams, Center) == 26 &&
              offsetof(TN_2DRAFillNumParams, Format) == 90);
static_assert(sizeof(TN_RAFillColParams) == 17);
static_assert(sizeof(TN_RAFillStrParams) == 18);

// Fills Params.NumInds elements from Params.FirstInd (both corrected in the
// record) with numbers; a value that does not fit the element type raises
// the range error, an unknown function "Bad FuncType!".
void N_FillRANumbers(TK_RArray*& A, TN_RAFillNumParams& Params);
// The array as a matrix of HighColumn + 1 columns (elements past the last
// whole row untouched): its Integer, Float or Double values (or zeros),
// filled or raised by the function, written back (Integer rounded, range
// error beyond 32 bits; String by the format). Arrays of fewer than two
// columns or rows are left as they are.
void N_Fill2DRANumbers(TK_RArray*& A, const TN_2DRAFillNumParams& Params);
void N_FillRAColors(TK_RArray*& A, TN_RAFillColParams& Params);
void N_FillRAStrings(TK_RArray*& A, TN_RAFillStrParams& Params);
