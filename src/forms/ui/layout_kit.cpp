// The window kit's layout builders and control makers: columns, rows and
// grids built into Qt layouts, group boxes and tab pages, and the small
// makers of the controls the pages hold.
#include "forms/ui/layout_kit.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace p3 {

// Each constructor sets the kind and the one payload Fill reads for that kind. They are
// conversions, so a braced item list can mix widgets, layouts and texts.
LayoutItem::LayoutItem(QWidget* AWidget) : kind(Kind::Widget), widget(AWidget) {}
LayoutItem::LayoutItem(QLayout* ALayout) : kind(Kind::SubLayout), layout(ALayout) {}
// The nested description is copied to the heap, so a temporary may be passed and later changes to
// ANested don't show. Copies of the item share that one constant description.
LayoutItem::LayoutItem(const Layout& ANested) : kind(Kind::Nested), nested(std::make_shared<const Layout>(ANested)) {}
LayoutItem::LayoutItem(const QString& ALabel) : kind(Kind::Label), text(ALabel) {}
LayoutItem::LayoutItem(const char* ALabel) : kind(Kind::Label), text(QString::fromUtf8(ALabel)) {}

Stretch::Stretch(int AFactor) {
  kind = Kind::Stretch;
  factor = AFactor;
}
// Fill reads factor as a pixel count for this kind, not as a stretch weight.
Space::Space(int APixels) {
  kind = Kind::Space;
  factor = APixels;
}
Br::Br() {
  kind = Kind::Break;
}

// Works on its own copy and returns it, so these modifiers can be chained. The factor counts only
// in rows and columns; a grid ignores it.
LayoutItem Grow(LayoutItem AItem, int AFactor) {
  AItem.factor = AFactor;
  return AItem;
}
LayoutItem Aligned(LayoutItem AItem, Qt::Alignment AAlign) {
  AItem.align = AAlign;
  return AItem;
}
LayoutItem Span(LayoutItem AItem, int AColumns) {
  AItem.columnSpan = AColumns;
  return AItem;
}

// A row of 0 or more takes the item out of the running order: Fill puts it in this cell and leaves
// the running row and column where they were.
LayoutItem At(LayoutItem AItem, int ARow, int AColumn) {
  AItem.row = ARow;
  AItem.column = AColumn;
  return AItem;
}

Layout::Layout(Shape AShape, std::initializer_list<LayoutItem> AItems) : shape_(AShape), items_(AItems) {}

// A negative ALeft makes Fill leave all four margins at Qt's defaults, whatever the other three
// are.
Layout& Layout::Margins(int ALeft, int ATop, int ARight, int ABottom) {
  margins_[0] = ALeft;
  margins_[1] = ATop;
  margins_[2] = ARight;
  margins_[3] = ABottom;
  return *this;
}
Layout& Layout::Spacing(int APixels) {
  spacing_ = APixels;
  return *this;
}
Layout& Layout::Add(LayoutItem AItem) {
  items_.push_back(std::move(AItem));
  return *this;
}
// A negative ARow stands for the row below the last one used, which is known only once Fill has
// placed the items.
Layout& Layout::RowStretch(int ARow, int AFactor) {
  rowStretches_.emplace_back(ARow, AFactor);
  return *this;
}

namespace {

// A null AOwner gives a layout installed nowhere, as Make needs for nesting.
QLayout* NewShape(Layout::Shape AShape, QWidget* AOwner) {
  switch (AShape) {
    case Layout::Shape::Column:
      return new QVBoxLayout(AOwner);
    case Layout::Shape::Row:
      return new QHBoxLayout(AOwner);
    default:
      return new QGridLayout(AOwner);
  }
}

}  // namespace

// Giving the widget to the layout's constructor installs it, so AWidget must not have a layout
// yet.
QLayout* Layout::AttachTo(QWidget* AWidget) const {
  QLayout* l = NewShape(shape_, AWidget);
  Fill(l, AWidget);
  return l;
}

// The result has no parent: the caller must add it to another layout or own it. ALabelParent is
// passed down because the labels need a parent widget that this layout can't supply.
QLayout* Layout::Make(QWidget* ALabelParent) const {
  QLayout* l = NewShape(shape_, nullptr);
  Fill(l, ALabelParent);
  return l;
}

