// HTML client-side image maps of map layers: in the image-map output mode
// (export mode 3) point layers write a circle area per point and contour
// layers a polygon area per outer ring, in the pixels a picture of the
// same map gets, each followed by its attribute line from the layer's
// template (or the export's text-file template), "#Code#" standing for
// the item's code. The map layer's drawers call them (map_layer.cpp).
#include <cstdio>
#include <string>

#include "comp/map_layer.h"
#include "draw/context.h"
#include "geo/contours_layer.h"
#include "geom/point_arrays.h"
#include "platform/text.h"

bool TN_UDMapLayer::ImageMapMode() const {
  return GCont && GCont->GCHTMLOut && GCont->GCHTMLSL && GCont->GCExpParams.EPMode == 3;
}

void TN_UDMapLayer::AddAreaRef(int32_t Item) {
  if (!GCont || !GCont->GCHTMLSL) return;
  const TN_UCObjLayer* L = CObj();
  int32_t Code = L ? L->GetItemDimCode(Item, 0) : -1;
  if (Code != -1) --Code;
  const TN_CMapLayer* M = CurCML ? CurCML : GetStaticCMapLayer();
  std::string T = M ? M->MLHTMLAttrs.Str() : std::string();
  if (T.empty()) T = GCont->GCExpParams.EPTextFile.TFPText1.Str();
  // Without any template the area still gets its closing ">".
  if (!T.empty()) {
    const std::string Key = "#CODE#", Value = std::to_string(Code);
    std::string U = p3::UpperCase(T), Out;
    size_t From = 0;
    for (size_t At = U.find(Key); At != std::string::npos; At = U.find(Key, From)) {
      Out.append(T, From, At - From);
      Out += Value;
      From = At + Key.size();
    }
    Out.append(T, From, std::string::npos);
    T = std::move(Out);
  }
  GCont->GCHTMLSL->Add(T + ">");
}

void TN_UDMapLayer::AddAreaCoords(const TFPoint* FP, const TDPoint* DP, int32_t N) {
  TN_OCanvas* C = Canvas();
  if (!C || !GCont || !GCont->GCOutSLBuf || N < 1) return;
  if (C->PixPoints.Length() < N) C->PixPoints.SetLength(N);
  const int32_t K = FP ? N_AffConvFPointsToIPoints(C->U2P, N, FP, C->PixPoints.data())
                       : N_AffConvDPointsToIPoints(C->U2P, N, DP, C->PixPoints.data());
  char Buf[32];
  for (int32_t i = 0; i < K; ++i) {
    std::snprintf(Buf, sizeof(Buf), "%d,%d", C->PixPoints[i].X, C->PixPoints[i].Y);
    GCont->GCOutSLBuf->AddCommaToken(Buf);
  }
}

void TN_UDMapLayer::AddCircleArea(int32_t Item, TPoint P, float SignWidth) {
  if (!GCont || !GCont->GCHTMLSL) return;
  char Buf[96];
  std::snprintf(Buf, sizeof(Buf), "\"%d,%d,%.0f\"", P.X, P.Y, double(SignWidth) * 0.5 + 1);
  GCont->GCHTMLSL->Add(std::string("<AREA SHAPE=CIRCLE COORDS=") + Buf);
  AddAreaRef(Item);
}

void TN_UDMapLayer::AddPolygonArea(int32_t Item, const TN_CRing& Ring) {
  if (!GCont || !GCont->GCOutSLBuf) return;
  TN_SLBuf& B = *GCont->GCOutSLBuf;
  B.AddToken("<AREA SHAPE=POLY COORDS=\"");
  if (Ring.RFCoords.Length() > 0)
    AddAreaCoords(Ring.RFCoords.data(), nullptr, Ring.RFCoords.Length());
  else
    AddAreaCoords(nullptr, Ring.RDCoords.data(), Ring.RDCoords.Length());
  B.AddTokenAndFlush("\" ");
  AddAreaRef(Item);
}
