// Special values, vector scales and legend captions (see special_values.h).
#include "atlas/special_values.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/class_breaks.h"
#include "base/color_paths.h"
#include "base/macro_processor.h"
#include "base/ini_values.h"
#include "base/message_box.h"
#include "base/searches.h"
#include "platform/format.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "platform/unzeroed_arrays.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"
#include "tree/objects.h"
#include "tree/type_descriptors.h"
#include "tree/record_object.h"

// Loads the program's list of special numbers and its two range bounds, derives a vector's scale
// from its ordinary values, and then sorts values into classes with colours and captions. The
// bounds are process-wide and are read by nearly every step below, so they have to be loaded
// before any scale is built. K_BuildVectorScale writes bounds, colours and legend texts into the
// attribute record, and K_ClassifyVectorValues later reads them back by class index. The three
// arrays therefore have to agree in length: n bounds go with n + 1 colours and texts, while a list
// of distinct values has one of each per value.
double K_SVLowerBound = -DBL_MAX;
double K_SVUpperBound = DBL_MAX;
TK_RArray* K_DataSpecValues = nullptr;
TN_UDBase* K_DefSpecValsSet = nullptr;
TN_UDBase* K_DefColorPath = nullptr;

// ---- special-value records: code 0, value 4, caption 12, colour 16, legend flags 28

int32_t K_SpecValCode(const void* rec) {
  int32_t v;
  std::memcpy(&v, rec, 4);
  return v;
}
double K_SpecValValue(const void* rec) {
  // The value starts at byte 4 of a packed record, so a double there may be misaligned. Copying
  // the bytes avoids dereferencing a misaligned pointer.
  double v;
  std::memcpy(&v, static_cast<const char*>(rec) + 4, 8);
  return v;
}
// Writes into the record itself, so every holder of the same array sees the change.
// K_IndexOfSpecValue needs the values to stay ascending.
void K_SetSpecValValue(void* rec, double value) { std::memcpy(static_cast<char*>(rec) + 4, &value, 8); }
std::string K_SpecValCaption(const void* rec) {
  // records are 29 bytes: the slot may be unaligned
  const p3::HRef r = K_LoadRef(static_cast<const char*>(rec) + 12);
  return std::string(p3::hstr::Chars(r), size_t(p3::hstr::Length(r)));
}
int32_t K_SpecValColor(const void* rec) {
  int32_t v;
  std::memcpy(&v, static_cast<const char*>(rec) + 16, 4);
  return v;
}
// This is the last byte of the 29, which is why SvSpecValRecords turns down shorter elements.
uint8_t K_SpecValLegendFlags(const void* rec) { return static_cast<const uint8_t*>(rec)[28]; }

namespace {

constexpr std::string_view SvkSpecValsSection = "DataSpecValues";

// The array in a record field when its elements are of the base type the
// field declares; null for none and for another type (a damaged archive).
TK_RArray* SvArrayAt(const p3::HRef& slot, int32_t typeCode) {
  TK_RArray* a = K_GetRArrayAt(&slot);
  return a && a->ElemSType.TypeCode == typeCode && !(a->ElemSType.TypeFlags & 0xFF) ? a : nullptr;
}
// Puts a new array into the slot and releases the old one.
void SvPutArray(p3::HRef& slot, TK_RArray* a) {
  // The old pointer is read before the slot is overwritten; otherwise the reference to it would be
  // lost and could not be released.
  TK_RArray* old = K_GetRArrayAt(&slot);
  K_PutRArrayAt(&slot, a);
  TK_RArray::ARelease(old);
}
TK_RArray* SvNewArray(int32_t typeCode, int32_t count) {
  return K_RCreateByTypeCode(count, 0, TK_SPLDataType(typeCode, 0));
}
// The result may be null, and K_ClassifyVectorValues tests for that. The legend writers
// dereference it directly, so they depend on the array having been sized first.
p3::HString* SvStrAt(TK_RArray* a, int32_t i) { return static_cast<p3::HString*>(TK_RArray::ElemPtr(a, i)); }

// The records of a record-array object (null for none).
TK_RArray* SvObjRecords(TN_UDBase* obj) {
  // The class flag is tested before the static_cast, which does no check of its own.
  auto* ra = obj && (obj->ClassFlags & K_RArrayObjBit) ? static_cast<TK_UDRArray*>(obj) : nullptr;
  return ra ? ra->R.get() : nullptr;
}
// A colour path's colours (4-byte elements), a special-value set's records
// (TK_QzDataSpecVal), a text vector's record; null for anything else.
TK_RArray* SvColorRecords(TN_UDBase* obj) {
  TK_RArray* r = SvObjRecords(obj);
  // Callers copy exactly 4 bytes per element, so the element size is checked here as well as the
  // absence of type flags.
  return r && r->ElemSize == 4 && !(r->ElemSType.TypeFlags & 0xFF) ? r : nullptr;
}
TK_RArray* SvSpecValRecords(TN_UDBase* obj) {
  TK_RArray* r = SvObjRecords(obj);
  // The size test guarantees that offset 28 can be read. The type name then tells these records
  // from others that are just as long.
  if (!r || r->ElemSize < 29) return nullptr;
  TK_UDFieldsDescr* d = K_GetTypeDescr(r->ElemSType.TypeCode);
  return d && d->ObjName == "TK_QzDataSpecVal" ? r : nullptr;
}
TK_RArray* SvTextVectorValues(TN_UDBase* obj) {
  TK_RArray* r = SvObjRecords(obj);
  // Only the first record is looked at, and its values count as texts when the array at offset 0
  // holds plain strings.
  void* r0 = r ? r->ElemPtr(0) : nullptr;
  // a vector record: a record array at 0 (of any declared element type)
  TK_UDFieldsDescr* d = r0 ? K_GetTypeDescr(r->ElemSType.TypeCode) : nullptr;
  if (!d || d->DataType != K_fdtRecord || d->FieldCount() < 1 || d->FDFieldsArray[0].FieldPos != 0 ||
      (d->FieldTypePair(0).TypeFlags & 0xFF) != K_ffArray)
    return nullptr;
  return SvArrayAt(*static_cast<const p3::HRef*>(r0), K_isString);
}

std::string SvFormatNumber(std::string_view fmt, double v) { return p3::Format(fmt, v); }

}  // namespace

