// Fixture of the drawing-library tests that need the installed SPL units
// (and the field offsets of their record types):
// a global root with its "SPL" folder, K_SysTypes and N_DrawTypes (compiled
// once per process and loaded by each test, compiled_units.h),
// everything freed (path cursors too; the system heap checked) after each
// test.
#pragma once
#include <gtest/gtest.h>

#include "compiled_units.h"
#include "heap_leak_check.h"
#include "spl/compiler.h"
#include "spl/routine_table.h"
#include "spl/script_files.h"
#include "spl_units.h"
#include "tree/objects.h"
#include "tree/paths.h"
#include "tree/startup.h"
#include "tree/type_codes.h"
#include "tree/type_descriptors.h"

struct DrawUnitsTest : HeapLeakCheck {
  TN_UDBase* root = nullptr;

  static void SetUpTestSuite() {
    K_AUDTreeInit();
    K_ASPLInit();
  }
  void SetUp() override {
    HeapLeakCheck::SetUp();
    TN_UDBase* spl = p3test::NewRootWithSPL(root);
    root->RefCounter = 1;
    ASSERT_TRUE(p3test::LoadCompiledUnits(spl, p3test::DataUnitFiles({"K_SysTypes.spl", "N_DrawTypes.spl"}, true)));
  }
  void TearDown() override {
    K_MainRootObj = nullptr;
    TN_UDBase::ReleaseRef(root);
    K_UDFreeCursors();  // the "CA:" and load cursors a test may have made
    K_CreateSPLTypeLists();
    HeapLeakCheck::TearDown();
  }
};

namespace p3test {
// The offset of the field in the compiled record type; -100 for an
// unknown type, -1 for an unknown field.
inline int32_t FieldPos(const char* type, const char* field) {
  TK_UDFieldsDescr* d = K_GetTypeDescr(K_GetSPLTypeCode(type).TypeCode);
  if (!d) return -100;
  for (int32_t i = 0; i < d->NFields; ++i)
    if (d->FDFieldsArray[size_t(i)].FieldName == field) return d->FDFieldsArray[size_t(i)].FieldPos;
  return -1;
}
}  // namespace p3test
