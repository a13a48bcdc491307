// The correlation portrait's preparation contexts: the picture (points,
// colours, labels, guide lines, tick steps, picture size and layout) and
// its legend, and the template look-ups of the portrait editor.
#include "raster/portrait_preparation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "atlas/data_objects.h"
#include "atlas/portrait.h"
#include "atlas/special_values.h"
#include "atlas/system_types.h"
#include "base/file_environment.h"
#include "base/ini_values.h"
#include "codes/data_spaces.h"
#include "codes/data_vectors.h"
#include "comp/chart_components.h"
#include "draw/font_objects.h"
#include "comp/map_layer.h"
#include "comp/panel.h"
#include "comp/text_boxes.h"
#include "comp/text_records.h"
#include "comp/user_params.h"
#include "geo/lines_layer.h"
#include "geo/points_layer.h"
#include "platform/exceptions.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "raster/map_layer_search.h"
#include "tree/binary_archive.h"
#include "tree/objects.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/references.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"

namespace {

// ---- packed fields ----
template <class T>
T Get(const void* rec, int32_t ofs) {
  // The records are raw bytes with fields at fixed offsets, which need not be aligned for T;
  // copying the bytes avoids a misaligned access.
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(rec) + ofs, sizeof(T));
  return v;
}
template <class T>
void Put(void* rec, int32_t ofs, T v) {
  std::memcpy(static_cast<uint8_t*>(rec) + ofs, &v, sizeof(T));
}
// Gives the first record, or null for a missing or empty array. The prepare methods test this once
// and then use plain offsets.
uint8_t* RecOf(TK_RArray* a) {
  return a && a->ALength() > 0 ? static_cast<uint8_t*>(a->ElemPtr(0)) : nullptr;
}
TK_RArray* PlanesOf(uint8_t* rec) {
  return rec ? K_GetRArrayAt(rec + K_cpoPlanes) : nullptr;
}
uint8_t* PlaneOf(TK_RArray* planes, int32_t i) {
  return static_cast<uint8_t*>(TK_RArray::ElemPtr(planes, i));
}
// A plane holds one slot for each of X, Y and Z; the address is the plane, plus the slot's offset,
// plus the field's offset in the slot.
TN_UDBase* SlotObj(const uint8_t* plane, int32_t slot, int32_t field) {
  return K_GetUDRefAt(plane + slot + field);
}
std::string SlotCaption(const uint8_t* plane, int32_t slot) {
  return K_QzGetStr(plane + slot + K_CorPictSlotCaption);
}

// Both bounds are excluded, and NaN fails both comparisons, so special values and NaN count as no
// value.
bool Between(double v) {
  return K_SVLowerBound < v && v < K_SVUpperBound;
}

// ---- component fields ----
TN_RCompVis* VisParams(TN_UDBase* c) {
  // Null for a null object or one that is not a visual component. The size and position helpers
  // below rely on it: they read 0, 0 or write nothing.
  auto* v = dynamic_cast<TN_UDCompVis*>(c);
  return v ? v->GetStaticParams() : nullptr;
}
TFPoint CompSize(TN_UDBase* c) {
  TN_RCompVis* p = VisParams(c);
  return p ? p->CCoords.CCSize.Get() : TFPoint{0, 0};
}
TFPoint CompPos(TN_UDBase* c) {
  TN_RCompVis* p = VisParams(c);
  return p ? p->CCoords.CCPos.Get() : TFPoint{0, 0};
}
void SetCompSize(TN_UDBase* c, double w, double h) {
  if (TN_RCompVis* p = VisParams(c)) p->CCoords.CCSize = TFPoint{float(w), float(h)};
}
void SetCompPos(TN_UDBase* c, double x, double y) {
  if (TN_RCompVis* p = VisParams(c)) p->CCoords.CCPos = TFPoint{float(x), float(y)};
}

// The first value of a named parameter, written by its element type.
void SetParNum(TN_UDCompBase* c, const std::string& name, double v) {
  // The value is looked up by name, so a template without this parameter is simply left as it is.
  TN_OneUserParam* up = c ? N_GetUserParPtr(c->R.get(), name) : nullptr;
  TK_RArray* a = up ? up->UPValue.Get() : nullptr;
  void* e = TK_RArray::FirstElemPtr(a);
  if (!e) return;
  switch (a->ElemType().TypeCode) {
    case K_isDouble:
      Put<double>(e, 0, v);
      break;
    case K_isFloat:
      Put<float>(e, 0, float(v));
      break;
    case K_isInteger:
    case K_isColor:
    case K_isHex:
      // Whole-number types are rounded, not cut off: 2.6 is stored as 3. A flag of -1 stays -1
      // here and becomes 255 in a byte parameter.
      Put<int32_t>(e, 0, int32_t(std::lround(v)));
      break;
    case K_isByte:
      Put<uint8_t>(e, 0, uint8_t(int32_t(std::lround(v))));
      break;
    default:
      break;
  }
}
void SetParStr(TN_UDCompBase* c, const std::string& name, const std::string& s) {
  TN_OneUserParam* up = c ? N_GetUserParPtr(c->R.get(), name) : nullptr;
  TK_RArray* a = up ? up->UPValue.Get() : nullptr;
  void* e = TK_RArray::FirstElemPtr(a);
  // A parameter of another type is left alone, since its element does not hold a string.
  if (e && a->ElemType().TypeCode == K_isString) K_QzSetStr(e, s);
}

// A copy of a template sub-tree: every object copied with its fields; the
// pairs (template object, copy) are collected for the relinking below.
TN_UDBase* CopyNodes(TN_UDBase* src, TK_UDReplaceMap& copies) {
  if (!src) return nullptr;
  TN_UDBase* c;
  if (auto* comp = dynamic_cast<TN_UDCompBase*>(src)) {
    // A component gets params of its own record type, then the whole
    // record of the template (the class's own part too: a 2D space's
    // ranges, an axis's font and space), then what its class copies itself.
    auto* cc = static_cast<TN_UDCompBase*>(comp->Clone(false));
    cc->SetDefParams();
    cc->TK_UDRArray::CopyFields(comp);
    cc->CopyFields(comp);
    c = cc;
  } else {
    c = src->Clone(true);
  }
  // The pair is noted for each object, containers included, because a reference may name any
  // object of the sub-tree.
  copies.emplace_back(src, c);
  for (int i = 0; i < src->DirLength(); ++i)
    if (TN_UDBase* ch = src->DirChild(i)) c->AddOneChild(CopyNodes(ch, copies));
  return c;
}
// References of the copies that name objects of the copied sub-tree (an
// axis's 2D space, a set-params entry's source) are moved to their copies,
// so that the working tree never draws from or writes into the template.
void RelinkCopies(TN_UDBase* o, const TK_UDReplaceMap& copies) {
  // Only objects with a record array hold such references. The scan visits each reference place in
  // the record, and the walk below carries it down the copy's children.
  if (auto* ra = dynamic_cast<TK_UDRArray*>(o))
    K_ScanRArrayUDRefs(
        ra->R.get(), {},
        [&](void* place, bool counted, const std::string&, int32_t) {
          // A target that is not in the map lies outside the copied sub-tree; that reference stays
          // as it is and the copy shares the object with the template.
          if (TN_UDBase* n = K_FindInReplaceMap(copies, K_GetUDRefAt(place))) K_SetUDRefField(place, n, counted);
        },
        false);
  for (int i = 0; i < o->DirLength(); ++i)
    if (TN_UDBase* ch = o->DirChild(i)) RelinkCopies(ch, copies);
}
// Works in two passes, because a reference can name an object that is copied later than its
// holder. The result has no owner yet: AddCopy hangs it under a parent, the init functions count
// it and keep it in Held.
TN_UDBase* CopyTree(TN_UDBase* src) {
  TK_UDReplaceMap copies;
  TN_UDBase* c = CopyNodes(src, copies);
  if (!c) return nullptr;
  // Ordered by the address of the template object for the look-ups. std::less is used because it
  // guarantees a total order of unrelated pointers, which the plain operator does not.
  std::sort(copies.begin(), copies.end(),
            [](const auto& a, const auto& b) { return std::less<const TN_UDBase*>()(a.first, b.first); });
  RelinkCopies(c, copies);
  return c;
}
// A null template gives null and leaves the parent unchanged, so callers test the result, not the
// template.
TN_UDBase* AddCopy(TN_UDBase* parent, TN_UDBase* tmpl, const std::string& name = {}) {
  TN_UDBase* c = CopyTree(tmpl);
  if (!c) return nullptr;
  if (!name.empty()) c->ObjName = p3::HString(name);
  parent->AddOneChild(c);
  return c;
}
// The index is clamped into the folder: with 5 children 9 gives the last one and -3 the first.
// Null is returned only for a missing or empty folder or an empty place in it.
TN_UDBase* TemplateAt(TN_UDBase* folder, int32_t ind) {
  const int n = TN_UDBase::DirLength(folder);
  if (n <= 0) return nullptr;
  return folder->DirChild(std::max(0, std::min(n - 1, ind)));
}