// ---- the special-values list ----

void K_InitDataSpecValues() {
  p3::TMemIniFile* ini = N_CurMemIni;
  if (!ini || !ini->SectionExists(SvkSpecValsSection)) {
    K_ShowMessage(p3::Ru("В INI-файле отсутствует секция ") + std::string(SvkSpecValsSection), {}, K_msWarning);
    return;
  }
  p3::TStringList lines;
  ini->ReadSectionValues(SvkSpecValsSection, lines);
  // NaN fails every comparison, so with an unreadable bound K_IsOrdinaryValue returns false for
  // all values and K_OrdinaryValues keeps none.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto bound = [&](int i) {
    double v;
    return i < lines.Count() && p3::TryStrToFloat(p3::Trim(lines.ValueFromIndex(i)), v) ? v : nan;
  };
  // Both bounds must be set before the assistant at the end runs, because it multiplies by the
  // upper one.
  K_SVLowerBound = bound(0);
  K_SVUpperBound = bound(1);
  // The first two lines are the bounds, so five lines give three records, and one line or none
  // gives an empty list.
  const int32_t n = std::max(lines.Count() - 2, 0);
  TK_RArray* a = K_RCreateByTypeName("TK_QzDataSpecVal", n);
  for (int32_t i = 0; i < n; ++i) {
    std::string err;
    bool ok = true;
    // A bad line can show itself in two ways, by an exception or by an error text, and both lead
    // to the same reset below.
    try {
      K_SPLValueFromString(a->ElemPtr(i), lines.ValueFromIndex(i + 2), err, a->ElemType());
    } catch (const std::exception&) {
      ok = false;
    }
    if (!ok || !err.empty()) {
      // a line that does not read leaves its record at the defaults
      a->FreeElems(i, 1);
      std::memset(a->ElemPtr(i), 0, size_t(a->ElemSize));
      a->InitElems(i, 1);
    }
  }
  // The former list is released once the new one is complete. An assistant still holding the old
  // list keeps it alive through its own reference.
  TK_RArray::ARelease(K_DataSpecValues);
  K_DataSpecValues = a;
  // Built for what its constructor does: it replaces zero values in the list. Its reference is
  // given back when the function ends, and the global pointer keeps the list.
  TK_SpecValsAssistant fill(a);
}

void K_FreeDataSpecValues() {
  TK_RArray::ARelease(K_DataSpecValues);
  K_DataSpecValues = nullptr;
  K_SVLowerBound = -DBL_MAX;
  K_SVUpperBound = DBL_MAX;
}

double K_NoDataValue() {
  void* last = TK_RArray::ElemPtr(K_DataSpecValues, TK_RArray::AHigh(K_DataSpecValues));
  // NaN is unequal even to itself, so a caller has to test for this result with isnan and not with
  // ==.
  return last ? K_SpecValValue(last) : std::numeric_limits<double>::quiet_NaN();
}

int32_t K_IndexOfSpecValue(const TK_RArray* Array, double Value) {
  // A NaN passes this test, since it is not ordinary, but fails the comparisons below and ends as
  // -1.
  if (!Array || K_IsOrdinaryValue(Value)) return -1;
  // number of records whose value is not greater than Value
  int32_t lo = 0, hi = Array->ALength();
  // Finds the position just past the last value not above Value. With -2000, 2000, 3000 and Value
  // 2000, mid 1 moves lo to 2, mid 2 moves hi to 2, and record 1 is the candidate. Among equal
  // values this picks the last.
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (K_SpecValValue(Array->ElemPtr(mid)) <= Value)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo >= 1 && K_SpecValValue(Array->ElemPtr(lo - 1)) == Value ? lo - 1 : -1;
}

bool K_SpecValueCaptionOf(const TK_RArray* Array, double Value, std::string& Caption) {
  // If the program's list is null too, the search returns -1 and Caption is left untouched.
  if (!Array) Array = K_DataSpecValues;
  const int32_t i = K_IndexOfSpecValue(Array, Value);
  if (i < 0) return false;
  Caption = K_SpecValCaption(const_cast<TK_RArray*>(Array)->ElemPtr(i));
  return true;
}

void K_SpecValsToStrings(const TK_RArray* Array, p3::TStringList& Strings) {
  for (int32_t i = 0; i < TK_RArray::ALength(Array); ++i) {
    const void* r = Array->ElemPtr(i);
    // The object slot carries the code as an integer cast to a pointer. It must not be
    // dereferenced or freed, and it is read back through intptr_t.
    Strings.AddObject(K_SpecValCaption(r), reinterpret_cast<void*>(intptr_t(K_SpecValCode(r))));
  }
}

