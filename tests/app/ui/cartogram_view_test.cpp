// The cartogram view as the program meets it: after the sample's atlas run
// the archive holds web cartogram windows over the description "World" with
// the table's vectors attached; K_ShowTIBLOMap opens the owner's "TibloMap"
// once and reuses it with one TK_PrepCartCompContext, captions it with the
// window's alias (its name without one); the map objects' information texts
// are the values-pattern texts or caption + " - " + the absent-data caption;
// freezing keeps a private copy of the attribute record; the window's own
// picture shows the class colours at inner points of countries; the cartogram
// editor's "view map" action (enabled by the raster windows' install) opens
// the same window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "app/ui/main_form_fixture.h"
#include "atlas/maps.h"
#include "atlas/special_values.h"
#include "atlas/system_types.h"
#include "atlas/ui/cartogram_editor.h"
#include "atlas/ui/editor_registration.h"
#include "atlas/ui/hooks.h"
#include "comp/map_layer.h"
#include "comp/panel.h"
#include "draw/gui/raster_device.h"
#include "draw/hooks.h"
#include "forms/ui/base_form.h"
#include "forms/ui/window_kit.h"
#include "platform/ui/messages_qt.h"
#include "geo/contours_layer.h"
#include "geo/hooks.h"
#include "raster/cartogram_context.h"
#include "raster/ui/cartogram_view.h"
#include "raster/ui/raster_window.h"
#include "raster/ui/view_comp_window.h"
#include "tree/record_array.h"
#include "tree/record_lists.h"
#include "tree/typed_values.h"

