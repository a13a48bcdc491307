// Map descriptions, cartogram windows, layers and groups (see maps.h).
#include "atlas/maps.h"

#include <algorithm>
#include <cstring>

#include "atlas/hooks.h"
#include "base/message_box.h"
#include "codes/data_spaces.h"
#include "platform/text.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"
#include "tree/record_object.h"

// Shows data vectors on maps: a vector becomes a layer of a cartogram window, and preparing the
// layer turns its values into map-object colours, hint texts and a legend. AddChildToSubTree
// stores the chosen layer description, correspondence and vector in the layer record;
// PrepCartLayers later hands that record to PrepMapLayer. The results go into the vectors and
// legend block of the map description, not into the window, so they reflect the latest preparation
// and LegendOf must be called after it. K_BuildCartHintTexts works out its texts separately and
// leaves those shared vectors alone.
const TN_UDClassRef TK_UDQzMapDescr::ClassRef = {"TK_UDQzMapDescr", &TK_UDQzMapDescr::NewInstance};
// The common base has no instances of its own, so its creator yields nil; objects are made through
// the descendants' references.
const TN_UDClassRef TK_UDQzMLDescr::ClassRef = {"TK_UDQzMLDescr", [] { return static_cast<TN_UDBase*>(nullptr); }};
const TN_UDClassRef TK_UDQzMLDColorFill::ClassRef = {"TK_UDQzMLDColorFill", &TK_UDQzMLDColorFill::NewInstance};
const TN_UDClassRef TK_UDQzWCartLayer::ClassRef = {"TK_UDQzWCartLayer", &TK_UDQzWCartLayer::NewInstance};
const TN_UDClassRef TK_UDQzWCartWin::ClassRef = {"TK_UDQzWCartWin", &TK_UDQzWCartWin::NewInstance};
const TN_UDClassRef TK_UDQzWCartGroupWin::ClassRef = {"TK_UDQzWCartGroupWin", &TK_UDQzWCartGroupWin::NewInstance};

namespace {

// Field offsets.
enum : int32_t {
  // The field helpers address records by these byte offsets, so a change in a record layout has to
  // be repeated here. Md offsets apply to the map description, Ps to its parameter set, Ld to a
  // layer description, Cw to the window, Ly to a layer, Cg to a group and Vec to a vector.
  kMdParams = 12,
  kMdMap = 4,
  kPsCurName = 4,
  kPsLegBlocks = 12,
  kLdLayerType = 0,
  kLdCorrs = 4,
  kLdLegInd = 8,
  kLdHints = 20,
  kLdColors = 24,
  kCwCapt = 0,
  kCwCapt2 = 4,
  kCwTitle = 8,
  kCwWinID = 16,
  kCwMapDescr = 28,
  kCwParamName = 32,
  kLyDescr = 0,
  kLyCorr = 4,
  kLyHeader = 8,
  kLyHeader2 = 12,
  kLyVector = 24,
  kLyVAttrs = 28,
  kLyVAInd = 32,
  kCgFirstWinID = 28,
  kVecShortCapt = 8,
  kVecCapt = 12,
};

// Replaces just the class-code bits and keeps the other flags. The code is combined unmasked, so
// it must fit within K_UDClassCodeMask.
void MpSetClass(TN_UDBase* o, int ci, int img) {
  o->ClassFlags = (o->ClassFlags & ~uint32_t(K_UDClassCodeMask)) | uint32_t(ci);
  o->ImgInd = img;
}

// The record type name of an object's elements ("" for none).
std::string MpRecType(const TN_UDBase* obj) {
  if (!K_IsUDRArray(obj)) return {};
  const TK_RArray* a = static_cast<const TK_UDRArray*>(obj)->R.get();
  return a ? K_GetSPLTypeName(a->ElemSType) : std::string();
}

// A vector of 4-byte colours or integers.
bool MpIsColorVector(const TK_UDVector* v) {
  if (!v) return false;
  const TK_SPLDataType t = v->VElemType();
  // Integers pass as well because colours are written into the vector as raw 4-byte values.
  return (t.TypeFlags & K_ffLowMask) == 0 && (t.TypeCode == K_isColor || t.TypeCode == K_isInteger);
}

bool MpIsDoubleVector(const TK_UDVector* v) {
  if (!v) return false;
  const TK_SPLDataType t = v->VElemType();
  return (t.TypeFlags & K_ffLowMask) == 0 && t.TypeCode == K_isDouble;
}

bool MpIsStringVector(const TK_UDVector* v) {
  if (!v) return false;
  const TK_SPLDataType t = v->VElemType();
  return (t.TypeFlags & K_ffLowMask) == 0 && t.TypeCode == K_isString;
}

// The attribute object of a vector: the entry of "Attribs" at the vector's
// index in the table owning it (nil outside a table).
TN_UDBase* MpVectorAttrs(TN_UDBase* vector, const TN_DirEntryPar* entry) {
  // Vectors and attributes are paired by position: the vector at index 3 of the table's first
  // child takes child 3 of Attribs(). Hence the folder must be that first child; an index from
  // another folder would pick an unrelated attribute object.
  auto attrsOf = [vector](TN_UDBase* folder) -> TN_UDBase* {
    auto* table = folder ? dynamic_cast<TK_UDQzTable*>(folder->Owner) : nullptr;
    if (!table || table->DirChild(0) != folder) return nullptr;
    const int32_t i = folder->IndexOfChild(vector);
    return i >= 0 && table->Attribs() ? table->Attribs()->DirChild(i) : nullptr;
  };
  // The vector's owner is tried first; the folder it was reached through serves when the owner is
  // no table folder.
  if (TN_UDBase* a = attrsOf(vector->Owner)) return a;
  return entry ? attrsOf(entry->Parent) : nullptr;
}

// The attribute record a layer shows: record VAInd of its attribute object
// when that holds TK_QzVAttrs records.
TK_QzVAttrs* MpLayerVAttrs(const TN_UDBase* layer) {
  TN_UDBase* ao = K_QzGetRefField(layer, kLyVAttrs);
  if (MpRecType(ao) != "TK_QzVAttrs") return nullptr;
  TK_RArray* a = static_cast<TK_UDRArray*>(ao)->R.get();
  // The type name alone does not prove the length; a shorter element would be read past its end
  // through the cast pointer.
  if (a->ElemSize < int32_t(sizeof(TK_QzVAttrs))) return nullptr;
  const int32_t i = K_QzGetIntField(layer, kLyVAInd);
  return i >= 0 ? static_cast<TK_QzVAttrs*>(a->ElemPtr(i)) : nullptr;
}

void MpWarn(const char* utf8) { K_ShowMessage(p3::Ru(utf8), {}, K_msWarning); }

// A new array of a base type replacing the one at a slot.
TK_RArray* MpNewArrayAt(void* place, int32_t baseType, int32_t count) {
  // The old array is fetched before the slot is overwritten and released after the new one is in
  // place, so the slot never refers to a released array. The slot keeps the result; callers just
  // fill it.
  TK_RArray* a = K_RCreateByTypeCode(count, 0, TK_SPLDataType(baseType, 0));
  TK_RArray* old = K_GetRArrayAt(place);
  K_PutRArrayAt(place, a);
  TK_RArray::ARelease(old);
  return a;
}

}  // namespace