void K_SpecValCaptionsToList(p3::TStringList& List, const TK_RArray* Array) {
  List.Clear();
  for (int32_t i = 0; i < TK_RArray::ALength(Array); ++i) List.Add(K_SpecValCaption(Array->ElemPtr(i)));
}

void K_OrdinaryValues(const double* Values, int32_t Count, TN_DArray& Out) {
  // Both comparisons are strict, whereas K_IsOrdinaryValue includes the bounds. A value equal to a
  // bound is thus put into a scale class but has no part in building the scale. NaN is dropped.
  auto ordinary = [](double v) { return K_SVLowerBound < v && v < K_SVUpperBound; };
  int32_t n = 0;
  for (int32_t i = 0; i < Count; ++i) n += ordinary(Values[i]);
  // counted first: the array is taken once, its elements written in order
  TN_DArray kept = p3::UnzeroedArray<double>(n);
  // The array starts with undefined contents. Using the same test for counting and for copying is
  // what ensures that every element gets written.
  double* out = kept.data();
  for (int32_t i = 0, k = 0; i < Count; ++i)
    if (ordinary(Values[i])) out[k++] = Values[i];
  // Out is replaced after the last read, so Values may point into the array Out held before.
  Out = std::move(kept);
}

int32_t K_OrdinaryValueInds(const double* Values, int32_t* Inds, int32_t Count) {
  int32_t n = 0;
  // Inds needs room for Count entries, as all values may qualify; nothing here checks its size.
  for (int32_t i = 0; i < Count; ++i)
    if (K_SVLowerBound < Values[i] && Values[i] < K_SVUpperBound) Inds[n++] = i;
  return n;
}

TK_SpecValsAssistant::TK_SpecValsAssistant(TK_RArray* Array)
    : array_(TK_RArray::AAddRef(Array)), high_(TK_RArray::AHigh(Array)) {
  // For an empty list high_ is negative and the loop does not run. high_ is taken once, so the
  // array must not be shortened while the assistant is in use.
  for (int32_t i = 0; i <= high_; ++i) {
    void* r = array_->ElemPtr(i);
    // A nonzero value was given explicitly, or filled in earlier, and is kept. Building another
    // assistant over the same records therefore does not multiply them again.
    if (K_SpecValValue(r) != 0) continue;
    const int32_t code = K_SpecValCode(r);
    const double sign = code > 0 ? 1 : code < 0 ? -1 : 0;
    // The added 1 puts the result past a positive upper bound even for code 1. With an upper bound
    // of 1000, code 1 gives 2000, code 2 gives 3000 and code -1 gives -2000; code 0 stays 0.
    K_SetSpecValValue(r, sign * (std::fabs(double(code)) + 1) * K_SVUpperBound);
  }
}

TK_SpecValsAssistant::~TK_SpecValsAssistant() { TK_RArray::ARelease(array_); }

void* TK_SpecValsAssistant::GetSpecVal(int32_t Index) const {
  if (high_ < 0) return nullptr;
  return array_->ElemPtr(Index < 0 || Index > high_ ? high_ : Index);
}

int32_t TK_SpecValsAssistant::IndexOfValue(double Value) const {
  if (K_IsOrdinaryValue(Value)) return -1;
  // Searching from the end needs no ordering and finds the last of several equal values, as the
  // binary search does.
  for (int32_t i = high_; i >= 0; --i)
    if (K_SpecValValue(array_->ElemPtr(i)) == Value) return i;
  return -1;
}

// ---- formats and patterns ----

std::string K_GetDefCaptionPattern(int32_t PatType) {
  // The names inside (# #) have to match the macro names K_ClassifyVectorValues puts into its
  // list; a renamed macro must be changed in both places.
  switch (PatType) {
    case 1: return "(#Name#) - (#Value#)(#Units#)";
    case 2: return "(#Name#) - (#Range#)";
    case 3: return "(#Name#)";
    case 4: return "(#Range#)";
    case 5: return "(#Value#)";
    case 6: return "(#Value#)(#Units#)";
    // K_BuildVectorScale takes the empty result as a sign to leave the record's pattern alone.
    default: return {};
  }
}