namespace cartviewtest {

using namespace kovra;

void CollectCartWins(TN_UDBase* o, std::set<TN_UDBase*>& seen, std::vector<TK_UDQzWCartWin*>& out) {
  if (!o || !seen.insert(o).second) return;
  if (auto* w = dynamic_cast<TK_UDQzWCartWin*>(o)) {
    if (w->GetLayerVector(0)) out.push_back(w);
    return;
  }
  for (int i = 0; i < o->DirLength(); ++i) CollectCartWins(o->DirChild(i), seen, out);
}

bool Inside(const TN_DPArray& R, double x, double y) {
  bool c = false;
  for (int32_t i = 0, j = R.Length() - 1; i < R.Length(); j = i++) {
    const TDPoint a = R[i], b = R[j];
    if ((a.Y > y) != (b.Y > y) && x < (b.X - a.X) * (y - a.Y) / (b.Y - a.Y) + a.X) c = !c;
  }
  return c;
}
double EdgeDistance(const TN_DPArray& R, double x, double y) {
  double d = 1e300;
  for (int32_t i = 0; i + 1 < R.Length(); ++i) {
    const TDPoint a = R[i], b = R[i + 1];
    const double dx = b.X - a.X, dy = b.Y - a.Y, l = dx * dx + dy * dy;
    double t = l > 0 ? ((x - a.X) * dx + (y - a.Y) * dy) / l : 0;
    t = std::clamp(t, 0.0, 1.0);
    d = std::min(d, std::hypot(x - a.X - t * dx, y - a.Y - t * dy));
  }
  return d;
}
double Area(const TN_DPArray& R) {
  double s = 0;
  for (int32_t i = 0; i + 1 < R.Length(); ++i) s += R[i].X * R[i + 1].Y - R[i + 1].X * R[i].Y;
  return std::fabs(s) / 2;
}

struct CartogramViewTest : KovraRunTest {
  std::optional<p3test::HooksScope<TN_CanvasDeviceHooks>> device;
  std::optional<p3test::HooksScope<TK_QzCartMapHooks>> cartHooks;
  std::optional<p3test::HooksScope<TN_RastWindowHooks>> rastHooks;
  static void SetUpTestSuite() {
    KovraRunTest::SetUpTestSuite();
    EnsureApp();
    // The editors' registration, as the windowed start-up makes it: once for
    // the process, before any heap count.
    K_RegisterAtlasEditFuncs();
  }
  // One start and end of the program before the heap count: what earlier
  // tests of the process left for a start-up or end to free is freed before
  // it, not during the test.
  void SetUp() override {
    StartEnv({});
    StopEnv();
    KovraRunTest::SetUp();
  }
  void StartEnv(const std::string& extra) override {
    KovraRunTest::StartEnv(extra);
    N_InitFormFramework();
    device.emplace(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
    N_UseRasterCanvasDevice();
    cartHooks.emplace(K_SetQzCartMapHooks, K_QzCartMapHooks());
    rastHooks.emplace(N_SetRastWindowHooks, N_RastWindowHooks());
    N_InstallRasterUi();
  }
  void StopEnv(bool save = false) override {
    std::vector<QPointer<TN_BaseForm>> open;
    for (QWidget* w : K_AppForms())
      if (auto* f = qobject_cast<TN_BaseForm*>(w)) open.emplace_back(f);
    for (const QPointer<TN_BaseForm>& f : open)
      if (f && !f->IsClosed()) f->close();
    ProcessDeferredDeletes();
    rastHooks.reset();
    cartHooks.reset();
    device.reset();
    N_FreeFormFramework();
    KovraRunTest::StopEnv(save);
  }
  static TN_BaseForm* NewOwner() {
    auto* f = new TN_BaseForm;
    f->setObjectName("Owner");
    TN_BaseForm::BaseFormInit(f, nullptr);
    return f;
  }
};

TEST_F(CartogramViewTest, TheTibloMapWindowShowsTheCartogram) {
  Run(Params(SampleTable(), SampleSettings(), ""));
  std::set<TN_UDBase*> seen;
  std::vector<TK_UDQzWCartWin*> wins;
  CollectCartWins(K_CurArchive, seen, wins);
  ASSERT_GE(wins.size(), 2u);
  TK_UDQzWCartWin *c1 = wins[0], *c2 = wins[1];
  ASSERT_EQ(K_GetMapDescrMap(c1->MapDescr()), K_GetMapDescrMap(c2->MapDescr()));

  // The run gave the attribute records their scale values: let the
  // preparation build the scale and its class colours from the vector.
  for (TK_UDQzWCartWin* c : {c1, c2}) {
    TK_UDRArray* a = c->GetLayerVAttrs(0);
    ASSERT_TRUE(a && a->R);
    static_cast<TK_QzVAttrs*>(a->R->ElemPtr(K_QzGetIntField(c->GetLayer(0), 32)))->AutoRangeVals = 0;
  }

  // Once per owner form, with one context; the caption is the alias, else the name.
  TN_BaseForm *ownerA = NewOwner(), *ownerB = NewOwner();
  const std::string alias = p3::FromQString(p3::RuQString("Первая карта"));  // the system's CP1251
  c1->ObjAliase = alias;
  TK_FormViewComp* W = K_ShowTIBLOMap(c1, ownerA);
  ASSERT_TRUE(W);
  EXPECT_EQ(W->BFIniName, "TibloMap");
  EXPECT_EQ(W->BFOwnerForm, ownerA);
  EXPECT_EQ(W->Caption(), alias);
  auto* ctx = dynamic_cast<TK_PrepCartCompContext*>(W->PrepContext.get());
  ASSERT_TRUE(ctx);
  EXPECT_EQ(ctx->CartWin, c1);
  c2->ObjAliase = "";
  EXPECT_EQ(K_ShowTIBLOMap(c2, ownerA), W);
  EXPECT_EQ(W->PrepContext.get(), ctx);
  EXPECT_EQ(ctx->CartWin, c2);
  EXPECT_EQ(W->Caption(), c2->ObjName.str());
  TK_FormViewComp* other = K_ShowTIBLOMap(c1, ownerB);
  ASSERT_TRUE(other);
  EXPECT_NE(other, W);
  EXPECT_EQ(K_ShowTIBLOMap(c1, ownerA), W);
  EXPECT_EQ(W->RFrame->RFrame.RVCTreeRoot, K_GetMapDescrMap(c1->MapDescr()));

  // The information texts: one per map object; objects whose element has
  // no value show its caption + " - " + the absent-data caption.
  const TN_SArray& info = W->RFrame->RFrame.RFUserInfo;
  TK_UDVector* colors = K_GetMapDescrAttrVector(c1->MapDescr());
  ASSERT_TRUE(colors);
  ASSERT_EQ(info.Length(), colors->VLength());
  std::vector<std::string> hints;
  ASSERT_TRUE(K_BuildCartHintTexts(c1, nullptr, hints));
  int32_t withValue = 0, absent = 0;
  for (int32_t k = 0; k < info.Length(); ++k) {
    EXPECT_EQ(info[k].str(), hints[size_t(k)]) << k;
    if (info[k].str().find(" - ") != std::string::npos)
      ++absent;
    else if (!info[k].str().empty())
      ++withValue;
  }
  EXPECT_GT(withValue, 20);
  EXPECT_EQ(absent, 0);  // the sample's vectors have a value for every map object's element

  // Freezing: a private copy of the layer's attribute record.
  TK_UDRArray* own = c1->GetLayerVAttrs(0);
  ASSERT_TRUE(own && own->R);
  EXPECT_EQ(ctx->AttrsArray, nullptr);
  W->SkipComponentChangeExecute();
  ASSERT_TRUE(ctx->AttrsArray);
  EXPECT_NE(ctx->AttrsArray, own->R.get());
  EXPECT_EQ(ctx->AttrsArray->ALength(), 1);
  EXPECT_TRUE(ctx->Frozen);
  EXPECT_TRUE(K_CompareSPLData(ctx->AttrsArray->ElemPtr(0), own->R->ElemPtr(K_QzGetIntField(c1->GetLayer(0), 32)),
                               K_GetSPLTypeCode("TK_QzVAttrs")));

  // The window's picture: inner points of the largest countries have their
  // map object's class colour.
  W->resize(1000, 600);
  W->RFrame->RFrame.aFitInWindowExecute(0);
  W->RFrame->RFrame.RedrawAllAndShow();
  QApplication::processEvents();
  const QImage shot = W->RFrame->PaintBox->grab().toImage();
  auto* panel = dynamic_cast<TN_UDPanel*>(K_GetMapDescrMap(c1->MapDescr()));
  ASSERT_TRUE(panel);
  auto* layer = dynamic_cast<TN_UDMapLayer*>(panel->DirChildByObjName("Countries"));
  ASSERT_TRUE(layer);
  auto* conts = dynamic_cast<TN_UContours*>(layer->GetStaticCMapLayer()->MLCObj.Get());
  ASSERT_TRUE(conts);
  conts->BuildRingsCoords();
  const TN_Rast1Frame& F = W->RFrame->RFrame;
  const double pixPerUnit = std::fabs(layer->CompU2P.CX) * F.RFScale;
  struct Ring {
    int32_t item;
    TN_DPArray pts;
  };
  std::vector<Ring> rings;
  for (int32_t i = 0; i < conts->WrkNumItems; ++i) {
    int32_t f, n;
    conts->GetItemInds(i, f, n);
    for (int32_t r = f; r < f + n; ++r) rings.push_back({i, conts->CRings[r].RDCoords});
  }
  std::vector<size_t> order(rings.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return Area(rings[a].pts) > Area(rings[b].pts); });
  std::vector<int32_t> done;
  std::set<int32_t> coloursSeen;
  for (size_t oi = 0; oi < order.size() && done.size() < 8; ++oi) {
    const Ring& R = rings[order[oi]];
    if (std::find(done.begin(), done.end(), R.item) != done.end()) continue;
    const TFRect env = conts->CItems[R.item].EnvRect;
    bool found = false;
    const double step = 2.0 / pixPerUnit;
    for (double y = env.Top + step; y < env.Bottom && !found; y += step)
      for (double x = env.Left + step; x < env.Right && !found; x += step) {
        if (!Inside(R.pts, x, y)) continue;
        bool clear = true;
        for (const Ring& o : rings)
          if ((o.item != R.item && Inside(o.pts, x, y)) || EdgeDistance(o.pts, x, y) * pixPerUnit < 4) {
            clear = false;
            break;
          }
        if (!clear) continue;
        found = true;
        const TPoint b = N_AffConvDPToIP(layer->CompU2P, {x, y});
        const int px = int(std::lround((b.X - F.SrcPRect.Left) * F.RFScale)) + F.DstPRect.Left;
        const int py = int(std::lround((b.Y - F.SrcPRect.Top) * F.RFScale)) + F.DstPRect.Top;
        ASSERT_TRUE(shot.rect().contains(px, py)) << px << "," << py;
        const QRgb c = shot.pixel(px, py);
        const int32_t got = qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16);
        const int32_t want = *static_cast<int32_t*>(colors->PElem(R.item));
        EXPECT_EQ(got, want) << "map object " << R.item;
        coloursSeen.insert(want);
      }
    if (found) done.push_back(R.item);
  }
  EXPECT_EQ(done.size(), 8u);
  EXPECT_GE(coloursSeen.size(), 3u);  // classes, not one fill
  EXPECT_EQ(coloursSeen.count(-1), 0u);
  QDir().mkpath(P3_ARTIFACTS_DIR);
  shot.save(QString(P3_ARTIFACTS_DIR) + "/cartogram-view.png");

  // The cartogram editor's action, enabled by the install, opens the same
  // kind of window for the editor.
  bool changed = false;
  ASSERT_TRUE(K_EditUDObjData(c1, c1->Owner, changed, nullptr, {}, 1));
  TK_FormUDQzWebCart* ed = nullptr;
  for (QWidget* w : K_AppForms())
    if (auto* f = qobject_cast<TK_FormUDQzWebCart*>(w); f && !f->IsClosed()) ed = f;
  ASSERT_TRUE(ed);
  EXPECT_TRUE(ed->ViewMap->isEnabled());
  ed->ViewMap->trigger();
  auto* fromEditor = qobject_cast<TK_FormViewComp*>(
      K_SearchOpenedForm(TK_FormViewComp::staticMetaObject, "TibloMap", ed, {}, true, nullptr));
  ASSERT_TRUE(fromEditor);
  EXPECT_NE(fromEditor, W);
  EXPECT_EQ(dynamic_cast<TK_PrepCartCompContext*>(fromEditor->PrepContext.get())->CartWin, c1);
}

}  // namespace cartviewtest
