// Effective visual flags and the sort order of tree-view entries (see
// view_entries.h).
#include "tree/view_entries.h"

#include "platform/text.h"

// Picks one whole flag word for an entry, never merging bits, and tells whether one entry sorts
// after another.
uint16_t K_GetEntryVFlags(const TN_DirEntryPar& entry, uint16_t def, int index) {
  if (def & 0x4000) return def;
  uint16_t v = def;
  uint16_t ew = entry.VFlags(index);
  // Here 0x4000 counts only beside 0x8000: 0xC001 is final, 0x8001 yields to an object word with
  // 0x8000, 0x4001 is ignored.
  if (ew & 0x8000) {
    v = ew;
    if (v & 0x4000) return v;
  }
  if (entry.Child) {
    uint16_t ow = entry.Child->ObjVFlags[index ? 1 : 0];
    if (ow & 0x8000) return ow;
  }
  return v;
}

bool K_CompareEntries(const TN_DirEntryPar& a, const TN_DirEntryPar& b, int mode) {
  int cmp;
  switch (mode & 7) {
    case 1: cmp = p3::CompareStr(TN_UDBase::GetUName(a.Child, 0), TN_UDBase::GetUName(b.Child, 0)); break;
    case 2: cmp = TN_UDBase::CI(a.Child) - TN_UDBase::CI(b.Child); break;
    case 3: {
      double da = a.Child ? a.Child->ObjDateTime : 0, db = b.Child ? b.Child->ObjDateTime : 0;
      cmp = da < db ? -1 : da > db ? 1 : 0;
      break;
    }
    case 4: cmp = p3::CompareStr(a.DEName, b.DEName); break;
    case 5: cmp = a.DECode < b.DECode ? -1 : a.DECode > b.DECode ? 1 : 0; break;
    // Without a key the result is false for every pair, or true for every pair with 8 set.
    default: cmp = -1; break;
  }
  // Equal keys stay 0, so reversing still returns false for them.
  if (mode & 8) cmp = -cmp;
  return cmp > 0;
}
