// The diagram and table builders (see diagram_builder.h).
#include "atlas/diagram_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "atlas/document_services.h"
#include "atlas/special_values.h"
#include "atlas/system_types.h"
#include "base/searches.h"
#include "codes/data_spaces.h"
#include "platform/format.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"

namespace {

// How a target array's elements are written.
enum class DgbKind : uint8_t { None, Str, I32, U8, I16, F64, F32 };

// Only a plain base type gets a kind. A nil array, or any type flag in the low byte, gives None,
// and DgbPutNum and DgbPutText write nothing for None.
DgbKind DgbKindOf(const TK_RArray* a) {
  if (!a || (a->ElemSType.TypeFlags & 0xFF)) return DgbKind::None;
  switch (a->ElemSType.TypeCode) {
    case K_isString: return DgbKind::Str;
    case K_isInteger:
    case K_isHex:
    case K_isColor:
    case K_isUInt4: return DgbKind::I32;
    case K_isByte: return DgbKind::U8;
    case K_isShort:
    case K_isUInt2: return DgbKind::I16;
    case K_isDouble: return DgbKind::F64;
    case K_isFloat: return DgbKind::F32;
    default: return DgbKind::None;
  }
}

// k must be the kind DgbKindOf gave for this same array, since it decides how the bytes at p are
// treated. A text for a number array goes through the script value reader with the array's element
// type; the reader's message stays in err and is not passed on.
void DgbPutText(TK_RArray* a, DgbKind k, int32_t i, std::string_view s) {
  void* p = a ? a->ElemPtr(i) : nullptr;
  if (!p || k == DgbKind::None) return;
  if (k == DgbKind::Str) {
    // an unshared string of the array is rewritten in its own block
    p3::HString& h = *static_cast<p3::HString*>(p);
    h.SetLength(s.size());
    if (!s.empty()) std::memcpy(h.UniqueData(), s.data(), s.size());
  } else {
    std::string err;
    K_SPLValueFromString(p, s, err, a->ElemType());
  }
}

// integral matters only for String arrays: a row number 12 is written as "12" through %d, while a
// scale value 2.5 goes through %g, which keeps six significant digits. Integer targets drop the
// fraction, so 2.7 becomes 2.
void DgbPutNum(TK_RArray* a, DgbKind k, int32_t i, double v, bool integral) {
  void* p = a ? a->ElemPtr(i) : nullptr;
  if (!p) return;
  switch (k) {
    case DgbKind::Str: K_QzSetStr(p, integral ? p3::Format("%d", int32_t(v)) : p3::Format("%g", v)); break;
    case DgbKind::I32: {
      const int32_t x = int32_t(v);
      std::memcpy(p, &x, 4);
      break;
    }
    // The step through int32_t gives negative numbers a defined result: the colour -1 becomes 255
    // in a byte array.
    case DgbKind::U8: *static_cast<uint8_t*>(p) = uint8_t(int32_t(v)); break;
    case DgbKind::I16: {
      const int16_t x = int16_t(v);
      std::memcpy(p, &x, 2);
      break;
    }
    case DgbKind::F64: std::memcpy(p, &v, 8); break;
    case DgbKind::F32: {
      const float x = float(v);
      std::memcpy(p, &x, 4);
      break;
    }
    case DgbKind::None: break;
  }
}

// For arrays that the build writes in full: elements stay in place when the length already fits.
// HighColumn goes back to 0 first, so the length applies to a plain one-column array.
void DgbKeepLength(TK_RArray* a, int32_t n) {
  if (!a) return;
  a->HighColumn = 0;
  if (a->ALength() != n) a->ASetLength(n);
}

// Going through length zero drops the elements of an earlier build, unlike DgbKeepLength. Used
// where a build may leave some elements unwritten or appends them one by one.
void DgbSetLength(TK_RArray* a, int32_t n) {
  if (!a) return;
  a->ASetLength(0);
  a->HighColumn = 0;
  a->ASetLength(n);
}

// Every cell of a matrix and every element of an element array is written
// by each build, so an array of the right length keeps its elements (and
// the blocks of its strings) and only takes the new shape.
void DgbSetMatrix(TK_RArray* a, int32_t cols, int32_t rows) {
  if (!a) return;
  // The product is taken in 64 bits so that large counts can't overflow. Only the total has to
  // match: a 4 by 3 array has the 12 elements a 3 by 4 one needs, so it just gets HighColumn 2.
  if (cols > 0 && rows > 0 && int64_t(a->ALength()) == int64_t(cols) * rows) {
    a->HighColumn = cols - 1;
    return;
  }
  a->ASetLength(0);
  a->HighColumn = 0;
  a->ASetColsRows(cols, cols > 0 ? rows : 0);
}

// The first record of an attribute array when it is a TK_QzVAttrs record.
TK_QzVAttrs* DgbAttrsRecord(TK_RArray* a) {
  // Both the record size and the type name are checked before the cast, because Build reads and
  // writes the fields of the record through the returned pointer.
  if (!a || a->ALength() < 1 || a->ElemSize < int32_t(sizeof(TK_QzVAttrs))) return nullptr;
  TK_UDFieldsDescr* d = K_GetTypeDescr(a->ElemSType.TypeCode);
  if (!d || d->ObjName != "TK_QzVAttrs") return nullptr;
  return static_cast<TK_QzVAttrs*>(a->ElemPtr(0));
}

// A record-array object's records of a special-value set; nil otherwise.
TK_RArray* DgbSpecValRecords(TN_UDBase* obj) {
  auto* ra = obj && (obj->ClassFlags & K_RArrayObjBit) ? static_cast<TK_UDRArray*>(obj) : nullptr;
  TK_RArray* r = ra ? ra->R.get() : nullptr;
  if (!r || r->ElemSize < 29) return nullptr;
  TK_UDFieldsDescr* d = K_GetTypeDescr(r->ElemSType.TypeCode);
  return d && d->ObjName == "TK_QzDataSpecVal" ? r : nullptr;
}

// The array of a record field of a base type, nil for another type.
TK_RArray* DgbArrayAt(const p3::HRef& slot, int32_t typeCode) {
  TK_RArray* a = K_GetRArrayAt(&slot);
  return a && a->ElemSType.TypeCode == typeCode && !(a->ElemSType.TypeFlags & 0xFF) ? a : nullptr;
}

// Double values of a vector; nil for another element type.
const double* DgbDoubles(TK_UDVector* v, int32_t& n) {
  // The count is zeroed before any check, so a nil result comes with n = 0 and the callers' index
  // tests reject every position.
  n = 0;
  TK_RArray* a = v ? v->Values() : nullptr;
  if (!a || a->ElemSType.TypeCode != K_isDouble || (a->ElemSType.TypeFlags & 0xFF)) return nullptr;
  n = a->ALength();
  return static_cast<const double*>(a->FirstElemPtr());
}

// For every position of dst, the position in src of the element it shows
// (-1 absent); empty when the spaces are not linked.
std::vector<int32_t> DgbConv(TK_UDDCSSpace* src, TK_UDDCSSpace* dst) {
  std::vector<int32_t> out;
  if (!src || !dst) return out;
  // One entry per position of dst: out[2] == 5 means that position 2 of dst shows element 5 of
  // src. An empty dst gives the same empty result as unlinked spaces, so callers test only for
  // empty.
  out.assign(size_t(std::max(dst->Count(), 0)), -1);
  if (out.empty()) return out;
  if (!K_BuildDCSSpacesConvInds(src, dst, out.data())) out.clear();
  return out;
}

}  // namespace

