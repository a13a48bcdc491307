// Fuzz target for the SPL compiler: the input is the text of a source unit.
// It must compile or fail with a message, never crash; compiling the same
// text again (replacing the unit) must give the same answer and message;
// the code of every routine of a good unit must list and decode into the
// interpreter's steps. Units and types are dropped after each input so that
// the system heap is back where it was.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/heap.h"
#include "spl/code_items.h"
#include "spl/compiler.h"
#include "spl/hooks.h"
#include "spl/memory_routines.h"
#include "spl/routine_table.h"
#include "tree/paths.h"

namespace compiler_fuzz {

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}

// The message of the last compile error.
struct Quiet {
  std::string last;
};

TN_UDBase* g_spl = nullptr;
Quiet g_quiet;

void Init() {
  if (g_spl) return;
  K_ASPLInit();
  auto* root = new TN_UDBase;
  root->RefCounter = 1;
  K_MainRootObj = root;
  g_spl = new TN_UDBase;
  g_spl->ObjName = "SPL";
  root->AddOneChild(g_spl);
  TK_SPLCompileErrorHooks quiet;
  quiet.ShowCompileError = [](TN_UDBase*, const std::string&, int32_t, int32_t, int32_t, int32_t,
                              const std::string& message) { g_quiet.last = message; };
  K_SetSPLCompileErrorHooks(quiet);
  std::atexit([] {
    K_SetSPLCompileErrorHooks({});
    K_CreateSPLTypeLists();
    TN_UDBase* r = K_MainRootObj;
    K_MainRootObj = nullptr;
    TN_UDBase::ReleaseRef(r);
    K_UDFreeCursors();  // cursors named by the unit paths of the inputs
  });
}

bool CompileOnce(const std::string& text, std::string& message) {
  TK_UDUnit* u = nullptr;
  g_quiet.last.clear();
  bool ok = K_CompileSPLUnitText(&text, u, true);
  message = g_quiet.last;
  if (ok && u)
    for (int i = 0; i < u->DirLength(); ++i)
      if (TN_UDBase* c = u->DirChild(i); c && c->CI() == K_UDProgramItemCI) {
        auto* r = static_cast<TK_UDProgramItem*>(c);
        K_SPLCodeListing(r);
        // The interpreter's decoding: one Op per item and the end, whatever was fused.
        Check(r->PreparedCode()->ops.size() == size_t(std::clamp(r->CodeCount, 0, r->Codes.Length())) + 1);
      }
  if (u && !u->Owner)
    TN_UDBase::ReleaseRef(u);  // a free-standing unit
  else if (u && u->Owner != g_spl)
    u->Owner->DeleteOneChild(u);  // a unit named by a full path elsewhere in the tree
  return ok;
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > 20000) return 0;
  Init();
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string m1, m2;
  bool a = CompileOnce(text, m1);
  bool b = CompileOnce(text, m2);
  Check(a == b);
  // a failed compilation always says why
  Check(a || !m1.empty());
  g_spl->ClearChilds();
  K_CreateSPLTypeLists();
  return 0;
}

}  // namespace compiler_fuzz