// ---------------- classes ----------------

TK_UDQzMapDescr::TK_UDQzMapDescr() { MpSetClass(this, K_UDQzMapDescrCI, 74); }
TK_UDQzMLDColorFill::TK_UDQzMLDColorFill() { MpSetClass(this, K_UDQzMLDColorFillCI, 75); }
TK_UDQzWCartLayer::TK_UDQzWCartLayer() { MpSetClass(this, K_UDQzWCartLayerCI, 24); }
TK_UDQzWCartWin::TK_UDQzWCartWin() { MpSetClass(this, K_UDQzWCartWinCI, 67); }
TK_UDQzWCartGroupWin::TK_UDQzWCartGroupWin() { MpSetClass(this, K_UDQzWCartGroupWinCI, 68); }

// ---------------- cartogram window ----------------

TN_UDBase* TK_UDQzWCartWin::MapDescr() const { return K_QzGetRefField(this, kCwMapDescr); }

TK_UDRArray* TK_UDQzWCartWin::GetLayer(int32_t index) const {
  TN_UDBase* c = const_cast<TK_UDQzWCartWin*>(this)->DirChild(index);
  return K_IsUDRArray(c) ? static_cast<TK_UDRArray*>(c) : nullptr;
}

TK_UDVector* TK_UDQzWCartWin::GetLayerVector(int32_t index) const {
  return K_AsUDVector(K_QzGetRefField(GetLayer(index), kLyVector));
}

TK_UDRArray* TK_UDQzWCartWin::GetLayerVAttrs(int32_t index) const {
  TN_UDBase* a = K_QzGetRefField(GetLayer(index), kLyVAttrs);
  return K_IsUDRArray(a) ? static_cast<TK_UDRArray*>(a) : nullptr;
}

