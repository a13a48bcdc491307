// Stand-ins for what the convertor window reaches in later layers: a raster
// frame that draws into a QImage, a conversion component with a 5 by 4 node
// record array over its envelope, and a layer conversion that maps a fixed
// set of map points into a destination list. Shared by the offscreen and
// the Xvfb tests of the window.
#pragma once
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "geo/convertor_host.h"
#include "geo/hooks.h"
#include "hooks_scope.h"
#include "tree/record_array.h"

// Runs the convertor window without a real frame, component or layers. The frame maps a 1000 by
// 750 user area onto a 400 by 300 image, 0.4 pixels per unit, and passes user-point events as
// pixels to the registered search groups. Those groups draw back into the same image, over the
// dots of a full redraw. The component owns the node array that its matrix object works on through
// a pointer. The layer conversion installs a hook that sends fixed points through the function it
// is given, so tests can compare the result with the matrix.
class FakeRasterHost : public TN_RastFrameHost {
public:
  QImage Main{400, 300, QImage::Format_RGB32};
  QImage Copy;
  TFRect UserRect{0, 0, 1000, 750};
  TN_AffCoefs4 U2P, P2U;
  std::vector<std::pair<std::string, TN_RFrameActionIntf*>> Groups;
  std::map<std::string, std::function<void()>> CloseActions;
  std::set<std::string> Disabled;
  std::vector<TDPoint> MapPoints;  // drawn as dots by every full redraw
  int32_t Cursor = -1, Redraws = 0, Shows = 0, RectsDrawn = 0, LinesDrawn = 0;

  FakeRasterHost() {
    U2P = N_CalcAffCoefs4(UserRect, TFRect{0, 0, 400, 300});
    P2U = N_CalcAffCoefs4(TFRect{0, 0, 400, 300}, UserRect);
    Main.fill(Qt::white);
  }
  TN_AffCoefs4 UserToPixCoefs() const override { return U2P; }
  TN_AffCoefs4 PixToUserCoefs() const override { return P2U; }
  TFRect CompUserRect() const override { return UserRect; }
  void RedrawAllAndShow() override {
    ++Redraws;
    Main.fill(Qt::white);
    {
      // The inner block ends this painter before the image is copied and before the groups open
      // their own, since a QImage takes one painter at a time.
      QPainter p(&Main);
      p.setPen(QPen(Qt::darkGreen, 3));
      for (TDPoint d : MapPoints) {
        const TDPoint q = N_AffConvDPToDP(U2P, d);
        p.drawPoint(QPointF(q.X, q.Y));
      }
    }
    // The copy is renewed before the groups draw, so it holds the picture without their feedback
    // and RestoreBufCopy can wipe that feedback. Without an earlier CopyBufAside none is made.
    if (!Copy.isNull()) Copy = Main.copy();
    for (auto& g : Groups) g.second->Redraw();
    ++Shows;
  }
  void CopyBufAside() override { Copy = Main.copy(); }
  void RestoreBufCopy() override {
    if (!Copy.isNull()) Main = Copy.copy();
  }
  void ShowBufOnScreen() override { ++Shows; }
  static QPen ToPen(const TN_PenAttr& a) {
    // The low byte is red and the third is blue: 0x0000FF gives pure red, 0x12AB34 gives red 0x34,
    // green 0xAB, blue 0x12.
    QPen pen(QColor(a.Color & 0xFF, (a.Color >> 8) & 0xFF, (a.Color >> 16) & 0xFF));
    pen.setWidthF(a.Width);
    return pen;
  }
  void DrawPolyline(const TDPoint* APoints, int32_t ACount, const TN_PenAttr& APen) override {
    ++LinesDrawn;
    QPolygonF poly;
    for (int32_t i = 0; i < ACount; ++i) {
      const TDPoint q = N_AffConvDPToDP(U2P, APoints[i]);
      poly << QPointF(q.X, q.Y);
    }
    QPainter p(&Main);
    p.setPen(ToPen(APen));
    p.drawPolyline(poly);
  }
  void DrawRect(const TFRect& ARect, const TN_PenAttr& APen) override {
    ++RectsDrawn;
    const TFRect r = N_AffConvFRectToFRect(U2P, ARect);
    QPainter p(&Main);
    p.setPen(ToPen(APen));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top));
  }
  void AddSearchGroup(const std::string& AName, TN_RFrameActionIntf* AAction) override {
    // The pointer is not owned, so a group must be removed before its action is destroyed. Groups
    // draw and get events in the order they were added.
    Groups.push_back({AName, AAction});
  }
  void RemoveSearchGroup(const std::string& AName) override {
    std::erase_if(Groups, [&](const auto& g) { return g.first == AName; });
  }
  bool HasGroup(const std::string& AName) const {
    for (const auto& g : Groups)
      if (g.first == AName) return true;
    return false;
  }
  void SetCursorByHit(int32_t AHitCode) override { Cursor = AHitCode; }
  void AddCloseAction(const std::string& AName, std::function<void()> AAction) override {
    CloseActions[AName] = std::move(AAction);
  }
  // A disabled name stays disabled for the life of this host, even if an action is added under it
  // again.
  void DisableCloseAction(const std::string& AName) override { Disabled.insert(AName); }
  // The raster window closes: its enabled close actions run.
  void CloseWindow() {
    // An action may call DisableCloseAction while this loop runs: that changes the set and leaves
    // the map being walked alone.
    for (auto& [name, act] : CloseActions)
      if (!Disabled.count(name)) act();
  }
  // A frame event at a user point (converted to pixels as the frame would).
  void Event(int32_t ACode, TDPoint AUser, p3::TShiftState AShift = 0) {
    const TN_RFrameEvent ev{ACode, N_AffConvDPToIP(U2P, AUser), AShift};
    for (auto& g : Groups) g.second->Execute(ev);
  }
};

