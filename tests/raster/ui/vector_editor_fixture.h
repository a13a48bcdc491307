// Fixture of the vector layer editor and affine editor tests: the raster
// window fixture with the map layer classes, the vector editing actions
// registered with fresh parameter records, a clipboard and scripted messages
// of the test's own, and a small map of 100 x 100 user units: three lines
// sharing the vertex (50, 50), a lines item of five parts, points with two
// coincident ones, and contours, each under its map layer in one panel.
#pragma once
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <optional>
#include <string>
#include <vector>

#include "comp/map_layer.h"
#include "comp/panel.h"
#include "codes/registration.h"
#include "draw/draw_globals.h"
#include "draw/tree_utils.h"
#include "forms/ui/form_helpers.h"
#include "geo/contour_builder.h"
#include "geo/contours_layer.h"
#include "geo/hooks.h"
#include "geo/layer_init.h"
#include "geo/lines_layer.h"
#include "geo/points_layer.h"
#include "platform/clipboard.h"
#include "raster/ui/affine_editors.h"
#include "raster/ui/vector_editor_window.h"
#include "raster/ui/window_fixture.h"
#include "raster/vector_edit_actions.h"

struct VectorEditorTest : RasterWindowTest {
  std::optional<p3test::HooksScope<TN_MapLayerSetupHooks>> setupHooks;
  p3::LocalClipboard clip;
  std::optional<p3test::HooksScope<p3::TClipboardHooks>> clipHooks;
  std::optional<ScriptedMessages> msgs;
  TN_UDBase* objs = nullptr;
  TN_ULines* lines = nullptr;  // items 0..2 meet at (50, 50)
  TN_ULines* parts = nullptr;  // one item of five parts
  TN_UDPoints* pts = nullptr;  // items 0 and 1 at (30, 70), item 2 at (70, 70)
  TN_ULines* contLines = nullptr;
  TN_UContours* conts = nullptr;
  TN_UDPanel* panel = nullptr;
  TN_UDMapLayer *mLines = nullptr, *mParts = nullptr, *mPts = nullptr, *mConts = nullptr;
  TN_RastVCTForm* win = nullptr;

  void SetUp() override {
    RasterWindowTest::SetUp();
    setupHooks.emplace(N_SetMapLayerSetupHooks, N_MapLayerSetupHooks());
    clipHooks.emplace(p3::SetClipboardHooks, clip.Hooks());
    msgs.emplace();
    K_ACSInit();
    N_InitDrawLibGlobals();
    N_InitGeoLayer();
    N_InitMapLayerClasses();
    N_InitMapLayerComp();
    N_InitVectEditParams();
    N_RegVectEditRFAClasses();
    objs = Keep(new TN_UDBase);
    objs->ObjName = "CObjects";
    lines = Obj(TN_ULines::CreateOfType(1, "Lines"), "Lines");
    AddLine(lines, {{{10, 10}, {50, 50}}}, 1);
    AddLine(lines, {{{50, 50}, {90, 10}}}, 2);
    AddLine(lines, {{{50, 50}, {50, 90}}}, 3);
    lines->CalcEnvRect();
    parts = Obj(TN_ULines::CreateOfType(1, "Parts"), "Parts");
    AddLine(
        parts,
        {{{10, 20}, {20, 20}}, {{10, 30}, {30, 30}}, {{10, 40}, {40, 40}}, {{10, 50}, {50, 50}}, {{10, 60}, {60, 60}}},
        7);
    parts->CalcEnvRect();
    pts = Obj(new TN_UDPoints, "Pts");
    pts->AddOnePointItem({30, 70}, 1);
    pts->AddOnePointItem({30, 70}, 2);
    pts->AddOnePointItem({70, 70}, 3);
    pts->CalcEnvRect();
    contLines = Obj(TN_ULines::CreateOfType(1, "CLines"), "CLines");
    AddLine(contLines, {{{60, 60}, {90, 60}, {90, 90}, {60, 90}, {60, 60}}}, -1);
    contLines->CalcEnvRect();
    conts = Obj(new TN_UContours, "Conts");
    N_LinesToContours(0, 0, *contLines, *conts);
    conts->SetLinesLayer(contLines);
    conts->CalcEnvRect();
    panel = Keep(N_CreateUDPanel("Map"));
    panel->RefCounter = 1;  // held by the test, not by the frames
    mLines = AddLayer(lines, 3);
    mParts = AddLayer(parts, 3);
    mPts = AddLayer(pts, 1);
    mConts = AddLayer(conts, 4);
    TN_CompCoords& cc = *panel->GetStaticCompVis();
    cc.CCUCoordsType = 1;
    cc.CCUserRect = TFRect{0, 0, 100, 100};
    panel->GetPanel()->FillColor = 0xFFFFFF;
  }
  void TearDown() override {
    CloseAll();
    N_ActiveRFrame = nullptr;
    N_DefObjectsDir = nullptr;
    N_FreeDrawLibGlobals();
    RasterWindowTest::TearDown();
    msgs.reset();
    clipHooks.reset();
    setupHooks.reset();
    N_InitVectEditParams();
  }
  void CloseAll() {
    std::vector<QPointer<TN_BaseForm>> open;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TN_BaseForm*>(w)) open.emplace_back(f);
    for (const QPointer<TN_BaseForm>& f : open)
      if (f && !f->IsClosed()) f->close();
    ProcessDeferredDeletes();
  }

  template <class T>
  T* Obj(T* o, const char* name) {
    o->ObjName = p3::HString(name);
    objs->AddOneChild(o);
    return o;
  }
  // One item of the parts (each a list of points) with the code (-1 none).
  static void AddLine(TN_ULines* l, std::initializer_list<std::vector<TDPoint>> ps, int32_t code) {
    TN_ULinesItem it(1);
    for (const std::vector<TDPoint>& p : ps) it.AddPartDPoints(p.data(), int32_t(p.size()));
    const int32_t i = l->PutItem(it, -1);
    if (code >= 0) l->SetItemCode(i, code);
  }
  TN_UDMapLayer* AddLayer(TN_UDBase* cobj, int32_t type) {
    TN_UDMapLayer* ml = N_CreateMapLayer(cobj, type);
    panel->AddOneChild(ml);
    return ml;
  }
  // The map in a raster window whose frame is current.
  TN_Rast1Frame& ShowMap() {
    win = N_ShowCompInRastVCTForm(panel, &var, nullptr, "Map");
    win->RFrame->RFrame.SetAsCurFrame();
    return win->RFrame->RFrame;
  }
  // The editor of the map layer over the shown map.
  TN_CObjVectEditorForm* Editor(TN_UDMapLayer* ml) {
    ShowMap();
    return N_ShowMapLayerVectEditor(ml, nullptr);
  }
  static std::vector<TDPoint> Part(TN_ULines* l, int32_t item, int32_t part) {
    TN_DPArray a;
    l->GetPartDCoords(item, part, a);
    return std::vector<TDPoint>(a.data(), a.data() + a.Length());
  }
  bool Logged(const std::string& text) const {
    for (const std::string& l : msgs->log)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};
