// TN_UDMem: copying and comparing memory blocks, and a block as lines.
#include "tree/memory_blocks.h"

#include <cstring>
#include <string>

#include "platform/exceptions.h"

// A data-tree object that carries a raw byte block, SelfMem. Copying and comparing handle the base
// class part first and the bytes after it.
const TN_UDClassRef TN_UDMem::ClassRef = {"TN_UDMem", &TN_UDMem::NewInstance};

TN_UDMem::TN_UDMem() {
  // Only the class code bits are replaced; the asserts below rely on code 2 before they cast to
  // TN_UDMem.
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
  // Empty blocks are settled by length alone, so memcmp never gets the pointer of an empty block.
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
  // The length is passed explicitly, so a zero byte does not end the text early.
  lines.SetText(std::string(reinterpret_cast<const char*>(obj->SelfMem.data()), obj->SelfMem.size()));
}
