// Fixture of the grid description tests: the data tree and script start-up,
// the system units with the grid's description types, the test unit
// tests/fixtures/forms/grid_record.spl (a record of every kind of column and
// its "...Form" class), compiled once per process and loaded by each test
// (compiled_units.h), and stub viewers and editors that record their
// parameters.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "forms/cell_viewers.h"
#include "forms/frame_descriptions.h"
#include "compiled_units.h"
#include "heap_leak_check.h"
#include "platform/window_system.h"
#include "spl/compiler.h"
#include "spl/routine_table.h"
#include "spl/script_files.h"
#include "spl_units.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/startup.h"
#include "tree/type_codes.h"
#include "tree/type_descriptors.h"
#include "tree/typed_values.h"
#include "hooks_scope.h"
#include "spl/hooks.h"

namespace gridtest {

// A viewer and an editor that keep the parameter text they were given.
struct StubViewer : TK_RAFViewer {
  std::string Params = "-";
  void SetContext(std::string_view p) override { Params = std::string(p); }
};
struct StubEditor : TK_RAFEditor1 {
  std::string Params = "-";
  void SetContext(std::string_view p) override { Params = std::string(p); }
};

inline std::string ParamsOf(const TK_RAFViewer* v) {
  if (auto* s = dynamic_cast<const StubViewer*>(v)) return s->Params;
  if (auto* e = dynamic_cast<const StubEditor*>(v)) return e->Params;
  return "?";
}

// Keeps the last compile error for the failure message.
struct ErrorKeeper {
  std::string last;
  void ShowCompileError(TN_UDBase*, const std::string& unitName, int32_t column, int32_t row, int32_t, int32_t,
                        const std::string& message) {
    last = K_SPLCompileErrorLine(unitName, column, row, message);
  }
};

struct GridTypesTest : HeapLeakCheck {
  TN_UDBase* root = nullptr;
  ErrorKeeper errors;
  static void SetUpTestSuite() {
    K_AUDTreeInit();
    K_ASPLInit();
  }
  void SetUp() override {
    HeapLeakCheck::SetUp();
    p3::ReleaseAllKeys();
    TN_UDBase* spl = p3test::NewRootWithSPL(root);
    {
      p3test::HooksScope scope(K_SetSPLCompileErrorHooks, p3test::CompileErrorHooksOf(errors));
      ASSERT_TRUE(p3test::LoadCompiledUnits(spl, StartUnits())) << errors.last;
    }
    K_ClearRAFVERegistries();
    K_ClearRAFormDescrs();
  }
  void TearDown() override {
    K_ClearRAFVERegistries();
    K_ClearRAFormDescrs();
    p3::ReleaseAllKeys();
    K_CreateSPLTypeLists();
    K_ClearWellKnownTypes();
    TN_UDBase::ReleaseRef(root);
    K_UDFreeCursors();
    K_MainRootObj = nullptr;
    HeapLeakCheck::TearDown();
  }
  // The units every test starts with, in compile order: the system units
  // and the grid's test unit; a fixture built on this one adds its own, and
  // the whole list is compiled once per process (compiled_units.h).
  virtual std::vector<p3test::UnitFile> StartUnits() const {
    std::vector<p3test::UnitFile> units =
        p3test::DataUnitFiles({"K_SysTypes.spl", "K_Routines.spl", "K_FrameTypes.spl"}, false);
    units.push_back({std::string(P3_FIXTURES) + "/forms/grid_record.spl", false});
    return units;
  }
  static TK_SPLDataType TypeOf(const char* name) { return K_GetExtSPLTypeCode(name); }
  static TK_UDFieldsDescr* Descr(const char* name) { return K_FindSPLType(name); }
  // A new array of n fixture records: Int (i + 1) * intStep, Str str(i).
  static TK_RArray* NewGridRecords(int32_t n, int32_t intStep, const std::function<std::string(int32_t)>& str) {
    const TK_SPLDataType rec = TypeOf("TGridRec");
    const TK_UDFieldsDescr* d = K_GetTypeDescr(rec.TypeCode);
    TK_RArray* a = K_RCreateByTypeCode(n, 0, rec);
    std::string err;
    for (int32_t i = 0; i < n; ++i) {
      auto* p = static_cast<uint8_t*>(a->ElemPtr(i));
      const int32_t v = (i + 1) * intStep;
      std::memcpy(p + d->FDFieldsArray[size_t(d->IndexOfField("Int"))].FieldPos, &v, 4);
      K_SPLValueFromString(p + d->FDFieldsArray[size_t(d->IndexOfField("Str"))].FieldPos, str(i), err,
                           TK_SPLDataType(K_isString, 0));
    }
    return a;
  }
  static void RegisterStubs(std::initializer_list<const char*> viewers, std::initializer_list<const char*> editors) {
    for (const char* v : viewers) K_RegRAFViewerClass<StubViewer>(v, std::string("V:") + v);
    for (const char* e : editors) K_RegRAFEditorClass<StubEditor>(e, std::string("E:") + e);
  }
};

}  // namespace gridtest
