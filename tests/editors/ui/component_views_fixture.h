// Fixture of the component-view tests of the record-array editor: the grid
// forms fixture with the drawing and component units compiled, the component
// classes registered (their hook tables restored after each test), the map
// editor's globals, components made and freed, and the editor opened on a
// component's own record array with a saved view.
#pragma once
#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "base/ini_values.h"
#include "comp/comp_init.h"
#include "comp/component_vis.h"
#include "comp/map_layer.h"
#include "comp/panel.h"
#include "comp/text_boxes.h"
#include "comp/document_fragments.h"
#include "draw/array_utils.h"
#include "draw/hooks.h"
#include "draw/map_editor_state.h"
#include "atlas/hooks.h"
#include "editors/objects_tree.h"
#include "editors/registration.h"
#include "editors/ui/record_array_form.h"
#include "forms/ui/grid_forms_fixture.h"
#include "platform/clipboard.h"
#include "spl/compiler.h"
#include "spl/script_files.h"
#include "compiled_units.h"
#include "spl_units.h"
#include "tree/typed_values.h"

namespace comptest {

struct CompViewsTest : gridtest::GridFormsTest {
  std::unique_ptr<p3test::HooksScope<TN_CompHooks>> compHooks;
  std::unique_ptr<p3test::HooksScope<TN_LayerCoordsHooks>> coordHooks;
  std::unique_ptr<p3test::HooksScope<TK_QzCompUserParsHooks>> upHooks;
  std::unique_ptr<p3test::HooksScope<TK_QzWordDocHooks>> wordDocHooks;
  std::vector<TN_UDBase*> kept;

  void SetUp() override {
    GridFormsTest::SetUp();
    compHooks = std::make_unique<p3test::HooksScope<TN_CompHooks>>(N_SetCompHooks, N_CompHooks());
    coordHooks = std::make_unique<p3test::HooksScope<TN_LayerCoordsHooks>>(N_SetLayerCoordsHooks, N_LayerCoordsHooks());
    upHooks =
        std::make_unique<p3test::HooksScope<TK_QzCompUserParsHooks>>(K_SetQzCompUserParsHooks, K_QzCompUserParsHooks());
    wordDocHooks = std::make_unique<p3test::HooksScope<TK_QzWordDocHooks>>(K_SetQzWordDocHooks, K_QzWordDocHooks());
    N_InitCompLayer();
    N_InitCompLayerMapLayers();
    N_CreateMEGlobals();
  }
  // The grid's units, then the drawing and component units, named as the
  // program names them (see ProgramNamed).
  std::vector<p3test::UnitFile> StartUnits() const override {
    std::vector<p3test::UnitFile> units = GridFormsTest::StartUnits();
    for (p3test::UnitFile& u :
         p3test::DataUnitFiles({"K_CSTypes.spl", "N_DrawTypes.spl", "N_Types.spl", "N_Comps.spl"}, true))
      units.push_back(std::move(u));
    return p3test::ProgramNamed(std::move(units));
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    ProcessDeferredDeletes();
    for (TN_UDBase* o : kept) {
      o->RefCounter = 1;
      TN_UDBase::ReleaseRef(o);
    }
    kept.clear();
    N_FreeMEGlobals();
    wordDocHooks.reset();
    upHooks.reset();
    coordHooks.reset();
    compHooks.reset();
    GridFormsTest::TearDown();
  }
  template <class T>
  T* NewComp(const char* name) {
    auto* c = new T;
    c->ObjName = p3::HString(name);
    c->SetDefParams();
    c->RefCounter = 1;
    kept.push_back(c);
    return c;
  }
  // The editor on the component's own record array, with the saved view.
  TN_RAEditForm* Open(TN_UDCompBase* c, int savedView) {
    N_IntToMemIni("N_RaEdF", "StructType", savedView);
    const std::string type = K_GetSPLTypeName(c->R->ElemSType);
    return N_PrepRAEditForm(0, nullptr, K_UDRArraySlot(c), type, "", nullptr, c, nullptr);
  }
  static std::string Status(TN_RAEditForm* f) { return f->StatusText(); }
};

}  // namespace comptest
