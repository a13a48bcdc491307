// The web cartogram window editor: the window's record in the grid, and
// two actions that reach the raster side through hooks it installs at
// start-up: the map in the component view window, and the component export
// form for printing. Without the hooks both actions are disabled.
#pragma once
#include <QAction>

#include <cstdint>
#include <functional>

#include "atlas/ui/editor_forms.h"

class QToolBar;
class TK_UDQzWCartWin;
class TN_UDBase;

struct TK_QzCartMapHooks {
  // Shows the cartogram window's map in the component view window owned by
  // the form.
  std::function<void(TK_UDQzWCartWin* ACartWin, TN_BaseForm* AOwner)> ViewMap;
  // Shows the component export form for the form, its data list holding the
  // cartogram window; it offers the visual patterns of the map description
  // and reports the one chosen through APatternChosen.
  std::function<void(TK_UDQzWCartWin* ACartWin, TN_UDBase* AMapDescr, TN_BaseForm* AOwner,
                     const std::function<void(int32_t)>& APatternChosen)>
      PrintMap;
};
TK_QzCartMapHooks& K_QzCartMapHooks();

class TK_FormUDQzWebCart : public TK_FormQzBase {
  Q_OBJECT
public:
  explicit TK_FormUDQzWebCart(QWidget* AParent = nullptr);

  QToolBar* ToolBar = nullptr;
  QAction *ViewMap = nullptr, *PrintMap = nullptr;
  TK_UDQzWCartWin* CartWin = nullptr;  // the edited window (null: a bare record)

  void FormShow() override;
  void ViewMapExecute();
  // The layers are prepared (no attribute record, no colour path), then the
  // export form; the pattern chosen there becomes the map description's
  // current pattern.
  void PrintMapExecute();
};
