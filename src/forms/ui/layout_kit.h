// The window kit's layout builders: a window's page written as its tree of
// columns, rows, grids, group boxes and tab pages, with the small makers of
// the controls that sit in them (edits, check and radio boxes, tool buttons,
// tool and status bars, menus). Used by the ui/ windows of every layer
// whose constructors build a page of more than a few controls.
//
// A page reads top-down as it shows:
//   p3::Column{
//       p3::Row{p3::Grow(lbPaperSize), bnPrinterSetup},
//       p3::Group{gbMargins, p3::Grid{"Top :", edTop, p3::Br{}, "Left :", edLeft}},
//       p3::Stretch{},
//   }.AttachTo(this);
// Write the builders with braces: the items of a braced list are evaluated
// left to right, so controls made inside a tree are made in reading order
// (their order in the focus chain), and a Tab's page is made before the
// controls that name it as their parent.
#pragma once
#include <QString>
#include <Qt>

#include <initializer_list>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLayout;
class QLineEdit;
class QMenu;
class QMenuBar;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class QWidget;

namespace p3 {

class Layout;

// One entry of a layout: a widget, a label made from a text, a layout made
// elsewhere, a nested builder, a stretch, a fixed space or (in a grid) the
// start of the next row.
class LayoutItem {
public:
  LayoutItem(QWidget* AWidget);
  LayoutItem(QLayout* ALayout);
  LayoutItem(const Layout& ANested);
  // A label with the text, made when the layout is built.
  LayoutItem(const QString& ALabel);
  LayoutItem(const char* ALabel);