class FakeNLConvComp : public TN_NLConvCompIntf {
public:
  TN_NLConvActParams Cur, Static;
  TN_MatrConvObj Matr;
  FakeNLConvComp() {
    Cur.EnvRect = {0, 0, 1000, 750};
    Cur.NXNYText = "5 4";
    Cur.CoefsText = "1.5 0 0";
    Cur.Nodes = K_RCreateByTypeName("TFPoint", 0);
    // The array gets its size before Matr.Init takes the pointer to its first element, and
    // SetRegularNodes then writes through that pointer.
    Cur.Nodes->ASetColsRows(5, 4);
    Matr.Init(5, 4, Cur.EnvRect, Nodes());
    Matr.SetRegularNodes();
    Static = Cur;
    // Only Cur keeps the array, which the destructor releases once.
    Static.Nodes = nullptr;
  }
  ~FakeNLConvComp() override { TK_RArray::ARelease(Cur.Nodes); }
  TFPoint* Nodes() { return static_cast<TFPoint*>(Cur.Nodes->FirstElemPtr()); }
  std::vector<TFPoint> NodesCopy() { return {Nodes(), Nodes() + Cur.Nodes->ALength()}; }
  TN_NLConvActParams& CurActParams() override { return Cur; }
  TN_NLConvActParams& StaticActParams() override { return Static; }
  TN_MatrConvObj& MatrConv() override { return Matr; }
};

// The layer conversion: the source points through the method into Dst.
struct FakeLayerConversion {
  std::vector<TDPoint> Src{{500, 375}, {300, 200}, {700, 600}, {150, 100}, {990, 10}};
  std::vector<TDPoint> Dst;
  int32_t Calls = 0;
  double LastZoom = 0;
  // Declared last, the scope is built after the members its hook uses and destroyed before them.
  // The hook holds this, so the object must stay where it is.
  p3test::HooksScope<TN_LayerConversionHooks> Scope{N_SetLayerConversionHooks, Hooks()};
  TN_LayerConversionHooks Hooks() {
    TN_LayerConversionHooks h;
    h.ConvUObjsCoords = [this](TN_UDBase*, TN_UDBase*, TN_UDBase*, const std::vector<std::string>*, double AZoom,
                               int32_t, const TN_DPConvFunc& AFunc) {
      ++Calls;
      LastZoom = AZoom;
      Dst.clear();
      for (TDPoint p : Src) {
        // Starting from p keeps the point unchanged if AFunc does not write to q.
        TDPoint q = p;
        AFunc(p, 0, q);
        Dst.push_back(q);
      }
    };
    return h;
  }
};