// ---------------------------------------------------------------- base

TK_QzLDiagramAndTableBuilder0::~TK_QzLDiagramAndTableBuilder0() { Clear(); }

// Gives back the reference each row took in AddRow. Row has no destructor of its own, so the
// release must come before the vector is cleared.
void TK_QzLDiagramAndTableBuilder0::Clear() {
  for (Row& r : rows_) TK_RArray::ARelease(r.Attrs);
  rows_.clear();
}

// The vector is kept as a plain pointer and must outlive the builds that use the row; only the
// attribute records are counted.
void TK_QzLDiagramAndTableBuilder0::AddRow(const std::string& caption, TK_UDVector* vector, TN_UDBase* attrsObj) {
  Row r;
  r.Caption = caption;
  r.Vector = vector;
  auto* ra = attrsObj && (attrsObj->ClassFlags & K_RArrayObjBit) ? static_cast<TK_UDRArray*>(attrsObj) : nullptr;
  r.Attrs = TK_RArray::AAddRef(ra ? ra->R.get() : nullptr);
  rows_.push_back(std::move(r));
}

// ---------------------------------------------------------------- builder

void TK_QzLDiagramAndTableBuilder1::SetSubspaces(TK_UDDCSSpace* marked, TK_UDDCSSpace* extra2,
                                                 TK_UDDCSSpace* crossRef, TK_UDVector* elemNames,
                                                 TK_UDDCSSpace* extra3) {
  marked_ = marked;
  extra2_ = extra2;
  crossRef_ = crossRef;
  elemNames_ = elemNames;
  extra3_ = extra3;
}