// A colour vector "UDColors" of the item colours, bound by item index.
TK_UDVector* ColorVector(const std::vector<int32_t>& colors) {
  // Entry i is the colour of point i, so the caller has to pass the colours in the order in which
  // the points are added.
  TK_UDVector* v = K_CreateUDVector("UDColors", int32_t(colors.size()), nullptr, TK_SPLDataType(K_isColor, 0));
  if (!colors.empty()) std::memcpy(v->PData(), colors.data(), colors.size() * 4);
  return v;
}
TK_UDVector* TextVector(const std::vector<std::string>& texts) {
  TK_UDVector* v = K_CreateUDVector("UDLabels", int32_t(texts.size()), nullptr, TK_SPLDataType(K_isString, 0));
  for (size_t i = 0; i < texts.size(); ++i) K_QzSetStr(v->PElem(int32_t(i)), texts[i]);
  return v;
}

// A marker copy drawing the point layer (and coloured by the vector).
TN_UDMapLayer* AddMarker(TN_UDBase* parent, TN_UDBase* tmpl, TN_UDPoints* points, TK_UDVector* colors, int32_t color,
                         float w, float h) {
  // The copy is hung under the parent first and then bound to its data. colors may be null, as for
  // the legend's block with a single symbol.
  auto* m = dynamic_cast<TN_UDMapLayer*>(AddCopy(parent, tmpl));
  if (!m) return nullptr;
  TN_CMapLayer* c = m->GetStaticCMapLayer();
  if (!c) return m;
  c->MLFillColor = color;
  // The size is replaced only when both sides are given; with either at 0 the template's own sign
  // size stays.
  if (w != 0 && h != 0) c->MLSignSize = TFPoint{w, h};
  K_SetUDRefField(c->MLCObj.Raw, points, true);
  K_SetUDRefField(c->MLVect[0].Raw, colors, true);
  // Run-time arrays belong to the data the layer had before, so they are dropped after the
  // references have changed.
  m->ClearRunTimeArrays();
  return m;
}

void SetText(TN_UDBase* label, const std::string& text) {
  // The text goes into the aliase of any object; a text box also gets it as both its shown and its
  // source text, so the two agree.
  label->ObjAliase = p3::HString(text);
  if (auto* tb = dynamic_cast<TN_UDTextBox*>(label)) {
    tb->GetStaticParams()->CTextBox.TBText.Assign(text);
    tb->GetStaticParams()->CTextBox.TBSrcText.Assign(text);
  }
}

// Ring position j (from 0) of the coinciding-points spreading.
void RingOffset(int32_t j, int32_t& dx, int32_t& dy) {
  // Ring r is the border of a square and holds 8 * r places. Position 0 gives (1, -1), position 7
  // gives (0, -1), and position 8 opens ring 2 with (2, -2).
  int32_t r = 1;
  while (j >= 8 * r) {
    j -= 8 * r;
    ++r;
  }
  // Each side of the ring takes 2 * r places; side is its number and k the step along it.
  const int32_t side = j / (2 * r), k = j % (2 * r);
  switch (side) {
    case 0:
      dx = r;
      dy = -r + k;
      break;  // right side upwards
    case 1:
      dy = r;
      dx = r - k;
      break;  // top side leftwards
    case 2:
      dx = -r;
      dy = r - k;
      break;  // left side downwards
    default:
      dy = -r;
      dx = -r + k;
      break;  // bottom side rightwards
  }
}

// A range with no length is widened by 0.5 on each side.
void Widen(double& lo, double& hi) {
  // A range 3 .. 3 becomes 2.5 .. 3.5, which keeps the scales from dividing by zero. Reversed or
  // non-finite ranges are not touched.
  if (!(hi - lo > 0) && std::isfinite(lo) && std::isfinite(hi) && lo == hi) {
    lo -= 0.5;
    hi += 0.5;
  }
}

// The record the preparation reads of a vector or an attribute object: the
// last one (an open editor's working copy) when Work is set, else the first.
void* ReadRecord(TN_UDBase* o, bool work) {
  // The class flag is tested before the static cast, so an object without a record array gives
  // null, as does one with an empty array.
  auto* ra = o && (o->ClassFlags & K_RArrayObjBit) ? static_cast<TK_UDRArray*>(o) : nullptr;
  TK_RArray* r = ra ? ra->R.get() : nullptr;
  if (!r || r->ALength() == 0) return nullptr;
  return r->ElemPtr(work ? r->ALength() - 1 : 0);
}
TK_RArray* VectorValues(TK_UDVector* v, bool work) {
  // The stored values are used without Work. With it they come from the last record, and again
  // from the stored ones when there is no record.
  if (!v || !work) return v ? v->Values() : nullptr;
  void* rec = ReadRecord(v, true);
  return rec ? K_GetRArrayAt(rec) : v->Values();
}
TK_QzVAttrs* AttrsRecord(TN_UDBase* a, bool work) {
  // The stored attributes decide whether the object counts at all; only then is the working copy
  // taken instead.
  TK_QzVAttrs* first = K_VAttrsRecord(a);
  return first && work ? static_cast<TK_QzVAttrs*>(ReadRecord(a, true)) : first;
}

// The values of a vector by code-space element (its subspace's entries).
struct ValueIndex {
  TK_UDVector* v = nullptr;
  const double* d = nullptr;
  std::vector<int32_t> pos;  // element -> value position, -1 none
  // Turns the vector's positions into a table by element number, so that the X, Y and Z vectors
  // can be matched even when their subspaces differ in order or extent.
  ValueIndex(TN_UDBase* o, int32_t elements, bool work) : v(K_AsUDVector(o)) {
    TK_UDDCSSpace* ss = v ? v->GetDCSSpace() : nullptr;
    TK_RArray* vals = VectorValues(v, work);
    // Without a subspace or with values other than doubles v becomes null, which marks the whole
    // index as unusable.
    if (!ss || TK_RArray::ElemType(vals).TypeCode != K_isDouble) {
      v = nullptr;
      return;
    }
    d = static_cast<const double*>(TK_RArray::FirstElemPtr(vals));
    pos.assign(size_t(std::max(elements, 0)), -1);
    // The subspace and the value array can differ in length; only positions present in both are
    // used.
    const int32_t n = std::min(ss->Count(), TK_RArray::ALength(vals));
    const int32_t* inds = ss->Inds();
    // Going backwards lets the first position win when an element occurs twice: for the entries 4,
    // 2, 4 element 4 gets position 0. Elements outside the space are ignored.
    for (int32_t p = n - 1; p >= 0; --p)
      if (inds[p] >= 0 && inds[p] < elements) pos[size_t(inds[p])] = p;
  }
  // e has to lie within the element count given to the constructor. Value may be called only after
  // Has returned true, because it indexes with the stored position.
  bool Has(int32_t e) const { return v && pos[size_t(e)] >= 0; }
  double Value(int32_t e) const { return d[pos[size_t(e)]]; }
};

// Minimum and maximum of a vector's ordinary values.
void VectorMinMax(TN_UDBase* o, bool work, double& lo, double& hi, bool& any) {
  // Extends the lo and hi passed in instead of starting anew, so one pair can collect several
  // planes. any stays false when no ordinary value was met and tells the caller that lo and hi are
  // still the start values.
  TK_RArray* vals = VectorValues(K_AsUDVector(o), work);
  if (TK_RArray::ElemType(vals).TypeCode != K_isDouble) return;
  const double* d = static_cast<const double*>(TK_RArray::FirstElemPtr(vals));
  for (int32_t i = 0; i < TK_RArray::ALength(vals); ++i)
    if (Between(d[i])) {
      lo = std::min(lo, d[i]);
      hi = std::max(hi, d[i]);
      any = true;
    }
}

// No marks array means that every element is wanted, and PlaneValues fills it in. An array that
// exists but is empty keeps the plane out of the picture.
bool MarksDrawable(const uint8_t* plane) {
  TK_RArray* m = K_GetRArrayAt(plane + K_cppMarks);
  return !m || m->ALength() > 0;
}