namespace {

// Width of a number in characters and whether short units go right after it.
struct SvNumWidth {
  double width = 0;
  bool inlineUnits = false;
};
// x must not be 0, because its logarithm is taken. Units of a single char are written straight
// after the number when the width so far is below 4. For 50 with "%", two digits plus the unit
// make 3, and one spare character makes 4.
SvNumWidth SvMeasureNumber(double x, std::string_view units, int32_t decimals) {
  const double ax = std::fabs(x);
  // From 1 upwards this counts integer digits, so 1234 gives 4. Below 1 it grows with the leading
  // zeros: 0.05 has a floored logarithm of -2 and gives 3.5.
  double d = ax >= 1 ? std::floor(std::log10(ax)) + 1 : 1.5 - std::floor(std::log10(ax));
  if (x < 0) d += 1;
  d += decimals;
  SvNumWidth r;
  if (units.size() == 1 && d < 4) {
    r.inlineUnits = true;
    d += 1;
  }
  r.width = d + 1;
  return r;
}

// The bound that decides the width: the larger magnitude when it is at
// least 1 or the other bound is 0; when both are below 1, the smaller.
double SvDecidingBound(double a, double b) {
  const double fa = std::fabs(a), fb = std::fabs(b);
  // For -250 and 30 the choice is -250. For 0.002 and 0.5 it is 0.002, which needs more decimal
  // places. For 0 and 0.3 it is 0.3, so 0 comes back just when both bounds are 0.
  const double big = fa >= fb ? a : b, small = fa >= fb ? b : a;
  if (std::fabs(big) >= 1 || small == 0) return big;
  return small;
}

int32_t SvPowerOfTen(double x) { return int32_t(std::floor(std::log10(x))); }

double SvNiceStep(double q) {
  // Zero, negative, NaN and infinite input all give 0, which the caller treats as having no step.
  if (!(q > 0) || !std::isfinite(q)) return 0;
  const int32_t p = SvPowerOfTen(q);
  const double scale = std::pow(10.0, p);
  const double m = q / scale;
  // Rounds up to 1, 2, 5 or 10 times a power of ten, except that up to 1.05 still counts as 1. For
  // 30 the scale is 10 and m is 3, so the step is 50.
  const double k = m <= 1.05 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10;
  return k * scale;
}

int32_t SvStepDecimals(double step) {
  if (!(step > 0)) return 0;
  const int32_t p = SvPowerOfTen(step);
  // A step of 0.05 has power -2 and needs two decimals; steps of 1 or more need none.
  return p < 0 ? -p : 0;
}

}  // namespace

void K_BuildValuesFormat(double& Step, int32_t& StepCount, std::string& Format, std::string& UnitsText, double Lower,
                         double Upper, std::string_view Units) {
  // StepCount is passed by reference, so the default is stored in the caller's record too.
  if (StepCount == 0) StepCount = 40;
  const double range = std::fabs(Upper - Lower);
  const double x = SvDecidingBound(Lower, Upper);
  SvNumWidth w = x == 0 ? SvNumWidth{2, false} : SvMeasureNumber(x, Units, 0);
  // The step is the range share of one number's width out of StepCount characters. For 0 to 100
  // with "%", the width is 5, so 100 * 5 / 40 = 12.5 is rounded up to 20. Equal limits give a step
  // of 0 and the format "%.0f".
  Step = SvNiceStep(range * w.width / StepCount);
  if (Step > 0) {
    // the limits rounded to the step, measured with the decimals it needs
    const double lo = std::ceil(Lower / Step) * Step, hi = std::floor(Upper / Step) * Step;
    const double x2 = SvDecidingBound(lo, hi);
    // Rounding inwards can leave zero as the deciding limit, and SvMeasureNumber cannot take that.
    if (x2 != 0) {
      SvNumWidth w2 = SvMeasureNumber(x2, Units, SvStepDecimals(Step));
      // Decimals can make the numbers wider than first measured. The step is then worked out once
      // more from the larger width, so it can only stay or become coarser.
      if (w2.width > w.width) {
        w = w2;
        Step = SvNiceStep(range * w.width / StepCount);
      }
    }
  }
  Format = "%." + std::to_string(SvStepDecimals(Step)) + "f";
  // Decided after the second measurement, since added decimals may have made the number too wide
  // for its unit to follow directly.
  if (w.inlineUnits) {
    // The units become part of a format string, so a percent sign must be doubled to be printed as
    // text.
    for (char c : Units) Format += c == '%' ? std::string("%%") : std::string(1, c);
    UnitsText.clear();
  } else {
    UnitsText = std::string(Units);
  }
}

// ---- scales ----

void K_SetScaleColors(TK_QzVAttrs& Attrs, int32_t NClasses, int32_t ColorPathInd) {
  NClasses = std::max(NClasses, 0);
  TK_RArray* colors = SvArrayAt(Attrs.RangeColors, K_isColor);
  if (!colors) {
    colors = SvNewArray(K_isColor, 0);
    SvPutArray(Attrs.RangeColors, colors);
  }
  colors->ASetLength(NClasses);
  TN_UDBase* pathObj = K_GetUDRefAt(&Attrs.ColorPath);
  TK_RArray* paths = SvArrayAt(Attrs.ColorPaths, K_isUDRef);
  if (ColorPathInd != -1 && TK_RArray::ALength(paths) > 0) {
    int32_t n = paths->ALength();
    // The remainder of a negative number is negative in C++, so n is added before the second
    // modulo. With three paths, -2 becomes 1; -1 does not get here, as it selects the current
    // path.
    int32_t i = ((ColorPathInd % n) + n) % n;
    pathObj = K_GetUDRefAt(paths->ElemPtr(i));
  }
  TK_RArray* path = SvColorRecords(pathObj);
  const int32_t m = TK_RArray::ALength(path);
  std::vector<int32_t> pc(size_t(std::max(m, 0)));
  for (int32_t i = 0; i < m; ++i) std::memcpy(&pc[size_t(i)], path->ElemPtr(i), 4);
  std::vector<int32_t> out(size_t(NClasses), 0);
  if (Attrs.UseColorsType == 2) {
    // Three path colours over five classes give colours 0, 1, 2, 0, 1. With an empty path the
    // colours stay 0.
    for (int32_t k = 0; k < NClasses && m > 0; ++k) out[size_t(k)] = pc[size_t(k % m)];
  } else {
    K_InterpolateColorPath(pc.data(), m, out.data(), NClasses, true);
  }
  // The reversal acts on the finished class colours, so it works alike for repeated and
  // interpolated paths.
  if (Attrs.ColorsOrder) std::reverse(out.begin(), out.end());
  if (NClasses > 0) std::memcpy(colors->FirstElemPtr(), out.data(), size_t(NClasses) * 4);
}

