// Fuzz target for the binary tree loader: the input is the data of an
// in-memory tree (a children block after the buffer header, which the target
// adds). Record types live under "@:\Types" as in the seed corpus. A load
// that completes must save, its saves must load completely again, and after
// one round a load and a save must give the same bytes; a load that stops
// must still leave a tree that can be freed.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/n_serialbuf.h"
#include "platform/messages.h"
#include "tree/k_udbin.h"
#include "tree/k_udmem.h"
#include "tree/k_udpath.h"
#include "tree/k_udrarray.h"
#include "tree/k_udscan.h"

namespace {
void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

TN_UDBase* g_root = nullptr;

void Setup() {
  if (g_root) return;
  K_AUDTreeInit();
  K_RegisterFieldsDescrClass();
  K_RegisterUDRArrayClass();
  p3::SetMessageLogHook([](const std::string&) {});
  K_UDTreeObserver();
  g_root = new TN_UDBase;
  g_root->RefCounter = 1;

  K_MainRootObj = g_root;
  auto* types = new TN_UDBase;
  types->ObjName = "Types";
  g_root->AddOneChild(types);
  auto* inner = new TK_UDFieldsDescr;
  inner->ObjName = "Inner";
  types->AddOneChild(inner);
  inner->AddField("X", K_isDouble, 0);
  inner->AddField("Tag", K_isString, 0);
  inner->EndFields();
  K_AddSPLType(inner);
  auto* rec = new TK_UDFieldsDescr;
  rec->ObjName = "Rec";
  types->AddOneChild(rec);
  rec->AddField("Name", K_isString, 0);
  rec->AddField("Vals", K_isInteger, K_ffArray);
  rec->AddField("Obj", K_isUDRef, 0);
  rec->AddField("Sub", inner->TypeCode(), 0);
  rec->AddField("VA", K_isInteger, K_ffVArray);
  rec->AddField("Kind", K_isTypeCode, 0);
  rec->EndFields();
  rec->FieldsType |= K_fdfUDRefs;
  K_AddSPLType(rec);
  K_UDCursorGet("@:");
  // registered after the statics the types use exist, so it runs before they
  // go and the leak checker sees nothing left
  std::atexit([] {
    K_UDFreeCursors();
    K_MainRootObj = nullptr;
    TN_UDBase::ReleaseRef(g_root, nullptr);
  });
}

// Cycles of counted holders never reach zero: every object of the tree lets
// its children and records go before the root is released.
void FreeTree(TN_UDBase* root) {
  std::vector<TN_UDBase*> all;
  K_UDStartVisitedList();
  struct Collect {
    static int Func(void* data, TN_UDBase*, p3::HObj<TN_UDBase>& child, const std::string&, int, int) {
      if (child) static_cast<std::vector<TN_UDBase*>*>(data)->push_back(child.get());
      return 0;
    }
  };
  root->ScanSubTree(0, &Collect::Func, &all);
  K_UDFreeVisitedList();
  for (TN_UDBase* o : all) ++o->RefCounter;  // kept while the links are cut
  for (TN_UDBase* o : all) {
    if (K_IsUDRArray(o) && static_cast<TK_UDRArray*>(o)->R) static_cast<TK_UDRArray*>(o)->R->ASetLength(0);
    o->ClearChilds();
  }
  root->ClearChilds();
  for (TN_UDBase* o : all) TN_UDBase::ReleaseRef(o, nullptr);
  TN_UDBase::ReleaseRef(root, nullptr);
}

TN_UDBase* Load(const std::string& bytes, bool& ok) {
  TN_SerialBuf buf;
  buf.LoadFromMem(bytes.data(), int32_t(bytes.size()));
  auto* root = new TN_UDBase;
  root->RefCounter = 1;
  ok = K_LoadTreeFromSBuf(root, buf, true);
  return root;
}

std::string Save(TN_UDBase* root) {
  TN_SerialBuf buf;
  K_SaveTreeToSBuf(root, buf, true);
  return std::string(buf.Data());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  Setup();
  std::string bytes(13, '\0');
  std::memcpy(bytes.data(), "Data_Tree", 9);
  bytes.append(reinterpret_cast<const char*>(data), size);
  const int32_t len = int32_t(bytes.size());
  std::memcpy(bytes.data() + 9, &len, 4);

  bool ok;
  TN_UDBase* first = Load(bytes, ok);
  if (ok) {
    // One save normalises (reference indexes follow the counts of the tree
    // read); from there a load and a save give the same bytes.
    const std::string saved = Save(first);
    bool ok2, ok3;
    TN_UDBase* second = Load(saved, ok2);
    Check(ok2, "the saved tree loads completely");
    const std::string again = Save(second);
    TN_UDBase* third = Load(again, ok3);
    Check(ok3, "the saved copy loads completely");
    const std::string last = Save(third);
    size_t at = 0;
    while (at < again.size() && at < last.size() && again[at] == last[at]) ++at;
    if (at < again.size() || at < last.size()) std::fprintf(stderr, "saves differ at offset %zu\n", at);
    Check(again == last, "a reloaded tree saves to the same bytes");
    FreeTree(third);
    FreeTree(second);
  }
  FreeTree(first);
  return 0;
}