// The names of the elements: the first alias vector of the code space
// when there is one, else the space's names.
class ElemNames {
public:
  explicit ElemNames(TK_UDDCSpace* cs) : cs_(cs) {
    TN_UDBase* dir = cs->GetAliasesDir();
    TK_UDVector* a = dir ? K_AsUDVector(dir->DirChild(0)) : nullptr;
    if (!a || a->VElemType().TypeCode != K_isString) return;
    // Set only for a vector of strings; otherwise alias_ stays null and each name comes from the
    // space.
    alias_ = a;
    pos_.assign(size_t(cs->ItemsCount()), -1);
    if (TK_UDDCSSpace* ss = a->GetDCSSpace()) {
      for (int32_t p = std::min(ss->Count(), a->VLength()) - 1; p >= 0; --p)
        if (const int32_t e = ss->Inds()[p]; e >= 0 && e < int32_t(pos_.size())) pos_[size_t(e)] = p;
    } else {
      // Without a subspace the aliases are taken in element order: position e names element e.
      for (int32_t e = 0; e < std::min(a->VLength(), int32_t(pos_.size())); ++e) pos_[size_t(e)] = e;
    }
  }
  std::string operator()(int32_t e) const {
    // The choice is made for each element: one without an alias still gets the space's name, and
    // an empty text when that is missing too.
    if (alias_ && pos_[size_t(e)] >= 0) return K_QzGetStr(alias_->PElem(pos_[size_t(e)]));
    const p3::HString* s = cs_->PItemInfo(1, e);
    return s ? s->str() : std::string();
  }

private:
  TK_UDDCSpace* cs_;
  TK_UDVector* alias_ = nullptr;
  std::vector<int32_t> pos_;
};

// Writes the four tick parameters of one axis, whose names start with the axis letter. A step of
// 10 gives tick lines and large ticks every 10 and small ticks every 5.
void StoreTicks(TN_UDCompBase* par, char axis, double step, const std::string& format) {
  const std::string a(1, axis);
  SetParNum(par, a + "TickLinesStep", step);
  SetParNum(par, a + "AxisTickStep10", step);
  SetParNum(par, a + "AxisTickStep5", step / 2);
  SetParStr(par, a + "AxisTickFormat", format);
}

}  // namespace

// ---------------------------------------------------------------- picture

TK_PrepCorPictCompContext::~TK_PrepCorPictCompContext() {
  TK_RArray::ARelease(CorPict);
  for (TN_UDBase* o : Held) TN_UDBase::ReleaseRef(o);
}

// The new reference is taken before the old one is given up, so setting the record that is already
// held cannot free it in between.
void TK_PrepCorPictCompContext::SetCorPict(TK_RArray* ARecord) {
  TK_RArray* old = CorPict;
  CorPict = TK_RArray::AAddRef(ARecord);
  TK_RArray::ARelease(old);
}

// Shows one of the two header components and hides the other, following the record's axis-header
// flag. Run it before the preparation when the flag may have changed.
void TK_PrepCorPictCompContext::SelectHeader() {
  const uint8_t* rec = RecOf(CorPict);
  const bool axis = rec && (Get<uint16_t>(rec, K_cpoFlags) & K_cpfAxisHeader);
  TN_UDCompVis* shown = axis ? CorPictAHComp : CorPictHComp;
  for (TN_UDCompVis* h : {CorPictHComp, CorPictAHComp})
    if (auto* p = h ? static_cast<TN_RCompBase*>(TK_RArray::ElemPtr(h->R.get(), 0)) : nullptr)
      p->CCompBase.CBSkipSelf = h == shown ? 0 : 1;
  // The measured size belongs to the other header. Zero makes PrepLayout stop before the layout
  // and PrepareComp mark it as pending until the new header has a size.
  if (shown != CorPictSHComp) HeaderHeight = HeaderWidth = 0;
  CorPictSHComp = shown;
}

// Exchanges the shared record for a copy of its own. The size and ranges that a preparation writes
// back then go to the copy and no longer to the record that was set.
void TK_PrepCorPictCompContext::FreezeParams() {
  if (!CorPict) return;
  TK_RArray* copy = K_RCreateCopy(CorPict, 0x10);
  TK_RArray::ARelease(CorPict);
  CorPict = copy;
}

// Orders by X and then by Y, and gives 0 only for exact equality. Besides the sort, that 0 decides
// which points coincide and which share a grid cell.
int TK_PrepCorPictCompContext::ComparePoints(int32_t A, int32_t B) const {
  const double xa = XValues[size_t(A)], xb = XValues[size_t(B)];
  if (xa < xb) return -1;
  if (xa > xb) return 1;
  const double ya = YValues[size_t(A)], yb = YValues[size_t(B)];
  if (ya < yb) return -1;
  if (ya > yb) return 1;
  return 0;
}

// The state one preparation of the picture passes between its steps: the
// record and its flags, the ranges and scales of the axes, the planes.
struct TK_PrepCorPictCompContext::TPrepRun {
  // Points into CorPict's record, so the record must not be exchanged while a run is going on.
  uint8_t* rec = nullptr;
  uint16_t flags = 0;
  double dstep = 0.1, grid = 0;
  bool useGrid = false;
  TK_RArray* planes = nullptr;
  int32_t nPlanes = 0;
  // The picture area measures 100 by 100; xs and ys are its units per data unit. A range 0 .. 50
  // gives a scale of 2.
  double xl = 0, xu = 1, yl = 0, yu = 1, xs = 100, ys = 100;
  bool common = false;  // one range for every plane
  // Also the index of the current plane in PlaneTexts and SComps, which hold no gaps for skipped
  // planes.
  int32_t drawn = 0;    // planes drawn so far
  // The scales of the ranges (empty ranges widened).
  void Scales() {
    Widen(xl, xu);
    Widen(yl, yu);
    xs = 100 / (xu - xl);
    ys = 100 / (yu - yl);
  }
};

// One plane being prepared: its elements with their names and Z values, its
// group, point layer and marker, the order of its points.
struct TK_PrepCorPictCompContext::TPlaneRun {
  uint8_t* pl = nullptr;
  // elems, names, zValues and the context's XValues and YValues run in parallel: index i is the
  // same element in each. order holds such indexes, so sorting it leaves these lists in place.
  std::vector<int32_t> elems;
  std::vector<std::string> names;
  std::vector<double> zValues;
  bool useZ = false;
  TN_UDBase* zAttrsObj = nullptr;
  int32_t n = 0;
  TN_UDPanel* group = nullptr;
  TN_UDPoints* points = nullptr;
  TN_UDMapLayer* marker = nullptr;
  TFPoint msize{0, 0};
  std::vector<int32_t> order;
};

// Rebuilds the picture from the record in six steps. The ranges come before the planes, which need
// the scales. Without a common range each plane sets its own, so the lines, ticks and layout
// afterwards use the range of the last drawn plane.
void TK_PrepCorPictCompContext::PrepareComp() {
  TPrepRun R;
  R.rec = RecOf(CorPict);
  if (!CorPictRComp || !CorPictMRComp || !R.rec) return;
  R.flags = Get<uint16_t>(R.rec, K_cpoFlags);
  // Remembered because PrepLayout may write a new size into the record; the comparison at the end
  // decides about the notification.
  const float startW = Get<float>(R.rec, K_cpoWidth), startH = Get<float>(R.rec, K_cpoHeight);
  R.dstep = DispStep == 0 ? 0.1 : DispStep;
  R.grid = Get<double>(R.rec, K_cpoGridStep);
  // A grid needs the flag and a finite step other than 0, since PlaneOrder divides by the step.
  R.useGrid = (R.flags & K_cpfGrid) && R.grid != 0 && std::isfinite(R.grid);

  PrepTexts(R);                              // 1. the marks root and the texts
  PrepRanges(R);                             // 2. ranges
  // Made large enough for every plane, so that a plane can fill its entry directly; the unused
  // rest is cut off after the loop.
  PlaneTexts.assign(size_t(R.nPlanes), {});  // 3. the planes
  if (SGroup) SGroup->SComps.assign(size_t(R.nPlanes), TN_SearchComp{});
  for (int32_t p = 0; p < R.nPlanes; ++p)
    if (PrepPlane(R, PlaneOf(R.planes, p))) ++R.drawn;
  PlaneTexts.resize(size_t(R.drawn));  // 4. cut to the drawn planes
  if (SGroup) SGroup->SComps.resize(size_t(R.drawn));
  if (R.drawn > 0) PrepLinesAndTicks(R);  // 5. the 2D space, the lines and the ticks
  PrepLayout(R);                          // 6. the picture size and the layout
  // Without a header height this run has not laid out the graph. The mark makes the next run do
  // the full layout even if the size stays the same.
  LayoutPending = HeaderHeight == 0;
  if ((Get<float>(R.rec, K_cpoWidth) != startW || Get<float>(R.rec, K_cpoHeight) != startH) && OnSizeChange)
    OnSizeChange();
}

