// The scroll-bar model bound to real QScrollBars: the set-up's values reach
// the widgets without a single change signal, and a move of a widget moves
// the visible rectangle through the model's change event.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QWidget>

#include "geo/scroll_bars.h"
#include "geo/ui/scroll_bars_qt.h"

namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "geo_ui_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

TEST(GeoScrollBarsQt, SetupWithoutSignalsAndMovesBack) {
  EnsureApp();
  QWidget frame;
  QScrollBar* hq = new QScrollBar(Qt::Horizontal, &frame);
  QScrollBar* vq = new QScrollBar(Qt::Vertical, &frame);
  int qtSignals = 0;
  for (QScrollBar* q : {hq, vq}) {
    QObject::connect(q, &QScrollBar::valueChanged, [&] { ++qtSignals; });
    QObject::connect(q, &QScrollBar::rangeChanged, [&] { ++qtSignals; });
  }
  const TRect full{0, 0, 999, 499};
  TRect vis{250, 0, 749, 499};
  TScrollBarModel h, v;
  int events = 0;
  for (TScrollBarModel* m : {&h, &v}) {
    m->SetMax(10000);
    m->OnChange = [&](TScrollBarModel&) {
      ++events;
      N_ScrollBarsToIRect(full, vis, h, v);
    };
  }
  h.Width = 500, h.Height = 16, v.Width = 16, v.Height = 500;
  N_BindScrollBarModel(h, *hq);
  N_BindScrollBarModel(v, *vq);
  N_SetupScrollBars(full, vis, h, v);
  N_ScrollBarModelToQt(h, *hq);
  N_ScrollBarModelToQt(v, *vq);
  EXPECT_EQ(qtSignals, 0);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(hq->maximum(), 5006);
  EXPECT_EQ(hq->pageStep(), 4995);
  EXPECT_EQ(hq->value(), 2503);
  EXPECT_EQ(hq->singleStep(), 11);
  EXPECT_FALSE(hq->isHidden());
  EXPECT_TRUE(vq->isHidden());

  hq->setValue(5005);  // the user drags the thumb
  EXPECT_EQ(events, 1);
  EXPECT_EQ(h.Position(), 5005);
  EXPECT_EQ(vis, (TRect{500, 0, 999, 499}));
  hq->setValue(0);
  EXPECT_EQ(vis.Left, 0);
  EXPECT_EQ(vis.Right, 499);
}

}  // namespace
