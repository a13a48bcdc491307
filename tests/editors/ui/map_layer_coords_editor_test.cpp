// The record-array grid's map layer coordinates editor "NMLCoordsEditor":
// on a cell referencing a coordinates-object layer in a record-array editor
// form that edits a map layer it opens the vector layer editor on that map
// layer (in a new raster window, nothing being current); any other cell,
// object or edited object opens nothing, and it never reports a change.
#include <QApplication>
#include <QPointer>

#include <optional>
#include <string>
#include <vector>

#include "codes/registration.h"
#include "component_views_fixture.h"
#include "draw/draw_globals.h"
#include "draw/shape_drawing.h"
#include "draw/tree_utils.h"
#include "editors/ui/map_layer_coords_editor.h"
#include "forms/cell_viewers.h"
#include "geo/hooks.h"
#include "geo/layer_init.h"
#include "geo/lines_layer.h"
#include "raster/base_actions.h"
#include "raster/hooks.h"
#include "raster/raster_frame.h"
#include "raster/ui/raster_window.h"
#include "raster/ui/vector_editor_window.h"
#include "raster/vector_edit_actions.h"
#include "raster/vector_edit_params.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"

namespace {

// Checks when the grid's coordinates editor opens a vector editor window. SetUp compiles the SPL
// unit, initialises the drawing and geometry globals, installs the raster windows and registers
// the editors; TearDown closes the windows first and then undoes this. The test builds one lines
// object and a map layer on it, then for each table row opens a record-array form, stores a
// reference in its cell, makes a cell current and calls Edit. Objects made through Obj hang under
// the shared root objs, while slot holds the reference to the array being edited.
struct MLCoordsEditorTest : comptest::CompViewsTest {
  // Held as optionals so that the scopes can begin after the base SetUp and end at a chosen point,
  // before the base TearDown.
  std::optional<p3test::HooksScope<TN_RastWindowHooks>> rastHooks;
  std::optional<p3test::HooksScope<TN_MapLayerSetupHooks>> setupHooks;
  uint8_t slot[4] = {0, 0, 0, 0};
  TN_UDBase* objs = nullptr;

  void SetUp() override {
    CompViewsTest::SetUp();
    if (HasFatalFailure()) return;
    {
      TK_UDUnit* u = nullptr;
      // The error hooks are replaced only for the compile, inside this block; errors.last then
      // supplies the failure message.
      p3test::HooksScope scope(K_SetSPLCompileErrorHooks, p3test::CompileErrorHooksOf(errors));
      ASSERT_EQ(K_CompileSPLUnitFile(std::string(P3_FIXTURES) + "/editors/map_layer_coords.spl", u, false, false),
                K_splfCompiled)
          << errors.last;
    }
    rastHooks.emplace(N_SetRastWindowHooks, N_RastWindowHooks());
    setupHooks.emplace(N_SetMapLayerSetupHooks, N_MapLayerSetupHooks());
    K_ACSInit();
    N_InitDrawLibGlobals();
    N_InitGeoLayer();
    N_InitMapLayerClasses();
    N_InitVectEditParams();
    N_RegRFAClasses(2);
    N_RegRFAClasses(12);
    N_RegVectEditRFAClasses();
    N_InstallRasterUi();
    N_RegRasterUiRFAClasses(2);
    N_RegisterAVREditors(16);
    objs = new TN_UDBase;
    objs->ObjName = p3::HString("CObjects");
    objs->RefCounter = 1;
    kept.push_back(objs);
  }
  void TearDown() override {
    // Windows go first, and their deferred deletes are run, so no form is still alive when the
    // array and the drawing globals are freed.
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    ProcessDeferredDeletes();
    N_ActiveRFrame = nullptr;
    // The slot still holds an array only when an assertion left the test in the middle of a row; a
    // completed row has already cleared it.
    if (TK_RArray* a = K_GetRArrayAt(slot)) TK_RArray::ARelease(a);
    K_StoreRef(slot, 0);
    for (auto& c : N_RFAClassRefs) c = {};
    N_InitVectEditParams();
    N_DefObjectsDir = nullptr;
    N_FreeDrawLibGlobals();
    // The default contour arrays the first map layer drawn makes.
    N_FreeDefContAttrs();
    setupHooks.reset();
    rastHooks.reset();
    CompViewsTest::TearDown();
  }
  // Returns the same pointer with its own type, so an object can be created, named and added to
  // the root in one expression.
  template <class T>
  T* Obj(T* o, const char* name) {
    o->ObjName = p3::HString(name);
    objs->AddOneChild(o);
    return o;
  }
  static std::vector<TN_CObjVectEditorForm*> Editors() {
    std::vector<TN_CObjVectEditorForm*> r;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* e = qobject_cast<TN_CObjVectEditorForm*>(w); e && e->isVisible()) r.push_back(e);
    return r;
  }
};