void TK_PrepCorPictCompContext::PrepTexts(const TPrepRun& R) {
  // Removes the groups of the previous run. PlaneGroup adds new ones below the same component.
  CorPictMRComp->ClearChilds();
  SetParStr(CorPictParams, "HeaderText", K_QzGetStr(R.rec + K_cpoCaption));
  SetParStr(CorPictParams, "XAxisText", K_QzGetStr(R.rec + K_cpoXCaption));
  SetParStr(CorPictParams, "YAxisText", K_QzGetStr(R.rec + K_cpoYCaption));
  SetParNum(CorPictParams, "XTickLinesFlag", (R.flags & K_cpfNoTickLines) ? 0 : -1);
  SetParNum(CorPictParams, "YTickLinesFlag", (R.flags & K_cpfNoTickLines) ? 0 : -1);
}

// Three cases: the range given in the record, one range over the values of all ready planes, or
// neither. In the last case common stays false and PrepPlane sets the range plane by plane.
void TK_PrepCorPictCompContext::PrepRanges(TPrepRun& R) {
  uint8_t* rec = R.rec;
  R.planes = PlanesOf(rec);
  R.nPlanes = TK_RArray::ALength(R.planes);
  const float gxl = Get<float>(rec, K_cpoXLower), gyl = Get<float>(rec, K_cpoYLower);
  const float gxu = Get<float>(rec, K_cpoXUpper), gyu = Get<float>(rec, K_cpoYUpper);
  // Both axes need a real length; if one has equal ends the given range is not used and the next
  // case is tried. Reversed ends are put in order.
  if ((R.flags & K_cpfGivenRange) && gxl != gxu && gyl != gyu) {
    R.xl = std::min(gxl, gxu), R.xu = std::max(gxl, gxu);
    R.yl = std::min(gyl, gyu), R.yu = std::max(gyl, gyu);
    R.common = true;
  } else if (R.flags & K_cpfCommonRange) {
    // The start values are turned round, so the first ordinary value replaces both ends.
    double xlo = 1.7e308, xhi = -1.7e308, ylo = 1.7e308, yhi = -1.7e308;
    bool anyX = false, anyY = false;
    for (int32_t p = 0; p < R.nPlanes; ++p) {
      const uint8_t* pl = PlaneOf(R.planes, p);
      if (!K_IsCorPictPlaneReady(pl, true) || !MarksDrawable(pl)) continue;
      VectorMinMax(SlotObj(pl, K_CorPictSlotX, K_CorPictSlotVector), WorkRecords, xlo, xhi, anyX);
      VectorMinMax(SlotObj(pl, K_CorPictSlotY, K_CorPictSlotVector), WorkRecords, ylo, yhi, anyY);
    }
    // An axis without a value keeps the record's ranges and takes 0 .. 1
    // for this preparation only.
    if (anyX) {
      // A margin of 5 percent on each side keeps markers off the frame: values 10 .. 30 give the
      // range 9 .. 31. The record receives the rounded float values, this run goes on with the
      // doubles.
      const double d = (xhi - xlo) * 0.05;
      R.xl = xlo - d, R.xu = xhi + d;
      Widen(R.xl, R.xu);
      Put<float>(rec, K_cpoXLower, float(R.xl));
      Put<float>(rec, K_cpoXUpper, float(R.xu));
    }
    if (anyY) {
      const double d = (yhi - ylo) * 0.05;
      R.yl = ylo - d, R.yu = yhi + d;
      Widen(R.yl, R.yu);
      Put<float>(rec, K_cpoYLower, float(R.yl));
      Put<float>(rec, K_cpoYUpper, float(R.yu));
    }
    R.common = true;
  }
  R.Scales();
}

// Returns true when the plane was drawn; only then does the caller advance R.drawn, so a skipped
// plane uses up no entry.
bool TK_PrepCorPictCompContext::PrepPlane(TPrepRun& R, uint8_t* APlane) {
  TPlaneRun P;
  P.pl = APlane;
  // These tests run before anything is added to the picture, so a plane that fails leaves no empty
  // group behind.
  if (!K_IsCorPictPlaneReady(APlane, false) || !MarksDrawable(APlane) || !PlaneValues(P) || P.n == 0) return false;
  PlaneGroup(R, P);  // d, e
  // f. the plane's own range
  if (!R.common) {
    // The range comes from the attributes of the X and Y slots. An axis with no attributes or a
    // non-finite limit takes 0 .. 1, and Scales widens equal limits.
    TK_QzVAttrs* ax = AttrsRecord(SlotObj(APlane, K_CorPictSlotX, K_CorPictSlotAttrs), WorkRecords);
    TK_QzVAttrs* ay = AttrsRecord(SlotObj(APlane, K_CorPictSlotY, K_CorPictSlotAttrs), WorkRecords);
    R.xl = ax ? ax->VMin : 0, R.xu = ax ? ax->VMax : 1;
    R.yl = ay ? ay->VMin : 0, R.yu = ay ? ay->VMax : 1;
    if (!std::isfinite(R.xl) || !std::isfinite(R.xu)) R.xl = 0, R.xu = 1;
    if (!std::isfinite(R.yl) || !std::isfinite(R.yu)) R.yl = 0, R.yu = 1;
    R.Scales();
  }
  PlaneOrder(R, P);  // g, h, i
  // j. the search entry
  if (SGroup && P.marker) {
    // R.drawn has not been advanced yet and so is this plane's own index, the same as in
    // PlaneTexts.
    TN_SearchComp& sc = SGroup->SComps[size_t(R.drawn)];
    // 15 searches points and label rectangles by distance, with half the sign width as the radius.
    // 31 adds the bit that takes this width in pixels, for the spread display.
    sc.SCFlags = (R.flags & K_cpfSpread) ? 31 : 15;
    sc.SComp = P.marker;
  }
  PlanePoints(R, P);  // k, l
  return true;
}

// Collects the elements that can be drawn. The code space of the X vector gives the numbering by
// which marks, X, Y and Z are matched.
bool TK_PrepCorPictCompContext::PlaneValues(TPlaneRun& P) {
  uint8_t* pl = P.pl;
  TK_UDVector* xv = K_AsUDVector(SlotObj(pl, K_CorPictSlotX, K_CorPictSlotVector));
  TK_UDDCSSpace* xss = xv ? xv->GetDCSSpace() : nullptr;
  TK_UDDCSpace* cs = xss ? xss->GetDCSpace() : nullptr;
  if (!cs) return false;
  const int32_t ne = cs->ItemsCount();
  ValueIndex vx(xv, ne, WorkRecords);
  ValueIndex vy(SlotObj(pl, K_CorPictSlotY, K_CorPictSlotVector), ne, WorkRecords);
  P.zAttrsObj = SlotObj(pl, K_CorPictSlotZ, K_CorPictSlotAttrs);
  // Z takes part only with its flag set and both the attributes and the vector present; otherwise
  // the plane has one colour and vz is never asked.
  P.useZ = (pl[K_cppFlags] & 0x2) && P.zAttrsObj && SlotObj(pl, K_CorPictSlotZ, K_CorPictSlotVector);
  ValueIndex vz(P.useZ ? SlotObj(pl, K_CorPictSlotZ, K_CorPictSlotVector) : nullptr, ne, WorkRecords);
  if (!vx.v || !vy.v) return false;
  // a. every element of the X subspace is marked when the marks are empty
  TK_RArray* marks = K_GetRArrayAt(pl + K_cppMarks);
  if (!marks) {
    // The new array is stored in the plane itself, so the full set of marks filled in below stays
    // in the record after the run.
    marks = K_RCreateByTypeName("Integer", 0);
    K_PutRArrayAt(pl + K_cppMarks, marks);
  }
  if (marks->ALength() == 0) {
    marks->ASetLength(xss->Count());
    for (int32_t i = 0; i < xss->Count(); ++i) Put<int32_t>(marks->ElemPtr(i), 0, xss->Inds()[i]);
  }
  // A table by element number: a mark that occurs twice has no further effect, and marks outside
  // the space are dropped.
  std::vector<uint8_t> marked(size_t(cs->ItemsCount()), 0);
  for (int32_t i = 0; i < marks->ALength(); ++i) {
    const int32_t e = Get<int32_t>(marks->ElemPtr(i), 0);
    if (e >= 0 && e < int32_t(marked.size())) marked[size_t(e)] = 1;
  }
  // b, c. the candidate elements and their values
  XValues.clear();
  // XValues and YValues are members shared with ComparePoints and hold one plane at a time.
  YValues.clear();
  for (int32_t e = 0; e < cs->ItemsCount(); ++e) {
    // An element must be marked and have a place in the X and Y vectors, and in the Z vector when
    // Z is used.
    if (!marked[size_t(e)] || !vx.Has(e) || !vy.Has(e) || (P.useZ && !vz.Has(e))) continue;
    const double x = vx.Value(e), y = vy.Value(e);
    // Special values of X or Y drop the element. Z is not tested here, so its special values reach
    // the classification.
    if (!Between(x) || !Between(y)) continue;
    P.elems.push_back(e);
    XValues.push_back(x);
    YValues.push_back(y);
    if (P.useZ) P.zValues.push_back(vz.Value(e));
  }
  P.n = int32_t(P.elems.size());
  // An empty plane is no failure here; the caller looks at n and skips it.
  if (P.n == 0) return true;
  const ElemNames nameOf(cs);
  P.names.resize(static_cast<size_t>(P.n));
  for (int32_t i = 0; i < P.n; ++i) P.names[size_t(i)] = nameOf(P.elems[size_t(i)]);
  return true;
}

