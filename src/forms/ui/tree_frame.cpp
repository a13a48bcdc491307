// The tree-view control that draws its own rows and the visual tree frame
// (see tree_frame.h).
#include "forms/ui/tree_frame.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "base/timers.h"
#include "forms/ui/base_form.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/startup_forms.h"
#include "forms/ui/window_kit.h"
#include "platform/ui/messages_qt.h"
#include "platform/text.h"
#include "tree/paths.h"
#include "tree/sections.h"
#include "tree/text_archive.h"

using p3::FromQString;
using p3::ToQString;

namespace {

// The horizontal step for each tree level. RowLeft, HitTest and PaintRow all build on it, so what
// is drawn and what is clicked stay together.
constexpr int kIndent = 21;
constexpr int kIconSize = 16;

// Top-level items have depth 0, because Qt returns null as their parent and not the invisible
// root.
int Depth(const QTreeWidgetItem* item) {
  int d = 0;
  for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent()) ++d;
  return d;
}

// Null until the buttons form exists; rows are then drawn without icons and TextLeft reserves no
// room for them.
const QList<QPixmap>* Icons() { return N_ButtonsForm ? &N_ButtonsForm->IconsList : nullptr; }

// Colours as the platform writes them: $BBGGRR.
QColor Bgr(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

QIcon ButtonIcon(int index) {
  // An index outside the list gives an empty icon, so the action simply shows none.
  if (!N_ButtonsForm || index < 0 || index >= N_ButtonsForm->ButtonsList.size()) return {};
  return QIcon(N_ButtonsForm->ButtonsList[index]);
}

}  // namespace

// ---------------- TN_TreeViewQt ----------------

TN_TreeViewQt::TN_TreeViewQt(QWidget* AParent) : QTreeWidget(AParent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setIndentation(kIndent);
  // Qt's own branch marks are off because PaintRow draws the circles and lines itself.
  setRootIsDecorated(false);
  setItemsExpandable(false);  // every expansion goes through the frame
  setExpandsOnDoubleClick(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Marked and current nodes live in the State bits of the TN_VNode, so Qt's selection is not
  // used.
  setSelectionMode(QAbstractItemView::NoSelection);
  setUniformRowHeights(true);
  // Without tracking, Qt sends move events only while a button is held, and the tooltips of
  // TVMouseMove need them all the time.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::white);
  setPalette(pal);
}

// Kind chooses the place relative to Rel: 0 puts the item just before it, 1 makes it the last
// child, 3 the first child, and other values the last sibling. With a null Rel the item goes to
// the top level.
TN_TVItem* TN_TreeViewQt::InsertItem(TN_TVItem* Rel, int Kind, const std::string& Text) {
  auto* it = new QTreeWidgetItem;
  it->setText(0, ToQString(Text));
  QTreeWidgetItem* rel = Q(Rel);
  QTreeWidgetItem* root = invisibleRootItem();
  switch (Kind) {
    case 0: {
      QTreeWidgetItem* p = rel && rel->parent() ? rel->parent() : root;
      p->insertChild(rel ? p->indexOfChild(rel) : 0, it);
      break;
    }
    case 1: (rel ? rel : root)->addChild(it); break;
    case 3: (rel ? rel : root)->insertChild(0, it); break;
    default: (rel && rel->parent() ? rel->parent() : root)->addChild(it); break;
  }
  return T(it);
}

// Clears the link from each node back to its item, for the whole subtree, so that no TN_VNode
// keeps a pointer to an item about to be deleted.
void TN_TreeViewQt::Forget(QTreeWidgetItem* Item) {
  if (TN_VNode* n = ItemData(T(Item))) n->TreeNode = nullptr;
  for (int i = 0; i < Item->childCount(); ++i) Forget(Item->child(i));
}

void TN_TreeViewQt::DeleteItem(TN_TVItem* Item) {
  QTreeWidgetItem* it = Q(Item);
  // This must come before the delete, which destroys the child items too and takes the item out of
  // the tree.
  Forget(it);
  delete it;
}

void TN_TreeViewQt::ClearItems() {
  // The invisible root carries no node itself, so only the real items below it are affected.
  Forget(invisibleRootItem());
  clear();
}

void TN_TreeViewQt::SetItemText(TN_TVItem* Item, const std::string& Text) { Q(Item)->setText(0, ToQString(Text)); }
std::string TN_TreeViewQt::ItemText(const TN_TVItem* Item) const { return FromQString(Q(Item)->text(0)); }

void TN_TreeViewQt::SetItemData(TN_TVItem* Item, TN_VNode* Node) {
  // The pointer is stored as a plain integer. The item does not own the node and never frees it.
  Q(Item)->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(Node)));
}