// Goes from the vector to its subspace, then to the owning code space and its folder. The result
// points into the array's own storage, so it must not outlive or be freed apart from that array.
void* TK_UDQzWCartWin::GetRCSAttrs(int32_t index) const {
  TK_UDVector* v = GetLayerVector(index);
  TK_UDDCSpace* space = v ? K_GetOwnerDCSpace(v->GetDCSSpace()) : nullptr;
  TN_UDBase* folder = space ? space->DirChildByObjName("QzRCSAttrs") : nullptr;
  for (int i = 0, n = TN_UDBase::DirLength(folder); i < n; ++i) {
    TN_UDBase* c = folder->DirChild(i);
    // Empty arrays are passed over, which guarantees that element 0 exists.
    if (K_IsUDRArray(c) && static_cast<TK_UDRArray*>(c)->ALength() > 0)
      return static_cast<TK_UDRArray*>(c)->R->ElemPtr(0);
  }
  return nullptr;
}

bool TK_UDQzWCartWin::AddChildToSubTree(const TN_DirEntryPar* entry, int flags) {
  // A nil entry carries nothing to attach and counts as success.
  if (!entry) return true;
  TN_UDBase* obj = entry->Child;
  if (!obj || !CanAddChildOfClass(K_GetTIBLOSysType(obj))) return false;
  TK_UDVector* vec = K_AsUDVector(obj);
  TK_UDDCSSpace* css = vec ? vec->GetDCSSpace() : nullptr;
  TN_UDBase* md = MapDescr();
  if (!css || !md) return false;

  // the first layer description and correspondence reaching an element
  TN_UDBase* descr = nullptr;
  TN_UDBase* corr = nullptr;
  std::vector<int32_t> inds;
  for (int i = 0, n = md->DirLength(); i < n && !descr; ++i) {
    TN_UDBase* ld = md->DirChild(i);
    if (!dynamic_cast<TK_UDQzMLDescr*>(ld)) continue;
    TK_UDVector* colors = K_AsUDVector(K_QzGetRefField(ld, kLdColors));
    TK_UDDCSSpace* mapCSS = colors ? colors->GetDCSSpace() : nullptr;
    TK_RArray* corrs = K_QzGetArrayField(ld, kLdCorrs, TK_QzFieldKind::RecArray);
    // The correspondence reference starts at byte 8 and takes 4 bytes, so an element must have at
    // least 12.
    if (!mapCSS || !corrs || corrs->ElemSize < 12) continue;
    // One slot for each map object; -1 means that no element reaches it.
    inds.assign(size_t(mapCSS->Count()), -1);
    for (int32_t k = 0; k < corrs->ALength(); ++k) {
      TN_UDBase* c = K_GetUDRefAt(static_cast<char*>(corrs->ElemPtr(k)) + 8);
      TK_UDVector* proj = K_AsUDVector(c);
      // A nil correspondence goes on with a nil projection, meaning the same space. An object that
      // is not a vector is skipped, or it would be mistaken for that case.
      if (c && !proj) continue;
      // The conversion can succeed without linking a single element, so the defined indexes are
      // counted too.
      if (K_BuildDCSSpacesConvInds(css, mapCSS, inds.data(), proj) &&
          K_CountDefinedInds(inds.data(), int32_t(inds.size())) > 0) {
        descr = ld;
        corr = c;
        break;
      }
    }
  }
  if (!descr) return false;

  // the window's layer of that description, or a new one
  int layerInd = -1;
  // A window holds one layer per description, so a second vector reaching the same description
  // replaces the first in that layer instead of adding another.
  for (int i = 0, n = DirLength(); i < n && layerInd < 0; ++i)
    if (K_QzGetRefField(DirChild(i), kLyDescr) == descr) layerInd = i;
  TN_UDBase* layer;
  if (layerInd >= 0) {
    layer = DirChild(layerInd);
  } else {
    std::string type = K_QzGetStrField(descr, kLdLayerType);
    if (type.empty()) type = "TK_QzCartLayer1";
    // The type name comes from the record, so it is looked up before an object is made; an unknown
    // type leaves the window unchanged.
    if (K_FindSPLTypeCode(type).TypeCode == K_UnknownTypeCode) return false;
    layer = K_CreateUDByTypeName(type, 1, K_UDQzWCartLayerCI, true);
    if (!layer) return false;
    AddOneChildV(layer);
    layerInd = DirHigh();
  }
  // Alias and name are renewed for a reused layer too, even when it already shows this vector.
  layer->ObjAliase = vec->ObjAliase;
  layer->ObjName = std::string(K_TIBLOSysTypeNamePrefix(K_msdWCartLayers)) + std::to_string(K_NextNewObjNumber());
  SetUniqChildName(layer, 0);
  if (!layer->ObjAliase.empty()) SetUniqChildName(layer, 1);
  TN_UDBase::RebuildVNodes(layer);

  // Adding the vector already shown keeps the layer's references and the window's captions as they
  // are.
  if (K_QzGetRefField(layer, kLyVector) != vec) {
    // Layer 0 alone names the window; vectors landing in later layers leave its captions
    // untouched.
    if (layerInd == 0) {
      const std::string shortCapt = K_QzGetStrField(vec, kVecShortCapt);
      K_QzSetStrField(this, kCwCapt, shortCapt);
      K_QzSetStrField(this, kCwCapt2, K_QzGetStrField(vec, kVecCapt));
      K_QzSetStrField(this, kCwParamName, shortCapt);
      K_QzSetStrField(this, kCwTitle, shortCapt);
      // An alias already given to the window is kept.
      if (ObjAliase.empty()) ObjAliase = p3::HString(shortCapt);
    }
    K_QzSetRefField(layer, kLyDescr, descr);
    K_QzSetRefField(layer, kLyCorr, corr);
    K_QzSetRefField(layer, kLyVector, vec);
    K_QzSetRefField(layer, kLyVAttrs, MpVectorAttrs(vec, entry));
  }
  return true;
}

