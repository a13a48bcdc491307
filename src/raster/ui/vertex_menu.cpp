// The vertex editing action's Qt context menu and the code actions' dialog.
#include "raster/ui/vertex_menu.h"

#include <QMenu>
#include <QWidget>

#include "base/ui/window_helpers.h"
#include "draw/ui_texts.h"
#include "geo/ui/item_codes_dialog.h"
#include "platform/exceptions.h"
#include "platform/ui/messages_qt.h"
#include "raster/hooks.h"
#include "raster/ui/frame_widget.h"

// The menu is created without a parent widget, so this object owns it and the destructor deletes
// it. One connection on the whole menu serves items added later too, since QMenu reports the
// chosen action itself.
TN_VEQtPopupMenu::TN_VEQtPopupMenu(TN_Rast1Frame* AFrame, std::function<void(int32_t)> AOnClick)
    : frame_(AFrame), menu_(new QMenu) {
  menu_->setObjectName("EditVertexMenu");
  // Each action's menu calls that action, whatever menu was made last.
  QObject::connect(menu_, &QMenu::triggered, [OnClick = std::move(AOnClick)](QAction* A) {
    const int32_t tag = N_MenuItemTag(A);
    // An empty callback or a negative tag is ignored, so the callback only receives codes of zero
    // and up.
    if (OnClick && tag >= 0) OnClick(tag);
  });
}

TN_VEQtPopupMenu::~TN_VEQtPopupMenu() {
  delete menu_;
}

void TN_VEQtPopupMenu::AddItem(int32_t ACode, int32_t AShortCut) {
  P3_ASSERT(ACode <= 0xFFFE, "Bad AGSInd");
  std::string Text;
  try {
    Text = N_GetGSText(ACode);
  } catch (const p3::Exception&) {
    Text = std::to_string(ACode);  // no string table
  }
  QAction* A = menu_->addAction(p3::ToQString(Text));
  A->setData(ACode);
  // Only 32 and 27 give the item a shortcut, Space and Escape; with other values it gets none.
  if (AShortCut == 32) A->setShortcut(QKeySequence(Qt::Key_Space));
  if (AShortCut == 27) A->setShortcut(QKeySequence(Qt::Key_Escape));
}

void TN_VEQtPopupMenu::SetItemsState(const std::vector<uint32_t>& AStates) {
  N_SetMenuItemsState(menu_, AStates);
}

void TN_VEQtPopupMenu::Popup(TPoint APaintBoxPoint) {
  QPoint At(APaintBoxPoint.X, APaintBoxPoint.Y);
  // QMenu::popup wants screen coordinates, while the point is relative to the paint box. Without a
  // frame, or with a Screen of another class, the point is used unconverted.
  if (auto* W = frame_ ? dynamic_cast<TN_Rast1FrameWidget*>(frame_->Screen) : nullptr)
    At = W->PaintBox->mapToGlobal(At);
  // popup returns at once, so the choice arrives later through the triggered connection.
  menu_->popup(At);
}

std::vector<int32_t> TN_VEQtPopupMenu::ItemTags() const {
  std::vector<int32_t> r;
  for (QAction* A : menu_->actions()) r.push_back(N_MenuItemTag(A));
  return r;
}

std::vector<int32_t> TN_VEQtPopupMenu::VisibleTags() const {
  std::vector<int32_t> r;
  for (QAction* A : menu_->actions())
    if (A->isVisible()) r.push_back(N_MenuItemTag(A));
  return r;
}

void N_InstallVectEditUi() {
  // Works on a copy of the current hooks and replaces two of them, so the others stay as they were
  // when the set is stored back.
  TN_VectEditUiHooks h = N_VectEditUiHooks();
  h.CreatePopupMenu = [](TN_Rast1Frame* AFrame, std::function<void(int32_t)> AOnClick) {
    return std::unique_ptr<TN_VEPopupMenu>(new TN_VEQtPopupMenu(AFrame, std::move(AOnClick)));
  };
  h.EditItemCodes = [](TN_UCObjLayer* ALayer, int32_t AFirst, int32_t ACount, const std::string& ACaption) {
    return N_EditItemCodesDlg(ALayer, AFirst, ACount, ACaption);
  };
  N_SetVectEditUiHooks(h);
}