TN_VNode* TN_TreeViewQt::ItemData(const TN_TVItem* Item) const {
  // An item whose data was never set yields 0 and so null, which is how PaintRow recognises a
  // placeholder.
  return Item ? reinterpret_cast<TN_VNode*>(Q(Item)->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

TN_TVItem* TN_TreeViewQt::FirstChild(const TN_TVItem* Parent) const {
  const QTreeWidgetItem* p = Parent ? Q(Parent) : invisibleRootItem();
  return p->childCount() ? T(p->child(0)) : nullptr;
}

TN_TVItem* TN_TreeViewQt::NextSibling(const TN_TVItem* Item) const {
  QTreeWidgetItem* it = Q(Item);
  // Top-level items report no parent, so their siblings have to be looked up under the invisible
  // root.
  QTreeWidgetItem* p = it->parent() ? it->parent() : invisibleRootItem();
  const int k = p->indexOfChild(it) + 1;
  return k < p->childCount() ? T(p->child(k)) : nullptr;
}

TN_TVItem* TN_TreeViewQt::ParentItem(const TN_TVItem* Item) const { return T(Q(Item)->parent()); }
bool TN_TreeViewQt::IsExpanded(const TN_TVItem* Item) const { return Q(Item)->isExpanded(); }
void TN_TreeViewQt::SetExpanded(TN_TVItem* Item, bool Expanded) { Q(Item)->setExpanded(Expanded); }

// Order must name every child of Parent: takeChildren detaches them all and only the listed ones
// are put back.
void TN_TreeViewQt::ReorderChildren(TN_TVItem* Parent, const std::vector<TN_TVItem*>& Order) {
  QTreeWidgetItem* p = Parent ? Q(Parent) : invisibleRootItem();
  // Taking an item out of the tree loses its expanded state, so the open ones are noted first and
  // reopened at the end.
  std::vector<QTreeWidgetItem*> expanded;
  for (TN_TVItem* t : Order)
    if (Q(t)->isExpanded()) expanded.push_back(Q(t));
  p->takeChildren();
  QList<QTreeWidgetItem*> items;
  items.reserve(qsizetype(Order.size()));
  for (TN_TVItem* t : Order) items.append(Q(t));
  p->addChildren(items);
  for (QTreeWidgetItem* it : expanded) it->setExpanded(true);
}

void TN_TreeViewQt::BeginUpdate() {
  // Calls nest: only the first one stops repainting. After two BeginUpdate calls the first
  // EndUpdate brings the count to 1 and the second, reaching 0, turns painting on again.
  if (updates_++ == 0) setUpdatesEnabled(false);
}
void TN_TreeViewQt::EndUpdate() {
  // The test for a positive count makes a surplus EndUpdate harmless; the count cannot go below
  // zero.
  if (updates_ > 0 && --updates_ == 0) setUpdatesEnabled(true);
}

TN_TVItem* TN_TreeViewQt::TopItem() const { return T(itemAt(QPoint(1, 1))); }
void TN_TreeViewQt::SetTopItem(TN_TVItem* Item) {
  if (Item) scrollToItem(Q(Item), QAbstractItemView::PositionAtTop);
}
void TN_TreeViewQt::ScrollIntoView(TN_TVItem* Item) {
  if (Item) scrollToItem(Q(Item));
}
void TN_TreeViewQt::SetReadOnly(bool ReadOnly) { setProperty("p3ReadOnly", ReadOnly); }
void TN_TreeViewQt::Repaint() { viewport()->update(); }

int TN_TreeViewQt::RowLeft(const QTreeWidgetItem* Item) const {
  // A node at depth 2 starts at 2 * 21 = 42, or at 32 when the view is scrolled right by 10.
  return Depth(Item) * kIndent - horizontalScrollBar()->value();
}

int TN_TreeViewQt::TextLeft(const QTreeWidgetItem* Item) const {
  // The 14 here and the 16 + 13 below repeat the offsets of PaintRow. Change them together, or
  // clicks and the rename edit miss the drawn label. At depth 2, unscrolled, the text starts at 85
  // with icons and at 56 without.
  const int p = RowLeft(Item) + 14;
  return Icons() ? p + kIconSize + 13 : p;
}

QRect TN_TreeViewQt::TextRect(const QTreeWidgetItem* Item) const {
  QFont f = font();
  const TN_VNode* n = ItemData(T(const_cast<QTreeWidgetItem*>(Item)));
  // The width has to be measured in the font PaintRow uses, or the rectangle would be too narrow
  // for the current node.
  f.setBold(n && (n->State & K_vnsCurrent));  // the current node is drawn bold
  const QRect r = visualItemRect(Item);
  return QRect(TextLeft(Item), r.top(), QFontMetrics(f).horizontalAdvance(Item->text(0)) + 4, r.height());
}

QTreeWidgetItem* TN_TreeViewQt::HitTest(const QPoint& Pos, TN_TVHitPart& Part) const {
  Part = tvhNowhere;
  // Rows are drawn across the whole viewport: the row is found by height
  // alone (the column may end before a deep node's label).
  QTreeWidgetItem* it = itemAt(QPoint(0, Pos.y()));
  if (!it) return nullptr;
  const QRect row = visualItemRect(it);
  const int l = RowLeft(it), x = l + kIndent / 2, y = row.center().y();
  const int p = l + 14;
  // The button is tested first because its square overlaps the icon zone. At depth 0 the centre is
  // 21 / 2 = 10, so the button takes 3 to 17 while the icon zone starts at 14. Items without
  // children have no button.
  if (it->childCount() > 0 && std::abs(Pos.x() - x) <= 7 && std::abs(Pos.y() - y) <= 7) Part = tvhButton;
  else if (Pos.x() >= p && Pos.x() < TextLeft(it)) Part = tvhIcon;
  else if (TextRect(it).contains(Pos.x(), row.center().y())) Part = tvhLabel;
  else Part = tvhRow;
  return it;
}

void TN_TreeViewQt::PaintRow(QPainter& g, const QRect& Row, QTreeWidgetItem* Item) const {
  TN_VNode* n = ItemData(T(Item));
  if (!n) return;  // a placeholder is never drawn
  const bool marked = n->State & K_vnsMarked, current = n->State & K_vnsCurrent;
  g.save();
  // In the $BBGGRR order 0xFFEEDD means red DD, green EE and blue FF, a pale blue for marked rows.
  g.fillRect(Row, marked ? Bgr(0xFFEEDD) : QColor(Qt::white));
  QFont f = font();
  f.setBold(current);
  g.setFont(f);
  const int l = RowLeft(Item), x = l + kIndent / 2, y = Row.center().y();
  const int p = l + 14;
  const bool lines = !(n->VFlags & K_vfNoLines);
  const bool kids = Item->childCount() > 0;
  // Top-level rows take the invisible root as parent, so the sibling tests below work at every
  // depth.
  QTreeWidgetItem* parent = Item->parent() ? Item->parent() : invisibleRootItem();
  const int k = parent->indexOfChild(Item);
  if (lines) {
    g.setPen(Bgr(0xC0C0C0));
    // With children the line starts at the edge of the circle of radius 6, so that it does not
    // cross the sign inside; a leaf's line starts at the centre.
    g.drawLine(kids ? x + 6 : x, y, x + 9, y);
    // Only the very first top-level row has nothing above it to connect to.
    if (Item->parent() || k > 0) g.drawLine(x, y, x, Row.top());
    if (k + 1 < parent->childCount()) g.drawLine(x, y + 6, x, Row.bottom());
    // Walks up the ancestors, one indent to the left each time, and draws a through line where an
    // ancestor still has a later sibling. For a row at depth 2 with its centre at 52, the parent's
    // column is 31 and the next one 10.
    int ax = x - kIndent;
    for (QTreeWidgetItem* a = Item->parent(); a; a = a->parent(), ax -= kIndent) {
      QTreeWidgetItem* ap = a->parent() ? a->parent() : invisibleRootItem();
      if (ap->indexOfChild(a) + 1 < ap->childCount()) g.drawLine(ax, Row.top(), ax, Row.bottom());
    }
  }
  if (kids) {
    g.setPen(Bgr(0x808000));
    g.setBrush(Qt::NoBrush);
    g.drawEllipse(QPoint(x, y), 6, 6);
    g.setPen(Bgr(0x800000));
    g.drawLine(x - 3, y, x + 3, y);
    // The horizontal stroke alone is a minus; the vertical one makes it a plus for a collapsed
    // node.
    if (!Item->isExpanded()) g.drawLine(x, y - 3, x, y + 3);
    else if (lines) {
      g.setPen(Bgr(0xC0C0C0));
      // Starts the children's column in the lower half of an open row, where it meets the line
      // that the first child draws upwards.
      g.drawLine(x + kIndent, y, x + kIndent, Row.bottom());
    }
  } else if (lines) {
    g.setPen(Bgr(0x808000));
    g.drawEllipse(QPoint(x, y), 3, 3);
  }
  int textX = p;
  TN_UDBase* obj = n->VNUDObj;
  if (const QList<QPixmap>* icons = Icons(); icons && obj) {
    const int top = Row.top() + (Row.height() - kIconSize) / 2;
    auto icon = [&](int index, int ix, int iy) {
      // An index outside the list draws nothing, so a short icon list only loses its overlays.
      if (index >= 0 && index < icons->size()) g.drawPixmap(ix, iy, (*icons)[index]);
    };
    const int img = obj->GetImgInd();
    // Image 0 is not accepted as an object's own picture; it serves below as the overlay for links
    // and shared objects.
    if (img > 0 && img < icons->size()) icon(img, p + 7, top);
    // A node is a link when its object belongs to another owner than the object of the node above.
    // Nodes without a parent node are exempt. The shared overlay is tried only when this one does
    // not apply.
    if (obj->Owner != n->GetParentUObj() && n->Parent) icon(0, p - 5, top);  // a link
    else if (obj->RefCounter > 1) icon(0, p + kIconSize - 7, top - (kIconSize - 8));  // shared
    if (obj->ObjFlags & K_fpObjSLSRoot) {
      icon(116, p + 7, top);
      if (obj->ClassFlags & K_ChangedSLSRBit) icon(118, p + 7, top);
      if (obj->ObjFlags & K_fpObjSLSJoined) icon(117, p + 7, top);
    }
    if (n->State & K_vnsUserMark2) icon(119, p + 6, top);
    // Must give the same position as TextLeft.
    textX = p + kIconSize + 13;
  }
  if (obj && (obj->ClassFlags & K_HighlightBit)) {
    g.setPen(Bgr(0x008000));
    g.setBrush(Qt::NoBrush);
    g.drawRect(QRect(QPoint(l + 2, Row.top() + 1), QPoint(p + 5, Row.bottom() - 1)));
  }
  const QString text = Item->text(0);
  const int tw = QFontMetrics(f).horizontalAdvance(text);
  const QRect tr(textX, Row.top() + 2, tw + 2, Row.height() - 2);
  // The grey is filled before the text is drawn, otherwise it would cover the label.
  if (K_VTreeShowChanged && obj && (obj->ClassFlags & K_ChangeMarkBits)) g.fillRect(tr, Bgr(0xEEEEEE));
  g.setPen(Qt::black);
  g.drawText(tr, Qt::AlignLeft | Qt::AlignTop, text);
  // This frame surrounds everything from the button to the end of the label, so it needs the text
  // width and comes last.
  if (n->State & K_vnsUserMark1) {
    g.setBrush(Qt::NoBrush);
    g.drawRect(QRect(QPoint(l, Row.top()), QPoint(textX + tw + 5, Row.bottom())));
  }
  g.restore();
}

void TN_TreeViewQt::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The rectangle is widened to the whole viewport because the column may be narrower. Nothing
  // goes through Qt's delegate, so PaintRow alone decides how a row looks.
  PaintRow(*painter, QRect(0, option.rect.top(), viewport()->width(), option.rect.height()), itemFromIndex(index));
}

void TN_TreeViewQt::mousePressEvent(QMouseEvent* e) {
  setFocus();
  // The base handler is not called, so Qt's own selection and dragging stay out; the frame decides
  // what a click does.
  if (Frame) Frame->TVMouseDown(e->button(), e->modifiers(), e->position().toPoint(), false);
}

void TN_TreeViewQt::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!Frame) return;
  const QPoint pos = e->position().toPoint();
  // Qt sends this event in place of the second press, so the frame gets it as a press with ADouble
  // set. A hit on the button is toggled in there and is therefore left out of the test below.
  Frame->TVMouseDown(e->button(), e->modifiers(), pos, true);
  TN_TVHitPart part;
  QTreeWidgetItem* it = HitTest(pos, part);
  // The platform's control toggles a node on a double click; the frame may refuse.
  if (it && e->button() == Qt::LeftButton && (part == tvhLabel || part == tvhIcon))
    Frame->RequestExpand(it, !it->isExpanded(), e->modifiers());
}

