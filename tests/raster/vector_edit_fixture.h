// Fixture of the vector editing tests: a small map in an offscreen raster
// frame (one user unit is four pixels): points with three coincident items
// and codes, a labels layer of type 5 with its texts and label shifts,
// lines of which three share the node (50, 60) (the end of line 0, the
// start of line 1, an inner vertex of line 2), a two-point line and a line
// of three parts, and contours; the vector editing classes registered and
// their parameter records at their initial values. Events are sent to the
// frame at user points.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "comp/map_fixture.h"
#include "frame_fixture.h"
#include "platform/window_system.h"
#include "raster/base_actions.h"
#include "raster/line_edit_actions.h"
#include "raster/vector_edit_actions.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"

struct VectEditTest : MapFixtureTest {
  std::optional<TN_Rast1Frame> F;
  p3test::FakeScreen screen;
  TN_RFStatusBar status;
  TN_UDPanel* panel = nullptr;
  TN_UDPoints* pts = nullptr;  // items 0, 1, 5 at (30, 20); 2 (10, 10) code 7; 3 (70, 20) no code; 4 (90, 10)
  TN_UDPoints* lp = nullptr;   // label points (15, 35), (45, 35), (75, 35): "A", "B", "C"
  TN_ULines* ln = nullptr;     // lines 0 to 4
  TN_UDMapLayer *mPts = nullptr, *mLabels = nullptr, *mLines = nullptr, *mConts = nullptr;
  TK_RArray* texts = nullptr;  // the labels' texts (the layer's own)
  TK_UDVector* shifts = nullptr;
  TN_SGMLayers* G = nullptr;
  TN_Rast1Frame* savedActive = nullptr;

