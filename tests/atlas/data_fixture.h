// Shared fixture of the atlas tests: the library's start-up, a global root
// with "SPL" and "Archives", the SPL type units of the installation compiled
// once per test program, and the heap-leak check around every test.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "atlas/data_objects.h"
#include "base/file_environment.h"
#include "codes/registration.h"
#include "heap_leak_check.h"
#include "spl/code_items.h"
#include "spl/compiler.h"
#include "spl/script_files.h"
#include "spl/routine_table.h"
#include "tree/startup.h"
#include "tree/type_codes.h"
#include "tree/objects.h"
#include "tree/paths.h"
#include "hooks_scope.h"
#include "spl_units.h"
#include "spl/hooks.h"

namespace qztest {

// Compiles a type unit of data/spl; true when it compiled now or earlier.
// A unit another suite of the same test program compiled already counts as
// compiled (its users keep it; it cannot be replaced under them).
inline bool CompileDataUnit(const std::string& file) {
  const std::string name = file.substr(0, file.rfind('.'));
  if (K_UDCursorGetObj(K_SPLUnitPath(name))) return true;
  TK_UDUnit* unit = nullptr;
  int32_t r = K_CompileSPLUnitFile(std::string(P3_DATA) + "/spl/" + file, unit, false, false);
  return r == K_splfCompiled || r == K_splfUpToDate;
}

// Compiles a script unit over K_Routines from its text and gives its routine
// of that name (nil, with the compiler's error as a test failure, when it
// does not compile). The unit lives to the end of the test program.
inline TK_UDProgramItem* CompileScriptRoutine(const std::string& source, const std::string& routine) {
  struct Err {
    std::string line;
    void ShowCompileError(TN_UDBase*, const std::string& unit, int32_t col, int32_t row, int32_t, int32_t,
                          const std::string& msg) {
      line = K_SPLCompileErrorLine(unit, col, row, msg);
    }
  } err;
  TK_UDUnit* u = nullptr;
  {
    p3test::HooksScope scope(K_SetSPLCompileErrorHooks, p3test::CompileErrorHooksOf(err));
    EXPECT_TRUE(CompileDataUnit("K_Routines.spl")) << err.line;
    EXPECT_TRUE(K_CompileSPLUnitText(source, u, true)) << err.line;
  }
  for (int i = 0; u && i < u->DirLength(); ++i)
    if (u->DirChild(i) && u->DirChild(i)->ObjName.view() == routine)
      return static_cast<TK_UDProgramItem*>(u->DirChild(i));
  return nullptr;
}

// The process-wide part: made once, kept to the end of the test program
// (the compiled types live below "@:\SPL").
inline void InitAtlasEnvironment() {
  static bool done = false;
  if (done) return;
  done = true;
  K_AInit0();
  K_AUDTreeInit();
  K_ASPLInit();
  K_MainRootObj = new TN_UDBase;
  K_MainRootObj->ObjName = "GRoot";
  K_MainRootObj->RefCounter = 1;
  for (const char* name : {"Archives", "SPL"}) {
    auto* r = new TN_UDBase;
    r->ObjName = name;
    K_MainRootObj->AddOneChild(r);
    if (std::string(name) == "Archives") K_ArchsRootObj = r;
  }
  K_ACSInit();
  K_RegisterQzDataClasses();
  if (!CompileDataUnit("K_CSTypes.spl")) ADD_FAILURE() << "K_CSTypes.spl does not compile";
  if (!CompileDataUnit("K_AtlasTypes.spl")) ADD_FAILURE() << "K_AtlasTypes.spl does not compile";
}

}  // namespace qztest

struct QzTest : HeapLeakCheck {
  static void SetUpTestSuite() { qztest::InitAtlasEnvironment(); }
};
