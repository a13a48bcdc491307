// Fuzz target for data code spaces read from archives: the input is a text
// archive (the children of a root, the code-space types compiled as at
// start-up); every space, subspace and vector it brings then goes through
// code lookups, element texts, conversions between its subspaces, re-links,
// rebuilds and an element change. Whatever the records hold, conversions
// give positions inside the source subspace or -1, and nothing reads or
// writes outside an array.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../fuzz_common.h"
#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "codes/registration.h"
#include "codes/data_spaces.h"
#include "platform/messages.h"
#include "spl/script_files.h"
#include "spl/routine_table.h"
#include "tree/paths.h"
#include "tree/startup.h"
#include "tree/subtree_scan.h"
#include "tree/text_archive.h"

namespace data_spaces_fuzz {

namespace {
using p3fuzz::Require;

TN_UDBase* g_root = nullptr;

void Setup() {
  if (g_root) return;
  K_AUDTreeInit();
  K_InitSerialBufs();
  K_ASPLInit();
  K_ACSInit();
  K_UDTextInit();
  p3fuzz::NewGlobalRoot(g_root, "SPL");
  TK_UDUnit* unit = nullptr;
  Require(K_CompileSPLUnitFile(p3fuzz::DataUnitFile("K_CSTypes.spl"), unit, false, false) == K_splfCompiled,
          "the types unit compiles");
  p3fuzz::ReleaseGlobalRootAtExit();
}

// Owned objects of the tree (at most limit; an object listed twice in one
// directory is visited twice).
std::vector<TN_UDBase*> Owned(TN_UDBase* root, size_t limit) {
  std::vector<TN_UDBase*> all, stack{root};
  while (!stack.empty() && all.size() < limit) {
    TN_UDBase* o = stack.back();
    stack.pop_back();
    all.push_back(o);
    for (int i = 0; i < o->DirLength(); ++i)
      if (TN_UDBase* c = o->GetDEChild(i); c && c->Owner == o) stack.push_back(c);
  }
  return all;
}

void Exercise(TN_UDBase* root) {
  std::vector<TK_UDDCSpace*> spaces;
  std::vector<TK_UDVector*> vectors;
  for (TN_UDBase* o : Owned(root, 4000)) {
    if (TK_UDDCSpace* s = K_AsDCSpace(o); s && spaces.size() < 8) spaces.push_back(s);
    if (TK_UDVector* v = K_AsUDVector(o); v && vectors.size() < 64) vectors.push_back(v);
  }
  for (TK_UDDCSpace* s : spaces) {
    const int32_t n = std::min(s->ItemsCount(), 4096);
    s->IndexOfCode("R1");
    for (int kind = 0; kind < 5; ++kind) s->PItemInfo(kind, n - 1);
    TK_RArray* texts = K_RCreateByTypeCode(8, 0, TK_SPLDataType(K_isString, 0));
    s->GetItemsInfo(texts->ElemPtr(0), 1, -4, 4, 8);
    TK_RArray::ARelease(texts);
    std::vector<TK_UDDCSSpace*> subs;
    if (TN_UDBase* ssd = s->GetSSpacesDir())
      for (int i = 0; i < ssd->DirLength() && subs.size() < 6; ++i)
        if (TK_UDDCSSpace* ss = K_AsDCSSpace(ssd->GetDEChild(i))) subs.push_back(ss);
    for (TK_UDDCSSpace* a : subs) {
      a->IndexOfCode("");
      for (TK_UDDCSpace* other : spaces) {
        TK_UDDCSSpace* b = other->GetFullSSpace();
        if (!b || b->Count() > 100000) continue;
        std::vector<int32_t> out(size_t(b->Count()), -7);
        if (K_BuildDCSSpacesConvInds(a, b, out.data()))
          for (int32_t e : out) Require(e >= -1 && e < a->Count(), "a conversion gives positions of the source or -1");
        else
          for (int32_t e : out) Require(e == -7, "a failed conversion leaves its output");
      }
      s->FindSSpaceByInds(a->Inds(), a->Count());
    }
    if (!subs.empty() && !subs.back()->IsFull() && subs.back()->Count() <= 4096) {
      std::vector<int32_t> rev(subs.back()->Inds(), subs.back()->Inds() + subs.back()->Count());
      std::reverse(rev.begin(), rev.end());
      subs.back()->SetItemsInds(rev.data(), int32_t(rev.size()), true);
    }
    std::vector<int32_t> q(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) q[size_t(j)] = n - 2 - j;  // one element dropped, one added
    if (n > 0) s->ApplyItemsChange(q.data(), n);
  }
  for (TK_UDVector* v : vectors) {
    if (v->VLength() > 4096) continue;
    TK_UDDCSpace* s = v->GetDCSSpace() ? v->GetDCSSpace()->GetDCSpace() : nullptr;
    if (s) v->ChangeDCSSpace(s->GetFullSSpace());
    v->RebuildByInds(nullptr, v->VLength() + 1);
  }
  if (spaces.size() >= 2) K_CreateDCSProjection(spaces[0], spaces[1], {}, {});
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  Setup();
  TN_UDBase* root = p3fuzz::LoadTextTree(std::string(reinterpret_cast<const char*>(data), size));
  K_CurArchive = root;
  Exercise(root);
  K_CurArchive = nullptr;
  p3fuzz::FreeTreeBelow(root, [](TN_UDBase* o, const std::vector<TN_UDBase*>&) { return o == g_root; });
  return 0;
}

}  // namespace data_spaces_fuzz