// Makes the plane's group with an empty point layer, the colours and the marker. The marker refers
// to the layer at once, and PlanePoints fills in the points later.
void TK_PrepCorPictCompContext::PlaneGroup(const TPrepRun& R, TPlaneRun& P) {
  // d. the group and its point layer
  P.group = N_CreateUDPanel("Group1");
  CorPictMRComp->AddOneChild(P.group);
  P.points = new TN_UDPoints;
  P.points->ObjName = p3::HString("PointsCObj");
  P.group->AddOneChild(P.points);
  // e. colours and the marker
  if (!SFolder) return;
  const int32_t color = Get<int32_t>(P.pl, K_cppColor);
  // Each point starts with the plane's colour. With Z classes the class colours replace it, as far
  // as the classification returned any.
  std::vector<int32_t> colors(size_t(P.n), color);
  if (P.useZ) {
    if (TK_QzVAttrs* za = AttrsRecord(P.zAttrsObj, WorkRecords)) {
      TK_ClassifyResult cr;
      K_ClassifyVectorValues(P.zValues.data(), P.n, *za, "", nullptr, cr, true, false);
      for (int32_t i = 0; i < P.n && i < int32_t(cr.Colors.size()); ++i) colors[size_t(i)] = cr.Colors[size_t(i)];
    }
  }
  TK_UDVector* cv = ColorVector(colors);
  P.group->AddOneChild(cv);
  P.marker = AddMarker(P.group, TemplateAt(SFolder, Get<int32_t>(P.pl, K_cppSymbol)), P.points, cv, color,
                       Get<float>(P.pl, K_cppMarkerW), Get<float>(P.pl, K_cppMarkerH));
  if (P.marker) {
    if (R.flags & K_cpfSpread) P.marker->GetStaticParams()->CCoords.CCPlaceMode = 4;
    // Read back from the marker, so that it is the size really used, the plane's or the
    // template's. The default label offsets are derived from it.
    if (TN_CMapLayer* mc = P.marker->GetStaticCMapLayer()) P.msize = mc->MLSignSize.Get();
  }
}

// Decides the order of the points and moves those that share a place. With a grid the points are
// merged later, so spreading is left out.
void TK_PrepCorPictCompContext::PlaneOrder(const TPrepRun& R, TPlaneRun& P) {
  const int32_t n = P.n;
  // g. the grid
  if (R.useGrid)
    for (int32_t i = 0; i < n; ++i) {
      // Moves a value to the centre of its cell: with a step of 10, 23 becomes 25 and -3 becomes
      // -5. Values of one cell become equal, which ComparePoints needs to find them.
      XValues[size_t(i)] = (std::floor(XValues[size_t(i)] / R.grid) + 0.5) * R.grid;
      YValues[size_t(i)] = (std::floor(YValues[size_t(i)] / R.grid) + 0.5) * R.grid;
    }
  // h. the order
  P.order.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) P.order[size_t(i)] = i;
  // Equal points have to be neighbours for the steps below. The stable sort keeps them in element
  // order, so the result is the same in each run.
  if ((R.flags & K_cpfSpread) || R.useGrid)
    std::stable_sort(P.order.begin(), P.order.end(), [this](int32_t a, int32_t b) { return ComparePoints(a, b) < 0; });
  // i. coinciding points spread
  if (!(R.flags & K_cpfSpread) || R.useGrid) return;
  int32_t j = 0;  // position in the rings of the current group
  // The moves are collected first and applied afterwards; moving a point at once would make it
  // differ from its neighbour and break up the group.
  std::vector<std::pair<int32_t, int32_t>> moves;
  for (int32_t k = 0; k + 1 < n; ++k) {
    // All points of a group but the last are moved. Three equal points get (1, -1), (1, 0) and no
    // move, so one stays at the true place.
    if (ComparePoints(P.order[size_t(k)], P.order[size_t(k + 1)]) == 0) {
      int32_t dx, dy;
      RingOffset(j++, dx, dy);
      moves.emplace_back(dx, dy);
    } else {
      j = 0;
      moves.emplace_back(0, 0);
    }
  }
  for (size_t k = 0; k < moves.size(); ++k) {
    // The ring positions are multiplied by the step: with 0.1 the move (1, -1) shifts a point by
    // +0.1 and -0.1.
    XValues[size_t(P.order[k])] += moves[k].first * R.dstep;
    YValues[size_t(P.order[k])] += moves[k].second * R.dstep;
  }
}

// Turns the values into picture coordinates and adds the labels and the points. Entry i of the
// plane's texts belongs to point i of the layer.
void TK_PrepCorPictCompContext::PlanePoints(const TPrepRun& R, TPlaneRun& P) {
  const uint8_t* pl = P.pl;
  const uint16_t flags = R.flags;
  TN_UDBase* style = TFolder ? TemplateAt(TFolder, Get<int32_t>(pl, K_cppSymbol)) : nullptr;
  const bool labels = (pl[K_cppFlags] & 0x8) != 0;
  const float lw = Get<float>(pl, K_cppLabelW), lh = Get<float>(pl, K_cppLabelH);
  const float ldx = Get<float>(pl, K_cppLabelDX), ldy = Get<float>(pl, K_cppLabelDY);
  const bool ofs = ldx != 0 || ldy != 0;
  const TFPoint msize = P.msize;
  // Adds one label to the group from a template. Nothing is added when the template is missing,
  // and a copy that is no visual component is left without text and position.
  auto label = [&](TN_UDBase* tmpl, int32_t num, const std::string& text, double x, double y, double ox, double oy,
                   bool sized) {
    TN_UDBase* l = tmpl ? AddCopy(P.group, tmpl, "L" + std::to_string(num + 1)) : nullptr;
    TN_RCompVis* lp = VisParams(l);
    if (!lp) return;
    SetText(l, text);
    if (flags & K_cpfSpread) lp->CCoords.CCPlaceMode = 4;
    lp->CCoords.CCPos = TFPoint{float(x), float(y)};
    lp->CCoords.CCShift = TFPoint{float(ox), float(oy)};
    // The label size from the plane is used only where the caller asks for it, which is the case
    // for the grid cells.
    if (sized && (lw != 0 || lh != 0)) lp->CCoords.CCSize = TFPoint{lw, lh};
    // The label style gives the text colour.
    auto* st = dynamic_cast<TN_UDMapLayer*>(style);
    auto* tb = dynamic_cast<TN_UDTextBox*>(l);
    if (st && tb) tb->GetStaticParams()->CTextBox.TBTextColor = st->GetStaticCMapLayer()->MLTextColor.Get();
  };
  std::vector<std::string>& texts = PlaneTexts[size_t(R.drawn)];
  std::vector<TDPoint> pts;
  const int32_t n = P.n;
  if (!R.useGrid) {
    // k. one point per element
    texts.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
      // Y is turned over because the picture counts downwards from the top: with a range 0 .. 50
      // the value 40 lies at (50 - 40) * 2 = 20.
      const double x = (XValues[size_t(i)] - R.xl) * R.xs, y = (R.yu - YValues[size_t(i)]) * R.ys;
      pts.push_back({x, y});
      texts[size_t(i)] = P.names[size_t(i)];
      if (labels)
        label(CorPictSPointTBPat, i, P.names[size_t(i)], x, y, ofs ? ldx : msize.X / 2, ofs ? ldy : msize.Y / 2, false);
    }
  } else {
    // l. one point per grid cell
    for (int32_t k = 0; k < n;) {
      // Finds the end of the run of equal points. This works because PlaneOrder has sorted them; k
      // then jumps to the next cell.
      int32_t m = k + 1;
      while (m < n && ComparePoints(P.order[size_t(k)], P.order[size_t(m)]) == 0) ++m;
      std::string text;
      for (int32_t q = k; q < m; ++q) text += (q > k ? "\r\n" : "") + P.names[size_t(P.order[size_t(q)])];
      const int32_t g = int32_t(texts.size()), cnt = m - k;
      const double x = (XValues[size_t(P.order[size_t(k)])] - R.xl) * R.xs,
                   y = (R.yu - YValues[size_t(P.order[size_t(k)])]) * R.ys;
      pts.push_back({x, y});
      texts.push_back(text);
      // By default the label moves up by half a sign height for each further line: with a height
      // of 4 and 3 names the offset is 2 - 2 * 2 = -2. Offsets set in the plane replace this.
      if (labels)
        label(CorPictMPointTBPat, g, text, x, y, ofs ? ldx : msize.X / 2,
              ofs ? ldy : msize.Y / 2 - (cnt - 1) * (msize.Y / 2), true);
      k = m;
    }
  }
  P.points->AddPointsItems(int32_t(pts.size()), pts.data());
}

