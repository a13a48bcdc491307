// The panel component (see panel.h).
#include "comp/panel.h"

#include "comp/map_layer.h"
#include "geo/coded_layer.h"
#include "geom/points.h"
#include "geom/rectangles.h"

// Fits a panel's user rectangle to its map layers just before the panel is run. BeforeAction
// unites the envelopes of the children's coordinates objects, stores the result and sets the user
// coordinates from it.
const TN_UDClassRef TN_UDPanel::ClassRef = {"TN_UDPanel", &TN_UDPanel::NewInstance};

TN_UDPanel::TN_UDPanel() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UDPanelCI) | N_CompClassBit;
  ImgInd = 46;
}

void TN_UDPanel::BeforeAction() {
  TN_CompCoords* CC = GetCurCompVis();
  if (!CC || CC->CCUCoordsType != 1) return;
  const TFRect Given = CC->CCUserRect;
  // Left alone marks the rectangle as not set; a given rectangle is kept as it is.
  if (Given.Left != N_NotAFloat) return;
  TFRect U = N_NotSetFRect;
  for (int32_t i = 0; i < DirLength(); ++i) {
    auto* ML = dynamic_cast<TN_UDMapLayer*>(DirChild(i));
    const TN_CMapLayer* M = ML ? ML->GetStaticCMapLayer() : nullptr;
    auto* L = M ? dynamic_cast<TN_UCObjLayer*>(M->MLCObj.Get()) : nullptr;
    if (!L) continue;
    // WEnvRect is read only after this call has worked it out.
    L->CalcEnvRect();
    N_UniteFRects(U, L->WEnvRect);
  }
  // Without any layer envelope the user rectangle is the visual default.
  U = U.Left == N_NotAFloat ? TFRect{0, 0, 100, 100} : N_ZoomFRect(U, {0.5, 0.5}, 1.05);
  CC->CCUserRect = U;
  if (TN_CompCoords* S = GetStaticCompVis()) S->CCUserRect = U;
  SetUserCoords();
}

TN_UDPanel* N_CreateUDPanel(const std::string& Name) {
  auto* P = new TN_UDPanel;
  P->SetDefParams();
  P->ObjName = p3::HString(Name);
  return P;
}

void N_InitPanelComp() {
  K_RegisterUDClass(N_UDPanelCI, TN_UDPanel::ClassRef, "Panel");
}