namespace {

void SvSetScaleValues(TK_QzVAttrs& a, const TN_DArray& bounds) {
  TK_RArray* rv = SvNewArray(K_isDouble, bounds.Length());
  if (bounds.Length() > 0) std::memcpy(rv->FirstElemPtr(), bounds.data(), size_t(bounds.Length()) * 8);
  // This releases the previous bounds, so a pointer to them taken earlier must not be used
  // afterwards unless it holds a reference of its own.
  SvPutArray(a.RangeValues, rv);
}

// The automatic legend formats, with the defaults where missing.
TK_RArray* SvCaptsFormats(TK_QzVAttrs& a) {
  static const char* const defs[3] = {"< (#CLimit#)", "(#PLimit#) - (#CLimit#)", "> (#PLimit#)"};
  TK_RArray* f = SvArrayAt(a.AutoCaptsFormat, K_isString);
  if (!f) {
    f = SvNewArray(K_isString, 0);
    SvPutArray(a.AutoCaptsFormat, f);
  }
  // Formats already present are kept and the missing ones added: with two given, just the third is
  // taken from the defaults.
  const int32_t had = f->ALength();
  if (had < 3) {
    f->ASetLength(3);
    for (int32_t i = had; i < 3; ++i) *SvStrAt(f, i) = p3::HString(defs[i]);
  }
  return f;
}

}  // namespace

int32_t K_LegendDecimals(const TK_QzVAttrs& a) {
  // Given bounds, lists of distinct values and break types other than 0 and 1 use the set
  // precision, raised to 0 if negative.
  if (a.AutoRangeVals || a.ValueType || (a.AutoRangeType != 0 && a.AutoRangeType != 1))
    return std::max(a.RangePrec, 0);
  const TK_RArray* bounds = SvArrayAt(a.RangeValues, K_isDouble);
  return K_BoundDecimals(static_cast<const double*>(TK_RArray::FirstElemPtr(bounds)), TK_RArray::ALength(bounds),
                         a.RangePrec);
}

namespace {

// The legend texts' macro list: CLimit, PLimit, Range and RangeP in this
// order. A value is set as TStringList::SetValue sets it; while no value
// has been empty (which takes its line out) every name keeps its place, so
// the line is put there without searching the list for the name.
class SvLimitMacros {
public:
  // The values serve as line numbers in the list, so their order must match kNames.
  enum Name { CLimit, PLimit, Range, RangeP };
  SvLimitMacros() {
    for (const char* n : kNames) list_.Add(std::string(n) + "=");
  }
  void Set(Name n, const std::string& value) {
    if (inPlace_ && !value.empty()) {
      list_.Put(int(n), kNames[n] + ("=" + value));
      return;
    }
    // An empty value removes its line and shifts those after it. From then on every value is set
    // by name, even when later ones are not empty.
    inPlace_ = false;
    list_.SetValue(kNames[n], value);
  }
  p3::TStringList* List() { return &list_; }

private:
  static constexpr const char* kNames[4] = {"CLimit", "PLimit", "Range", "RangeP"};
  p3::TStringList list_;
  bool inPlace_ = true;
};

void SvWriteRangeCaptions(TK_QzVAttrs& a) {
  TK_RArray* texts = SvArrayAt(a.RangeCaptions, K_isString);
  TK_RArray* bounds = SvArrayAt(a.RangeValues, K_isDouble);
  // The texts array must already hold nb + 1 strings; K_BuildVectorScale sizes it before calling.
  const int32_t nb = TK_RArray::ALength(bounds);
  TK_RArray* f = SvCaptsFormats(a);
  const std::string fmt = a.RangeFormat.empty() ? "%." + std::to_string(K_LegendDecimals(a)) + "f" : a.RangeFormat.str();
  SvLimitMacros macros;
  // each bound is written once: it is the upper limit of one class and the
  // lower limit of the next
  std::string limit = SvFormatNumber(fmt, a.VMin);
  macros.Set(SvLimitMacros::PLimit, limit);
  macros.Set(SvLimitMacros::RangeP, limit);
  const std::string first = SvStrAt(f, 0)->str(), middle = SvStrAt(f, 1)->str(), last = SvStrAt(f, 2)->str();
  // With limits 0 and 30, bounds 10 and 20, no decimals and the default formats, the texts are "<
  // 10", "10 - 20" and "> 20". Without bounds the loop is skipped and the single class gets the
  // last format with VMin as its lower limit.
  for (int32_t i = 0; i < nb; ++i) {
    double b;
    std::memcpy(&b, bounds->ElemPtr(i), 8);
    limit = SvFormatNumber(fmt, b);
    macros.Set(SvLimitMacros::CLimit, limit);
    macros.Set(SvLimitMacros::Range, limit);
    *SvStrAt(texts, i) = p3::HString(K_MacroReplaceString(i == 0 ? first : middle, macros.List(), 1));
    // Moved on after the text is written, so that the next class sees this bound as its lower
    // limit.
    macros.Set(SvLimitMacros::PLimit, limit);
    macros.Set(SvLimitMacros::RangeP, limit);
  }
  // For the last class CLimit becomes VMax, while Range and RangeP keep the last bound.
  macros.Set(SvLimitMacros::CLimit, SvFormatNumber(fmt, a.VMax));
  *SvStrAt(texts, nb) = p3::HString(K_MacroReplaceString(last, macros.List(), 1));
}

}  // namespace

