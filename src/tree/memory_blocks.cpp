// TN_UDMem, the data tree's start-up and the tree views' entry helpers.
#include "tree/memory_blocks.h"

#include <cstring>

#include "base/ini_values.h"
#include "base/binary_buffer.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/text.h"
#include "tree/typed_values.h"
#include "tree/paths.h"
#include "tree/subtree_scan.h"
#include "tree/text_archive.h"

const TN_UDClassRef TN_UDMem::ClassRef = {"TN_UDMem", &TN_UDMem::NewInstance};

TN_UDMem::TN_UDMem() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | 2;
  ImgInd = 39;
}

void TN_UDMem::CopyFields(const TN_UDBase* src) {
  P3_ASSERT(CI(src) == 2, "Not UDMem!");
  CopyBaseFields(src);
  SelfMem = static_cast<const TN_UDMem*>(src)->SelfMem.Copy();
}

namespace {
bool SameBlocks(const TN_BArray& a, const TN_BArray& b) {
  return a.Length() == b.Length() && (a.Length() == 0 || std::memcmp(a.data(), b.data(), size_t(a.Length())) == 0);
}
}  // namespace

bool TN_UDMem::SameFields(const TN_UDBase* other, int mask) const {
  if (!TN_UDBase::SameFields(other, mask)) return false;
  P3_ASSERT(CI(other) == 2, "Not UDMem!");
  return SameBlocks(SelfMem, static_cast<const TN_UDMem*>(other)->SelfMem);
}

bool TN_UDMem::CompareFields(const TN_UDBase* other, int mask, const std::string& path) const {
  if (!TN_UDBase::CompareFields(other, mask, path)) return false;
  P3_ASSERT(CI(other) == 2, "Not UDMem!");
  return SameBlocks(SelfMem, static_cast<const TN_UDMem*>(other)->SelfMem);
}

void K_UDMemToStrings(const TN_UDMem* obj, p3::TStringList& lines) {
  if (!obj) return;
  lines.SetText(std::string(reinterpret_cast<const char*>(obj->SelfMem.data()), obj->SelfMem.size()));
}

namespace {
// The ini helpers' SPL value texts (N_MemIniToSPLValue and the writer).
std::string UDMemIniValueToText(const void* value, int32_t typeCode) {
  return K_SPLValueToString(value, TK_SPLDataType(typeCode, 0));
}
std::string UDMemIniValueFromText(std::string_view text, void* value, int32_t typeCode) {
  std::string err;
  K_SPLValueFromString(value, text, err, TK_SPLDataType(typeCode, 0));
  return err;
}
}  // namespace

void K_AUDTreeInit() {
  static bool done = false;
  if (done) return;
  done = true;
  K_RegisterUDClass(0, TN_UDBase::ClassRef, "");
  K_RegisterUDClass(1, TN_UDBase::ClassRef, "Node");
  K_RegisterUDClass(2, TN_UDMem::ClassRef, "UDMem");
  K_RegisterUDClass(K_UDRefCI, TK_UDRef::ClassRef, "Ref");
  K_UDPathTok();
  if (!K_UDSerialBuf) K_UDSerialBuf = new TN_SerialBuf;
  K_UDCommonDate = p3::Now();
  K_UDAncestors.clear();
  K_UDDefaultClassCode = 1;
  K_UDScanFlags = K_udsfDefault;
  K_UDTextInit();
  N_SetSPLValueTextFuncs(&UDMemIniValueToText, &UDMemIniValueFromText);
  if (!K_EmptyUDObj) {
    K_EmptyUDObj = new TN_UDBase;
    K_EmptyUDObj->ObjName = "Empty";
    K_EmptyUDObj->RefCounter = 1;  // its own reference: it never reaches 0
  }
}

uint16_t K_GetEntryVFlags(const TN_DirEntryPar& entry, uint16_t def, int index) {
  if (def & 0x4000) return def;
  uint16_t v = def;
  uint16_t ew = entry.VFlags(index);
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
    default: cmp = -1; break;
  }
  if (mode & 8) cmp = -cmp;
  return cmp > 0;
}
