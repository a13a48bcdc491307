// Re-sorting 10,000 visual nodes in the frame's Qt tree view, ascending to
// descending by name and back (TN_VNode::ReSortChilds), against the floor of
// the same work: std::stable_sort of the same names plus the same item moves
// in a bare QTreeWidget. Both run in turn in one loop; the ratio is the figure.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "forms/ui/tree_frame.h"
#include "platform/heap.h"
#include "tree/startup.h"
#include "../bench_ratio.h"
#include "../qt_app.h"
#include "../smoke_mode.h"

namespace {

std::string Name(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "n%05d", i);
  return buf;
}

void BM_ReSortChilds(benchmark::State& st) {
  p3bench::EnsureQtApp("forms_bench");
  p3::HeapInit();
  K_AUDTreeInit();
  const int n = int(st.range(0));
  auto* root = new TN_UDBase;
  root->RefCounter = 1;
  for (int i = 0; i < n; ++i) {
    auto* o = new TN_UDBase;
    o->ObjName = Name(i);
    root->AddOneChild(o);
  }
  TN_TreeViewQt view;
  TN_VTree* tree = TN_VTree::Create(&view, nullptr, 0, 0, 0, root);
  QTreeWidget bare;
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    names.push_back(Name(i));
    bare.addTopLevelItem(new QTreeWidgetItem(QStringList(QString::fromStdString(names.back()))));
  }
  bool desc = false;
  bool peerDesc = false;
  p3bench::AlternateRatio(
      st, "stable_sort_qt",
      [&] {
        desc = !desc;
        tree->RootVNode->ReSortChilds(uint16_t(1 | (desc ? K_vfSortDesc : 0)));
      },
      [&] {
        peerDesc = !peerDesc;
        std::vector<QTreeWidgetItem*> items;
        for (int i = 0; i < bare.topLevelItemCount(); ++i) items.push_back(bare.topLevelItem(i));
        std::vector<std::pair<std::string, QTreeWidgetItem*>> keyed;
        for (QTreeWidgetItem* it : items) keyed.emplace_back(names[size_t(it->text(0).mid(1).toInt())], it);
        std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
          return peerDesc ? b.first < a.first : a.first < b.first;
        });
        QTreeWidgetItem* rootItem = bare.invisibleRootItem();
        rootItem->takeChildren();
        QList<QTreeWidgetItem*> order;
        for (auto& k : keyed) order.append(k.second);
        rootItem->addChildren(order);
      });
  // The result is right: the last pass left the names descending or ascending.
  const bool ok = view.topLevelItem(0)->text(0).toStdString() == (desc ? Name(n - 1) : Name(0));
  if (!ok) st.SkipWithError("wrong order");
  TN_VTree::Delete(tree);
  TN_UDBase::ReleaseRef(root);
}
BENCHMARK(BM_ReSortChilds)
    ->Arg(p3bench::SmokeMode() ? 100 : 10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(p3bench::Iterations(20));

}  // namespace