TN_UDBase* TK_UDQzWCartWin::CloneSubTree(int flags) {
  // Without flag 1 the caller gets this very window back, not a copy, and changes to the result
  // change the original.
  if (!(flags & 1)) return this;
  TN_UDBase* r = Clone(true);
  for (int i = 0, n = DirLength(); i < n; ++i)
    if (TN_UDBase* c = DirChild(i)) r->AddOneChildV(c->Clone(true));
  return r;
}

bool TK_UDQzWCartWin::PrepCartLayers(TK_QzVAttrs* attrs, bool keepScale, int32_t colorPathInd, int32_t reserved) {
  TN_UDBase* params = K_QzGetRefField(MapDescr(), kMdParams);
  if (!params) {
    MpWarn("Отсутствует набор параметров");
    return false;
  }
  K_QzSetStrField(this, kCwParamName, K_QzGetStrField(params, kPsCurName));
  // Stays false when the window has no layers or none of them has a layer description.
  bool r = false;
  for (int i = 0, n = DirLength(); i < n; ++i) {
    TK_UDRArray* layer = GetLayer(i);
    // The last parameters stand in a different order in the two methods: here reserved goes before
    // colorPathInd. Both are int32_t, so the compiler would accept them swapped.
    if (auto* ld = dynamic_cast<TK_UDQzMLDescr*>(K_QzGetRefField(layer, kLyDescr)))
      r = ld->PrepMapLayer(layer, attrs, reserved, colorPathInd, keepScale);
  }
  return r;
}

bool TK_UDQzWCartWin::LegendOf(std::string& header, std::vector<std::string>& texts,
                               std::vector<int32_t>& colors) const {
  // Cleared before any test, so a false result comes with empty outputs.
  header.clear(), texts.clear(), colors.clear();
  TK_UDRArray* layer = GetLayer(0);
  TN_UDBase* ld = layer ? K_QzGetRefField(layer, kLyDescr) : nullptr;
  TN_UDBase* params = K_QzGetRefField(MapDescr(), kMdParams);
  if (!ld || !params) return false;
  void* place = K_QzRecField(params, kPsLegBlocks, TK_QzFieldKind::RecArray);
  TK_RArray* blocks = place ? K_GetRArrayAt(place) : nullptr;
  const int32_t legInd = K_QzGetIntField(ld, kLdLegInd);
  if (!blocks || K_GetSPLTypeName(blocks->ElemSType) != "TK_QzMapLegBlock" || legInd < 0 ||
      legInd >= blocks->ALength())
    return false;
  const char* blk = static_cast<const char*>(blocks->ElemPtr(legInd));
  header = K_QzGetStr(blk);
  TK_RArray* t = K_GetRArrayAt(blk + 8);
  TK_RArray* c = K_GetRArrayAt(blk + 12);
  if (t && t->ElemSType.TypeCode == K_isString)
    for (int32_t i = 0; i < t->ALength(); ++i) texts.push_back(K_QzGetStr(t->ElemPtr(i)));
  // Rows are counted by their texts. With 4 texts and 3 colours the last row keeps -1; colours
  // beyond the texts are ignored.
  colors.assign(texts.size(), -1);
  if (c && c->ElemSType.TypeCode == K_isColor)
    for (int32_t i = 0; i < c->ALength() && i < int32_t(colors.size()); ++i)
      std::memcpy(&colors[size_t(i)], c->ElemPtr(i), 4);
  return true;
}

// ---------------- colour-fill layer ----------------

