// The window kit's layout builders: a grid places its items row by row
// (Br, Span, At, the stretch row after the last), a column keeps stretch
// factors, alignments, stretches and spaces, group boxes and tab pages get
// their layouts, and the controls of a tree are made in reading order (the
// focus chain a user tabs through).
#include "forms/ui/layout_kit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

#include "form_helpers.h"

namespace {

TEST(LayoutKit, GridPlacesItemsRowByRow) {
  EnsureApp();
  QWidget w;
  QLineEdit *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
  auto* grid = qobject_cast<QGridLayout*>(
      p3::Grid{"A :", a = p3::NewEdit(&w, "a"), p3::Br{}, p3::Span(b = p3::NewEdit(&w, "b"), 2), p3::Br{},
               p3::At(c = p3::NewEdit(&w, "c"), 5, 1), "D :", d = p3::NewEdit(&w, "d", " 7")}
          .RowStretch(-1)
          .AttachTo(&w));
  ASSERT_TRUE(grid);
  struct Cell {
    QWidget* widget;
    int row, col, span;
  };
  auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(0, 0)->widget());
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "A :");
  EXPECT_EQ(label->parentWidget(), &w);
  for (const Cell& e : {Cell{a, 0, 1, 1}, Cell{b, 1, 0, 2}, Cell{c, 5, 1, 1}, Cell{d, 2, 1, 1}}) {
    int row, col, rows, cols;
    grid->getItemPosition(grid->indexOf(e.widget), &row, &col, &rows, &cols);
    EXPECT_EQ(row, e.row) << e.widget->objectName().toStdString();
    EXPECT_EQ(col, e.col) << e.widget->objectName().toStdString();
    EXPECT_EQ(cols, e.span) << e.widget->objectName().toStdString();
  }
  EXPECT_EQ(d->text(), " 7");
  // the stretch row comes after the last row an item took (the one At named)
  EXPECT_EQ(grid->rowStretch(6), 1);
  EXPECT_EQ(grid->rowStretch(5), 0);
}

TEST(LayoutKit, ColumnsRowsGroupsAndTabsInReadingOrder) {
  EnsureApp();
  auto w = std::make_unique<QWidget>();
  QWidget* W = w.get();
  QTabWidget* tabs = nullptr;
  QGroupBox* group = nullptr;
  QLineEdit *first = nullptr, *second = nullptr, *third = nullptr;
  QCheckBox* check = nullptr;
  QWidget* page = p3::NewPage("page");
  auto* column = qobject_cast<QVBoxLayout*>(
      p3::Column{
          p3::Grow(tabs = p3::NewTabs(W, "tabs"), 3),
          p3::Group{group = p3::NewGroup(W, "Group", "group"),
                    p3::Row{first = p3::NewEdit(group, "first"), p3::Space{12}, second = p3::NewEdit(group, "second")}},
          p3::Aligned(check = p3::NewCheckBox(W, "check", "Check", true), Qt::AlignRight),
          p3::Stretch{2},
      }
          .Margins(1, 2, 3, 4)
          .Spacing(5)
          .AttachTo(W));
  ASSERT_TRUE(column);
  p3::Tabs{tabs, {p3::Tab{page, "Page", p3::Column{p3::Labelled("Third :", third = p3::NewEdit(page, "third"))}}}};
  EXPECT_EQ(column->count(), 4);
  EXPECT_EQ(column->stretch(0), 3);
  EXPECT_EQ(column->itemAt(2)->alignment(), Qt::AlignRight);
  EXPECT_TRUE(column->itemAt(3)->spacerItem());
  EXPECT_EQ(column->stretch(3), 2);
  EXPECT_EQ(column->contentsMargins(), QMargins(1, 2, 3, 4));
  EXPECT_EQ(column->spacing(), 5);
  EXPECT_TRUE(check->isChecked());
  ASSERT_TRUE(group->layout());
  EXPECT_EQ(group->layout()->count(), 3);  // the two edits and the space between
  EXPECT_EQ(tabs->count(), 1);
  EXPECT_EQ(tabs->widget(0), page);
  EXPECT_EQ(tabs->tabText(0), "Page");
  EXPECT_EQ(third->parentWidget(), page);
  // Tab goes first, second, check box, then into the page: the order they
  // are read in.
  std::vector<QWidget*> order;
  for (QWidget* f = W->nextInFocusChain(); f && f != W; f = f->nextInFocusChain())
    if (f == first || f == second || f == check || f == third) order.push_back(f);
  EXPECT_EQ(order, (std::vector<QWidget*>{first, second, check, third}));
}

}  // namespace