void TN_TreeViewQt::mouseMoveEvent(QMouseEvent* e) {
  if (Frame) Frame->TVMouseMove(e->position().toPoint());
}

// Left empty because the base class has not seen the press that belongs to this release.
void TN_TreeViewQt::mouseReleaseEvent(QMouseEvent*) {}

void TN_TreeViewQt::keyPressEvent(QKeyEvent* e) {
  // Keys act on the current node of the visual tree, not on Qt's current item, which the mouse
  // handlers here do not set.
  TN_VNode* cur = Frame && Frame->VTree ? Frame->VTree->GetCurVNode() : nullptr;
  QTreeWidgetItem* it = cur ? Q(cur->TreeNode) : nullptr;
  switch (e->key()) {
    case Qt::Key_Right:
    case Qt::Key_Plus:
      if (it) Frame->RequestExpand(it, true, e->modifiers());
      // The key is consumed even without a current node, so it does not reach Qt's own key
      // handling.
      return;
    case Qt::Key_Left:
    case Qt::Key_Minus:
      if (it) Frame->RequestExpand(it, false, e->modifiers());
      return;
    case Qt::Key_Asterisk:
      // Ctrl with Alt is the combination that makes TVItemExpanding open the whole branch below
      // this node.
      if (it) Frame->RequestExpand(it, true, Qt::ControlModifier | Qt::AltModifier);
      return;
    default: QTreeWidget::keyPressEvent(e);
  }
}