// Can run repeatedly for labels and nested layouts, which are made anew each time, but widgets and
// ready layouts in the items are the same objects on every run.
void Layout::Fill(QLayout* ALayout, QWidget* ALabelParent) const {
  if (margins_[0] >= 0) ALayout->setContentsMargins(margins_[0], margins_[1], margins_[2], margins_[3]);
  if (spacing_ >= 0) ALayout->setSpacing(spacing_);
  auto* box = qobject_cast<QBoxLayout*>(ALayout);
  auto* grid = qobject_cast<QGridLayout*>(ALayout);
  int row = 0, col = 0, lastRow = 0;
  for (const LayoutItem& it : items_) {
    QWidget* w = it.widget;
    QLayout* sub = it.layout;
    switch (it.kind) {
      case LayoutItem::Kind::Label: {
        auto* label = new QLabel(it.text, ALabelParent);
        if (it.labelMinWidth > 0) label->setMinimumWidth(it.labelMinWidth);
        w = label;
        break;
      }
      case LayoutItem::Kind::Nested:
        sub = it.nested->Make(ALabelParent);
        break;
      case LayoutItem::Kind::Stretch:
        // In a grid a stretch or space adds nothing and takes no cell.
        if (box) box->addStretch(it.factor);
        continue;
      case LayoutItem::Kind::Space:
        if (box) box->addSpacing(it.factor);
        continue;
      case LayoutItem::Kind::Break:
        ++row;
        col = 0;
        continue;
      default:
        break;
    }
    if (grid && it.row >= 0) {
      if (w)
        grid->addWidget(w, it.row, it.column, 1, it.columnSpan, it.align);
      else if (sub)
        grid->addLayout(sub, it.row, it.column, 1, it.columnSpan, it.align);
      // Explicit rows count too, so a stretch row asked for with a negative number lands below
      // them.
      lastRow = std::max(lastRow, it.row);
    } else if (grid) {
      if (w)
        grid->addWidget(w, row, col, 1, it.columnSpan, it.align);
      else if (sub)
        grid->addLayout(sub, row, col, 1, it.columnSpan, it.align);
      // A label, an edit spanning 2, a break and a label land at (0,0), (0,1) to (0,2) and (1,0).
      // An item with a null widget adds nothing but still uses up its columns, leaving a gap.
      col += it.columnSpan;
      lastRow = std::max(lastRow, row);
    } else if (box) {
      // The alignment reaches widgets only; a sublayout in a box gets just its factor.
      if (w)
        box->addWidget(w, it.factor, it.align);
      else if (sub)
        box->addLayout(sub, it.factor);
    }
  }
  // With rows 0 to 2 filled, a negative row becomes 3, an empty row that takes up spare height. A
  // trailing break doesn't count, as lastRow moves only when an item is placed.
  if (grid)
    for (auto [r, f] : rowStretches_) grid->setRowStretch(r < 0 ? lastRow + 1 : r, f);
}

// The same minimum width in successive rows lines up their edits, as long as no label needs more;
// 0 leaves the label its natural width.
LayoutItem Labelled(const QString& ALabel, QWidget* AEdit, int ALabelMinWidth) {
  LayoutItem label(ALabel);
  label.labelMinWidth = ALabelMinWidth;
  return Row{label, Grow(AEdit)};
}

// The contents are built at once with the box as label parent; the item then carries just the box
// for the outer layout.
Group::Group(QGroupBox* ABox, const Layout& ALayout) : LayoutItem(static_cast<QWidget*>(ABox)) {
  ALayout.AttachTo(ABox);
}

Tab::Tab(QWidget* APage, const QString& ACaption, const Layout& ALayout) : page(APage), caption(ACaption) {
  ALayout.AttachTo(APage);
}

// addTab takes over each page, and the tabs appear in list order.
Tabs::Tabs(QTabWidget* ATabs, std::initializer_list<Tab> APages) : LayoutItem(static_cast<QWidget*>(ATabs)) {
  for (const Tab& t : APages) ATabs->addTab(t.page, t.caption);
}

// ---------------------------------------------------------------- controls

QWidget* NewPage(const char* AName) {
  // Made without a parent, so the caller owns the page until a tab widget or layout adopts it.
  auto* w = new QWidget;
  if (AName) w->setObjectName(AName);
  return w;
}

QTabWidget* NewTabs(QWidget* AParent, const char* AName) {
  auto* t = new QTabWidget(AParent);
  t->setObjectName(AName);
  return t;
}

QGroupBox* NewGroup(QWidget* AParent, const QString& ACaption, const char* AName) {
  auto* g = new QGroupBox(ACaption, AParent);
  if (AName) g->setObjectName(AName);
  return g;
}

QLineEdit* NewEdit(QWidget* AParent, const char* AName, const QString& AText) {
  auto* e = new QLineEdit(AParent);
  e->setObjectName(AName);
  if (!AText.isEmpty()) e->setText(AText);
  return e;
}

QCheckBox* NewCheckBox(QWidget* AParent, const char* AName, const QString& ACaption, bool AChecked) {
  auto* b = new QCheckBox(ACaption, AParent);
  b->setObjectName(AName);
  if (AChecked) b->setChecked(true);
  return b;
}

QRadioButton* NewRadio(QWidget* AParent, const char* AName, const QString& ACaption) {
  auto* b = new QRadioButton(ACaption, AParent);
  b->setObjectName(AName);
  return b;
}

QToolButton* NewToolButton(QWidget* AParent, const char* AName, QAction* AAction) {
  auto* b = new QToolButton(AParent);
  b->setObjectName(AName);
  // The button takes its text, icon, tool tip and enabled state from the action and follows its
  // later changes.
  b->setDefaultAction(AAction);
  return b;
}

QToolBar* NewToolBar(QWidget* AParent, const char* AName, int AIconSize) {
  auto* t = new QToolBar(AParent);
  t->setObjectName(AName);
  t->setIconSize(QSize(AIconSize, AIconSize));
  return t;
}

QStatusBar* NewStatusBar(QWidget* AParent, const char* AName, bool ASizeGrip) {
  auto* s = new QStatusBar(AParent);
  s->setObjectName(AName);
  // Qt shows the grip by default, so only switching it off needs a call.
  if (!ASizeGrip) s->setSizeGripEnabled(false);
  return s;
}

// A null action stands for a separator.
void FillToolBar(QToolBar* ABar, std::initializer_list<QAction*> AActions) {
  for (QAction* a : AActions)
    if (a)
      ABar->addAction(a);
    else
      ABar->addSeparator();
}

// The bar owns the new menu, but the actions keep their own owners and must outlive their use
// here.
QMenu* AddMenu(QMenuBar* ABar, const QString& ACaption, std::initializer_list<QAction*> AActions) {
  QMenu* m = ABar->addMenu(ACaption);
  for (QAction* a : AActions)
    if (a)
      m->addAction(a);
    else
      m->addSeparator();
  return m;
}

}  // namespace p3