  void SetUp() override {
    MapFixtureTest::SetUp();
    N_RegRFAClasses(12);
    N_RegRFAClasses(20);
    N_RegVectEditRFAClasses();
    N_InitVectEditParams();
    p3::ReleaseAllKeys();
    pts = Obj(new TN_UDPoints, "EdPts");
    const TDPoint at[6] = {{30, 20}, {30, 20}, {10, 10}, {70, 20}, {90, 10}, {30, 20}};
    const int32_t codes[6] = {1, 2, 7, -1, 4, 6};
    for (int k = 0; k < 6; ++k) {
      pts->AddOnePointItem(at[k], -1);
      if (codes[k] >= 0) pts->SetItemCode(k, codes[k]);
    }
    pts->CalcEnvRect();
    lp = Obj(new TN_UDPoints, "LabPts");
    for (double x : {15.0, 45.0, 75.0}) lp->AddOnePointItem({x, 35}, -1);
    lp->CalcEnvRect();
    ln = Obj(TN_ULines::CreateOfType(1, "EdLines"), "EdLines");
    AddLine(ln, {{10, 60}, {50, 60}}, 1);
    AddLine(ln, {{50, 60}, {90, 60}}, 1);
    AddLine(ln, {{50, 40}, {50, 60}, {50, 80}}, 2);
    AddLine(ln, {{70, 75}, {90, 75}}, 3);
    {
      TN_ULinesItem three(1);
      const TDPoint a[2] = {{10, 85}, {20, 85}}, b[2] = {{25, 90}, {35, 90}}, c[2] = {{38, 95}, {46, 95}};
      three.AddPartDPoints(a, 2);
      three.AddPartDPoints(b, 2);
      three.AddPartDPoints(c, 2);
      ln->SetItemCode(ln->PutItem(three, -1), 4);
    }
    ln->CalcEnvRect();
    panel = NewPanel();
    panel->RefCounter = 1;  // held by the test
    mPts = AddLayer(panel, pts, 1);
    mLabels = AddLayer(panel, lp, 5);
    CML(mLabels).MLTextColor = 0;
    texts = K_RCreateByTypeName("String", 3, 1);
    const char* names[3] = {"A", "B", "C"};
    for (int k = 0; k < 3; ++k) static_cast<K_PackedString*>(texts->ElemPtr(k))->Assign(names[k]);
    K_PutRArrayAt(CML(mLabels).MLTexts.Raw, texts);
    shifts = Vector<TFPoint>("Shifts", "TFPoint", {TFPoint{0, 0}, TFPoint{0, 0}, TFPoint{0, 0}});
    K_SetUDRefField(CML(mLabels).MLVect[1].Raw, shifts, true);
    mLines = AddLayer(panel, ln, 3);
    mConts = AddLayer(panel, conts, 4);
    TN_CompCoords& cc = *panel->GetStaticCompVis();
    cc.CCUserRect = TFRect{0, 0, 100, 100};
    F.emplace();
    F->Screen = &screen;
    screen.Frame = &*F;
    F->StatusBar = &status;
    F->FrameSize = {400, 400};
    F->SkipResize = 0;
    F->SetRVCTreeRoot(panel);
    F->InitRFCoords(0, 0);
    F->RedrawAllAndShow();
    savedActive = N_ActiveRFrame;
    N_ActiveRFrame = &*F;
  }
  void TearDown() override {
    N_ActiveRFrame = savedActive;
    F.reset();
    p3::ReleaseAllKeys();
    N_InitVectEditParams();
    for (auto& c : N_RFAClassRefs) c = {};
    MapFixtureTest::TearDown();
  }
  // The edit group for the layer with the action of the class installed as
  // the editing action (class 0: none).
  TN_RFrameAction* Edit(TN_UDMapLayer* ML, int32_t AClass, int32_t AFlags = 0) {
    G = N_CreateVectEditGroup(&*F, ML);
    G->SRadius = 4;
    return AClass ? N_SetVectEditAction(AClass, AFlags, 1) : nullptr;
  }
  TPoint Pix(TDPoint U) const { return N_AffConvDPToIP(mPts->CompU2P, U); }
  // The user point of the pixel under U (what the search reports).
  TDPoint AtPix(TDPoint U) const { return N_AffConvIPToDP(mPts->CompP2U, Pix(U)); }
  void Move(TDPoint U, p3::TShiftState S = 0) {
    const TPoint p = Pix(U);
    F->PaintBoxMouseMove(S, p.X, p.Y);
  }
  void Down(TDPoint U, int32_t AButton = 0, p3::TShiftState S = 0) {
    Move(U, S);
    const TPoint p = Pix(U);
    F->PaintBoxMouseDown(AButton, S | (AButton == 1 ? p3::ssRight : p3::ssLeft), p.X, p.Y);
  }
  void Up(TDPoint U) {
    const TPoint p = Pix(U);
    F->PaintBoxMouseUp(0, 0, p.X, p.Y);
  }
  void Click(TDPoint U) {
    Down(U);
    Up(U);
  }
  void Key(int32_t AKey) {
    F->KeyDown(AKey, 0);
    F->KeyUp(AKey);
  }
  // The points of an item of a points object.
  static std::vector<TDPoint> ItemPoints(TN_UDPoints* P, int32_t AItem) {
    int32_t f, n;
    P->GetItemInds(AItem, f, n);
    return std::vector<TDPoint>(P->DPoints.data() + f, P->DPoints.data() + f + n);
  }
  std::vector<TDPoint> Part(int32_t AItem, int32_t APart = 0) const {
    TN_DPArray a;
    ln->GetPartDCoords(AItem, APart, a);
    return std::vector<TDPoint>(a.data(), a.data() + a.Length());
  }
  static bool IsEmpty(TN_UCObjLayer* L, int32_t AItem) { return L->CItems[AItem].FirstIndFlags & N_CItemEmpty; }
  std::vector<std::string> ActionNames(TN_SGBase* AG) const {
    std::vector<std::string> r;
    for (TN_RFrameAction* A : AG->GActions) r.push_back(A->ActName + "/" + std::to_string(A->ActKey));
    return r;
  }
};

inline std::ostream& operator<<(std::ostream& os, const TDPoint& p) {
  return os << "(" << p.X << "," << p.Y << ")";
}