void K_BuildVectorScale(TK_QzVAttrs& Attrs, const TK_RArray* Values, int32_t ColorPathInd, int32_t IndCount,
                        const int32_t* Inds) {
  TK_QzVAttrs& a = Attrs;
  // 1. a record without its special-value set (or scale values) is new
  bool isNew = false;
  if (!a.SpecVals || !SvArrayAt(a.RangeValues, K_isDouble)) {
    isNew = true;
    // A record that has its set but no scale values is also new, yet keeps its class count and
    // colours at this point. K_StartFirstScale leaves a record in just this state.
    if (!a.SpecVals) {
      if (a.RangeCount == 0 && !a.ValueType) a.RangeCount = 3;
      K_SetUDRefField(&a.SpecVals, K_DefSpecValsSet, true);
      SvPutArray(a.RangeColors, SvNewArray(K_isColor, 0));
    }
    SvPutArray(a.RangeValues, SvNewArray(K_isDouble, 0));
    SvPutArray(a.RangeCaptions, SvNewArray(K_isString, 0));
  }
  // 2. the current colour path
  if (!a.ColorPath && K_DefColorPath) K_SetUDRefField(&a.ColorPath, K_DefColorPath, true);

  // 3. range of the strictly inside values
  std::vector<double> part;
  // values of another type take no part
  const bool doubles = Values && Values->ElemSType.TypeCode == K_isDouble && !(Values->ElemSType.TypeFlags & 0xFF);
  const int32_t nv = doubles ? Values->ALength() : 0;
  const double* v = doubles ? static_cast<const double*>(Values->FirstElemPtr()) : nullptr;
  const double* from = v;  // all the values, else those Inds pick
  int32_t nFrom = v ? nv : 0;
  // A non-null Inds with IndCount 0 selects nothing, not everything. Indices outside the array are
  // skipped, and with null Values nv is 0, so v is not dereferenced.
  if (Inds) {
    for (int32_t i = 0; i < IndCount; ++i)
      if (Inds[i] >= 0 && Inds[i] < nv) part.push_back(v[Inds[i]]);
    // from points into part, so part must not be changed from here until the values have been
    // filtered.
    from = part.data();
    nFrom = int32_t(part.size());
  }
  TN_DArray kept;
  K_OrdinaryValues(from, nFrom, kept);
  const int32_t nk = kept.Length();
  // Without ordinary values the limits and the base point stay as they are.
  if (nk > 0) {
    const auto [mn, mx] = std::minmax_element(kept.data(), kept.data() + nk);
    // Given limits are respected only when they differ; an equal pair counts as not set and is
    // replaced by the data's range.
    if (!(a.AutoMinMax && a.VMin != a.VMax)) {
      a.VMin = *mn;
      a.VMax = *mx;
    } else {
      if (a.VMin == K_SVLowerBound) a.VMin = *mn;  // the "unset" mark
      if (a.VMax == K_SVLowerBound) a.VMax = *mx;
    }
    // 4. the diagram base point inside the limits
    if (a.VBase < a.VMin || a.VBase > a.VMax) a.VBase = a.VMin;
  }
  // 5. number format
  if (!(a.FixFormat && a.VStep != 0) && a.VMin != a.VMax) {
    // Equal limits leave the earlier step and format in place. FixFormat takes effect once VStep
    // is nonzero, so a first format is still built for a record that asks for a fixed one.
    std::string fmt, units;
    K_BuildValuesFormat(a.VStep, a.StepCount, fmt, units, a.VMin, a.VMax, a.Units.view());
    a.VFormat = p3::HString(fmt);
    a.UnitsText = p3::HString(units);
  }
  // 6. caption patterns
  if (std::string p = K_GetDefCaptionPattern(a.PureValPatType == 0 ? 5 : a.PureValPatType); !p.empty())
    a.PureValToTextPat = p3::HString(p);
  // Type 0 stands for template 1 here and for template 5 in the pattern above.
  if (std::string p = K_GetDefCaptionPattern(a.NamedValPatType == 0 ? 1 : a.NamedValPatType); !p.empty())
    a.NamedValToTextPat = p3::HString(p);

  // 7. scale values
  if (isNew || !a.AutoRangeVals) {
    if (a.ValueType) {
      TN_DArray uniq;
      K_SortedUniqueValues(kept, uniq);
      // The old arrays get an extra reference because SvSetScaleValues and SvPutArray release them
      // while their texts are still needed below.
      TK_RArray* oldVals = TK_RArray::AAddRef(SvArrayAt(a.RangeValues, K_isDouble));
      TK_RArray* oldTexts = TK_RArray::AAddRef(SvArrayAt(a.RangeCaptions, K_isString));
      SvSetScaleValues(a, uniq);
      TK_RArray* texts = SvNewArray(K_isString, uniq.Length());
      for (int32_t i = 0; i < uniq.Length(); ++i) {
        const double u = uniq.data()[i];
        std::string t = p3::Format("%g", u);
        for (int32_t j = 0; j < TK_RArray::ALength(oldVals); ++j) {
          double o;
          std::memcpy(&o, oldVals->ElemPtr(j), 8);
          // A text is carried over when its value is exactly equal, so legend texts survive a
          // rebuild even if their positions shift. The index is checked against the texts
          // separately, as that array may be shorter than the values.
          if (o == u && j < TK_RArray::ALength(oldTexts)) {
            t = SvStrAt(oldTexts, j)->str();
            break;
          }
        }
        *SvStrAt(texts, i) = p3::HString(t);
      }
      SvPutArray(a.RangeCaptions, texts);
      TK_RArray::ARelease(oldVals);
      TK_RArray::ARelease(oldTexts);
      K_SetScaleColors(a, uniq.Length(), ColorPathInd);
    } else {
      TN_DArray bounds;
      // A count of zero or less is treated as one class.
      const int32_t n = std::max(a.RangeCount, 1);
      switch (a.AutoRangeType) {
        case 0: K_EqualCountBreaks(kept, n, a.RangePrec, bounds); break;
        case 1: {
          TN_DArray work;  // sorted in place
          work.SetLength(nk);
          if (nk) std::memcpy(work.data(), kept.data(), size_t(nk) * 8);
          K_BuildNaturalBreaks(work, n, a.RangePrec, bounds);
          break;
        }
        case 2:
          // Equal intervals depend on the limits and not on the values, so given limits are enough
          // to build them even without data.
          if (nk > 0 || a.VMin != a.VMax) K_SplitRangeByCount(n, a.RangePrec, bounds, a.VMin, a.VMax);
          break;
        // An unknown type leaves the bounds empty, which makes a single class.
        default: break;
      }
      SvSetScaleValues(a, bounds);
      // Two bounds separate three classes, hence one colour more than there are bounds.
      K_SetScaleColors(a, bounds.Length() + 1, ColorPathInd);
    }
  } else if (!a.ValueType) {
    // Range bounds given: they stay, but the colours still follow their
    // number of classes (a record imported with its own bounds and one
    // colour would leave every class past the first uncoloured).
    const int32_t classes = TK_RArray::ALength(SvArrayAt(a.RangeValues, K_isDouble)) + 1;
    // Colours that already match in number are left alone, so given ones are not overwritten.
    if (TK_RArray::ALength(SvArrayAt(a.RangeColors, K_isColor)) != classes) K_SetScaleColors(a, classes, ColorPathInd);
  }
  // 8. legend texts
  if (!a.ValueType) {
    TK_RArray* texts = SvArrayAt(a.RangeCaptions, K_isString);
    if (!texts) {
      texts = SvNewArray(K_isString, 0);
      SvPutArray(a.RangeCaptions, texts);
    }
    // The length is adjusted even when the texts are given, because classification looks them up
    // by class index.
    texts->ASetLength(TK_RArray::ALength(SvArrayAt(a.RangeValues, K_isDouble)) + 1);
    if (isNew || !a.AutoRangeCapts) SvWriteRangeCaptions(a);
  }
}