TEST_F(MLCoordsEditorTest, OpensTheVectorEditorOfTheEditedMapLayer) {
  ASSERT_TRUE(K_IsRAFEditorRegistered("NMLCoordsEditor"));
  TN_ULines* lines = Obj(TN_ULines::CreateOfType(1, "Lines"), "Lines");
  {
    TN_ULinesItem it(1);
    const TDPoint p[3] = {{10, 10}, {50, 50}, {90, 20}};
    it.AddPartDPoints(p, 3);
    lines->PutItem(it, -1);
    // Run after the item is put in, so that the envelope takes in its three points.
    lines->CalcEnvRect();
  }
  TN_UDBase* plain = Obj(new TN_UDBase, "Plain");
  TN_UDMapLayer* ml = N_CreateMapLayer(lines, 3);
  objs->AddOneChild(ml);
  auto* text = NewComp<TN_UDTextBox>("Text");
  struct Row {
    const char* what;
    const char* field;  // the current cell's field
    TN_UDBase* ref;     // the object the record references
    TN_UDBase* edited;  // what the editor form edits
    bool opens;
  };
  // Each row that opens nothing differs from the first in one value only: the reference, the
  // current field or the edited object. A failure therefore points to a single condition.
  const Row rows[] = {
      {"a coordinates layer of the edited map layer", "CObj", lines, ml, true},
      {"a reference to another kind of object", "CObj", plain, ml, false},
      {"a cell that is no reference", "Name", lines, ml, false},
      {"a form editing another component", "CObj", lines, text, false},
      {"a form editing no object", "CObj", lines, nullptr, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TK_RArray* recs = K_RCreateByTypeName("TMLCoordsRec", 1);
    ASSERT_TRUE(recs);
    K_PutRArrayAt(slot, recs);
    TK_RAFColumn* col = nullptr;
    TN_RAEditForm* f = N_PrepRAEditForm(0, nullptr, slot, "arrayof TMLCoordsRec", "", nullptr, r.edited, nullptr);
    ASSERT_TRUE(f);
    f->show();
    TK_FrameRAEdit* frame = f->RAEditFrame;
    const int32_t c = frame->IndexOfColumn("CObj");
    ASSERT_GE(c, 0);
    // Written straight into the cell, without a count of its own.
    ASSERT_TRUE(K_SetUDRefField(frame->CellPtr(c, 0), r.ref, false));
    // The reference always goes into "CObj", but the current cell may be another one. In the
    // "Name" row the record does hold the lines object, and still nothing may open.
    const int32_t cur = frame->IndexOfColumn(r.field);
    ASSERT_GE(cur, 0);
    frame->CurDataCol = cur;
    frame->CurDataRow = 0;
    col = frame->ColumnAt(cur);
    ASSERT_TRUE(col);
    std::unique_ptr<TK_RAFEditor> e(K_CreateRAFEditor("NMLCoordsEditor"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ClassName, "TN_RAFMLCoordsEditor");
    // The editor is created by name here and not by the grid, so it has to be given its frame
    // before Edit is called.
    e->Frame = frame;
    // With no raster frame active beforehand, the one found active after Edit must come from the
    // window it opened.
    ASSERT_EQ(N_ActiveRFrame, nullptr);
    // False is expected even in the row where a window opens, since Edit itself changes no cell.
    EXPECT_FALSE(e->Edit(frame->CellPtr(cur, 0)));
    const std::vector<TN_CObjVectEditorForm*> opened = Editors();
    // Fatal on purpose: opened[0] is read below and must exist.
    ASSERT_EQ(opened.size(), r.opens ? 1u : 0u);
    if (r.opens) {
      EXPECT_EQ(opened[0]->MapLayer, ml);
      EXPECT_EQ(opened[0]->CObj, lines);
      ASSERT_TRUE(N_ActiveRFrame);
      EXPECT_EQ(opened[0]->RFrame, N_ActiveRFrame);
    }
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    ProcessDeferredDeletes();
    // Cleared for the next row, which asserts that no frame is active before it calls Edit.
    N_ActiveRFrame = nullptr;
    e.reset();
    // The slot is emptied before the array is released, so TearDown finds nothing there to release
    // a second time.
    K_StoreRef(slot, 0);
    TK_RArray::ARelease(recs);
  }
}

}  // namespace