  enum class Kind { Widget, SubLayout, Nested, Label, Stretch, Space, Break };
  Kind kind = Kind::Widget;
  QWidget* widget = nullptr;
  QLayout* layout = nullptr;
  std::shared_ptr<const Layout> nested;
  QString text;
  int factor = 0;  // the stretch factor of a widget or stretch, the size of a space
  Qt::Alignment align;
  int columnSpan = 1;         // in a grid
  int row = -1, column = -1;  // in a grid: a cell of its own (row >= 0)
  int labelMinWidth = 0;

protected:
  LayoutItem() = default;
};

// A stretch taking AFactor shares of the free room.
struct Stretch : LayoutItem {
  explicit Stretch(int AFactor = 1);
};
// A fixed space of APixels.
struct Space : LayoutItem {
  explicit Space(int APixels);
};
// In a grid: the items after it start the next row.
struct Br : LayoutItem {
  Br();
};
// An item with a stretch factor (AFactor shares of the free room).
LayoutItem Grow(LayoutItem AItem, int AFactor = 1);
// A widget aligned in its cell.
LayoutItem Aligned(LayoutItem AItem, Qt::Alignment AAlign);
// In a grid: an item across AColumns columns.
LayoutItem Span(LayoutItem AItem, int AColumns);
// In a grid: an item in the cell of ARow and AColumn, wherever it is listed
// (the items after it go on from where they were).
LayoutItem At(LayoutItem AItem, int ARow, int AColumn);

// A layout under construction. Column, Row and Grid are its three shapes.
class Layout {
public:
  enum class Shape { Column, Row, Grid };
  // The margins round the layout's items (left, top, right, bottom) and the
  // space between them; the style's when not given.
  Layout& Margins(int ALeft, int ATop, int ARight, int ABottom);
  Layout& Margins(int AAll) { return Margins(AAll, AAll, AAll, AAll); }
  Layout& Spacing(int APixels);
  // A grid's row ARow gets AFactor shares of the free height (ARow < 0:
  // the row after the last item).
  Layout& RowStretch(int ARow, int AFactor = 1);
  // One more item at the end (for items made in a loop).
  Layout& Add(LayoutItem AItem);
  // Builds the layout as AWidget's own; labels are made with AWidget as
  // their parent. Returns the layout.
  QLayout* AttachTo(QWidget* AWidget) const;
  // Builds the layout free, for another layout to hold; labels are made with
  // ALabelParent (may be null: the holder's widget takes them).
  QLayout* Make(QWidget* ALabelParent = nullptr) const;

protected:
  Layout(Shape AShape, std::initializer_list<LayoutItem> AItems);

private:
  void Fill(QLayout* ALayout, QWidget* ALabelParent) const;
  Shape shape_;
  std::vector<LayoutItem> items_;
  int margins_[4] = {-1, -1, -1, -1};
  int spacing_ = -1;
  std::vector<std::pair<int, int>> rowStretches_;
};

// Items one under the other.
struct Column : Layout {
  Column(std::initializer_list<LayoutItem> AItems) : Layout(Shape::Column, AItems) {}
};
// Items side by side.
struct Row : Layout {
  Row(std::initializer_list<LayoutItem> AItems) : Layout(Shape::Row, AItems) {}
};
// Items in cells, left to right; Br starts the next row.
struct Grid : Layout {
  Grid(std::initializer_list<LayoutItem> AItems) : Layout(Shape::Grid, AItems) {}
};

// A row of a label with ALabel (at least ALabelMinWidth wide when
// positive) and AEdit taking the rest of the row.
LayoutItem Labelled(const QString& ALabel, QWidget* AEdit, int ALabelMinWidth = 0);

// A group box holding ALayout.
struct Group : LayoutItem {
  Group(QGroupBox* ABox, const Layout& ALayout);
};
// A page of a tab widget: APage holds ALayout and is added to the tab
// widget of the Tabs that lists it, captioned ACaption.
struct Tab {
  Tab(QWidget* APage, const QString& ACaption, const Layout& ALayout);
  QWidget* page;
  QString caption;
};
// A tab widget with its pages, added in the given order (at once, so the
// pages take their place before the controls made after them).
struct Tabs : LayoutItem {
  Tabs(QTabWidget* ATabs, std::initializer_list<Tab> APages);
};

// ---------------------------------------------------------------- controls

// AWidget named AName (a control the kit has no maker for).
template <class T>
T* Named(T* AWidget, const char* AName) {
  AWidget->setObjectName(AName);
  return AWidget;
}

// A new widget named AName (none when null), without a parent (a tab's page).
QWidget* NewPage(const char* AName);
// A new tab widget of AParent named AName.
QTabWidget* NewTabs(QWidget* AParent, const char* AName);
// A new group box of AParent (named AName when not null).
QGroupBox* NewGroup(QWidget* AParent, const QString& ACaption, const char* AName = nullptr);
// A new line edit of AParent named AName showing AText.
QLineEdit* NewEdit(QWidget* AParent, const char* AName, const QString& AText = {});
// A new check box of AParent named AName.
QCheckBox* NewCheckBox(QWidget* AParent, const char* AName, const QString& ACaption, bool AChecked = false);
// A new radio button of AParent named AName.
QRadioButton* NewRadio(QWidget* AParent, const char* AName, const QString& ACaption);
// A new tool button of AParent named AName running AAction.
QToolButton* NewToolButton(QWidget* AParent, const char* AName, QAction* AAction);
// A new tool bar of AParent named AName with icons of AIconSize pixels.
QToolBar* NewToolBar(QWidget* AParent, const char* AName, int AIconSize);
// A new status bar of AParent named AName, without a size grip when
// ASizeGrip is false.
QStatusBar* NewStatusBar(QWidget* AParent, const char* AName, bool ASizeGrip = true);
// The actions put in ABar in order; a null one is a separator.
void FillToolBar(QToolBar* ABar, std::initializer_list<QAction*> AActions);
// A menu captioned ACaption added to ABar with the actions in order; a null
// one is a separator.
QMenu* AddMenu(QMenuBar* ABar, const QString& ACaption, std::initializer_list<QAction*> AActions);

}  // namespace p3
