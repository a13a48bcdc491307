// The Qt side of the vector editing actions: the context menu of the vertex
// editing action (a QMenu of the frame's widget whose items carry the UI
// string table's texts) and the item-codes dialog, installed into the
// raster layer's TN_VectEditUiHooks by N_InstallRasterUi.
#pragma once
#include <cstdint>
#include <functional>

#include "raster/line_edit_actions.h"

class QMenu;

// The QMenu behind a TN_VEPopupMenu: items tagged by their code.
class TN_VEQtPopupMenu : public TN_VEPopupMenu {
public:
  TN_VEQtPopupMenu(TN_Rast1Frame* AFrame, std::function<void(int32_t)> AOnClick);
  ~TN_VEQtPopupMenu() override;
  void AddItem(int32_t ACode, int32_t AShortCut) override;
  void SetItemsState(const std::vector<uint32_t>& AStates) override;
  void Popup(TPoint APaintBoxPoint) override;
  std::vector<int32_t> ItemTags() const override;
  std::vector<int32_t> VisibleTags() const override;
  QMenu* Menu() const { return menu_; }

private:
  TN_Rast1Frame* frame_;
  QMenu* menu_;
};

// Fills TN_VectEditUiHooks (raster/hooks.h).
void N_InstallVectEditUi();
