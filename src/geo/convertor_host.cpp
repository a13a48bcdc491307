// The convertor window's calls to the raster viewer and the drawing side
// (through their hook tables), and the reading of pen attribute texts.
#include "geo/convertor_host.h"

#include "base/text_scan.h"
#include "geo/hooks.h"

TN_RastFrameHost* N_ShowCompInRastWindow(TN_UDBase* AComp, const std::string& ACaption, TN_BaseForm* AOwner) {
  const auto& show = N_RastWindowHooks().ShowCompInRastWindow;
  return show ? show(AComp, ACaption, AOwner) : nullptr;
}

void N_ConvUObjsCoords(TN_UDBase* ASrcDir, TN_UDBase* ADstDir, TN_UDBase* AMapRoot,
                       const std::vector<std::string>* ANames, double AZoomCoef, int32_t AMode,
                       const TN_DPConvFunc& AFunc) {
  const auto& conv = N_LayerConversionHooks().ConvUObjsCoords;
  if (conv) conv(ASrcDir, ADstDir, AMapRoot, ANames, AZoomCoef, AMode, AFunc);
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
