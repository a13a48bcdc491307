// Fixture of the editor window tests: the grid forms fixture (application,
// ini in memory, form framework, the system units) with the test unit
// tests/fixtures/editors/editor_values.spl, the drawing side's globals and
// the window part's registrations; helpers that open a record-array editor
// on fixture records and put its grid's current cell on a field.
#pragma once
#include <cstring>
#include <string>

#include "draw/map_editor_state.h"
#include "editors/registration.h"
#include "editors/ui/install.h"
#include "editors/ui/record_array_form.h"
#include "forms/ui/grid_forms_fixture.h"
#include "platform/window_system.h"
#include "spl/compiler.h"
#include "spl/script_files.h"
#include "compiled_units.h"
#include "spl_units.h"
#include "hooks_scope.h"
#include "spl/hooks.h"

namespace edtest {

struct EditorFormsTest : gridtest::GridFormsTest {
  void SetUp() override {
    GridFormsTest::SetUp();
    N_CreateMEGlobals();
    N_RegisterAVREditors(4);
    N_RegisterAVREditors(5);
    N_RegisterAVREditors(24);
    N_RegisterAVREditors(27);
  }
  // The grid's units, then the drawing types (the test unit uses their
  // measured-size records and the editor's frame descriptions), then the
  // test unit; named as the program names them (see ProgramNamed).
  std::vector<p3test::UnitFile> StartUnits() const override {
    std::vector<p3test::UnitFile> units = GridFormsTest::StartUnits();
    units.push_back({p3test::DataUnitFile("N_DrawTypes.spl"), true});
    units.push_back({std::string(P3_FIXTURES) + "/editors/editor_values.spl", false});
    return p3test::ProgramNamed(std::move(units));
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    ProcessDeferredDeletes();
    if (TK_RArray* a = K_GetRArrayAt(slot)) TK_RArray::ARelease(a);
    K_StoreRef(slot, 0);
    vals = nullptr;
    K_ClearRAEditFuncs();
    N_FreeMEGlobals();
    GridFormsTest::TearDown();
  }

  // The fixture array: n records of TEdVals, all zero, held by slot.
  uint8_t slot[4] = {0, 0, 0, 0};
  TK_RArray* vals = nullptr;
  TK_RArray* NewVals(int32_t n) {
    vals = K_RCreateByTypeCode(n, 0, TypeOf("TEdVals"));
    K_PutRArrayAt(slot, vals);
    return vals;
  }
  void* ValsVar() { return slot; }
  // The address of a field of record i of the array slot holds now.
  uint8_t* Field(int32_t i, const char* name) {
    TK_UDFieldsDescr* d = K_GetTypeDescr(TypeOf("TEdVals").TypeCode);
    return static_cast<uint8_t*>(K_GetRArrayAt(slot)->ElemPtr(i)) + d->FDFieldsArray[size_t(d->IndexOfField(name))].FieldPos;
  }
  // An editor on the fixture array ("arrayof TEdVals"), not shown.
  TN_RAEditForm* OpenValsEditor(TN_RAEditForm** var = nullptr) {
    return N_PrepRAEditForm(0, var, ValsVar(), "arrayof TEdVals", "", nullptr, nullptr, nullptr);
  }
  // The grid's current cell on field name of record row; false when absent.
  static bool SetCell(TK_FrameRAEdit* frame, const char* name, int32_t row) {
    const int32_t c = frame->IndexOfColumn(name);
    if (c < 0) return false;
    frame->CurDataCol = c;
    frame->CurDataRow = row;
    return frame->CellPtr(c, row) != nullptr;
  }
  template <class T> static T Get(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  template <class T> static void Put(void* p, T v) { std::memcpy(p, &v, sizeof v); }
};

// Holds a key of the platform's key table for a scope.
struct HeldKey {
  int32_t key;
  explicit HeldKey(int32_t k) : key(k) { p3::SetKeyDown(k, true); }
  ~HeldKey() { p3::SetKeyDown(key, false); }
};

}  // namespace edtest
