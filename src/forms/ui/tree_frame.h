// The visual tree frame: TN_VTreeFrame shows a data-tree sub-tree in
// TN_TreeViewQt, a Qt tree view whose rows it draws itself, turns clicks into
// marks and the current node, builds children on expansion, renames in place
// or by dialog, moves its root and keeps its view in the program ini. The
// object selection dialogs and the tree editor embed it.
#pragma once
#include <QTreeWidget>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "base/ui_controls.h"
#include "platform/strings.h"
#include "tree/visual_tree.h"

class QAction;
class QLineEdit;
class TN_VTreeFrame;

// Where a point of the control lies (TN_TreeViewQt::HitTest).
enum TN_TVHitPart { tvhNowhere, tvhButton, tvhIcon, tvhLabel, tvhRow };

// The tree-view control of a frame. Expansion never happens behind the
// frame's back: the expand button, the keys and double clicks ask the frame,
// which may refuse.
class TN_TreeViewQt : public QTreeWidget, public TN_TreeViewIntf {
  Q_OBJECT
public:
  TN_VTreeFrame* Frame = nullptr;
  explicit TN_TreeViewQt(QWidget* AParent = nullptr);
  static QTreeWidgetItem* Q(const TN_TVItem* t) {
    return reinterpret_cast<QTreeWidgetItem*>(const_cast<TN_TVItem*>(t));
  }
  static TN_TVItem* T(QTreeWidgetItem* i) { return reinterpret_cast<TN_TVItem*>(i); }

  // TN_TreeViewIntf
  TN_TVItem* InsertItem(TN_TVItem* Rel, int Kind, const std::string& Text) override;
  void DeleteItem(TN_TVItem* Item) override;
  void ClearItems() override;
  void SetItemText(TN_TVItem* Item, const std::string& Text) override;
  std::string ItemText(const TN_TVItem* Item) const override;
  void SetItemData(TN_TVItem* Item, TN_VNode* Node) override;
  TN_VNode* ItemData(const TN_TVItem* Item) const override;
  TN_TVItem* FirstChild(const TN_TVItem* Parent) const override;
  TN_TVItem* NextSibling(const TN_TVItem* Item) const override;
  TN_TVItem* ParentItem(const TN_TVItem* Item) const override;
  bool IsExpanded(const TN_TVItem* Item) const override;
  void SetExpanded(TN_TVItem* Item, bool Expanded) override;
  void ReorderChildren(TN_TVItem* Parent, const std::vector<TN_TVItem*>& Order) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  TN_TVItem* TopItem() const override;
  void SetTopItem(TN_TVItem* Item) override;
  void ScrollIntoView(TN_TVItem* Item) override;
  void SetReadOnly(bool ReadOnly) override;
  void Repaint() override;

  // Row geometry of the drawing: L (the left of the connector area), the
  // icon column P and the text start of an item.
  int RowLeft(const QTreeWidgetItem* Item) const;
  int TextLeft(const QTreeWidgetItem* Item) const;
  QRect TextRect(const QTreeWidgetItem* Item) const;
  QTreeWidgetItem* HitTest(const QPoint& Pos, TN_TVHitPart& Part) const;
  // Draws one row as the frame shows it (also used for control images).
  void PaintRow(QPainter& Painter, const QRect& Row, QTreeWidgetItem* Item) const;

protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

private:
  // Items being deleted make their visual nodes forget them.
  void Forget(QTreeWidgetItem* Item);
  int updates_ = 0;
};

// Mouse events of the frame: (frame, node or null, modifiers, button).
using TN_VTFMouseEvent = std::function<void(TN_VTreeFrame*, TN_VNode*, Qt::KeyboardModifiers, Qt::MouseButton)>;

class TN_VTreeFrame : public QWidget {
  Q_OBJECT
public:
  TN_TreeViewQt* TreeView;
  QLineEdit* EdName;
  QAction* RenameInline;
  QAction* StepUp;
  QAction* StepDown;
  QAction* RenameForm;
  QAction* MoveNodeUP;
  QAction* MoveNodeDown;
  QAction* ToggleNodesPMark;
  QAction* ClearNodesPMark;

  TN_VTree* VTree = nullptr;  // owned
  bool MultiSelect = true;
  bool InRecursive = false;
  TN_VTFMouseEvent OnNodeMarked, OnMarkedNodeClicked, OnNodeMouseDown, OnNodeDoubleClick;
  // Change code: bit 0 the name changed, bit 1 the alias changed.
  std::function<void(TN_VTreeFrame*, TN_VNode*, int)> OnNodeRenamed;
  std::function<void(TN_VTreeFrame*, TN_VNode*, bool& Allow)> OnBeforeRename;
  std::string SavedName, SavedAliase;
  TN_StatusBarIntf* StatusBar = nullptr;  // the host's, for short notes

  explicit TN_VTreeFrame(QWidget* AOwner = nullptr);
  ~TN_VTreeFrame() override;

  // A mode of -1 means an editable control (0x100).
  void CreateVTree(TN_UDBase* ARoot, int32_t AMode = -1, TN_VTreeFilter AFilter = nullptr, int32_t AVFlagsIndex = 0,
                   int32_t AMaxLevel = 0);
  void RebuildVTree(TN_UDBase* ARoot, const p3::TStringList* AMarked = nullptr,
                    const p3::TStringList* AExpanded = nullptr);
  void RebuildVTreeByPath(const std::string& ARootPath, const p3::TStringList* AMarked, TN_UDBase* ARoot,
                          TN_UDBase* AFallback, const p3::TStringList* AExpanded);
  void GetVTreeState(p3::TStringList& AMarked, p3::TStringList& AExpanded, std::string& ARootPath) const;
  void CurStateToMemIni(std::string AName = {}, std::string ARootPath = {});
  void MemIniToCurState(std::string AName = {}, TN_UDBase* AFallback = nullptr, TN_UDBase* ARoot = nullptr);

  void RenameInlineNode(TN_VNode* ANode);
  void RenameByForm(TN_VNode* ANode);
  void AfterRename(TN_VNode* ANode);
  void StepUpExecute();
  void StepDownExecute();

  // The control's requests and events.
  bool TVItemExpanding(QTreeWidgetItem* AItem, Qt::KeyboardModifiers AShift);
  bool TVItemCollapsing(QTreeWidgetItem* AItem, Qt::KeyboardModifiers AShift);
  // Asks the frame, then expands or collapses.
  void RequestExpand(QTreeWidgetItem* AItem, bool AExpand, Qt::KeyboardModifiers AShift);
  void TVMouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, const QPoint& APos, bool ADouble);
  void TVMouseMove(const QPoint& APos);

protected:
  bool eventFilter(QObject* AObj, QEvent* AEvent) override;

private:
  void EdNameExit();
  bool nameAccepted_ = false;
  QTreeWidgetItem* renamedItem_ = nullptr;
  std::string ComponentNameOfOwner() const;
};

// The tree frame the user worked in last (set by the tree editor's pages;
// cleared when that frame goes); nullptr when none.
extern TN_VTreeFrame* N_LastActiveVTreeFrame;
