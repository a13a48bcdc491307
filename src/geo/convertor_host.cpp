// The hooks through which the convertor window reaches the raster viewer and
// the drawing side, and the reading of pen attribute texts.
#include "geo/convertor_host.h"

#include <utility>

#include "base/text_scan.h"

namespace {
TN_ShowInRastWindowHook& ShowHook() {
  static TN_ShowInRastWindowHook h;
  return h;
}
TN_ConvUObjsCoordsHook& ConvHook() {
  static TN_ConvUObjsCoordsHook h;
  return h;
}
}  // namespace

TN_ShowInRastWindowHook N_SetShowInRastWindowHook(TN_ShowInRastWindowHook AHook) {
  return std::exchange(ShowHook(), std::move(AHook));
}

TN_RastFrameHost* N_ShowCompInRastWindow(TN_UDBase* AComp, const std::string& ACaption, TN_BaseForm* AOwner) {
  return ShowHook() ? ShowHook()(AComp, ACaption, AOwner) : nullptr;
}

TN_ConvUObjsCoordsHook N_SetConvUObjsCoordsHook(TN_ConvUObjsCoordsHook AHook) {
  return std::exchange(ConvHook(), std::move(AHook));
}

void N_ConvUObjsCoords(TN_UDBase* ASrcDir, TN_UDBase* ADstDir, TN_UDBase* AMapRoot,
                       const std::vector<std::string>* ANames, double AZoomCoef, int32_t AMode,
                       const TN_DPConvFunc& AFunc) {
  if (ConvHook()) ConvHook()(ASrcDir, ADstDir, AMapRoot, ANames, AZoomCoef, AMode, AFunc);
}

TN_PenAttr N_PenAttrFromText(const std::string& AText, int32_t AColor) {
  TN_PenAttr pen;
  pen.Color = AColor;
  std::string s = AText;
  const float w = N_ScanFloat(s);
  if (w != N_NotAFloat && w >= 0) pen.Width = w;
  for (float d = N_ScanFloat(s); d != N_NotAFloat; d = N_ScanFloat(s))
    if (d > 0) pen.Dashes.push_back(d);
  return pen;
}
