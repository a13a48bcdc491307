// Fixture of the tests of the grid's windows: the grid description types
// of grid_fixture.h with the application, an ini in memory and the form
// framework's lists, and the field address of a fixture record.
#pragma once
#include <cstdint>

#include "forms/grid_fixture.h"
#include "form_helpers.h"

namespace gridtest {

struct GridFormsTest : GridTypesTest {
  p3::TMemIniFile ini;
  void SetUp() override {
    EnsureApp();
    GridTypesTest::SetUp();
    K_AInit0();
    N_CurMemIni = &ini;
    N_InitFormFramework();
  }
  void TearDown() override {
    ProcessDeferredDeletes();
    N_FreeFormFramework();
    N_CurMemIni = nullptr;
    GridTypesTest::TearDown();
  }
  // The address of a field of a TGridRec record.
  static uint8_t* RecField(void* rec, const char* name) {
    TK_UDFieldsDescr* d = K_GetTypeDescr(TypeOf("TGridRec").TypeCode);
    return static_cast<uint8_t*>(rec) + d->FDFieldsArray[size_t(d->IndexOfField(name))].FieldPos;
  }
};

}  // namespace gridtest
