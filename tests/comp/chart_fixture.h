// Fixture of the chart-component tests: the component units and classes
// of comp_units.h, a context with a 400 x 300 raster canvas (one pixel per
// LSU, 72 dots per inch), its status lines and the warning boxes recorded;
// builders of the record arrays the chart records hold and a one-component
// run at a given pixel rectangle; golden text files under
// tests/fixtures/comp/.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "comp/chart_components.h"
#include "comp_units.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "draw/gui/gui_app.h"
#include "draw/gui/raster_device.h"
#include "draw/font_objects.h"
#include "draw/hooks.h"
#include "draw/shape_drawing.h"
#include "geo/shape_coords.h"
#include "platform/format.h"
#include "platform/hooks.h"
#include "platform/messages.h"

struct ChartTest : CompUnitsTest {
  std::optional<p3test::HooksScope<TN_CanvasDeviceHooks>> device;
  std::optional<p3test::HooksScope<p3::TMessageHooks>> messages;
  TN_GlobCont G;
  std::vector<std::string> status, warnings;
  uint8_t savedArcs = 0;

  void SetUp() override {
    CompUnitsTest::SetUp();
    p3test::EnsureGuiApp();
    // The font type the drawing library looks up at start-up: fonts of
    // the records are selected as in the program.
    N_SPLTNFont = K_GetSPLTypeCode("TN_NFont").TypeCode;
    savedArcs = N_UseGDIArcs;
    N_UseGDIArcs = 1;  // as the start-up sets it: arcs go to the device whole
    device.emplace(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
    N_UseRasterCanvasDevice();
    p3::TMessageHooks mh;
    mh.MessageDlg = [this](std::string_view t, p3::TMsgDlgType, p3::TMsgDlgButtons, int) {
      warnings.emplace_back(t);
      return int(p3::mrOk);
    };
    messages.emplace(p3::SetMessageHooks, mh);
    G.DstOCanv = new TN_OCanvas(N_NewCanvasDevice());
    G.DstOCanv->OCanvType = N_ctRaster;
    G.DstOCanv->SetCurCRectSize(400, 300, pf24bit);
    Clear();
    G.DstPixSize = {400, 300};
    G.DstPixRect = {0, 0, 399, 299};
    G.mmPixCoefX = G.mmPixCoefY = 72 / 25.4;
    G.GCNotifyProc = [this](const std::string& s) { status.push_back(s); };
  }
  void TearDown() override {
    DropRefs();
    G.GCNotifyProc = nullptr;
    delete G.DstOCanv;
    G.DstOCanv = nullptr;
    messages.reset();
    device.reset();
    N_FreeDefContAttrs();
    N_UseGDIArcs = savedArcs;
    N_SPLTNFont = K_UnknownTypeCode;  // made by the first figure drawn with the default attributes
    CompUnitsTest::TearDown();
  }

  // The whole canvas white, without a border.
  void Clear() {
    G.DstOCanv->SetBrushAttribs(0xFFFFFF);
    G.DstOCanv->FillPixRect(G.DstOCanv->CurCRect);
  }
  QImage Image() { return static_cast<TN_RasterDevice&>(G.DstOCanv->Device()).Image().copy(); }

  // The component prepared for a run in the context at the pixel rect (its
  // params copied for the run, run-time fields cleared), not yet drawn.
  template <class T>
  T* Prep(T* c, const TRect& r, TN_UDCompBase* parent = nullptr) {
    c->GCont = &G;
    c->ParentComp = parent;
    c->CompPixRect = c->CompIntPixRect = r;
    c->CompIntUserRect = TFRect{float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)};
    TN_UDCompBase::InitSubTreeRunTime(c, 0);
    return c;
  }
  // Prepared and drawn (its BeforeAction).
  template <class T>
  T* Run(T* c, const TRect& r, TN_UDCompBase* parent = nullptr) {
    Prep(c, r, parent);
    c->BeforeAction();
    return c;
  }

  // ---- record arrays of the records ----
  static TK_RArray* Put(K_PackedArray& slot, TK_RArray* a) {
    TK_RArray::ARelease(slot.Get());
    K_PutRArrayAt(slot.Raw, a);
    return a;
  }
  static TK_RArray* Doubles(K_PackedArray& slot, std::initializer_list<double> v, int32_t cols = 0) {
    return Doubles(slot, std::vector<double>(v), cols);
  }
  static TK_RArray* Doubles(K_PackedArray& slot, const std::vector<double>& v, int32_t cols = 0) {
    TK_RArray* a = K_RCreateByTypeName("Double", int32_t(v.size()), 1);
    int32_t i = 0;
    for (double x : v) a->At<double>(i++) = x;
    if (cols > 0) a->HighColumn = cols - 1;
    return Put(slot, a);
  }
  static TK_RArray* Ints(K_PackedArray& slot, std::initializer_list<int32_t> v) {
    TK_RArray* a = K_RCreateByTypeName("Integer", int32_t(v.size()), 1);
    int32_t i = 0;
    for (int32_t x : v) a->At<int32_t>(i++) = x;
    return Put(slot, a);
  }
  static TK_RArray* Bytes(K_PackedArray& slot, std::initializer_list<uint8_t> v) {
    TK_RArray* a = K_RCreateByTypeName("Byte", int32_t(v.size()), 1);
    int32_t i = 0;
    for (uint8_t x : v) a->At<uint8_t>(i++) = x;
    return Put(slot, a);
  }
  static TK_RArray* Strings(K_PackedArray& slot, std::initializer_list<const char*> v) {
    TK_RArray* a = K_RCreateByTypeName("String", int32_t(v.size()), 1);
    int32_t i = 0;
    for (const char* x : v) static_cast<K_PackedString*>(a->ElemPtr(i++))->Assign(x);
    return Put(slot, a);
  }
  static TK_RArray* Records(K_PackedArray& slot, const char* type, int32_t n) {
    return Put(slot, K_RCreateByTypeName(type, n, 1));
  }
  // A counted object reference in a static record.
  // Dropped again before the kept objects are freed (they are freed in
  // the order they were kept, whatever refers to what).
  void Ref(N_PackedUDRef& slot, TN_UDBase* obj) {
    if (TN_UDBase* old = slot.Get()) TN_UDBase::ReleaseRef(old);
    K_PutUDRefAt(slot.Raw, obj);
    if (obj) obj->RefCounter++;
    refs.emplace_back(&slot, obj);
  }
  std::vector<std::pair<N_PackedUDRef*, TN_UDBase*>> refs;
  void DropRefs() {
    for (auto it = refs.rbegin(); it != refs.rend(); ++it)
      if (it->first->Get() == it->second && it->second) {
        K_PutUDRefAt(it->first->Raw, nullptr);
        it->second->RefCounter--;
      }
    refs.clear();
  }

  // ---- dumps ----
  static std::string F(double v) { return p3::Format("%.2f", v); }
  static std::string R(const TFRect& r) {
    if (r.Left == N_NotAFloat) return "(not set)";
    return "(" + F(r.Left) + "," + F(r.Top) + "," + F(r.Right) + "," + F(r.Bottom) + ")";
  }
  // Compares the text with tests/fixtures/comp/<name> (P3_UPDATE_GOLDEN=1
  // writes it).
  static void ExpectGolden(const std::string& text, const std::string& name) {
    const std::string file = std::string(P3_FIXTURES) + "/comp/" + name;
    if (std::getenv("P3_UPDATE_GOLDEN")) std::ofstream(file) << text;
    std::ifstream in(file);
    ASSERT_TRUE(in.good()) << "missing " << file;
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(text, want.str()) << name;
  }
};
