// Start-up shared by the benchmarks that compile SPL units: the global root
// with the "SPL" folder compiled units live in, and the units the
// installation supplies under data/spl/ (where the benchmark knows P3_DATA).
// Header only; benchmark files include it as "../bench_units.h".
#pragma once
#include <initializer_list>
#include <string>

#include "spl/script_files.h"
#include "tree/objects.h"
#include "tree/paths.h"

namespace p3bench {

// A new global root (one reference, K_MainRootObj) with its "SPL" folder.
inline TN_UDBase* NewRootWithSPL() {
  auto* root = new TN_UDBase;
  root->RefCounter = 1;
  K_MainRootObj = root;
  auto* spl = new TN_UDBase;
  spl->ObjName = "SPL";
  root->AddOneChild(spl);
  return root;
}

#ifdef P3_DATA
// Compiles the units data/spl/<file> in turn; a failure shows in the
// benchmark's own checks of the types it needs.
inline void CompileDataUnits(std::initializer_list<const char*> files) {
  for (const char* f : files) {
    TK_UDUnit* unit = nullptr;
    K_CompileSPLUnitFile(std::string(P3_DATA) + "/spl/" + f, unit, false, false);
  }
}
#endif

}  // namespace p3bench
