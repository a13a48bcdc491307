// TN_UDPanel (class code 131, "Panel"): the container component. Its frame
// (background, border, inner spacing of its CPanel records) is drawn by the
// run like that of any visual component; of its own it works out a missing
// user rectangle from the map layers among its children. Used by map
// descriptions, legends, tables and the component-building actions.
#pragma once
#include <string>

#include "comp/component_vis.h"

inline constexpr int32_t N_UDPanelCI = 131;

// SPL "TN_RPanel": the visual head alone (133 bytes).
using TN_RPanel = TN_RCompVis;

class TN_UDPanel : public TN_UDCompVis {
public:
  N_UD_CLASS(TN_UDPanel)
  // Class code 131 with the component flag, image 46.
  TN_UDPanel();

  const char* ParamsTypeName() const override { return "TN_RPanel"; }
  TN_RPanel* GetStaticParams() const { return TN_UDCompVis::GetStaticParams(); }
  // With user-coordinates type 1 and a not-set user rectangle: the union
  // of the envelopes of the map layers among the direct children, enlarged
  // by 1.05 about its centre ((0, 0, 100, 100) without any), kept in the
  // current and static params, and the user coordinates set again.
  void BeforeAction() override;
};

// A new panel with one TN_RPanel record (defaults set) and the name.
TN_UDPanel* N_CreateUDPanel(const std::string& Name);
// The class registered as 131 "Panel" (comp_init).
void N_InitPanelComp();