// ---------------- TN_VTreeFrame ----------------

TN_VTreeFrame* N_LastActiveVTreeFrame = nullptr;

TN_VTreeFrame::TN_VTreeFrame(QWidget* AOwner) : QWidget(AOwner) {
  setObjectName("N_VTreeFrame");
  resize(115, 34);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  TreeView = new TN_TreeViewQt(this);
  TreeView->setObjectName("TreeView");
  TreeView->Frame = this;
  lay->addWidget(TreeView);
  EdName = new QLineEdit(this);
  EdName->setObjectName("EdName");
  // The edit is not part of the layout. It floats over the row being renamed and RenameInlineNode
  // places it.
  EdName->hide();
  EdName->installEventFilter(this);
  // Qt sends textEdited for the user's typing but not for setText. Leaving the edit after typing
  // thus accepts the name, and leaving it untouched changes nothing.
  connect(EdName, &QLineEdit::textEdited, this, [this] { nameAccepted_ = true; });

  auto action = [this](const char* name, const std::string& caption, const std::string& hint, int image) {
    QAction* a = p3::AddAction(this, name, ToQString(caption), ToQString(hint));
    if (image >= 0) a->setIcon(ButtonIcon(image));
    return a;
  };
  const std::string up = p3::Ru("Выбранный узел \"вверх\" "), down = p3::Ru("Выбранный узел \"вниз\" ");
  RenameInline = action("RenameInline", p3::Ru("Переименовать ..."), {}, -1);
  StepUp = action("StepUp", p3::Ru("Вверх"), p3::Ru("Вверх по дереву объектов"), 115);
  StepDown = action("StepDown", p3::Ru("Вниз"), p3::Ru("Текущий объект сделать корневым"), 116);
  RenameForm = action("RenameForm", "Rename ...", {}, 44);
  MoveNodeUP = action("MoveNodeUP", up, up, 93);
  MoveNodeDown = action("MoveNodeDown", down, down, 94);
  const std::string toggle = p3::Ru("Переключить постоянное выделение помеченных  узлов");
  ToggleNodesPMark = action("ToggleNodesPMark", toggle, toggle, -1);
  const std::string clear = p3::Ru("Убрать постоянное выделение узлов");
  ClearNodesPMark = action("ClearNodesPMark", clear, clear, -1);
  // Enabled only while a tree exists: CreateVTree turns it on, and the tree's OnFreed turns it
  // off.
  ToggleNodesPMark->setEnabled(false);
  // VTree is read when the action fires, not when it is connected, because the tree may be
  // replaced or freed in between.
  connect(RenameInline, &QAction::triggered, this, [this] { RenameInlineNode(VTree ? VTree->GetCurVNode() : nullptr); });
  connect(RenameForm, &QAction::triggered, this, [this] { RenameByForm(VTree ? VTree->GetCurVNode() : nullptr); });
  connect(StepUp, &QAction::triggered, this, [this] { StepUpExecute(); });
  connect(StepDown, &QAction::triggered, this, [this] { StepDownExecute(); });
  connect(MoveNodeUP, &QAction::triggered, this, [this] {
    if (VTree) VTree->MoveCurNode(-1);
  });
  connect(MoveNodeDown, &QAction::triggered, this, [this] {
    if (VTree) VTree->MoveCurNode(+1);
  });
  connect(ToggleNodesPMark, &QAction::triggered, this, [this] {
    if (VTree) VTree->TogglePMarks();
  });
  connect(ClearNodesPMark, &QAction::triggered, this, [this] {
    if (VTree) VTree->ClearPMarks();
  });
}

