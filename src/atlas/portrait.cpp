// The correlation-portrait object (see portrait.h).
#include "atlas/portrait.h"

#include <cstring>

#include "atlas/data_objects.h"
#include "atlas/maps.h"
#include "atlas/system_types.h"
#include "codes/data_spaces.h"
#include "platform/text.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"

const TN_UDClassRef TK_UDQzCorPict::ClassRef = {"TK_UDQzCorPict", &TK_UDQzCorPict::NewInstance};

TN_UDBase* K_CorPictReqCSpace = nullptr;

namespace {

// The code space of a vector, or of a cartogram window's first-layer vector.
TN_UDBase* CpObjCSpace(TN_UDBase* obj) {
  if (TN_UDBase::CI(obj) == K_UDQzWCartWinCI) return K_GetCartWinCSpace(obj);
  TK_UDVector* v = K_AsUDVector(obj);
  return v ? K_GetOwnerDCSpace(v->GetDCSSpace()) : nullptr;
}

// The attribute object of a vector in its table (nil outside a table).
TN_UDBase* CpTableAttrs(TN_UDBase* vector) {
  TN_UDBase* folder = vector->Owner;
  auto* table = folder ? dynamic_cast<TK_UDQzTable*>(folder->Owner) : nullptr;
  // Both lists are paired by position, so the index is only good when the vector lies in the
  // table's child 0; a vector held in another folder gets nil instead of a stranger's attributes.
  if (!table || table->DirChild(0) != folder || !table->Attribs()) return nullptr;
  return table->Attribs()->DirChild(folder->IndexOfChild(vector));
}

}  // namespace

TK_UDQzCorPict::TK_UDQzCorPict() {
  // The class-code bits are cleared before the new code is set, since OR alone would mix it with
  // the base class's code; the other flags stay.
  ClassFlags = (ClassFlags & ~uint32_t(K_UDClassCodeMask)) | uint32_t(K_UDQzCorPictCI);
  ImgInd = 28;
}

TN_UDBase* TK_UDQzCorPict::Vectors() const { return const_cast<TK_UDQzCorPict*>(this)->DirChild(0); }
TN_UDBase* TK_UDQzCorPict::Attribs() const { return const_cast<TK_UDQzCorPict*>(this)->DirChild(1); }

bool TK_UDQzCorPict::DeleteSubTreeChild(int index) {
  if (index == -1) return true;
  TN_UDBase* v = Vectors();
  TN_UDBase* a = Attribs();
  // Each child is checked against its own length, so an index past the end of one still deletes
  // from the other. Both deletions use the same index, which keeps the pairs together.
  if (v && index >= 0 && index < v->DirLength()) v->DeleteDirEntry(index);
  if (a && index >= 0 && index < a->DirLength()) a->DeleteDirEntry(index);
  return true;
}

int TK_UDQzCorPict::MoveSubTreeChilds(int dest, int src, int count) {
  TN_UDBase* v = Vectors();
  if (!v) return 0;
  const int moved = v->MoveEntries(dest, src, count);
  if (moved > 0)
    if (TN_UDBase* a = Attribs()) a->MoveEntries(dest, src, count);
  return moved;
}

bool TK_UDQzCorPict::GetSubTreeDE(int index, TN_DirEntryPar& entry) {
  if (TN_UDBase* v = Vectors()) return v->GetSubTreeDE(index, entry);
  K_ClearDirEntry(entry);
  return false;
}

int TK_UDQzCorPict::GetSubTreeHigh() {
  TN_UDBase* v = Vectors();
  return v ? v->DirHigh() : -1;
}

void K_InitCorPictChilds(TN_UDBase* pict) {
  // A portrait with any child is left as it is. The order of the list below fixes the indexes 0
  // and 1 that Vectors() and Attribs() read.
  if (!pict || pict->DirLength() > 0) return;
  for (const auto& [name, alias] : {std::pair{"Vectors", "Вектора"}, std::pair{"Attribs", "Атрибуты"}}) {
    auto* n = new TN_UDBase;
    n->ObjName = name;
    n->ObjAliase = p3::HString(p3::Ru(alias));
    pict->AddOneChildV(n);
  }
}

bool K_IsCorPictPlaneReady(const void* plane, bool force) {
  if (!plane) return false;
  const auto* p = static_cast<const uint8_t*>(plane);
  // Bit 0 alone decides; force skips this test but not the slot tests below.
  if (!(p[0] & 1) && !force) return false;
  return K_GetUDRefAt(p + K_CorPictSlotX + K_CorPictSlotAttrs) &&
         K_GetUDRefAt(p + K_CorPictSlotY + K_CorPictSlotAttrs);
}

bool TK_QzCorPictUDQzVectorFilterItem::Check(TN_UDBase* obj) {
  if (!obj) return false;
  return !K_CorPictReqCSpace || CpObjCSpace(obj) == K_CorPictReqCSpace;
}

bool K_SetCorPictSlot(void* slot, TN_UDBase* chosen, bool countRefs) {
  auto* s = static_cast<uint8_t*>(slot);
  // The comparison is with the stored vector. A window is never stored itself, so choosing the
  // same window again refills the slot and answers true.
  if (!s || !chosen || K_GetUDRefAt(s + K_CorPictSlotVector) == chosen) return false;
  TN_UDBase* vector = chosen;
  // Starting from the present value means that an object of a class not handled below keeps the
  // slot's old attribute object; a vector outside a table sets it to nil.
  TN_UDBase* attrs = K_GetUDRefAt(s + K_CorPictSlotAttrs);
  if (TN_UDBase::CI(chosen) == K_UDQzVectorCI) {
    attrs = CpTableAttrs(chosen);
  } else if (TN_UDBase::CI(chosen) == K_UDQzWCartWinCI) {
    auto* w = static_cast<TK_UDQzWCartWin*>(chosen);
    vector = w->GetLayerVector(0);
    attrs = w->GetLayerVAttrs(0);
  }
  K_SetUDRefField(s + K_CorPictSlotVector, vector, countRefs);
  K_SetUDRefField(s + K_CorPictSlotAttrs, attrs, countRefs);
  // The alias comes from the chosen object, not from vector, so a window shows its own caption.
  K_QzSetStr(s + K_CorPictSlotCaption, chosen->ObjAliase.view());
  return true;
}

void K_RegisterQzCorPictClass() {
  K_RegisterUDClass(K_UDQzCorPictCI, TK_UDQzCorPict::ClassRef, "QzCorPict");
}
