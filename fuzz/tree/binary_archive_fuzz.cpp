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

#include "../fuzz_common.h"
#include "base/binary_buffer.h"
#include "platform/messages.h"
#include "tree/binary_archive.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/startup.h"
#include "tree/subtree_scan.h"
#include "tree/hooks.h"

namespace binary_archive_fuzz {

namespace {
using p3fuzz::Require;

TN_UDBase* g_root = nullptr;

void Setup() {
  if (g_root) return;
  K_AUDTreeInit();
  K_RegisterFieldsDescrClass();
  K_RegisterUDRArrayClass();
  K_UDTreeObserverHooks();
  TN_UDBase* types = p3fuzz::NewGlobalRoot(g_root, "Types");
  p3fuzz::AddSeedRecordTypes(types);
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
  p3fuzz::FreeTreeBelow(root, [](TN_UDBase*, const std::vector<TN_UDBase*>&) { return false; });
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

int TestOneInput(const uint8_t* data, size_t size) {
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
    Require(ok2, "the saved tree loads completely");
    const std::string again = Save(second);
    TN_UDBase* third = Load(again, ok3);
    Require(ok3, "the saved copy loads completely");
    const std::string last = Save(third);
    size_t at = 0;
    while (at < again.size() && at < last.size() && again[at] == last[at]) ++at;
    if (at < again.size() || at < last.size()) std::fprintf(stderr, "saves differ at offset %zu\n", at);
    Require(again == last, "a reloaded tree saves to the same bytes");
    FreeTree(third);
    FreeTree(second);
  }
  FreeTree(first);
  return 0;
}

}  // namespace binary_archive_fuzz