TN_VTreeFrame::~TN_VTreeFrame() {
  // The global must not outlive the frame it points to.
  if (N_LastActiveVTreeFrame == this) N_LastActiveVTreeFrame = nullptr;
  TN_VTree* t = VTree;
  VTree = nullptr;
  // The handler refers to this frame, so it is removed before the tree is deleted and cannot run
  // during destruction.
  if (t) t->OnFreed = nullptr;
  TN_VTree::Delete(t);
}

void TN_VTreeFrame::CreateVTree(TN_UDBase* ARoot, int32_t AMode, TN_VTreeFilter AFilter, int32_t AVFlagsIndex,
                                int32_t AMaxLevel) {
  if (VTree) {
    TN_VTree* t = VTree;
    // The member is cleared and the handler dropped before the old tree goes, so nothing reaches a
    // half-deleted tree through the frame.
    VTree = nullptr;
    t->OnFreed = nullptr;
    TN_VTree::Delete(t);
  }
  // A mode of -1 stands for an ordinary editable tree; other values are passed on as flags, cut to
  // 16 bits.
  VTree = TN_VTree::Create(TreeView, std::move(AFilter), AVFlagsIndex, AMaxLevel,
                           uint16_t(AMode == -1 ? K_vfEditable : AMode), ARoot);
  // The tree can also be freed from outside the frame; this keeps VTree from dangling, and the
  // methods test it for null.
  VTree->OnFreed = [this] {
    VTree = nullptr;
    ToggleNodesPMark->setEnabled(false);
  };
  ToggleNodesPMark->setEnabled(true);
}

void TN_VTreeFrame::RebuildVTree(TN_UDBase* ARoot, const p3::TStringList* AMarked, const p3::TStringList* AExpanded) {
  // A root without an owner has no level above it to step to.
  StepUp->setEnabled(ARoot && ARoot->Owner);
  TN_VNode* top = nullptr;
  {
    // The scope ends at the closing brace, so the rebuild is complete before SetTopItem scrolls.
    TK_TreeViewsUpdateScope views;
    EdName->hide();
    if (!VTree) CreateVTree(nullptr);
    top = VTree->RestoreState(ARoot, AMarked, AExpanded);
  }
  if (top && top->TreeNode) TreeView->SetTopItem(top->TreeNode);
}

void TN_VTreeFrame::RebuildVTreeByPath(const std::string& ARootPath, const p3::TStringList* AMarked, TN_UDBase* ARoot,
                                       TN_UDBase* AFallback, const p3::TStringList* AExpanded) {
  // The root is chosen in this order: ARoot itself, the object at ARootPath, AFallback, and last
  // the main root. A path that finds no object falls through to the next choice.
  if (!ARoot) {
    if (!ARootPath.empty() && K_MainRootObj) ARoot = K_MainRootObj->GetObjByPath(ARootPath);
    if (!ARoot) ARoot = AFallback ? AFallback : K_MainRootObj;
  }
  RebuildVTree(ARoot, AMarked, AExpanded);
}

void TN_VTreeFrame::GetVTreeState(p3::TStringList& AMarked, p3::TStringList& AExpanded, std::string& ARootPath) const {
  // Without a tree the caller gets an empty path, and the two lists stay as they were passed in.
  ARootPath.clear();
  if (VTree) VTree->SaveState(AMarked, AExpanded, ARootPath);
}

std::string TN_VTreeFrame::ComponentNameOfOwner() const {
  // State is stored under the name of the window that holds the frame, or under the frame's own
  // name when there is no such window.
  QWidget* f = K_GetFrameOwnerForm(const_cast<TN_VTreeFrame*>(this));
  if (auto* bf = qobject_cast<TN_BaseForm*>(f)) return bf->ComponentName();
  return f ? FromQString(f->objectName()) : FromQString(objectName());
}

