// TN_UCObjRefs: envelopes from the referenced items, statistics, copies and
// the binary form (the layer base part, then CRefs and CRefLayerInds as
// integer arrays: count and values).
#include "geo/reference_layer.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/byte_blocks.h"
#include "base/binary_buffer.h"
#include "geom/rectangles.h"
#include "platform/format.h"

// Keeps a layer whose items are lists of references into another layer; the work here is on two
// integer arrays, while the rest goes to TN_UCObjLayer first. Saving trims the arrays and writes
// them after the base fields, and loading reads them back in the same order. An item's envelope is
// the union of the envelopes it refers to, so the referenced layer must hold up-to-date envelopes
// before CalcItemEnvRect runs. Text output and coordinate conversion end in a failed assertion.
const TN_UDClassRef TN_UCObjRefs::ClassRef = {"TN_UCObjRefs", &TN_UCObjRefs::NewInstance};

TN_UCObjRefs::TN_UCObjRefs() {
  // Only the class code bits are replaced; the other flags set by the base constructor stay.
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | N_UCObjRefsCI;
  ImgInd = 29;
}

void TN_UCObjRefs::ClearContent() {
  TN_UCObjLayer::ClearContent();
  CRefs = TN_IArray();
  CRefLayerInds = TN_IArray();
}

void TN_UCObjRefs::AddFieldsToSBuf(TN_SerialBuf& sbuf) {
  // Trimming first keeps unused tail slots out of the stored form, so saving can shorten this
  // layer's arrays in memory.
  TrimArrays();
  TN_UCObjLayer::AddFieldsToSBuf(sbuf);
  sbuf.AddIArray(CRefs);
  sbuf.AddIArray(CRefLayerInds);
}

void TN_UCObjRefs::GetFieldsFromSBuf(TN_SerialBuf& sbuf) {
  TN_UCObjLayer::GetFieldsFromSBuf(sbuf);
  GuardedLoad([&] {
    sbuf.GetIArray(CRefs);
    sbuf.GetIArray(CRefLayerInds);
    CheckLoadedElems(CRefs.Length());
  });
}

bool TN_UCObjRefs::AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags) {
  P3_ASSERT(false, "Not implemented!");
}

int TN_UCObjRefs::GetFieldsFromText(TK_SerialTextBuf& sbuf) { P3_ASSERT(false, "Not implemented!"); }

void TN_UCObjRefs::CopyFields(const TN_UDBase* src) {
  if (!src) return;
  TN_UCObjLayer::CopyFields(src);
  // A source of another class still passes on its base fields, but both arrays here stay as they
  // were.
  if (const auto* r = dynamic_cast<const TN_UCObjRefs*>(src)) {
    CRefLayerInds = r->CRefLayerInds.Copy();
    CRefs = r->CRefs.Copy();
  }
}

bool TN_UCObjRefs::SameFields(const TN_UDBase* other, int mask) const {
  const auto* r = dynamic_cast<const TN_UCObjRefs*>(other);
  if (!r || !TN_UCObjLayer::SameFields(other, mask)) return false;
  return N_SameInts(CRefLayerInds.data(), CRefLayerInds.Length(), r->CRefLayerInds.data(), r->CRefLayerInds.Length()) &&
         N_SameInts(CRefs.data(), CRefs.Length(), r->CRefs.data(), r->CRefs.Length());
}

// The references hold no slots of their own to pack.
void TN_UCObjRefs::CompactSelf() {}

void TN_UCObjRefs::TrimArrays() {
  TN_UCObjLayer::TrimArrays();
  if (CRefs.Length() > NumElems()) CRefs.SetLength(NumElems());
  if ((WFlags & N_cofRefLayerInds) && CRefLayerInds.Length() > WrkNumItems) CRefLayerInds.SetLength(WrkNumItems);
}

int64_t TN_UCObjRefs::GetSizeInBytes() const {
  return TN_UCObjLayer::GetSizeInBytes() + 4 * int64_t(CRefs.Length()) + 8;
}

void TN_UCObjRefs::AddStatInfoToStrings(p3::TStringList& lines, int mode) const {
  TN_UCObjLayer::AddStatInfoToStrings(lines, mode);
  static const char* const kFormats[5] = {
      "  Number of Non empty Items: %.0n", "      Whole Number of Elems: %.0n", "          Min Elems in Item: %.0n",
      "          Max Elems in Item: %.0n", "          Avr.Elems in Item: %.1n"};
  AddElemStatLines(lines, kFormats);
}

void TN_UCObjRefs::CalcItemEnvRect(int32_t itemInd) {
  TFRect env = CItems[itemInd].EnvRect;
  // The mark makes the first union replace the old envelope instead of growing it. An item without
  // references keeps the mark.
  env.Left = N_NotAFloat;
  int32_t first, count;
  GetItemInds(itemInd, first, count);
  auto* layer = dynamic_cast<TN_UCObjLayer*>(DirChild(1));
  P3_ASSERT(layer, "1");
  for (int32_t j = first; j < first + count; ++j) {
    if (WFlags & N_cofRefLayerInds) {
      layer = dynamic_cast<TN_UCObjLayer*>(DirChild(CRefLayerInds[itemInd]));
      if (!layer) throw p3::ERangeError();
    }
    // An entry followed by a negative entry -E stands for the items from
    // the entry to E (as the map layer component draws them).
    const int32_t ref = CRefs[j];
    int32_t last = ref;
    // The range end is consumed here by stepping j. Entries 5, -8, 12 give items 5 to 8 in one
    // pass and item 12 in the next.
    if (j + 1 < first + count && CRefs[j + 1] < 0) last = -CRefs[++j];
    for (int32_t r = ref; r <= last; ++r) {
      // Indices outside the items in use raise a range error before CItems is read; a list that
      // starts with a negative entry fails here too.
      p3::CheckIndex(r, layer->WrkNumItems);
      N_UniteFRects(env, layer->CItems[r].EnvRect);
    }
  }
  CItems[itemInd].EnvRect = env;
}

// The envelopes here depend on the referenced layer's coordinates, so they have to be recalculated
// after that layer is converted.
void TN_UCObjRefs::ConvCoordsByProc(int32_t, const TN_DPConvFunc&) { P3_ASSERT(false, "Cannot convert CObjRefs!"); }
void TN_UCObjRefs::AffConvCoords4(const TN_AffCoefs4&) { P3_ASSERT(false, "Cannot convert CObjRefs!"); }
void TN_UCObjRefs::AffConvCoords6(const TN_AffCoefs6&) { P3_ASSERT(false, "Cannot convert CObjRefs!"); }
void TN_UCObjRefs::AffConvCoords8(const TN_AffCoefs8&) { P3_ASSERT(false, "Cannot convert CObjRefs!"); }
void TN_UCObjRefs::GeoProjCoords(TN_GeoProjPar&, int32_t) { P3_ASSERT(false, "Cannot convert CObjRefs!"); }
