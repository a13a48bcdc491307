// Fixture of the drawing-component tests: the global root with its "SPL"
// folder and the installed units the component records live in (system,
// code-space and drawing types, N_Types, N_Comps, N_Macros1, syslib;
// compiled once per process and loaded by each test, compiled_units.h), the component classes registered and the components' hook
// tables installed for the test; everything freed and the system heap
// checked after each test. Also small builders of components and values.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "atlas/hooks.h"
#include "comp/comp_init.h"
#include "comp/component_vis.h"
#include "comp/user_params.h"
#include "compiled_units.h"
#include "draw/array_utils.h"
#include "draw/draw_globals.h"
#include "draw/script_routines.h"
#include "draw/hooks.h"
#include "heap_leak_check.h"
#include "hooks_scope.h"
#include "spl/compiler.h"
#include "spl/routine_table.h"
#include "spl/script_files.h"
#include "spl_units.h"
#include "tree/objects.h"
#include "tree/paths.h"
#include "tree/record_array.h"
#include "tree/startup.h"
#include "tree/type_codes.h"
#include "tree/type_descriptors.h"

struct CompUnitsTest : HeapLeakCheck {
  TN_UDBase* root = nullptr;
  std::unique_ptr<p3test::HooksScope<TN_CompHooks>> compHooks;
  std::unique_ptr<p3test::HooksScope<TN_LayerCoordsHooks>> coordHooks;
  std::unique_ptr<p3test::HooksScope<TK_QzCompUserParsHooks>> upHooks;
  std::unique_ptr<p3test::HooksScope<TK_QzWordDocHooks>> wordDocHooks;

  static void SetUpTestSuite() {
    K_AUDTreeInit();
    K_ASPLInit();
  }
  void SetUp() override {
    HeapLeakCheck::SetUp();
    TN_UDBase* spl = p3test::NewRootWithSPL(root);
    root->RefCounter = 1;
    ASSERT_TRUE(p3test::LoadCompiledUnits(spl, StartUnits()));
    K_RegRAInitFunc("TN_ExpParams", &N_InitExpParamsElems);
    compHooks = std::make_unique<p3test::HooksScope<TN_CompHooks>>(N_SetCompHooks, N_CompHooks());
    coordHooks = std::make_unique<p3test::HooksScope<TN_LayerCoordsHooks>>(N_SetLayerCoordsHooks, N_LayerCoordsHooks());
    upHooks =
        std::make_unique<p3test::HooksScope<TK_QzCompUserParsHooks>>(K_SetQzCompUserParsHooks, K_QzCompUserParsHooks());
    wordDocHooks = std::make_unique<p3test::HooksScope<TK_QzWordDocHooks>>(K_SetQzWordDocHooks, K_QzWordDocHooks());
    N_InitCompLayer();
    N_FillDrawSPLSlots();  // "UDFPDyn" and "CSItemKeyPDyn" of the generated units
    N_UPCountRefs = false;
    // The panel type the context draws by (looked up at start-up).
    N_SPLTCPanel = K_GetSPLTypeCode("TN_CPanel").TypeCode;
  }
  // The units every test starts with, in compile order; a fixture built on
  // this one adds its own, and the whole list is compiled once per process.
  virtual std::vector<p3test::UnitFile> StartUnits() const {
    return p3test::DataUnitFiles({"K_SysTypes.spl", "K_CSTypes.spl", "N_DrawTypes.spl", "N_Types.spl", "N_Comps.spl",
                                  "N_Macros1.spl", "syslib.spl"},
                                 true);
  }
  void TearDown() override {
    N_SPLTCPanel = -1;
    wordDocHooks.reset();
    upHooks.reset();
    coordHooks.reset();
    compHooks.reset();
    // The test's own references go last made first; an object goes when
    // nothing else (a parent, a counted parameter) holds it any more.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) TN_UDBase::ReleaseRef(*it);
    kept.clear();
    K_MainRootObj = nullptr;
    TN_UDBase::ReleaseRef(root);
    K_UDFreeCursors();
    K_CreateSPLTypeLists();
    HeapLeakCheck::TearDown();
  }

  // Objects the test holds a reference to, released at its end.
  template <class T>
  T* Keep(T* o) {
    ++o->RefCounter;
    kept.push_back(o);
    return o;
  }
  // A new component of the class with its default params.
  template <class T = TN_UDCompBase>
  T* NewComp(const std::string& name) {
    auto* c = new T;
    c->ObjName = p3::HString(name);
    c->SetDefParams();
    return c;
  }
  static TK_SPLDataType Type(const char* name) { return K_GetSPLTypeCode(name); }
  // A set-params entry appended to the component's static params.
  static TN_OneSetParam& Entry(TN_UDCompBase* c, uint8_t phase, uint8_t kind) {
    TN_RCompBase* p = c->GetStaticParams();
    TK_RArray* a = p->CSetParams.Get();
    if (!a) {
      a = K_RCreateByTypeName("TN_OneSetParam", 0, 1);
      K_PutRArrayAt(p->CSetParams.Raw, a);
    }
    a->ASetLength(a->ALength() + 1);
    auto& e = *static_cast<TN_OneSetParam*>(a->ElemPtr(a->AHigh()));
    e.SPPhase = phase;
    e.SPType = kind;
    return e;
  }

  std::vector<TN_UDBase*> kept;
};

namespace p3test {
// The offset of the field in the compiled record type; -100 for an
// unknown type, -1 for an unknown field.
inline int32_t CompFieldPos(const char* type, const char* field) {
  TK_UDFieldsDescr* d = K_GetTypeDescr(K_GetSPLTypeCode(type).TypeCode);
  if (!d) return -100;
  for (int32_t i = 0; i < d->NFields; ++i)
    if (d->FDFieldsArray[size_t(i)].FieldName == field) return d->FDFieldsArray[size_t(i)].FieldPos;
  return -1;
}
}  // namespace p3test