void TN_VTreeFrame::CurStateToMemIni(std::string AName, std::string ARootPath) {
  p3::TStringList marked, expanded;
  std::string rootPath;
  GetVTreeState(marked, expanded, rootPath);
  // A path given by the caller replaces the one read from the tree.
  if (ARootPath.empty()) ARootPath = rootPath;
  if (AName.empty()) AName = ComponentNameOfOwner();
  K_SaveTreeViewLists(marked, expanded, ARootPath, AName);
}

void TN_VTreeFrame::MemIniToCurState(std::string AName, TN_UDBase* AFallback, TN_UDBase* ARoot) {
  if (AName.empty()) AName = ComponentNameOfOwner();
  p3::TStringList marked, expanded;
  std::string rootPath;
  K_LoadTreeViewLists(marked, expanded, AName, rootPath);
  // A given ARoot wins over the stored path, while the marks and expansions still come from the
  // stored lists.
  RebuildVTreeByPath(rootPath, &marked, ARoot, AFallback, &expanded);
}

// ---- expansion ----

bool TN_VTreeFrame::TVItemExpanding(QTreeWidgetItem* AItem, Qt::KeyboardModifiers AShift) {
  if (!VTree || !AItem) return false;
  // A click on an icon or label stamps the tree, and requests are refused until N_CPUFrequency
  // counts have passed. The double click on a label stamps it again just before asking, so it
  // meets this test. Clicking the button clears the stamp first and is not held back.
  if (VTree->ClickStamp != 0 && double(N_CPUCounter() - VTree->ClickStamp) < N_CPUFrequency) return false;
  TN_VTreeUpdateScope scope(VTree);
  TN_VNode* node = TreeView->ItemData(TN_TreeViewQt::T(AItem));
  // Alt with Shift expands the whole tree, Alt with Ctrl only the branch of this item. InRecursive
  // keeps requests raised during the expansion from starting another one.
  if (!InRecursive && (AShift & Qt::AltModifier) && (AShift & (Qt::ShiftModifier | Qt::ControlModifier))) {
    InRecursive = true;
    VTree->ExpandAll((AShift & Qt::ShiftModifier) ? nullptr : node);
    InRecursive = false;
    return false;  // expanded already
  }
  // The children are built before the item opens, so RequestExpand can count them afterwards.
  if (node) VTree->BuildOnExpand(node);
  return true;
}

bool TN_VTreeFrame::TVItemCollapsing(QTreeWidgetItem* AItem, Qt::KeyboardModifiers AShift) {
  if (!VTree || !AItem) return false;
  if (VTree->ClickStamp != 0 && double(N_CPUCounter() - VTree->ClickStamp) < N_CPUFrequency) return false;
  // Unlike expanding, this needs no Alt: Shift alone collapses the whole tree and Ctrl alone this
  // branch.
  if (!InRecursive && (AShift & (Qt::ShiftModifier | Qt::ControlModifier))) {
    InRecursive = true;
    VTree->CollapseAll((AShift & Qt::ShiftModifier) ? nullptr : TreeView->ItemData(TN_TreeViewQt::T(AItem)));
    InRecursive = false;
    return false;
  }
  return true;
}

void TN_VTreeFrame::RequestExpand(QTreeWidgetItem* AItem, bool AExpand, Qt::KeyboardModifiers AShift) {
  // An item already in the wanted state is left alone, whatever the modifiers.
  if (!AItem || AItem->isExpanded() == AExpand) return;
  if (AExpand) {
    // The order matters: the children are counted only after TVItemExpanding had the chance to
    // build them. An item that turns out empty stays closed.
    if (TVItemExpanding(AItem, AShift) && AItem->childCount() > 0) AItem->setExpanded(true);
  } else if (TVItemCollapsing(AItem, AShift)) {
    AItem->setExpanded(false);
  }
}

// ---- mouse ----

