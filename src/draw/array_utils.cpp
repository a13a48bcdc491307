// Record-array helpers of the drawing library and the record-array
// editor's test-data fills (see array_utils.h).
#include "draw/array_utils.h"

#include <cmath>
#include <cstring>

#include "base/colors.h"
#include "base/name_lists.h"
#include "draw/draw_globals.h"
#include "draw/output_params.h"
#include "geo/value_matrices.h"
#include "geom/checked_math.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/random.h"
#include "tree/data_paths.h"
#include "tree/record_object.h"
#include "tree/typed_values.h"

namespace {

// Reads, grows and fills record arrays whose element type is known only at run time, as a pair of
// type code and flags. Helpers that take an array or an object first pass through N_RArrayOf, then
// work on raw element addresses and branch on the type code. Values go through LoadAt and StoreAt,
// which copy bytes because fields of packed records need not be aligned. Three of the test-data
// fills begin with PrepFill, which must run before element addresses are taken, since growing can
// move the elements; the matrix fill never grows its array. The action procedures share one global
// list.
template <class T> T LoadAt(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
template <class T> void StoreAt(void* p, T v) { std::memcpy(p, &v, sizeof(T)); }

// The array to fill (a null variable raises the assertion: the edit form
// reports "Nothing to fill!" before calling) with the fill record's first
// index and count corrected in the record and the array grown to hold them.
template <class P> TK_RArray* PrepFill(TK_RArray* A, P& Params) {
  P3_ASSERT(A != nullptr, "Nothing to fill!");
  int32_t first = Params.FirstInd, count = Params.NumInds;
  // A negative start moves to 0 but does not shorten the count: start -3 with count 5 fills
  // elements 0 to 4. A count below 1 becomes 1, so the fills can rely on at least one element.
  if (first < 0) first = 0;
  if (count < 1) count = 1;
  Params.FirstInd = first;
  Params.NumInds = count;
  const int32_t need = ngeom::Add(first, count);
  // The array only grows here, so elements behind the filled range keep their values.
  if (A->ALength() < need) A->ASetLength(need);
  return A;
}

// The second test matters while N_SPLTBool1 still equals K_UnknownTypeCode: without it, elements
// of unknown type would be handled as bytes.
bool IsByteLike(int32_t Code) { return Code == K_isByte || (Code == N_SPLTBool1 && Code != K_UnknownTypeCode); }

}  // namespace

TK_RArray* N_RArrayOf(const void* ArrOrObj) {
  if (!ArrOrObj) return nullptr;
  // This test has to come before the cast below, because dynamic_cast on something that is not a
  // TN_UDBase would be undefined. An object of another class ends as null, and no reference is
  // added to the array returned.
  if (TK_RArray::IsRArray(ArrOrObj)) return static_cast<TK_RArray*>(const_cast<void*>(ArrOrObj));
  auto* obj = static_cast<TN_UDBase*>(const_cast<void*>(ArrOrObj));
  auto* ud = dynamic_cast<TK_UDRArray*>(obj);
  return ud ? ud->R.get() : nullptr;
}

void* N_GetRAElemPtr(const void* ArrOrObj, int32_t Ind) { return TK_RArray::ElemPtr(N_RArrayOf(ArrOrObj), Ind); }

void* N_GetUDRAFirstElemPtr(const void* ArrOrObj) { return TK_RArray::FirstElemPtr(N_RArrayOf(ArrOrObj)); }

double N_Get2DRAValue(const void* ArrOrObj, int32_t Col, int32_t Row) {
  const TK_RArray* a = N_RArrayOf(ArrOrObj);
  if (!a) return 0;
  int32_t cols = 0, rows = 0;
  TK_RArray::AColsRows(a, cols, rows);
  // Both indexes are tested, not just the final element number: with 5 columns, column 5 of row 0
  // would otherwise quietly read column 0 of row 1.
  if (Col < 0 || Col >= cols || Row < 0 || Row >= rows) return 0;
  // Elements lie row by row: column 2 of row 3 with 5 columns is element 17. The product is formed
  // in 64 bits before it is narrowed.
  const void* p = a->ElemPtr(int32_t(int64_t(Row) * cols + Col));
  if (!p) return 0;
  switch (a->ElemSType.TypeCode) {
    case K_isDouble: return LoadAt<double>(p);
    case K_isFloat: return LoadAt<float>(p);
    default: return 0;
  }
}

void* N_GetRAFieldPtr(const void* ArrOrObj, std::string_view Path, TK_SPLDataType& FieldType, TN_UDBase*& UDObj,
                      int32_t* ErrPos) {
  // The outputs get their failure values before the first exit, so a caller who passes null still
  // finds them defined.
  UDObj = nullptr;
  if (ErrPos) *ErrPos = 1;
  FieldType = TK_SPLDataType(K_UnknownTypeCode, 0);
  TK_RArray* a = N_RArrayOf(ArrOrObj);
  if (!a) return nullptr;
  if (!TK_RArray::IsRArray(ArrOrObj)) UDObj = static_cast<TN_UDBase*>(const_cast<void*>(ArrOrObj));
  // The path walker expects the address of an array variable, so the four-byte local slot plays
  // that variable. A result pointing at the slot itself must not leave the function, as the slot
  // dies on return.
  uint8_t slot[4];
  K_PutRArrayAt(slot, a);
  TK_SPLDataType t = a->ElemSType;
  // The low flags are replaced by "arrayof", so the walk starts from an array of the element type
  // rather than from a single element.
  t.TypeFlags = (t.TypeFlags & ~uint32_t(K_ffLowMask)) | K_ffArray;
  void* p = nullptr;
  if (!K_GetFieldPointerByPath(slot, t, Path, p, ErrPos, false, 0, {}, FieldType)) return nullptr;
  if (p == slot) {  // the path named the array variable itself, which is no lasting place
    FieldType = TK_SPLDataType(K_UnknownTypeCode, 0);
    return nullptr;
  }
  return p;
}

TK_RArray* N_ReplaceUDRAByCopy(void*& ArrOrObj, int32_t Mode) {
  // Once the variable holds an array, another call changes nothing, so repeated calls make no
  // further copies.
  if (!ArrOrObj || TK_RArray::IsRArray(ArrOrObj)) return static_cast<TK_RArray*>(ArrOrObj);
  TK_RArray* copy = K_RCreateCopy(N_RArrayOf(ArrOrObj), Mode);
  ArrOrObj = copy;
  return copy;
}

bool N_SameDTCodes(TK_SPLDataType A, TK_SPLDataType B) {
  // Testing A alone is enough: a B of -1 could match only an A of -1. Two unknown types are
  // therefore never the same. Flags above the low byte, such as those N_GetTypeArrayKind reads, do
  // not count.
  if (A.TypeCode == -1) return false;
  return A.TypeCode == B.TypeCode && (A.TypeFlags & 0xFF) == (B.TypeFlags & 0xFF);
}

// Flags of $201, for example, give kind 2; the low byte has no influence.
int32_t N_GetTypeArrayKind(TK_SPLDataType T) { return int32_t((T.TypeFlags >> 8) & 3); }

void N_SetTypeFlags(uint8_t Mode, std::string_view TypeName, TK_SPLDataType& Type) {
  // The type is assigned first and the mode bits are added to it, so flags that come with the name
  // stay set. Mode 3 adds both.
  Type = K_GetExtSPLTypeCode(TypeName);
  if (Mode & 1) Type.TypeFlags |= K_ffArray;
  if (Mode & 2) Type.TypeFlags |= K_ffVArray;
}

// A name shorter than seven characters compares unequal; substr from position 0 does not raise.
bool N_IsArrayOfTypeName(std::string_view TypeName) { return TypeName.substr(0, 7) == "arrayof"; }

void N_PrepRArray(TK_RArray*& A, int32_t Count, std::string_view TypeName) {
  if (!A) {
    // The type name is needed only for creation. An existing array keeps its own type, which is
    // not compared with TypeName.
    P3_ASSERT(!TypeName.empty(), "Bad TypeName!");
    A = K_RCreateByTypeName(TypeName, Count, 1);
    return;
  }
  if (A->ALength() < Count) A->ASetLengthInit(Count);
}

int32_t N_PrepDstRARange(const TK_RArray* Src, int32_t SrcInd, TK_RArray*& Dst, std::string_view TypeName,
                         int32_t Count, int32_t DstInd) {
  if (!Src) return 0;
  // A count of 0 or less is taken back from the end of Src: with 10 elements, SrcInd 2 and Count
  // -1 the result is 7, elements 2 to 8. A positive count is returned as given, so the caller must
  // keep it within Src.
  if (Count <= 0) Count = Src->ALength() + Count - SrcInd;
  if (Count <= 0) return 0;
  const int32_t need = ngeom::Add(DstInd, Count);
  if (TK_RArray::ALength(Dst) >= need) return Count;
  // The name is required whenever Dst is too short, even if Dst exists and its own type is kept.
  // When Dst is long enough the name may be empty.
  P3_ASSERT(!TypeName.empty(), "Type Name not given!");
  if (Dst)
    Dst->ASetLength(need);
  else
    Dst = K_RCreateByTypeName(TypeName, need, 1);
  return Count;
}

void N_PrepContAttrArray(TK_RArray*& A, int32_t Count) {
  N_PrepRArray(A, Count, "TN_ContAttrArray");
  for (int32_t i = 0; i < Count && i < A->ALength(); ++i) {
    void* slot = A->ElemPtr(i);
    // Slots that already hold an array are left alone, so attributes set earlier survive a second
    // call.
    if (!K_GetRArrayAt(slot)) K_PutRArrayAt(slot, K_RCreateByTypeName("TN_ContAttr", 0, 1));
  }
}

void* N_PrepOneContAttr(TK_RArray*& A) {
  if (!A)
    A = K_RCreateByTypeName("TN_ContAttr", 1, 1);
  else
    A->ASetLengthInit(1);
  // The release must precede the zeroing: wiping the bytes first would lose the only record of the
  // arrays the element refers to.
  A->FreeElems(0, 1);  // its arrays released
  std::memset(A->ElemPtr(0), 0, size_t(A->ElemSize));
  return A->ElemPtr(0);
}

void N_SetRArrayRef(TK_RArray*& Field, TK_RArray* A) {
  TK_RArray* old = Field;
  // The new reference is counted before the old one is released. If A is already the array in the
  // field and this is its last reference, the other order would destroy it before it is stored
  // again.
  Field = TK_RArray::AAddRef(A);
  TK_RArray::ARelease(old);
}

void N_InitContAttrElems(TK_RArray* A, int32_t Ind, int32_t Count) {
  // The offsets below hold for this one record layout, so an array of another type is left
  // untouched.
  if (!A || K_GetSPLTypeName(A->ElemSType) != "TN_ContAttr") return;
  for (int32_t i = Ind; i < Ind + Count; ++i) {
    auto* p = static_cast<uint8_t*>(A->ElemPtr(i));
    if (!p) continue;
    StoreAt<float>(p + 8, 1.0f);          // border width
    StoreAt<int32_t>(p + 16, 16760030);   // fill colour $FFBCDE
  }
}

void N_InitExpParamsElems(TK_RArray* A, int32_t Ind, int32_t Count) {
  if (!A || K_GetSPLTypeName(A->ElemSType) != "TN_ExpParams") return;
  for (int32_t i = Ind; i < Ind + Count; ++i)
    if (void* p = A->ElemPtr(i)) K_MoveSPLData(&N_DefExpParams, p, A->ElemSType, K_mdfFreeDest);
}

int32_t N_SetFieldInRArrays(const void* Src, TN_UDBase* const* Objs, int32_t NumObjs,
                            const TN_RAApplyMode* ApplyMode, TK_SPLDataType FieldType, std::string_view Path) {
  int32_t changed = 0;
  for (int32_t k = 0; k < NumObjs; ++k) {
    if (!K_IsUDRArray(Objs[k])) continue;
    TK_SPLDataType t;
    TN_UDBase* ud = nullptr;
    void* dst = N_GetRAFieldPtr(Objs[k], Path, t, ud);
    // The object being edited may itself be in the list. In delta mode it would get the change
    // twice: edited from 10 to 13, it would become 13 + 13 - 10 = 16. The whole flags must agree
    // here, which is stricter than N_SameDTCodes.
    if (!dst || dst == Src || t.TypeCode != FieldType.TypeCode || t.TypeFlags != FieldType.TypeFlags) continue;
    if (!ApplyMode || ApplyMode->PartFlag == 0) {
      K_MoveSPLData(Src, dst, FieldType, K_mdfSafeCopy);
    } else if (ApplyMode->DeltaFlag) {
      // In delta mode each object keeps its own value and is moved by the same change: if the
      // edited field went from 10 to 13, a 20 elsewhere becomes 23.
      auto* d = static_cast<uint8_t*>(dst);
      auto* s = static_cast<const uint8_t*>(Src);
      const uint8_t* old = ApplyMode->OldValues;
      for (int32_t i = 0; i < ApplyMode->NumParts; ++i) {
        // Offset is the stride here, and the old values are read at the same stride, so all parts
        // together must fit the 32 bytes of OldValues, for instance four Doubles at stride 8.
        const int32_t o = i * ApplyMode->Offset;
        switch (ApplyMode->ValueType) {
          case 1:
            StoreAt<int32_t>(d + o, ngeom::Sub(ngeom::Add(LoadAt<int32_t>(d + o), LoadAt<int32_t>(s + o)),
                                               LoadAt<int32_t>(old + o)));
            break;
          case 2:
            StoreAt<float>(d + o, LoadAt<float>(d + o) + LoadAt<float>(s + o) - LoadAt<float>(old + o));
            break;
          case 3:
            StoreAt<double>(d + o, LoadAt<double>(d + o) + LoadAt<double>(s + o) - LoadAt<double>(old + o));
            break;
          default: P3_ASSERT(false, "Bad ValueType!");
        }
      }
    } else {
      // A partial copy moves one number at the same byte offset in source and destination; the
      // value type decides its size.
      const int32_t size = ApplyMode->ValueType == 1 || ApplyMode->ValueType == 2 ? 4
                           : ApplyMode->ValueType == 3                          ? 8
                                                                                 : 0;
      P3_ASSERT(size != 0, "Bad ValueType!");
      std::memcpy(static_cast<uint8_t*>(dst) + ApplyMode->Offset,
                  static_cast<const uint8_t*>(Src) + ApplyMode->Offset, size_t(size));
    }
    // Objects that pass the tests count as changed even if the written value equals the old one.
    ++changed;
  }
  return changed;
}

void N_AddRArrayInfo(const void* ArrOrObj, p3::TStringList& Strings) {
  const TK_RArray* a = N_RArrayOf(ArrOrObj);
  if (!a) {
    Strings.Add("RArray is nil");
    return;
  }
  int32_t cols = 0, rows = 0;
  TK_RArray::AColsRows(a, cols, rows);
  Strings.Add(p3::Format("RArray Dimensions: NX=%d,  NY=%d", cols, rows));
  if (a->AttrsSize > 0)
    Strings.Add(p3::Format("Type Names - Main : %s,  Elem : %s,  Attr : %s", K_GetSPLTypeName(a->ArrayType()),
                           K_GetSPLTypeName(a->ElemType()), K_GetSPLTypeName(a->AttrsType())));
  else
    Strings.Add(p3::Format("No Attributes, Elem Type Name : %s", K_GetSPLTypeName(a->ElemType())));
}

// Null means that nothing is registered. N_FreeActionProcs sets it back to null, so later lookups
// answer null and a second call deletes nothing.
p3::THashedStringList* N_ActionProcs = nullptr;

int32_t N_RegActionProc(std::string_view Name, TN_ActionProc Proc) {
  return K_RegisterNamedObject(N_ActionProcs, Name, reinterpret_cast<void*>(Proc));
}

TN_ActionProc N_FindActionProc(std::string_view Name) {
  if (!N_ActionProcs) return nullptr;
  const int i = N_ActionProcs->IndexOfName(Name);
  return i < 0 ? nullptr : reinterpret_cast<TN_ActionProc>(N_ActionProcs->Objects(i));
}

void N_FreeActionProcs() {
  delete N_ActionProcs;
  N_ActionProcs = nullptr;
}

void N_SplitIntByWeights(const TN_FArray& Weights, int32_t N, int32_t Total, TN_IArray& Parts) {
  if (N <= 0) return;
  // Parts is only lengthened; entries from N on keep their old values. Weights must hold at least
  // N entries.
  if (Parts.Length() < N) Parts.SetLength(N);
  float sum = 0;
  for (int32_t i = 0; i < N; ++i) sum += Weights[i];
  int64_t used = 0;
  for (int32_t i = 0; i < N; ++i) {
    // Weights adding up to 0 or less split as equal weights would.
    const double share = sum > 0 ? double(Weights[i]) / double(sum) : 1.0 / N;
    // Rounding down leaves the parts at or a little below the total, and the loop at the end hands
    // out the rest. Weights 1, 1, 1 with total 10 give 3, 3, 3 with 1 left over, hence 4, 3, 3. A
    // total of -10 gives -4, -4, -4, then -3, -3, -4.
    Parts[i] = int32_t(std::floor(double(Total) * share));
    used += Parts[i];
  }
  int64_t rest = int64_t(Total) - used;
  for (int32_t i = 0; rest > 0; i = (i + 1) % N, --rest) ++Parts[i];
}

void N_FillRANumbers(TK_RArray*& A, TN_RAFillNumParams& Params) {
  TK_RArray* a = PrepFill(A, Params);
  const int32_t first = Params.FirstInd, count = Params.NumInds;
  // Dividing by count - 1 makes the last element reach the end value: 0 to 10 over 5 elements
  // gives 0, 2.5, 5, 7.5, 10. For a single element the divisor 1 avoids 0 / 0.
  const double d = count > 1 ? count - 1 : 1;
  const double v1 = Params.V1, v2 = Params.V2, diff = v2 - v1;
  const int32_t code = a->ElemSType.TypeCode;
  const double pow10 = std::pow(10.0, Params.NumDigits);
  for (int32_t i = 0; i < count; ++i) {
    double g = 0;
    switch (Params.FuncType) {
      case 0: g = v1 + 1.01 * i; break;
      case 1: g = 0; break;
      case 2: g = v1 + diff * i / d; break;
      case 3:
        // Nearly equal ends give their midpoint. Otherwise the relative position is raised to the
        // exponent: 0 to 100 with exponent 2 over 5 elements gives 0, 6.25, 25, 56.25, 100.
        if (std::fabs(diff) < 1e-6)
          g = (v1 + v2) / 2;
        else if (diff > 0)
          g = v1 + std::fabs(diff) * std::pow(i / d, Params.Exponent);
        else
          g = v1 - std::fabs(diff) * std::pow(i / d, Params.Exponent);
        break;
      case 4: {
        // The angle runs evenly in degrees and the sine swings around the middle of V1 and V2: 0
        // and 10 with angles -90 to 90 rise from 0 to 10.
        const double deg = Params.Angle1 + i * (Params.Angle2 - Params.Angle1) / d;
        g = (v1 + v2) / 2 + diff / 2 * std::sin(deg * M_PI / 180.0);
        break;
      }
      default: P3_ASSERT(false, "Bad FuncType!");
    }
    void* p = a->ElemPtr(first + i);
    // The old value joins before the random part, scale and shift are applied, so it is scaled and
    // shifted as well.
    if (Params.AddFlag) {
      if (IsByteLike(code)) g += LoadAt<uint8_t>(p);
      else if (code == K_isInteger) g += LoadAt<int32_t>(p);
      else if (code == K_isDouble) g += LoadAt<double>(p);
      else if (code == K_isFloat) g += LoadAt<float>(p);
    }
    double x = (p3::RandomFloat() * Params.RandAmpl + g) * Params.Scale + Params.Shift;
    // Halves round upwards: with no digits 2.5 becomes 3 and -2.5 becomes -2.
    const double scaled = x * pow10 + 0.5;
    // The limit applies to the value times the power of ten, for Double elements too: with 2
    // digits, values beyond about 21474836 raise the error. The negated form also catches NaN,
    // which fails every comparison.
    if (!(scaled > -2147483649.0 && scaled < 2147483648.0)) throw p3::ERangeError();
    x = std::floor(scaled) / pow10;
    if (IsByteLike(code)) {
      const int32_t v = ngeom::Round(x);
      if (v < 0 || v > 255) throw p3::ERangeError();
      StoreAt<uint8_t>(p, uint8_t(v));
    } else if (code == K_isInteger) {
      StoreAt<int32_t>(p, ngeom::Round(x));
    } else if (code == K_isDouble) {
      StoreAt<double>(p, x);
    } else if (code == K_isFloat) {
      StoreAt<float>(p, float(x));
    }
  }
}

void N_Fill2DRANumbers(TK_RArray*& A, const TN_2DRAFillNumParams& Params) {
  TK_RArray* a = A;
  P3_ASSERT(a != nullptr, "Nothing to fill!");
  const int32_t cols = a->AColCount(), rows = a->ARowCount();
  if (cols < 2 || rows < 2) return;  // the value matrices are 2 by 2 at least
  TN_DVMatr m(cols, rows);
  const int32_t code = a->ElemSType.TypeCode;
  const void* first = a->FirstElemPtr();
  // String elements are not read, so their matrix starts as the constructor left it even when bit
  // 0 is clear.
  if (!(Params.Flags & 1)) {
    if (code == K_isInteger)
      m.SetFromInts(static_cast<const int32_t*>(first), cols, rows);
    else if (code == K_isFloat)
      m.SetFromFloats(static_cast<const float*>(first), cols, rows);
    else if (code == K_isDouble)
      m.SetFromDoubles(static_cast<const double*>(first), cols, rows);
  }
  const TDPoint centre = Params.Center;
  switch (Params.FuncType) {
    case 0: m.FillLinear(Params.A, Params.B, Params.C); break;
    case 1: m.FillPlane(Params.A, Params.B, Params.C); break;
    case 2: m.AddExpPeak(centre, Params.Peak, Params.Base, Params.RadiusX, Params.RadiusY); break;
    case 3: m.AddParaboloid(centre, Params.Peak, Params.XCoef, Params.YCoef); break;
    default: break;
  }
  const std::string format = Params.Format.Str();
  for (int32_t k = 0; k < m.VMNumNodes; ++k) {
    void* p = a->ElemPtr(k);
    const double v = m.VMElems[k];
    if (code == K_isInteger)
      StoreAt<int32_t>(p, ngeom::Round(v));
    else if (code == K_isDouble)
      StoreAt<double>(p, v);
    else if (code == K_isFloat)
      StoreAt<float>(p, float(v));
    else if (code == K_isString)
      static_cast<K_PackedString*>(p)->Assign(p3::Format(format, v));
  }
}

void N_FillRAColors(TK_RArray*& A, TN_RAFillColParams& Params) {
  TK_RArray* a = PrepFill(A, Params);
  const int32_t first = Params.FirstInd, count = Params.NumInds;
  // The colours are written as 32-bit integers straight into the elements, so the size must match;
  // the type code is not tested.
  P3_ASSERT(a->ElemSize == 4, "Bad ElemType!");
  N_GenRandomColors(Params.Mode, Params.Color1, Params.Color2, static_cast<int32_t*>(a->ElemPtr(first)), count);
}

void N_FillRAStrings(TK_RArray*& A, TN_RAFillStrParams& Params) {
  TK_RArray* a = PrepFill(A, Params);
  const int32_t first = Params.FirstInd, count = Params.NumInds;
  P3_ASSERT(a->ElemSType.TypeCode == K_isString, "Bad ElemType!");
  const std::string format = Params.Format.Str();
  const TK_RArray* numbers = Params.Numbers.Get();
  for (int32_t k = 0; k < count; ++k) {
    // Without numbers the value counts from 0 at the first filled element, not from the start of
    // the array.
    double v = k;
    // The numbers are read as Doubles and start over when they run out: three numbers serve
    // elements 0, 1, 2, then 0 again.
    if (numbers && numbers->ALength() > 0) v = LoadAt<double>(numbers->ElemPtrCyclic(k));
    std::string text;
    // The format must suit the mode: mode 0 passes a 64-bit integer, mode 1 a floating value.
    // Other modes ignore the format and keep the low byte as a character code, so 65 and 321 both
    // give "A".
    switch (Params.Mode) {
      case 0: text = p3::Format(format, ngeom::Round64(v)); break;
      case 1: text = p3::Format(format, v); break;
      default: text = std::string(1, char(uint8_t(ngeom::Round(v)))); break;
    }
    auto* s = static_cast<K_PackedString*>(a->ElemPtr(first + k));
    s->Assign((Params.Flags & 1) ? s->Str() + text : text);
  }
}