// Must run before Build, which writes through the pointers found here. The arrays stay the
// component's, so the component has to live on, and binding must be repeated if its arrays are
// replaced.
void TK_QzLDiagramAndTableBuilder1::SetTarget(TN_UDBase* comp, const std::string& headerText) {
  target_ = comp;
  auto par = [comp](const char* name) { return K_QzGetUserPar(comp, name); };
  lhColNames_ = par("LHColNames");
  values_ = par("Values");
  colors_ = par("Colors");
  valTexts_ = par("ValTexts");
  valStyleInds_ = par("ValStyleInds");
  rowStyleInds_ = par("RowStyleInds");
  rowNames_ = par("RowNames");
  // "LHRowNames" is only a fallback: when a component has both, "RowNames" is the one filled.
  if (!rowNames_) rowNames_ = par("LHRowNames");
  lhRowNums_ = par("LHRowNums");
  crRowNames_ = par("CRRowNames");
  crRowNums_ = par("CRRowNums");
  funcsMin_ = par("FuncsMin");
  funcsMax_ = par("FuncsMax");
  funcsBase_ = par("FuncsBase");
  funcsTicks_ = par("FuncsTicks");
  axisStep10_ = par("AxisTickStep10");
  axisStep5_ = par("AxisTickStep5");
  axisStep1_ = par("AxisTickStep1");
  axisMarkText_ = par("AxisMarkText");
  axisTickFormat_ = par("AxisTickFormat");
  useColors_ = par("UseColors");
  K_QzSetUserParStr(comp, "HeaderText", headerText);
}