void TN_VTreeFrame::TVMouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, const QPoint& APos,
                                bool ADouble) {
  // Any press in the tree ends a rename in progress first, and a name already typed is applied
  // before the click is handled.
  if (EdName->isVisible()) EdNameExit();
  if (!VTree) return;
  TN_TVHitPart part;
  QTreeWidgetItem* item = TreeView->HitTest(APos, part);
  TN_VNode* node = item ? TreeView->ItemData(TN_TreeViewQt::T(item)) : nullptr;
  if (AButton == Qt::RightButton || AButton == Qt::MiddleButton) {
    // The right and middle buttons set only the selected node, without touching marks or the
    // current node here. A press on empty space passes null.
    VTree->SetSelectedVNode(node);
    if (OnNodeMouseDown) OnNodeMouseDown(this, node, AShift, AButton);
    return;
  }
  if (AButton != Qt::LeftButton) return;
  // Clears the stamp of an earlier click, so that a press on the button is not refused as too
  // early.
  VTree->ClickStamp = 0;
  if (part == tvhButton) {
    RequestExpand(item, !item->isExpanded(), AShift);
    return;
  }
  const bool ctrl = AShift & Qt::ControlModifier, shift = AShift & Qt::ShiftModifier;
  if (!node || (part != tvhIcon && part != tvhLabel)) {
    // A plain click beside the labels clears all marks and the current node; with Ctrl or Shift
    // they stay. The callback may get a null node here.
    if (!ctrl && !shift) {
      VTree->UnMarkAll();
      VTree->SetCurVNode(nullptr);
      TreeView->Repaint();
    }
    if (OnNodeMouseDown) OnNodeMouseDown(this, node, AShift, AButton);
    return;
  }
  VTree->ClickStamp = N_CPUCounter();
  // Read before any mark changes, since it decides below between OnNodeMarked and
  // OnMarkedNodeClicked.
  const bool wasMarked = node->IsMarked();
  bool range = false;
  if (MultiSelect) {
    const int mode = ctrl ? 0 : 1;
    TN_VNode* cur = VTree->GetCurVNode();
    // A range is possible only between siblings; otherwise Shift acts on the clicked node alone.
    if (shift && cur && cur != node && cur->Parent == node->Parent) {
      QTreeWidgetItem* p = item->parent() ? item->parent() : TreeView->invisibleRootItem();
      int a = p->indexOfChild(TN_TreeViewQt::Q(cur->TreeNode)), b = p->indexOfChild(item);
      // The range may run upwards: with the current node at 5 and a click at 2, the swap makes the
      // loop cover 2 to 5.
      if (a > b) std::swap(a, b);
      for (int i = a; i <= b; ++i)
        if (TN_VNode* n = TreeView->ItemData(TN_TreeViewQt::T(p->child(i)))) n->ChangeState(mode, 1);
      range = true;
    } else {
      node->ChangeState(mode, 1);
    }
  }
  // Moved only now, because the range above starts from the previous current node.
  VTree->SetCurVNode(node);
  // Leaves the clicked node as the only marked one, unless multiple selection is on and Ctrl was
  // held or a range was made.
  if (!MultiSelect || (!range && !ctrl)) {
    VTree->UnMarkAll();
    node->Mark();
  }
  if (OnNodeMouseDown) OnNodeMouseDown(this, node, AShift, AButton);
  if (!wasMarked && node->IsMarked() && OnNodeMarked) OnNodeMarked(this, node, AShift, AButton);
  if (wasMarked && node->IsMarked() && OnMarkedNodeClicked) OnMarkedNodeClicked(this, node, AShift, AButton);
  if (ADouble && OnNodeDoubleClick) OnNodeDoubleClick(this, node, AShift, AButton);
  TreeView->Repaint();
}

void TN_VTreeFrame::TVMouseMove(const QPoint& APos) {
  if (!VTree) return;
  QTreeWidgetItem* item = TreeView->itemAt(QPoint(0, APos.y()));
  TN_VNode* node = item ? TreeView->ItemData(TN_TreeViewQt::T(item)) : nullptr;
  // The hint appears only when the previous move was over the same row, since HoveredItem is
  // updated at the end. Crossing into another row clears the old hint first.
  if (item && TN_TreeViewQt::T(item) == VTree->HoveredItem && node && node->VNUDObj &&
      !node->VNUDObj->ObjInfo.empty())
    TreeView->setToolTip(ToQString(node->VNUDObj->ObjInfo.str()));
  else
    TreeView->setToolTip({});
  VTree->HoveredItem = TN_TreeViewQt::T(item);
}

// ---- renaming ----

void TN_VTreeFrame::RenameInlineNode(TN_VNode* ANode) {
  if (!ANode || !ANode->VNUDObj || !ANode->TreeNode) return;
  bool allow = true;
  // The handler can forbid the rename by setting allow to false.
  if (OnBeforeRename) OnBeforeRename(this, ANode, allow);
  if (!allow) return;
  TN_UDBase* obj = ANode->VNUDObj;
  // Both names are kept so that AfterRename can tell which of them changed.
  SavedName = obj->ObjName.str();
  SavedAliase = obj->ObjAliase.str();
  // The alias is edited when there is one, unless the node has K_vfNameAndAlias; then it is the
  // name. EdNameExit repeats this test and must agree with it.
  const bool alias = !SavedAliase.empty() && !(ANode->VFlags & K_vfNameAndAlias);
  QTreeWidgetItem* it = TN_TreeViewQt::Q(ANode->TreeNode);
  const QRect r = TreeView->TextRect(it);
  // TextRect is in viewport coordinates while the edit is a child of the frame, so the viewport's
  // offset is added.
  const QPoint vp = TreeView->viewport()->mapTo(this, QPoint(0, 0));
  EdName->setText(ToQString(alias ? SavedAliase : SavedName));
  EdName->setGeometry(vp.x() + r.left(), vp.y() + r.top() + 1, TreeView->viewport()->width() - r.left(),
                      r.height() + 1);
  nameAccepted_ = false;
  renamedItem_ = it;
  EdName->show();
  EdName->raise();
  EdName->setFocus();
}

bool TN_VTreeFrame::eventFilter(QObject* AObj, QEvent* AEvent) {
  if (AObj == EdName) {
    if (AEvent->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(AEvent);
      switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: nameAccepted_ = true; break;
        case Qt::Key_Escape: nameAccepted_ = false; break;
        // Up and Down close the edit without changing the flag: a typed name is applied, an
        // untouched one is not.
        case Qt::Key_Up:
        case Qt::Key_Down: break;
        default: return false;
      }
      EdNameExit();
      TreeView->setFocus();
      return true;
    }
    // Focus loss ends the rename as well. The visibility test skips an edit that one of the keys
    // has already closed.
    if (AEvent->type() == QEvent::FocusOut && EdName->isVisible()) EdNameExit();
  }
  return QWidget::eventFilter(AObj, AEvent);
}

