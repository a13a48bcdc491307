// Fixture of the drawing-library tests that need the installed SPL units:
// a global root with its "SPL" folder, K_SysTypes and N_DrawTypes compiled,
// everything freed (path cursors too; the system heap checked) after each
// test.
#pragma once
#include <gtest/gtest.h>

#include "heap_leak_check.h"
#include "spl/compiler.h"
#include "spl/routine_table.h"
#include "spl/script_files.h"
#include "spl_units.h"
#include "tree/objects.h"
#include "tree/paths.h"
#include "tree/startup.h"
#include "tree/type_codes.h"

struct DrawUnitsTest : HeapLeakCheck {
  TN_UDBase* root = nullptr;

  static void SetUpTestSuite() {
    K_AUDTreeInit();
    K_ASPLInit();
  }
  void SetUp() override {
    HeapLeakCheck::SetUp();
    p3test::NewRootWithSPL(root);
    root->RefCounter = 1;
    for (const char* unit : {"K_SysTypes.spl", "N_DrawTypes.spl"}) {
      TK_UDUnit* u = nullptr;
      ASSERT_EQ(K_CompileSPLUnitFile(p3test::DataUnitFile(unit), u, true, false), K_splfCompiled) << unit;
    }
  }
  void TearDown() override {
    K_MainRootObj = nullptr;
    TN_UDBase::ReleaseRef(root);
    K_UDFreeCursors();  // the "CA:" and load cursors a test may have made
    K_CreateSPLTypeLists();
    HeapLeakCheck::TearDown();
  }
};