bool TK_UDQzMLDColorFill::PrepMapLayer(TK_UDRArray* layer, TK_QzVAttrs* attrs, int32_t, int32_t colorPathInd,
                                       bool keepScale) {
  // Everything is checked before anything changes.
  if (MpRecType(layer) != "TK_QzCartLayer1") {
    MpWarn("Неверный тип слоя картограммы");
    return false;
  }
  // A record passed in takes precedence over the layer's own and is also the one whose scale is
  // rebuilt below.
  TK_QzVAttrs* va = attrs ? attrs : MpLayerVAttrs(layer);
  if (!va) {
    MpWarn("Не заданы атрибуты вектора");
    return false;
  }
  TK_UDVector* colors = K_AsUDVector(K_QzGetRefField(this, kLdColors));
  if (!MpIsColorVector(colors)) {
    MpWarn("Отсутствует вектор цвета");
    return false;
  }
  // The parameter set hangs on the map description, which is reached as the owner of this layer
  // description.
  TN_UDBase* params = K_QzGetRefField(Owner, kMdParams);
  TK_RArray* blocks = nullptr;
  if (params) {
    void* place = K_QzRecField(params, kPsLegBlocks, TK_QzFieldKind::RecArray);
    blocks = place ? K_GetRArrayAt(place) : nullptr;
    // A missing field or a wrong block type is treated as no parameter set. A nil block array is
    // accepted, since it is created when the legend is written.
    if (!place || (blocks && K_GetSPLTypeName(blocks->ElemSType) != "TK_QzMapLegBlock")) params = nullptr;
  }
  if (!params) {
    MpWarn("Отсутствует набор параметров");
    return false;
  }
  TK_UDVector* vec = K_AsUDVector(K_QzGetRefField(layer, kLyVector));
  TK_UDDCSSpace* elemCSS = vec ? vec->GetDCSSpace() : nullptr;
  TK_UDDCSSpace* mapCSS = colors->GetDCSSpace();
  if (!elemCSS || !mapCSS || !MpIsDoubleVector(vec)) return false;

  // The scale is built from the vector's own values, before the display subspace reorders them or
  // adds absent ones. It changes the attribute record itself, which the classification below then
  // reads.
  if (!keepScale) K_BuildVectorScale(*va, vec->Values(), colorPathInd);

  TK_SpecValsAssistant* asst = nullptr;
  // A copy, so that reordering for display leaves the stored vector as it is.
  std::vector<double> values(static_cast<const double*>(vec->PData()),
                             static_cast<const double*>(vec->PData()) + vec->VLength());
  int32_t n = int32_t(values.size());
  // Re-indexed onto the display subspace when the record names one.
  if (TK_UDDCSSpace* disp = K_AsDCSSpace(K_GetUDRefAt(&va->DispCSS))) {
    // g[j] will be the vector position of display element j, with -1 for an element the vector
    // lacks.
    std::vector<int32_t> g(size_t(disp->Count()), -1);
    if (!K_BuildDCSSpacesConvInds(elemCSS, disp, g.data())) return false;
    // a display element the vector lacks holds the absent-data value
    double absVal = K_NoDataValue();
    TN_UDBase* svs = K_GetUDRefAt(&va->SpecVals);
    TK_RArray* svArr = MpRecType(svs) == "TK_QzDataSpecVal" ? static_cast<TK_UDRArray*>(svs)->R.get() : nullptr;
    if (TK_RArray::ALength(svArr) > 0) {
      TK_SpecValsAssistant sa(svArr);
      absVal = K_SpecValValue(sa.GetSpecVal(va->AbsDataInd));
    }
    std::vector<double> d(g.size());
    // With values {5, 8} and g = {1, -1, 0} the result is {8, absVal, 5}.
    for (size_t j = 0; j < g.size(); ++j) d[j] = g[j] >= 0 && g[j] < n ? values[size_t(g[j])] : absVal;
    values.swap(d);
    // The subspace has to change together with the values, because conv below gives positions in
    // this new order.
    elemCSS = disp;
    n = int32_t(values.size());
  }
  // map object j -> element position conv[j]
  std::vector<int32_t> conv(size_t(mapCSS->Count()), -1);
  TN_UDBase* corr = K_QzGetRefField(layer, kLyCorr);
  TK_UDVector* proj = K_AsUDVector(corr);
  // As when attaching, a correspondence that is not a vector is refused rather than read as the
  // same space. asst is still nil here, so this exit has nothing to free.
  if ((corr && !proj) || !K_BuildDCSSpacesConvInds(elemCSS, mapCSS, conv.data(), proj)) return false;

  TK_UDVector* hints = K_AsUDVector(K_QzGetRefField(this, kLdHints));
  // Hints are optional: without a string vector the layer is still coloured and its legend still
  // built.
  if (!MpIsStringVector(hints)) hints = nullptr;
  // The indexes are passed on just when the subspace has an entry for each of the n values.
  const int32_t* nameInds = elemCSS->Count() >= n ? elemCSS->Inds() : nullptr;
  TK_ClassifyResult res;
  // Hands back the special-value assistant through asst; this method owns it and deletes it after
  // the legend, which still reads its records.
  K_ClassifyVectorValues(values.data(), n, *va, K_QzGetStrField(vec, 16), &asst, res, true, hints != nullptr,
                         nameInds);
  const int32_t nSpec = asst->High() + 1;
  const void* absRec = nSpec > 0 ? asst->GetSpecVal(va->AbsDataInd) : nullptr;
  // An index out of range falls back to the last special value: with 3 of them, index 7 becomes 2.
  // With none the result is -1, which the test before the legend relies on.
  const int32_t absInd = va->AbsDataInd >= 0 && va->AbsDataInd < nSpec ? va->AbsDataInd : nSpec - 1;
  const int32_t absColor = absRec ? K_SpecValColor(absRec) : -1;
  const std::string absCapt = absRec ? K_SpecValCaption(absRec) : std::string();

  // colours and hint texts of the map objects
  TK_RArray* colorVals = colors->Values();
  // The shorter length limits the loop, so neither the conversion table nor the colours vector is
  // overrun.
  const int32_t nObj = std::min(int32_t(conv.size()), colorVals->ALength());
  bool unmatched = false;
  for (int32_t j = 0; j < nObj; ++j) {
    const int32_t p = conv[size_t(j)];
    // conv gives positions in the subspace, which can be longer than the values, so the upper
    // bound is tested as well as -1.
    const bool on = p >= 0 && p < n;
    const int32_t c = on ? res.Colors[size_t(p)] : absColor;
    unmatched |= !on;
    std::memcpy(colorVals->ElemPtr(j), &c, 4);
  }
  if (hints) {
    TK_RArray* hintVals = hints->Values();
    const int32_t nh = std::min(int32_t(conv.size()), hintVals->ALength());
    for (int32_t j = 0; j < nh; ++j) {
      const int32_t p = conv[size_t(j)];
      K_QzSetStr(hintVals->ElemPtr(j), p >= 0 && p < n ? res.Captions2[size_t(p)] : absCapt);
    }
  }
  // Map objects without an element are unknown to the classification, so the absent-data value is
  // marked here. Without this, and without its own always-show flag, its colour would appear on
  // the map but not in the legend.
  if (unmatched && absInd >= 0) res.UsedSpecVals[size_t(absInd)] = 1;

  // the legend block
  const int32_t legInd = K_QzGetIntField(this, kLdLegInd);
  // A negative index means that this description writes no legend.
  if (legInd >= 0) {
    void* place = K_QzRecField(params, kPsLegBlocks, TK_QzFieldKind::RecArray);
    if (!blocks) {
      blocks = K_RCreateByTypeName("TK_QzMapLegBlock", 0);
      K_PutRArrayAt(place, blocks);
    }
    // The array grows when needed and never shrinks, so blocks of other descriptions stay. The
    // block pointer is taken after this, as resizing may move the elements.
    if (blocks->ALength() <= legInd) blocks->ASetLength(legInd + 1);
    char* blk = static_cast<char*>(blocks->ElemPtr(legInd));
    K_QzSetStr(blk, K_QzGetStrField(layer, kLyHeader));
    K_QzSetStr(blk + 4, K_QzGetStrField(layer, kLyHeader2));
    std::vector<std::string> texts;
    std::vector<int32_t> rowColors;
    // Adds the rows of special values on one side of the ranges. Bit 1 shows a value even when
    // unused, bit 2 puts it after the ranges: flags 3 give a row that is always present below
    // them, flags 0 a row above them just when the value occurs.
    auto addSpec = [&](bool after) {
      for (int32_t m = 0; m < nSpec; ++m) {
        const void* rec = asst->GetSpecVal(m);
        const uint8_t fl = K_SpecValLegendFlags(rec);
        if (!res.UsedSpecVals[size_t(m)] && !(fl & 1)) continue;
        if (bool(fl & 2) != after) continue;
        texts.push_back(K_SpecValCaption(rec));
        rowColors.push_back(K_SpecValColor(rec));
      }
    };
    addSpec(false);
    TK_RArray* capts = K_GetRArrayAt(&va->RangeCaptions);
    TK_RArray* cls = K_GetRArrayAt(&va->RangeColors);
    // element types by code and low flags: arrays read from an archive carry
    // the reference-counting flag as well
    auto isPlain = [](TK_RArray* arr, int32_t code) {
      return arr && arr->ElemSType.TypeCode == code && arr->ElemSType.LowFlags() == 0;
    };
    if (isPlain(capts, K_isString)) {
      const bool colorsOk = isPlain(cls, K_isColor);
      for (int32_t k = 0; k < capts->ALength(); ++k) {
        texts.push_back(K_QzGetStr(capts->ElemPtr(k)));
        // A range without a usable colour gets -1, which keeps texts and colours the same length.
        int32_t c = -1;
        if (colorsOk && k < cls->ALength()) std::memcpy(&c, cls->ElemPtr(k), 4);
        rowColors.push_back(c);
      }
    }
    addSpec(true);
    // Fresh arrays replace the previous ones, so no rows of an earlier, longer legend remain.
    TK_RArray* t = MpNewArrayAt(blk + 8, K_isString, int32_t(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) K_QzSetStr(t->ElemPtr(int32_t(i)), texts[i]);
    blk = static_cast<char*>(blocks->ElemPtr(legInd));
    TK_RArray* c = MpNewArrayAt(blk + 12, K_isColor, int32_t(rowColors.size()));
    // An empty legend has no first element to copy to, hence the test.
    if (!rowColors.empty()) std::memcpy(c->FirstElemPtr(), rowColors.data(), rowColors.size() * 4);
  }
  delete asst;
  return true;
}

// ---------------- cartogram group ----------------

bool TK_UDQzWCartGroupWin::AddChildToSubTree(const TN_DirEntryPar* entry, int flags) {
  if (!entry) return true;
  if (!K_AddChildToSubTreeDef(this, entry, flags, K_msdUndef)) return false;
  // The count is 1 just after a window joins an empty group, and an identifier already set is
  // kept.
  if (DirLength() == 1 && K_QzGetStrField(this, kCgFirstWinID).empty())
    K_QzSetStrField(this, kCgFirstWinID, K_QzGetStrField(DirChild(0), kCwWinID));
  return true;
}

void TK_UDQzWCartGroupWin::TakeFirstWinID() {
  // Does nothing once an identifier is set, so it can be called again after each window is named.
  if (DirLength() == 0 || !K_QzGetStrField(this, kCgFirstWinID).empty()) return;
  TN_UDBase* first = DirChild(0);
  if (K_GetTIBLOSysType(first) == K_msdWebCartWins)
    K_QzSetStrField(this, kCgFirstWinID, K_QzGetStrField(first, kCwWinID));
}

void TK_UDQzWCartGroupWin::ChildDeleted(int, int) {
  // Clears the identifier when no windows are left; deleting one of several leaves it unchanged.
  if (DirLength() == 0) K_QzSetStrField(this, kCgFirstWinID, {});
}

// ---------------- services ----------------

TK_UDQzWCartWin* K_CreateWebCartWin(TN_UDBase* mapDescr) {
  if (!dynamic_cast<TK_UDQzMapDescr*>(mapDescr)) return nullptr;
  TK_UDRArray* o = K_CreateUDByTypeName("TK_QzWebCartWin", 1, K_UDQzWCartWinCI, true);
  auto* w = dynamic_cast<TK_UDQzWCartWin*>(o);
  // An object that turns out not to be a cartogram window is released here, since the caller
  // receives nil and could not free it.
  if (!w) {
    TN_UDBase::ReleaseRef(o);
    return nullptr;
  }
  K_QzSetRefField(w, kCwMapDescr, mapDescr);
  return w;
}

TN_UDBase* K_CartWinFromMapDescr(TN_UDBase* mapDescr, std::string& msg) {
  TK_UDQzWCartWin* w = K_CreateWebCartWin(mapDescr);
  // On success msg keeps whatever the caller had in it.
  if (!w) msg = p3::Ru("Не задана базовая карта");
  return w;
}

TN_UDBase* K_GetMapDescrMap(TN_UDBase* mapDescr) {
  return dynamic_cast<TK_UDQzMapDescr*>(mapDescr) ? K_QzGetRefField(mapDescr, kMdMap) : nullptr;
}

TK_UDVector* K_GetMapDescrAttrVector(TN_UDBase* mapDescr) {
  if (!dynamic_cast<TK_UDQzMapDescr*>(mapDescr)) return nullptr;
  // Further layer descriptions of the map are not consulted.
  return K_AsUDVector(K_QzGetRefField(mapDescr->DirChild(0), kLdColors));
}

// Resolves map objects against the full subspace of the code space, not the vector's own, so an
// element without a value can still show its name. That needs two index steps: map object to
// position in the full subspace, then position to element number.
bool K_BuildCartHintTexts(TK_UDQzWCartWin* win, const TK_QzVAttrs* attrs, std::vector<std::string>& texts) {
  texts.clear();
  TK_UDRArray* layer = win ? win->GetLayer(0) : nullptr;
  if (MpRecType(layer) != "TK_QzCartLayer1") return false;
  const TK_QzVAttrs* va = attrs ? attrs : MpLayerVAttrs(layer);
  TK_UDVector* vec = K_AsUDVector(K_QzGetRefField(layer, kLyVector));
  TK_UDVector* colors = K_AsUDVector(K_QzGetRefField(K_QzGetRefField(layer, kLyDescr), kLdColors));
  TK_UDDCSSpace* css = vec ? vec->GetDCSSpace() : nullptr;
  TK_UDDCSpace* space = K_GetOwnerDCSpace(css);
  TK_UDDCSSpace* full = space ? space->GetFullSSpace() : nullptr;
  TK_UDDCSSpace* mapCSS = colors ? colors->GetDCSSpace() : nullptr;
  if (!va || !full || !mapCSS || !MpIsDoubleVector(vec)) return false;
  TN_UDBase* corr = K_QzGetRefField(layer, kLyCorr);
  TK_UDVector* proj = K_AsUDVector(corr);
  std::vector<int32_t> conv(size_t(mapCSS->Count()), -1);
  if ((corr && !proj) || !K_BuildDCSSpacesConvInds(full, mapCSS, conv.data(), proj)) return false;

  const int32_t n = vec->VLength();
  TK_SpecValsAssistant* asst = nullptr;
  TK_ClassifyResult res;
  K_ClassifyVectorValues(static_cast<const double*>(vec->PData()), n, *va, K_QzGetStrField(vec, 16), &asst, res,
                         false, true);
  // Must be read before the assistant is deleted; a table without special values gives an empty
  // caption.
  const std::string absCapt = asst->High() >= 0 ? K_SpecValCaption(asst->GetSpecVal(va->AbsDataInd)) : std::string();
  delete asst;

  // element -> its position in the vector
  const int32_t m = space->ItemsCount();
  std::vector<int32_t> pos(size_t(std::max(m, 0)), -1);
  // Runs backwards so that the lowest position wins when an element occurs twice: if positions 0
  // and 2 both name element 5, pos[5] is first 2 and finally 0.
  for (int32_t p = std::min(css->Count(), n) - 1; p >= 0; --p) {
    const int32_t e = css->Entry(p, m);
    if (e >= 0) pos[size_t(e)] = p;
  }
  TK_UDVector* captsVec = K_AsUDVector(K_GetUDRefAt(&va->ElemCapts));
  TK_RArray* capts = MpIsStringVector(captsVec) ? captsVec->Values() : nullptr;
  TK_RArray* names = space->ItemsArray(1);
  // Takes an element number, not a vector position: pos leads to the classified caption, while
  // captions and names are indexed by the element itself. Names also fill in for elements beyond
  // the end of a shorter caption array.
  auto elemText = [&](int32_t e) -> std::string {
    if (e < 0 || e >= m) return {};
    if (pos[size_t(e)] >= 0) return res.Captions1[size_t(pos[size_t(e)])];
    std::string name;
    if (capts && e < capts->ALength())
      name = K_QzGetStr(capts->ElemPtr(e));
    else if (e < TK_RArray::ALength(names))
      name = K_QzGetStr(names->ElemPtr(e));
    return name + " - " + absCapt;
  };
  texts.resize(conv.size());
  // Map objects without an element keep the empty string from the resize, so texts stays aligned
  // with the map subspace.
  for (size_t j = 0; j < conv.size(); ++j)
    if (conv[j] >= 0) texts[j] = elemText(full->Entry(conv[j], m));
  return true;
}

TN_UDBase* K_GetCartWinCSpace(TN_UDBase* win) {
  // The cast gives nil for a nil or foreign object, so the sub-tree scan may pass any object.
  auto* cw = dynamic_cast<TK_UDQzWCartWin*>(win);
  TK_UDVector* v = cw ? cw->GetLayerVector(0) : nullptr;
  return v ? K_GetOwnerDCSpace(v->GetDCSSpace()) : nullptr;
}

void K_RegisterQzMapClasses() {
  // The base TK_UDQzMLDescr is left out, as its reference creates nothing.
  K_RegisterUDClass(K_UDQzMapDescrCI, TK_UDQzMapDescr::ClassRef, "QzMapDescr");
  K_RegisterUDClass(K_UDQzMLDColorFillCI, TK_UDQzMLDColorFill::ClassRef, "QzMLDColorFill");
  K_RegisterUDClass(K_UDQzWCartWinCI, TK_UDQzWCartWin::ClassRef, "QzWCartWin");
  K_RegisterUDClass(K_UDQzWCartGroupWinCI, TK_UDQzWCartGroupWin::ClassRef, "QzWCartGroupWin");
  K_RegisterUDClass(K_UDQzWCartLayerCI, TK_UDQzWCartLayer::ClassRef, "QzWCartLayer");
  // The current hooks are read, one is changed and the set is written back, so hooks installed
  // elsewhere survive.
  TK_QzCartWinHooks cartWins = K_QzCartWinHooks();
  cartWins.CSpace = &K_GetCartWinCSpace;
  K_SetQzCartWinHooks(cartWins);
}