bool K_ScaleTakesNoValue(const TK_RArray* Values) {
  const bool doubles = Values && Values->ElemSType.TypeCode == K_isDouble && !(Values->ElemSType.TypeFlags & 0xFF);
  if (!doubles) return true;
  const double* v = static_cast<const double*>(Values->FirstElemPtr());
  // One value strictly inside the bounds settles the answer. NaN fails both comparisons and does
  // not count.
  for (int32_t i = 0, n = Values->ALength(); i < n; ++i)
    if (K_SVLowerBound < v[i] && v[i] < K_SVUpperBound) return false;  // as K_OrdinaryValues keeps them
  return true;
}

bool K_StartFirstScale(TK_QzVAttrs& Attrs) {
  TK_QzVAttrs& a = Attrs;
  // a record as made: no set, no arrays of a scale, one value range
  if (a.SpecVals || a.RangeValues || a.RangeCaptions || a.RangeColors || a.VMin != a.VMax) return false;
  // what K_BuildVectorScale does over no ordinary value but for its arrays,
  // in its order
  if (a.RangeCount == 0 && !a.ValueType) a.RangeCount = 3;
  // With the set in place, the next build skips its own defaults for it, which is why the class
  // count is settled before this line. That build still counts the record as new because
  // RangeValues is null.
  K_SetUDRefField(&a.SpecVals, K_DefSpecValsSet, true);
  if (!a.ColorPath && K_DefColorPath) K_SetUDRefField(&a.ColorPath, K_DefColorPath, true);
  if (std::string p = K_GetDefCaptionPattern(a.PureValPatType == 0 ? 5 : a.PureValPatType); !p.empty())
    a.PureValToTextPat = p3::HString(p);
  if (std::string p = K_GetDefCaptionPattern(a.NamedValPatType == 0 ? 1 : a.NamedValPatType); !p.empty())
    a.NamedValToTextPat = p3::HString(p);
  // The full build reaches these formats while writing range captions, which it does not do for a
  // list of distinct values. Number formats need no step here, since equal limits skip them.
  if (!a.ValueType) SvCaptsFormats(a);
  return true;
}

// ---- classification and captions ----

