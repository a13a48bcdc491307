// The cartogram window editor: its two map actions are enabled only when
// the raster side has installed what they call.
#include "atlas/ui/cartogram_editor.h"

#include <QToolBar>

#include <cstring>

#include "atlas/maps.h"
#include "atlas/system_types.h"
#include "atlas/ui/hooks.h"
#include "forms/ui/grid_frame.h"
#include "forms/ui/window_kit.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"

namespace {
constexpr int32_t kCartMdCurPattern = 16;  // TK_QzMapDescr: current visual pattern
}  // namespace

TK_FormUDQzWebCart::TK_FormUDQzWebCart(QWidget* AParent) : TK_FormQzBase(AParent) {
  setObjectName("K_FormUDQzWCart");
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar1");
  // An action name the grid frame does not have is skipped. Those found are the frame's own
  // QAction objects, so a button here and the frame share one enabled state.
  for (const char* g : {"RebuildGrid", "TranspGrid", "SendFVals"})
    if (QAction* a = FrameRAEdit->Action(g)) ToolBar->addAction(a);
  ViewMap = ToolBar->addAction(p3::RuQString("Показать карту"));
  ViewMap->setObjectName("ViewMap");
  PrintMap = ToolBar->addAction(p3::RuQString("Печатать карту ..."));
  PrintMap->setObjectName("PrintMap");
  connect(ViewMap, &QAction::triggered, this, [this] { K_RunGuarded([this] { ViewMapExecute(); }); });
  connect(PrintMap, &QAction::triggered, this, [this] { K_RunGuarded([this] { PrintMapExecute(); }); });
  MainLayout->insertWidget(0, ToolBar);
  OwnModes = TK_RAFrModeFlags{K_ramKeepOwnerWidth, K_ramFitColsToWindow};
  DefDataTypeName = "TK_QzWebCartWin";
  resize(560, 360);
}

void TK_FormUDQzWebCart::FormShow() {
  // The cast gives null for a bare record or an object of another class, and both map actions then
  // stay disabled. EditCont must already be filled, as K_InitQzEditForm does before it calls
  // FormShow.
  CartWin = dynamic_cast<TK_UDQzWCartWin*>(EditCont.Frame.Obj);
  TK_FormQzBase::FormShow();
  ViewMap->setEnabled(CartWin && K_QzCartMapHooks().ViewMap);
  PrintMap->setEnabled(CartWin && K_QzCartMapHooks().PrintMap);
}

void TK_FormUDQzWebCart::ViewMapExecute() {
  // The conditions of FormShow are tested again because this method is public and can be called
  // without the action.
  if (!CartWin || !K_QzCartMapHooks().ViewMap) return;
  K_QzCartMapHooks().ViewMap(CartWin, this);
}

void TK_FormUDQzWebCart::PrintMapExecute() {
  if (!CartWin || !K_QzCartMapHooks().PrintMap) return;
  // The layers are prepared before the export form gets the map description. The callback keeps md
  // as a plain pointer, so that object must live as long as the form may report a pattern.
  CartWin->PrepCartLayers(nullptr, false, -1);
  TN_UDBase* md = CartWin->MapDescr();
  K_QzCartMapHooks().PrintMap(CartWin, md, this, [md](int32_t pattern) {
    K_QzSetIntField(md, kCartMdCurPattern, pattern);
  });
}
