// The web cartogram window editor: the window's record in the grid, and
// two actions that reach the raster side through TK_QzCartMapHooks
// (atlas/ui/hooks.h): the map in the component view window, and the
// component export form for printing. Without the hooks both actions are
// disabled.
#pragma once
#include <QAction>

#include <cstdint>
#include <functional>

#include "atlas/ui/editor_forms.h"

class QToolBar;
class TK_UDQzWCartWin;
class TN_UDBase;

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