// Gives the drawn range to the 2D space, rebuilds the guide lines in picture coordinates and
// chooses the tick steps.
void TK_PrepCorPictCompContext::PrepLinesAndTicks(const TPrepRun& R) {
  const double xl = R.xl, xu = R.xu, yl = R.yl, yu = R.yu, xs = R.xs, ys = R.ys;
  const uint16_t flags = R.flags;
  if (auto* s2 = dynamic_cast<TN_UD2DSpace*>(CorPict2DComp))
    if (TN_C2DSpace* c = s2->GetStaticC2DSpace()) c->DSX0 = xl, c->DSX1 = xu, c->DSY0 = yl, c->DSY1 = yu;
  if (auto* lc = dynamic_cast<TN_UDMapLayer*>(CorPictDiagComp)) {
    TFPoint lp[6];
    // Lines that are not wanted stay at -200, outside the 0 .. 100 area. The object thus has the
    // same three segments in each run.
    for (TFPoint& q : lp) q = TFPoint{-200, -200};
    auto px = [&](double v) { return float((v - xl) * xs); };
    auto py = [&](double v) { return float((yu - v) * ys); };
    if (flags & K_cpfEqualLine) {
      // The line X = Y exists only where the ranges overlap: for X 0 .. 10 and Y 5 .. 20 it runs
      // from 5 to 10. Without an overlap it is left out.
      const double a = std::min(xu, yu), b = std::max(xl, yl);
      if (a > b) lp[0] = {px(b), py(b)}, lp[1] = {px(a), py(a)};
    }
    if (flags & K_cpfMiddleLines) {
      // One middle value serves both axes: for X 0 .. 10 and Y 5 .. 20 it is 10. The horizontal
      // line is drawn, the vertical one is not, because 10 is not inside the X range.
      const double m = (std::max(xu, yu) + std::min(xl, yl)) / 2;
      if (xl < m && m < xu) lp[2] = {px(m), 0}, lp[3] = {px(m), 100};
      if (yl < m && m < yu) lp[4] = {0, py(m)}, lp[5] = {100, py(m)};
    }
    if (TN_CMapLayer* c = lc->GetStaticCMapLayer()) {
      TN_ULines* ul = TN_ULines::CreateOfType(0, "DiagLines");
      for (int k = 0; k < 3; ++k) ul->AddFSegment(lp[2 * k], lp[2 * k + 1]);
      // The lines object of the previous run is removed before the new one takes its place, so
      // they do not pile up.
      if (TN_UDBase* old = c->MLCObj.Get()) lc->DeleteOneChild(old);
      lc->AddOneChild(ul);
      K_SetUDRefField(c->MLCObj.Raw, ul, true);
      lc->ClearRunTimeArrays();
    }
  }
  if (!CorPictParams) return;
  const double dx = xu - xl, dy = yu - yl;
  double step = 0;
  std::string fmt;
  int32_t cnt = 0;
  std::string units;
  auto build = [&](double lo, double hi) {
    cnt = 0;
    K_BuildValuesFormat(step, cnt, fmt, units, lo, hi, "");
  };
  // The longer axis sets the step and the other one shares it, so that the tick lines form
  // squares. For lengths 30 and 20 the ratio 1.5 keeps one step; for 50 and 20 it is 2.5, above
  // 2.25, and the shorter axis gets its own.
  if (dy > dx) {
    build(yl, yu);
    StoreTicks(CorPictParams, 'Y', step, fmt);
    if (dy / dx > 2.25) build(xl, xu);
    StoreTicks(CorPictParams, 'X', step, fmt);
  } else {
    build(xl, xu);
    StoreTicks(CorPictParams, 'X', step, fmt);
    if (dx / dy > 2.25) build(yl, yu);
    StoreTicks(CorPictParams, 'Y', step, fmt);
  }
  // Has to come after StoreTicks, which sets the same parameters. Only the tick lines follow the
  // grid; the ticks on the axes keep their step.
  if (R.useGrid) {
    SetParNum(CorPictParams, "YTickLinesStep", R.grid);
    SetParNum(CorPictParams, "XTickLinesStep", R.grid);
  }
}

// Fits the head component to the size in the record and places the graph and the header in it. The
// limits and proportions may change the size, which is then written back.
void TK_PrepCorPictCompContext::PrepLayout(const TPrepRun& R) {
  uint8_t* rec = R.rec;
  const uint16_t flags = R.flags;
  // A record without a size takes over the current size of the head component.
  if (Get<float>(rec, K_cpoWidth) == 0 || Get<float>(rec, K_cpoHeight) == 0) {
    const TFPoint hs = CompSize(CorPictRComp);
    Put<float>(rec, K_cpoWidth, hs.X);
    Put<float>(rec, K_cpoHeight, hs.Y);
  }
  // The graph's place depends on the measured header, so nothing more is done until its height is
  // known.
  if (!(HeaderHeight > 0)) return;
  const TFPoint ph = CompSize(CorPictRCompPat), pg = CompSize(CorPictGCompPat), gp = CompPos(CorPictGCompPat);
  // dw and dh are the space around the graph, gx and gy its place. They come from the untouched
  // template, so repeated resizing of the working copy does not change them.
  double dw = ph.X - pg.X, dh = ph.Y - pg.Y, gx = gp.X, gy = gp.Y;
  if (flags & K_cpfAxisHeader) {
    // The graph moves down to 0.2 below the axis header, and the space around it grows by as much:
    // with gy = 10 and a height of 16, dh grows by 6.2 and gy becomes 16.2.
    dh += HeaderHeight - gy + 0.2;
    gy = HeaderHeight + 0.2;
  }
  TFPoint hs = CompSize(CorPictRComp);
  double aw = hs.X - dw, ah = hs.Y - dh;
  const bool changed = hs.X != Get<float>(rec, K_cpoWidth) || hs.Y != Get<float>(rec, K_cpoHeight);
  if (LayoutPending || changed || (flags & (K_cpfFitExact | K_cpfKeepProportion))) {
    // Height to width of the data ranges, the proportion the graph must have for both axes to use
    // one scale.
    const double r = (R.yu - R.yl) / (R.xu - R.xl);
    if (changed || (flags & K_cpfFitExact)) {
      double w = Get<float>(rec, K_cpoWidth), h = Get<float>(rec, K_cpoHeight);
      // With a kept proportion the space around the graph is added to both sides of the graph
      // before dividing, because only the graph itself follows r. Otherwise the present shape of
      // the picture is kept.
      const double pr = (flags & K_cpfKeepProportion) ? (ah + dh) / (ah / r + dw) : h / w;
      // The larger limit goes to the longer side. With limits 200 and 300, an exact fit and pr =
      // 2, the width 200 gives a height of 400; this is cut to 300 and the width becomes 150.
      const double wl = pr > 1 ? MSMin : MSMax, hl = pr > 1 ? MSMax : MSMin;
      w = (flags & K_cpfFitExact) ? wl : std::min(wl, w);
      h = w * pr;
      if (h > hl) h = hl, w = h / pr;
      // A zero side can make the result infinite or NaN; the size in the record then stays.
      if (std::isfinite(w) && std::isfinite(h)) {
        Put<float>(rec, K_cpoWidth, float(w));
        Put<float>(rec, K_cpoHeight, float(h));
      }
    }
    SetCompSize(CorPictRComp, Get<float>(rec, K_cpoWidth), Get<float>(rec, K_cpoHeight));
    hs = CompSize(CorPictRComp);
    // Measured again, because the head component has just been resized.
    aw = hs.X - dw, ah = hs.Y - dh;
    double gw = aw, gh = ah;
    if (flags & K_cpfKeepProportion) {
      // Finds the largest graph of proportion r in the free area: 100 by 60 with r = 1 gives 60 by
      // 60, centred with 20 left over on each side.
      gw = ah / r, gh = aw * r;
      if (gw > aw)
        gw = aw;
      else
        gh = ah;
    }
    SetCompSize(CorPictGComp, gw, gh);
    SetCompPos(CorPictGComp, (aw - gw) / 2 + gx, (ah - gh) / 2 + gy);
  } else {
    SetCompSize(CorPictGComp, aw, ah);
    SetCompPos(CorPictGComp, gx, CompPos(CorPictGComp).Y);
  }
  // Only the ordinary header is placed here: centred over the graph by its measured width and
  // moved by the offsets in the record.
  if (!(flags & K_cpfAxisHeader) && CorPictSHComp) {
    const TFPoint g = CompPos(CorPictGComp), gs = CompSize(CorPictGComp);
    SetCompPos(CorPictSHComp, g.X + Get<float>(rec, K_cpoHeadOfsX) + (gs.X - HeaderWidth) / 2,
               g.Y + Get<float>(rec, K_cpoHeadOfsY));
  }
}