void TN_VTreeFrame::EdNameExit() {
  if (!EdName->isVisible()) return;
  // The edit is hidden and the item forgotten before the object changes, so a later call during
  // the rename returns at the first line.
  EdName->hide();
  QTreeWidgetItem* it = renamedItem_;
  renamedItem_ = nullptr;
  TN_VNode* node = it && VTree ? TreeView->ItemData(TN_TreeViewQt::T(it)) : nullptr;
  if (!nameAccepted_ || !node || !node->VNUDObj) return;
  TN_UDBase* obj = node->VNUDObj;
  const std::string text = FromQString(EdName->text());
  const bool alias = !SavedAliase.empty() && !(node->VFlags & K_vfNameAndAlias);
  // An unchanged text ends here, with no callback and no change flags.
  if (text == (alias ? obj->ObjAliase.str() : obj->ObjName.str())) return;
  if (alias) obj->ObjAliase = p3::HString(text);
  else obj->ObjName = text;
  AfterRename(node);
}

void TN_VTreeFrame::RenameByForm(TN_VNode* ANode) {
  if (!ANode || !ANode->VNUDObj) return;
  bool allow = true;
  if (OnBeforeRename) OnBeforeRename(this, ANode, allow);
  if (!allow) return;
  // The old names must be saved before the dialog runs, as it edits the object directly.
  SavedName = ANode->VNUDObj->ObjName.str();
  SavedAliase = ANode->VNUDObj->ObjAliase.str();
  if (K_EditUDObjNameAndAliase(ANode->VNUDObj)) AfterRename(ANode);
}

void TN_VTreeFrame::AfterRename(TN_VNode* ANode) {
  TN_UDBase* obj = ANode->VNUDObj;
  // The code is 1 for a changed name, 2 for a changed alias and 3 for both.
  const int code = (obj->ObjName.str() != SavedName ? 1 : 0) | (obj->ObjAliase.str() != SavedAliase ? 2 : 0);
  // The handler runs before the node's text is refreshed, so a correction it makes to the names
  // still shows in the tree.
  if (OnNodeRenamed) OnNodeRenamed(this, ANode, code);
  ANode->UpdateText();
  K_SetChangeSubTreeFlags(obj, code ? 4 : 0);
}

// ---- root moves ----

void TN_VTreeFrame::StepUpExecute() {
  if (!VTree || !VTree->RootUObj || !VTree->RootUObj->Owner) return;
  TN_UDBase* root = VTree->RootUObj;
  TN_UDBase* owner = root->Owner;
  const int index = owner->IndexOfChild(root);
  // Without an entry in the owner there is no path token to build, so the root stays.
  if (index < 0) return;
  // The old root becomes one level of every saved path. With the token A, the line B\C turns into
  // A\B\C and still finds its node under the new root.
  const std::string prefix = K_BuildEntryPathToken(owner->GetDirEntry(index)) + "\\";
  p3::TStringList marked, expanded;
  std::string rootPath;
  GetVTreeState(marked, expanded, rootPath);
  // Empty lines stay empty, as they keep the place of a missing current or top node.
  for (p3::TStringList* l : {&marked, &expanded})
    for (int i = 0; i < l->Count(); ++i)
      if (!(*l)[i].empty()) l->Put(i, prefix + (*l)[i]);
  RebuildVTree(owner, &marked, &expanded);
}

void TN_VTreeFrame::StepDownExecute() {
  TN_VNode* cur = VTree ? VTree->GetCurVNode() : nullptr;
  if (!cur) return;
  TN_UDBase* newRoot = cur->VNUDObj;
  p3::TStringList marked, expanded;
  std::string rootPath;
  GetVTreeState(marked, expanded, rootPath);
  const std::string c = marked[marked.Count() - 1] + "\\";
  marked.Delete(marked.Count() - 1);
  // Lines below the new root keep their tail; the others go. The last line
  // of each list (the current node, the top node) keeps its place.
  auto below = [&c](const std::string& line, std::string& tail) {
    // A line must be longer than the prefix, so the new root's own line is dropped along with
    // those outside it.
    if (line.size() <= c.size() || p3::CompareText(std::string_view(line).substr(0, c.size()), c) != 0) return false;
    tail = line.substr(c.size());
    return true;
  };
  p3::TStringList m, e;
  std::string tail;
  for (int i = 0; i < marked.Count(); ++i)
    if (below(marked[i], tail)) m.Add(tail);
  // The old current node is now the root, so the last mark kept below it becomes current; an empty
  // line stands for none.
  m.Add(m.Count() > 0 ? m[m.Count() - 1] : std::string());
  // Stops before the last line, which is the top node and not an expanded one, and is handled
  // separately below.
  for (int i = 0; i + 1 < expanded.Count(); ++i)
    if (below(expanded[i], tail)) e.Add(tail);
  // If the old top node lies outside the new root, an empty line keeps its place.
  e.Add(expanded.Count() > 0 && below(expanded[expanded.Count() - 1], tail) ? tail : std::string());
  RebuildVTree(newRoot, &m, &e);
}