// The steps depend on each other: rsel fixes the matrix columns, order_ the matrix rows, and both
// must be settled before the arrays are sized. Step 4 collects the marks that step 6 writes, and
// step 5 may find the element names that step 6 uses.
void TK_QzLDiagramAndTableBuilder1::Build(int32_t colorPathInd, int32_t elemCount, const int32_t* elemInds,
                                          int32_t rowCount, const int32_t* rowInds, bool keepScales) {
  // 1. rows
  std::vector<int32_t> rsel;
  if (rowCount > 0 && rowInds) {
    // Indices out of range are skipped and repeated ones kept: with three rows, the list 2, 5, 0
    // gives columns for rows 2 and 0. A list with no valid index selects nothing, not everything.
    for (int32_t k = 0; k < rowCount; ++k)
      if (rowInds[k] >= 0 && rowInds[k] < RowCount()) rsel.push_back(rowInds[k]);
  } else {
    for (int32_t k = 0; k < RowCount(); ++k) rsel.push_back(k);
  }
  const int32_t nr = int32_t(rsel.size());
  // Emptied first because a row without an attribute record writes none of the scale settings.
  for (TK_RArray* a : {lhColNames_, funcsMin_, funcsMax_, funcsBase_, funcsTicks_, axisStep10_, axisStep5_,
                       axisStep1_, axisMarkText_, axisTickFormat_})
    DgbSetLength(a, nr);

  // 2. elements, in the given order or by the first row's values
  TK_UDVector* v0 = nr > 0 ? rows_[size_t(rsel[0])].Vector : nullptr;
  // The first selected row's vector sets the element subspace. Positions in order_, markPos and
  // rank all refer to it, and the other rows are mapped onto it in step 5.
  elemCSS_ = v0 ? v0->GetDCSSpace() : nullptr;
  const int32_t n0 = v0 ? v0->VLength() : 0;
  order_.clear();
  if (elemCount > 0 && elemInds) {
    for (int32_t k = 0; k < elemCount; ++k)
      if (elemInds[k] >= 0 && elemInds[k] < n0) order_.push_back(elemInds[k]);
  } else {
    order_.resize(size_t(n0));
    for (int32_t k = 0; k < n0; ++k) order_[size_t(k)] = k;
  }
  int32_t ne = int32_t(order_.size());
  int32_t nv0 = 0;
  const double* d0 = DgbDoubles(v0, nv0);
  // Bit 0 wins when both bits are set. Sorting descending, the values 5, NaN, 9, 5 give the order
  // 2, 0, 3, 1.
  if ((Options & 3) && d0 && ne > 1) {
    // a stable sort (equal values keep their given order); special values
    // ("no data" and the like, NaN too) come after every ordinary value in
    // either direction, in their given order: a reader looks for the
    // largest or smallest values first, not for the territories without one
    const bool down = Options & 1;
    auto special = [d0, nv0](int32_t i) { return i >= nv0 || !K_IsOrdinaryValue(d0[i]); };
    std::stable_sort(order_.begin(), order_.end(), [&](int32_t x, int32_t y) {
      const bool sx = special(x), sy = special(y);
      // Two special values compare as equal, which keeps the ordering consistent for
      // std::stable_sort and leaves them in their given order.
      if (sx || sy) return !sx && sy;
      return down ? d0[x] > d0[y] : d0[x] < d0[y];
    });
  }

  // 3. matrices
  const DgbKind kValues = DgbKindOf(values_), kColors = DgbKindOf(colors_), kTexts = DgbKindOf(valTexts_),
                kStyles = DgbKindOf(valStyleInds_);
  for (TK_RArray* a : {values_, colors_, valTexts_, valStyleInds_}) DgbSetMatrix(a, nr, ne);
  DgbKeepLength(rowStyleInds_, ne);

  // 4. the marked element and the element marks (by code index)
  int32_t markPos = -1;
  if (marked_ && elemCSS_ && marked_->Count() > 0) {
    // c[0] is the position in the element subspace of the first marked element. It need not be
    // among the elements selected in order_; its ticks are written all the same.
    std::vector<int32_t> c = DgbConv(elemCSS_, marked_);
    if (!c.empty() && c[0] >= 0 && c[0] < n0) markPos = c[0];
  }
  // With no marked element there is no tick value to write, so the array is emptied after having
  // been sized with the other per-row arrays.
  if (markPos < 0 && funcsTicks_) funcsTicks_->ASetLength(0);
  TK_UDDCSpace* space = elemCSS_ ? elemCSS_->GetDCSpace() : nullptr;
  // Indexed by code, not by position, so step 6 looks a mark up through the code of each element.
  // Codes outside the code space are ignored by markCode.
  std::vector<uint8_t> marks(size_t(space ? std::max(space->ItemsCount(), 0) : 0), 0);
  auto markCode = [&](int32_t pos, uint8_t m) {
    const int32_t code = elemCSS_->Entry(pos);
    if (code >= 0 && size_t(code) < marks.size()) marks[size_t(code)] = m;
  };
  if (markPos >= 0) markCode(markPos, 1);
  // Later marks overwrite earlier ones: an element that is marked and also in both extra subspaces
  // ends with style 3.
  for (auto [ss, m] : {std::pair<TK_UDDCSSpace*, uint8_t>{extra2_, 2}, {extra3_, 3}}) {
    if (!ss || !elemCSS_) continue;
    for (int32_t p : DgbConv(elemCSS_, ss))
      if (p >= 0) markCode(p, m);
  }

  // 5. the rows
  const int32_t nCSS = elemCSS_ ? elemCSS_->Count() : 0;
  for (int32_t h = 0; h < nr; ++h) {
    const Row& r = rows_[size_t(rsel[size_t(h)])];
    TK_QzVAttrs* a = DgbAttrsRecord(r.Attrs);
    TK_UDVector* vec = r.Vector;
    int32_t nv = 0;
    const double* vals = DgbDoubles(vec, nv);
    if (a) {
      if (a->Units.empty() && vec) a->Units = p3::HString(K_QzGetStrField(vec, 16));
      // The scale is rebuilt in the attribute record itself, so the change is seen by other
      // holders of that record. It must precede the lines below, which copy its limits and step
      // into the target.
      if (!keepScales && vec) K_BuildVectorScale(*a, vec->Values(), colorPathInd);
      DgbPutNum(funcsMin_, DgbKindOf(funcsMin_), h, a->VMin, false);
      DgbPutNum(funcsMax_, DgbKindOf(funcsMax_), h, a->VMax, false);
      DgbPutNum(funcsBase_, DgbKindOf(funcsBase_), h, a->VBase, false);
      DgbPutNum(axisStep10_, DgbKindOf(axisStep10_), h, a->VStep, false);
      // The finer ticks are derived from the main step: a VStep of 20 gives 20, 10 and 2.
      DgbPutNum(axisStep5_, DgbKindOf(axisStep5_), h, a->VStep / 2, false);
      DgbPutNum(axisStep1_, DgbKindOf(axisStep1_), h, a->VStep / 10, false);
      DgbPutText(axisMarkText_, DgbKindOf(axisMarkText_), h, a->UnitsText.view());
      DgbPutText(axisTickFormat_, DgbKindOf(axisTickFormat_), h, a->VFormat.view());
      // Without a names vector, the first selected row whose record has element captions supplies
      // the names for step 6.
      if (!elemNames_) elemNames_ = dynamic_cast<TK_UDVector*>(K_GetUDRefAt(&a->ElemCapts));
    }
    DgbPutText(lhColNames_, DgbKindOf(lhColNames_), h, r.Caption);

    // where each element of the element subspace is in this row's vector
    std::vector<int32_t> conv;
    bool mapped = false;
    TK_UDDCSSpace* vcss = vec ? vec->GetDCSSpace() : nullptr;
    if (vcss != elemCSS_) {
      mapped = true;
      conv = DgbConv(vcss, elemCSS_);
      // If the two subspaces are not linked, conv comes back empty and is filled with -1 here, so
      // the whole row shows as absent.
      conv.resize(size_t(std::max(nCSS, n0)), -1);
    }
    // Turns a position in the element subspace into an index into vals. Every failure, such as a
    // row without double values or an index past its end, becomes -1, so callers test only the
    // sign.
    auto srcOf = [&](int32_t pos) -> int32_t {
      const int32_t s = mapped ? (size_t(pos) < conv.size() ? conv[size_t(pos)] : -1) : pos;
      return vals && s >= 0 && s < nv ? s : -1;
    };

    TK_SpecValsAssistant asst(a ? DgbSpecValRecords(K_GetUDRefAt(&a->SpecVals)) : nullptr);
    const void* absent = asst.GetSpecVal(a ? a->AbsDataInd : 0);
    TK_RArray* bounds = a ? DgbArrayAt(a->RangeValues, K_isDouble) : nullptr;
    const double* b = static_cast<const double*>(TK_RArray::FirstElemPtr(bounds));
    const int32_t bHigh = TK_RArray::AHigh(bounds);
    TK_RArray* rangeColors = a && colors_ ? DgbArrayAt(a->RangeColors, K_isColor) : nullptr;
    const bool fixedScale = a && a->ValueType;
    const std::string valueFormat = a ? a->ValueFormat.str() : std::string();
    const int32_t valuePrec = a ? a->ValuePrec : 0;

    if (markPos >= 0 && funcsTicks_) {
      const int32_t s = srcOf(markPos);
      // An absent marked element still gets a tick, at the absent record's value or at 0 without
      // one.
      DgbPutNum(funcsTicks_, DgbKindOf(funcsTicks_), h, s >= 0 ? vals[s] : (absent ? K_SpecValValue(absent) : 0),
                false);
    }
    for (int32_t i = 0; i < ne; ++i) {
      const int32_t s = srcOf(order_[size_t(i)]);
      // The matrix is stored row by row with nr columns: with three columns, element 2 of row 1 is
      // cell 7.
      const int32_t cell = i * nr + h;
      double v;
      const void* specVal = nullptr;
      bool special;
      if (s < 0) {
        special = true;
        specVal = absent;
        // Without a record for absent data the cell takes the general no-data value, colour -1 and
        // an empty text.
        v = specVal ? K_SpecValValue(specVal) : K_NoDataValue();
      } else {
        v = vals[s];
        special = !K_IsOrdinaryValue(v) && a;
        // A special value that the set doesn't list has a negative index and is shown as the set's
        // first record.
        if (special) specVal = asst.GetSpecVal(std::max(asst.IndexOfValue(v), 0));
      }
      DgbPutNum(values_, kValues, cell, v, false);
      if (special) {
        if (colors_) DgbPutNum(colors_, kColors, cell, specVal ? K_SpecValColor(specVal) : -1, true);
        if (valTexts_) DgbPutText(valTexts_, kTexts, cell, specVal ? K_SpecValCaption(specVal) : std::string());
        DgbPutNum(valStyleInds_, kStyles, cell, 1, true);
        continue;
      }
      if (colors_) {
        int32_t k = b ? K_DVIndOfInterval(b, bHigh, 8, v) : 0;
        // With ValueType set, interval numbers above 0 shift down by one: 3 reads colour 2, while
        // 0 and 1 both read colour 0.
        if (k > 0 && fixedScale) --k;
        int32_t c = -1;
        // c stays -1 when the row has no colour for this interval.
        if (const void* p = TK_RArray::ElemPtr(rangeColors, k)) std::memcpy(&c, p, 4);
        DgbPutNum(colors_, kColors, cell, c, true);
      }
      if (valTexts_)
        DgbPutText(valTexts_, kTexts, cell,
                   valueFormat.empty() ? p3::Format("%.*f", valuePrec, v) : p3::Format(valueFormat, v));
      DgbPutNum(valStyleInds_, kStyles, cell, 0, true);
    }
  }

  // 6. element rows: numbers, marks, names, cross references
  const bool elems = ne > 0 && elemCSS_;
  // Outside the early return, so that a build without elements also clears the names and numbers
  // of the previous one.
  for (TK_RArray* arr : {lhRowNums_, rowNames_}) DgbKeepLength(arr, elems ? ne : 0);
  DgbSetLength(crRowNames_, 0);
  DgbSetLength(crRowNums_, 0);
  if (!elems) return;
  std::vector<int32_t> nameConv;
  TK_RArray* names = nullptr;
  if (elemNames_ && rowNames_) {
    TK_RArray* nv = elemNames_->Values();
    // Names are taken only from a String vector; with another element type nameOf falls back to
    // the code space.
    if (nv && nv->ElemSType.TypeCode == K_isString && !(nv->ElemSType.TypeFlags & 0xFF)) {
      names = nv;
      TK_UDDCSSpace* ncss = elemNames_->GetDCSSpace();
      if (ncss != elemCSS_) nameConv = DgbConv(ncss, elemCSS_);
    }
  }
  // without an element-names vector the names are those of the element
  // subspace's code space
  auto nameOf = [&](int32_t pos) -> std::string {
    if (!names) {
      const int32_t code = space ? elemCSS_->Entry(pos) : -1;
      return code >= 0 && code < space->ItemsCount() ? space->PItemInfo(1, code)->str() : std::string();
    }
    const int32_t s = elemNames_->GetDCSSpace() != elemCSS_
                          ? (size_t(pos) < nameConv.size() ? nameConv[size_t(pos)] : -1)
                          : pos;
    const void* p = s >= 0 ? names->ElemPtr(s) : nullptr;
    return p ? K_QzGetStr(p) : std::string();
  };
  const DgbKind kNums = DgbKindOf(lhRowNums_), kRowStyles = DgbKindOf(rowStyleInds_), kNames = DgbKindOf(rowNames_);
  for (int32_t i = 0; i < ne; ++i) {
    const int32_t pos = order_[size_t(i)];
    DgbPutNum(lhRowNums_, kNums, i, i + 1, true);
    const int32_t code = elemCSS_->Entry(pos);
    DgbPutNum(rowStyleInds_, kRowStyles, i, code >= 0 && size_t(code) < marks.size() ? marks[size_t(code)] : 0,
              true);
    if (rowNames_) DgbPutText(rowNames_, kNames, i, nameOf(pos));
  }
  if (!crRowNames_ && !crRowNums_) return;
  // The cross-reference lists follow the order of this subspace, not that of order_.
  TK_UDDCSSpace* cross = crossRef_ ? crossRef_ : space ? space->CreateDCSSpace({}, -1, {}) : nullptr;
  std::vector<int32_t> cc = DgbConv(elemCSS_, cross);
  if (cc.empty()) return;
  // The inverse of order_: with five elements and the order 4, 0, 2, rank holds 1, -1, 2, -1, 0.
  // An element's cross-reference number is its rank plus one, the same number lhRowNums_ shows for
  // it.
  std::vector<int32_t> rank(size_t(std::max(n0, 0)), -1);
  for (int32_t i = 0; i < ne; ++i) rank[size_t(order_[size_t(i)])] = i;
  const DgbKind kCRNames = DgbKindOf(crRowNames_), kCRNums = DgbKindOf(crRowNums_);
  for (int32_t p : cc) {
    // Elements left out of this build have no row to refer to, so neither list gets an entry.
    // Names and numbers therefore stay paired by index.
    if (p < 0 || p >= n0 || rank[size_t(p)] < 0) continue;
    if (crRowNums_) {
      const int32_t n = crRowNums_->ALength();
      crRowNums_->ASetLength(n + 1);
      DgbPutNum(crRowNums_, kCRNums, n, rank[size_t(p)] + 1, true);
    }
    if (crRowNames_) {
      const int32_t n = crRowNames_->ALength();
      crRowNames_->ASetLength(n + 1);
      DgbPutText(crRowNames_, kCRNames, n, nameOf(p));
    }
  }
}