// ---------------------------------------------------------------- legend

TK_PrepCorPictLegCompContext::~TK_PrepCorPictLegCompContext() {
  TK_RArray::ARelease(CorPict);
  for (TN_UDBase* o : Held) TN_UDBase::ReleaseRef(o);
}

void TK_PrepCorPictLegCompContext::SetCorPict(TK_RArray* ARecord) {
  TK_RArray* old = CorPict;
  CorPict = TK_RArray::AAddRef(ARecord);
  TK_RArray::ARelease(old);
}

void TK_PrepCorPictLegCompContext::FreezeParams() {
  if (!CorPict) return;
  TK_RArray* copy = K_RCreateCopy(CorPict, 0x10);
  TK_RArray::ARelease(CorPict);
  CorPict = copy;
}

// Builds the legend anew: one copy of the plane template for each ready plane, with one block for
// a single symbol, or a text block and a class block for a plane coloured by Z. Heights are added
// up as the blocks are made.
void TK_PrepCorPictLegCompContext::PrepareComp() {
  uint8_t* rec = RecOf(CorPict);
  if (!LegRComp || !LegMRCompPat || !rec) return;
  // NaN means that the setting is not given; the defaults are then 5 for the line step and 12 for
  // the font height.
  const double estep = std::isnan(LegEStep) ? 5.0 : LegEStep;
  const double fh = std::isnan(LegFontHeight) ? 12.0 : LegFontHeight;
  LegRComp->ClearChilds();
  double total = 0;
  TK_RArray* planes = PlanesOf(rec);
  for (int32_t p = 0; p < TK_RArray::ALength(planes); ++p) {
    uint8_t* pl = PlaneOf(planes, p);
    TK_RArray* marks = K_GetRArrayAt(pl + K_cppMarks);
    // Unlike in the picture, a missing marks array also skips the plane. The picture preparation
    // fills such arrays, so it has to run first for a new record.
    if (!K_IsCorPictPlaneReady(pl, false) || !marks || marks->ALength() == 0) continue;
    TN_UDBase* zAttrsObj = SlotObj(pl, K_CorPictSlotZ, K_CorPictSlotAttrs);
    TK_QzVAttrs* za = AttrsRecord(zAttrsObj, WorkRecords);
    const bool classes = SlotObj(pl, K_CorPictSlotZ, K_CorPictSlotVector) && (pl[K_cppFlags] & 0x2) && za;
    TN_UDBase* planeComp = AddCopy(LegRComp, LegPlaneComp);
    if (!planeComp) continue;
    // The blocks go below the component named by the path, or directly below the plane when the
    // path is empty or finds nothing.
    TN_UDBase* mroot = LegPlaneMRCompLPath.empty() ? planeComp : planeComp->GetObjByPath(LegPlaneMRCompLPath);
    if (!mroot) mroot = planeComp;
    double running = 0;
    const int32_t color = Get<int32_t>(pl, K_cppColor);
    const int32_t sym = Get<int32_t>(pl, K_cppSymbol);
    std::vector<std::string> classNames;
    std::vector<int32_t> classColors;
    if (classes) {
      TK_RArray* caps = K_GetRArrayAt(&za->RangeCaptions);
      TK_RArray* cols = K_GetRArrayAt(&za->RangeColors);
      for (int32_t i = 0; i < TK_RArray::ALength(caps); ++i) classNames.push_back(K_QzGetStr(caps->ElemPtr(i)));
      for (size_t i = 0; i < classNames.size(); ++i) {
        const void* c = TK_RArray::ElemPtr(cols, int32_t(i));
        // A class without a colour of its own takes the plane's colour, so both lists keep the
        // same length.
        classColors.push_back(c ? Get<int32_t>(c, 0) : color);
      }
    }
    // The first text that is not empty wins: the second caption, the caption, then the caption of
    // the Z slot.
    std::string ptext = K_QzGetStr(pl + K_cppCaption2);
    if (ptext.empty()) ptext = K_QzGetStr(pl + K_cppCaption);
    if (ptext.empty()) ptext = SlotCaption(pl, K_CorPictSlotZ);
    // blocks: (kind 0 single, 1 text block, 2 class block, colour)
    std::vector<std::pair<int, int32_t>> blocks;
    if (classes)
      blocks = {{1, 0xFFFFFF}, {2, color}};
    else
      blocks = {{0, color}};
    for (const auto& [kind, bcolor] : blocks) {
      TN_UDBase* blk = AddCopy(mroot, LegMRCompPat, "LegElems");
      auto* pts = new TN_UDPoints;
      pts->ObjName = p3::HString("PointsCObj");
      blk->AddOneChild(pts);
      TK_UDVector* cv = nullptr;
      std::vector<std::string> ltexts;
      double height = estep;
      if (kind == 2) {
        const int32_t n = int32_t(classNames.size());
        // Puts each point in the middle of its line: with 4 classes at 12.5, 37.5, 62.5 and 87.5
        // percent of the block. Without classes the loop does not run, so nothing is divided by 0.
        for (int32_t i = 0; i < n; ++i) pts->AddOnePointItem({1, (i + 0.5) * 100 / n}, i);
        cv = ColorVector(classColors);
        blk->AddOneChild(cv);
        height = n * estep;
        ltexts = classNames;
      } else {
        pts->AddOnePointItem(classes ? TDPoint{0, 50} : TDPoint{0, 100}, 0);
        if (classes) {
          if (TN_RCompVis* bp = VisParams(blk)) bp->CCoords.CCPos = TFPoint{0, bp->CCoords.CCPos.Get().Y};
        }
        ltexts = {ptext};
      }
      // The text block of a classed plane gets no marker; the symbols stand in its class block.
      if (SFolder && kind != 1)
        AddMarker(blk, TemplateAt(SFolder, sym), pts, cv, bcolor, Get<float>(pl, K_cppMarkerW),
                  Get<float>(pl, K_cppMarkerH));
      if (TFolder) {
        TK_UDVector* tv = TextVector(ltexts);
        blk->AddOneChild(tv);
        if (auto* lab = dynamic_cast<TN_UDMapLayer*>(AddCopy(blk, TemplateAt(TFolder, sym)))) {
          TN_CMapLayer* c = lab->GetStaticCMapLayer();
          if (!c) continue;
          c->MLShift = TFPoint{10, 0};
          c->MLBasePoint = TFPoint{0, 0.5f};
          K_SetUDRefField(c->MLCObj.Raw, pts, true);
          K_SetUDRefField(c->MLVect[0].Raw, tv, true);
          // The element size is compared before the cast, so a font record of another type keeps
          // its own size.
          if (TK_RArray* f = K_GetRArrayAt(c->MLNFont);
              f && f->ElemSize == int32_t(sizeof(TN_NFont)) && f->ALength() > 0)
            static_cast<TN_NFont*>(f->ElemPtr(0))->Size = float(fh);
          lab->ClearRunTimeArrays();
        }
      }
      SetCompSize(blk, CompSize(blk).X, height);
      running += height;
    }
    const double mh = CompSize(mroot).Y;
    // The plane template already has some room for the blocks, and the plane grows only by what
    // goes beyond it: blocks of 35 in a room of 20 add 15.
    if (running > mh) SetCompSize(planeComp, CompSize(planeComp).X, CompSize(planeComp).Y + running - mh);
    // The plane's own Y position counts as well, so a gap set in the template is part of the
    // total.
    total += CompSize(planeComp).Y + CompPos(planeComp).Y;
    if (!LegPlaneXANCompLPath.empty())
      if (TN_UDBase* xn = planeComp->GetObjByPath(LegPlaneXANCompLPath)) SetText(xn, SlotCaption(pl, K_CorPictSlotX));
    if (!LegPlaneYANCompLPath.empty())
      if (TN_UDBase* yn = planeComp->GetObjByPath(LegPlaneYANCompLPath)) SetText(yn, SlotCaption(pl, K_CorPictSlotY));
  }
  // With no plane shown the legend keeps its size; otherwise 5 is added below the last plane.
  if (total > 0) SetCompSize(LegRComp, CompSize(LegRComp).X, total + 5);
}