void K_ClassifyVectorValues(const double* Values, int32_t Count, const TK_QzVAttrs& Attrs, std::string_view Units,
                            TK_SpecValsAssistant** Assistant, TK_ClassifyResult& Result, bool WantColors,
                            bool WantCaptions, const int32_t* NameInds) {
  const TK_QzVAttrs& a = Attrs;
  TK_SpecValsAssistant* own = nullptr;
  TK_SpecValsAssistant* asst = Assistant ? *Assistant : nullptr;
  // A record without a usable set gives an assistant over null, whose High is -1, so nSpec becomes
  // 0.
  if (!asst) asst = own = new TK_SpecValsAssistant(SvSpecValRecords(K_GetUDRefAt(&a.SpecVals)));
  const int32_t nSpec = asst->High() + 1;
  TK_RArray* bounds = SvArrayAt(a.RangeValues, K_isDouble);
  const double* b = static_cast<const double*>(TK_RArray::FirstElemPtr(bounds));
  const int32_t bHigh = TK_RArray::AHigh(bounds);

  Result.Classes.assign(size_t(std::max(Count, 0)), 0);
  Result.UsedSpecVals.assign(size_t(nSpec), 0);
  for (int32_t i = 0; i < Count; ++i) {
    const double v = Values[i];
    int32_t k;
    if (K_IsOrdinaryValue(v)) {
      // Without bounds every ordinary value falls into class 0.
      k = b ? K_DVIndOfInterval(b, bHigh, 8, v) : 0;
      // A list of n values has n classes but n + 1 intervals, so the index is shifted down by one;
      // intervals 0 and 1 both give class 0.
      if (k > 0 && a.ValueType) --k;
    } else if (nSpec > 0) {
      // A special value that matches no record is counted as special value 0.
      int32_t m = std::max(asst->IndexOfValue(v), 0);
      Result.UsedSpecVals[size_t(m)] = 1;
      // The added 1 keeps special value 0 apart from class 0: m = 0 gives -1 and m = 2 gives -3.
      k = -(m + 1);
    } else {
      k = std::numeric_limits<int32_t>::min();  // special, but there are no special values
    }
    Result.Classes[size_t(i)] = k;
  }

  auto specRec = [&](int32_t k) -> const void* {
    // The minimum integer is ruled out first, since negating it would overflow. Otherwise this
    // undoes the coding above: -3 gives record 2.
    return k < 0 && k != std::numeric_limits<int32_t>::min() ? asst->GetSpecVal(-k - 1) : nullptr;
  };
  if (WantColors) {
    TK_RArray* colors = SvArrayAt(a.RangeColors, K_isColor);
    // -1 marks an element without a colour; it remains where the class has no entry in the colour
    // array.
    Result.Colors.assign(size_t(std::max(Count, 0)), -1);
    for (int32_t i = 0; i < Count; ++i) {
      const int32_t k = Result.Classes[size_t(i)];
      if (k >= 0) {
        if (const void* p = TK_RArray::ElemPtr(colors, k)) std::memcpy(&Result.Colors[size_t(i)], p, 4);
      } else if (const void* r = specRec(k)) {
        Result.Colors[size_t(i)] = K_SpecValColor(r);
      }
    }
  }
  if (WantCaptions) {
    TK_RArray* texts = SvArrayAt(a.RangeCaptions, K_isString);
    TK_RArray* names = nullptr;
    TN_UDBase* capts = K_GetUDRefAt(&a.ElemCapts);
    // Names need both the vector and the indices; if the vector has another layout, names is null
    // and the name is set to an empty text.
    if (capts && NameInds) names = SvTextVectorValues(capts);
    p3::TStringList macros;
    macros.Add("Range=");
    macros.Add("Value=");
    const bool withNames = capts && NameInds;
    if (withNames) macros.Add("Name=");
    // The units are the same for all elements, so they are put in once, while the other macros are
    // set inside the loop.
    if (!Units.empty()) macros.Add("Units=" + std::string(Units));
    const std::string pat1 = a.PureValToTextPat.str(), pat2 = a.NamedValToTextPat.str();
    Result.Captions1.assign(size_t(std::max(Count, 0)), {});
    Result.Captions2.assign(size_t(std::max(Count, 0)), {});
    for (int32_t i = 0; i < Count; ++i) {
      const int32_t k = Result.Classes[size_t(i)];
      if (withNames) {
        const p3::HString* s = SvStrAt(names, NameInds[i]);
        macros.SetValue("Name", s ? s->view() : std::string_view());
      }
      std::string range, value;
      if (k >= 0) {
        if (const p3::HString* s = SvStrAt(texts, k)) range = s->str();
        value = a.ValueFormat.empty() ? p3::Format("%.*f", a.ValuePrec, Values[i])
                                      : p3::Format(a.ValueFormat.view(), Values[i]);
      } else if (const void* r = specRec(k)) {
        // Both macros take the caption, so a pattern with either one shows the text in place of
        // the number.
        range = value = K_SpecValCaption(r);
      } else {
        // no special values: neither a caption nor a colour
        Result.Captions1[size_t(i)].clear();
        Result.Captions2[size_t(i)].clear();
        continue;
      }
      macros.SetValue("Range", range);
      macros.SetValue("Value", value);
      Result.Captions1[size_t(i)] = K_MacroReplaceString(pat1, &macros, 1);
      Result.Captions2[size_t(i)] = K_MacroReplaceString(pat2, &macros, 1);
    }
  }
  // A new assistant passes to the caller, who must delete it. When the caller supplied one, own is
  // null and the delete does nothing.
  if (Assistant && !*Assistant)
    *Assistant = own;
  else
    delete own;
}