// ---------------------------------------------------------------- templates

namespace {
TN_UDBase* g_templates = nullptr;  // the loaded template archive (one reference)

// The object a key names, with the message when it is missing.
TN_UDBase* Need(const char* key, const std::string& msg, std::vector<std::string>& msgs) {
  // The message ends with the path from the settings, or with "$" when the key is not set, so the
  // user sees which entry to look at.
  TN_UDBase* o = K_CorPictTemplateObj(key);
  if (!o) {
    const std::string path = N_CurMemIni ? N_CurMemIni->ReadString("QzCorPict", key, "$") : std::string("$");
    msgs.push_back(msg + path);
  }
  return o;
}
template <class T>
T* CompAt(TN_UDBase* root, const std::string& path) {
  // "$" is the default read for a missing key, so it counts as no path. An object of another type
  // gives null too, and the caller cannot tell the cases apart.
  if (!root || path.empty() || path == "$") return nullptr;
  return dynamic_cast<T*>(root->GetObjByPath(path));
}
std::string Key(const char* key) {
  return N_CurMemIni ? N_CurMemIni->ReadString("QzCorPict", key, "$") : std::string("$");
}
double KeyNum(const char* key, double def) {
  return N_CurMemIni ? N_CurMemIni->ReadFloat("QzCorPict", key, def) : def;
}
}  // namespace

// Loads the archive at the first call and returns the same tree afterwards. After a failure
// nothing is kept, so the next call tries again.
TN_UDBase* K_CorPictTemplates(std::string* AError) {
  TN_UDBase*& root = g_templates;
  if (root) return root;
  const std::string name = N_CurMemIni ? N_CurMemIni->ReadString("QzCorPict", "TemplateArchive", "") : std::string();
  if (name.empty()) {
    if (AError) *AError = "[QzCorPict] TemplateArchive is not set";
    return nullptr;
  }
  const std::string file = K_ExpandFileName(name);
  auto* r = new TN_UDBase;
  r->ObjName = p3::HString("CorPictTemplates");
  try {
    bool stopped = false;
    LoadTreeFromAnyFile(r, file, 0, &stopped);
    // A load that merely stopped is turned into an exception, so both kinds of failure release the
    // partly filled tree and report in the same way.
    if (stopped) throw p3::Exception("the load stopped on an error");
  } catch (const p3::Exception& e) {
    TN_UDBase::ReleaseRef(r);
    if (AError) *AError = "\"" + file + "\" not loaded: " + e.Message();
    return nullptr;
  }
  r->RefCounter = 1;  // held here until K_FreeCorPictTemplates
  root = r;
  return root;
}

// The contexts keep pointing to template objects such as the label patterns and symbol folders, so
// call this only when no context will prepare again. A later look-up loads the archive anew.
void K_FreeCorPictTemplates() {
  if (g_templates) TN_UDBase::ReleaseRef(g_templates);
  g_templates = nullptr;
}

TN_UDBase* K_CorPictTemplateObj(const std::string& AKey) {
  const std::string path = N_CurMemIni ? N_CurMemIni->ReadString("QzCorPict", AKey, "$") : std::string("$");
  // Tested before the archive is asked for, so an unset key never causes a load.
  if (path.empty() || path == "$") return nullptr;
  TN_UDBase* root = K_CorPictTemplates();
  return root ? root->GetObjByPath(path) : nullptr;
}

// Fails only without the archive or the head component. Other missing parts become null without a
// message, and the preparation tests for them where it uses them.
bool K_InitCorPictPictContext(TK_PrepCorPictCompContext& C, std::vector<std::string>& AMsgs) {
  std::string err;
  if (!K_CorPictTemplates(&err)) {
    AMsgs.push_back(err);
    return false;
  }
  TN_UDBase* pat = Need("CorPictRCompPat", p3::Ru("Отсутствуе головная компонента шаблона представления "), AMsgs);
  C.CorPictRCompPat = dynamic_cast<TN_UDCompVis*>(pat);
  if (!C.CorPictRCompPat) return false;
  C.CorPictGCompLPath = Key("CorPictGCompLPath");
  C.CorPictGCompPat = CompAt<TN_UDCompVis>(pat, C.CorPictGCompLPath);
  // The preparation changes this copy, while the template stays as the measure for the space
  // around the graph.
  TN_UDBase* head = CopyTree(pat);
  // This count belongs to Held and is given back by the context's destructor.
  ++head->RefCounter;
  C.Held.push_back(head);
  C.CorPictRComp = dynamic_cast<TN_UDCompVis*>(head);
  // The same path is used in the template and in the copy, so the two graph components correspond
  // and PrepLayout can compare their sizes.
  C.CorPictGComp = CompAt<TN_UDCompVis>(head, C.CorPictGCompLPath);
  C.CorPict2DComp = CompAt<TN_UDCompVis>(head, Key("CorPict2DCompLPath"));
  C.CorPictMRComp = CompAt<TN_UDCompVis>(head, Key("CorPictMRCompLPath"));
  C.CorPictDiagComp = CompAt<TN_UDCompVis>(head, Key("CorPictDiagCLPath"));
  C.CorPictHComp = CompAt<TN_UDCompVis>(head, Key("CorPictHCompLPath"));
  C.CorPictAHComp = CompAt<TN_UDCompVis>(head, Key("CorPictAHCompLPath"));
  C.CorPictSHComp = C.CorPictHComp;
  C.CorPictParams = CompAt<TN_UDCompBase>(head, Key("CorPictParams"));
  // Without a separate parameter component the head component is expected to carry the parameters.
  if (!C.CorPictParams) C.CorPictParams = C.CorPictRComp;
  C.CorPictSPointTBPat = dynamic_cast<TN_UDCompVis*>(K_CorPictTemplateObj("CorPictSPointTBPat"));
  C.CorPictMPointTBPat = dynamic_cast<TN_UDCompVis*>(K_CorPictTemplateObj("CorPictMPointTBPat"));
  C.SFolder = K_CorPictTemplateObj("SFolder");
  C.TFolder = K_CorPictTemplateObj("TFolder");
  C.MSMin = KeyNum("CorPictMSMin", C.MSMin);
  C.MSMax = KeyNum("CorPictMSMax", C.MSMax);
  return true;
}

bool K_InitCorPictLegContext(TK_PrepCorPictLegCompContext& C, std::vector<std::string>& AMsgs) {
  std::string err;
  if (!K_CorPictTemplates(&err)) {
    AMsgs.push_back(err);
    return false;
  }
  TN_UDBase* head = Need("LegRComp", p3::Ru("Отсутствует головная компонента легенды "), AMsgs);
  // Both objects are looked up before either is tested, so one call reports every missing one.
  TN_UDBase* plane = Need("LegPlaneComp", p3::Ru("Отсутствует компонента плоскости легенды "), AMsgs);
  if (!dynamic_cast<TN_UDCompVis*>(head) || !dynamic_cast<TN_UDCompVis*>(plane)) return false;
  // Only the head is copied here. The plane component stays the template, from which the
  // preparation makes one copy per plane.
  TN_UDBase* work = CopyTree(head);
  ++work->RefCounter;
  C.Held.push_back(work);
  C.LegRComp = dynamic_cast<TN_UDCompVis*>(work);
  C.LegPlaneComp = dynamic_cast<TN_UDCompVis*>(plane);
  C.LegMRCompPat = dynamic_cast<TN_UDCompVis*>(K_CorPictTemplateObj("LegMRCompPat"));
  C.LegPlaneXANCompLPath = Key("LegPlaneXANCompLPath");
  C.LegPlaneYANCompLPath = Key("LegPlaneYANCompLPath");
  C.LegPlaneMRCompLPath = Key("LegPlaneMRCompLPath");
  C.SFolder = K_CorPictTemplateObj("SFolder");
  C.TFolder = K_CorPictTemplateObj("TFolder");
  C.LegEStep = KeyNum("LegEStep", std::numeric_limits<double>::quiet_NaN());
  C.LegFontHeight = KeyNum("LegFontHeight", std::numeric_limits<double>::quiet_NaN());
  return true;
}
