// Deferred actions and action lists: reference counting across lists,
// deactivation, close-once, execution order, and the owner/owned window
// pattern the form framework builds from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/deferred_actions.h"

namespace {
int g_destroyed = 0;
struct CountedAction : TN_ProcOfObjActObj {
  explicit CountedAction(std::function<void()> p) : TN_ProcOfObjActObj(std::move(p)) {}
  ~CountedAction() override { ++g_destroyed; }
};

// A window of the form framework, reduced to its two action lists.
struct FakeWindow : TN_ClosableFormIntf {
  std::string name;
  std::vector<std::string>* journal;
  TN_ActListObj* selfActions = new TN_ActListObj();   // actions that refer to this window
  TN_ActListObj* closeActions = new TN_ActListObj();  // run when this window closes
  int closes = 0;
  FakeWindow(std::string n, std::vector<std::string>* j) : name(std::move(n)), journal(j) {}
  ~FakeWindow() override {
    delete selfActions;
    delete closeActions;
  }
  std::string ComponentName() const override { return name; }
  void Close() override {
    ++closes;
    journal->push_back("close " + name);
    for (int i = 0; i < selfActions->Count(); ++i) selfActions->Items(i)->Active = false;
    delete selfActions;
    selfActions = nullptr;
    N_ExecAndFreeActList(closeActions);
  }
  void Own(FakeWindow& owned) {
    auto* a = new TN_CloseFormActObj(&owned);
    owned.selfActions->AddAction(a);
    closeActions->AddAction(a);
  }
};
}  // namespace

TEST(Actions, NamesAndClearVar) {
  int32_t v = 7, w = 9;
  TN_ClearVarActObj a(&v);
  EXPECT_EQ(a.Name, "ClearVar");
  EXPECT_TRUE(a.Active);
  EXPECT_EQ(a.RefCounter, 0);
  a.Execute();
  EXPECT_EQ(v, 0);
  TN_ClearVarActObj b(&w);
  b.Active = false;
  b.Execute();
  EXPECT_EQ(w, 9);
  // A native pointer variable (an open window's) is cleared whole, and its
  // neighbours are untouched.
  struct Window {};
  Window win;
  struct { Window* before; Window* var; Window* after; } vars{&win, &win, &win};
  TN_ClearVarActObj ptr(&vars.var);
  ptr.Execute();
  EXPECT_EQ(vars.var, nullptr);
  EXPECT_EQ(vars.before, &win);
  EXPECT_EQ(vars.after, &win);
  TN_ProcOfObjActObj p([] {});
  EXPECT_EQ(p.Name, "ProcObj");
  std::vector<std::string> j;
  FakeWindow f("MainForm", &j);
  TN_CloseFormActObj c(&f);
  EXPECT_EQ(c.Name, "CloseFormMainForm");
}

TEST(Actions, CloseFormActsOnce) {
  std::vector<std::string> j;
  FakeWindow f("F", &j);
  TN_CloseFormActObj c(&f);
  c.Execute();
  c.Execute();
  EXPECT_EQ(f.closes, 1);
  EXPECT_FALSE(c.Active);
  TN_CloseFormActObj d(&f);
  d.Active = false;
  d.Execute();
  EXPECT_EQ(f.closes, 1);
}

TEST(Actions, SharedActionLivesUntilTheLastList) {
  g_destroyed = 0;
  int runs = 0;
  auto* shared = new CountedAction([&] { ++runs; });
  auto* single = new CountedAction([&] { ++runs; });
  auto* l1 = new TN_ActListObj();
  auto* l2 = new TN_ActListObj();
  l1->AddAction(shared);
  l1->AddAction(single);
  l1->AddAction(nullptr);
  l2->AddAction(shared);
  EXPECT_EQ(shared->RefCounter, 2);
  EXPECT_EQ(l1->Count(), 2);
  delete l1;
  EXPECT_EQ(g_destroyed, 1);  // single went with the first list
  EXPECT_EQ(shared->RefCounter, 1);
  l2->ExecActions();
  EXPECT_EQ(runs, 1);
  delete l2;
  EXPECT_EQ(g_destroyed, 2);
}

TEST(Actions, ExecAndFreeRunsInOrderAndClearsTheList) {
  std::vector<int> order;
  int32_t var = 5, off = 6;
  TN_ActListObj* list = new TN_ActListObj();
  list->AddAction(new TN_ProcOfObjActObj([&] { order.push_back(1); }));
  TN_ClearVarActObj* c = list->AddClearVarAction(&var);
  EXPECT_EQ(c->RefCounter, 1);
  list->AddClearVarAction(&off)->Active = false;
  list->AddAction(new TN_ProcOfObjActObj([&] { order.push_back(2); }));
  N_ExecAndFreeActList(list);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(var, 0);
  EXPECT_EQ(off, 6);
  N_ExecAndFreeActList(list);  // null: nothing
}

TEST(Actions, OwnerClosesOwnedWindowsInOrder) {
  std::vector<std::string> j;
  FakeWindow owner("Owner", &j), a("A", &j), b("B", &j), c("C", &j);
  owner.Own(a);
  owner.Own(b);
  owner.Own(c);
  int32_t globalRef = 1;
  owner.closeActions->AddClearVarAction(&globalRef);
  // B closes by itself first: its close action in the owner's list goes
  // inactive but stays held there.
  b.Close();
  EXPECT_EQ(owner.closeActions->Items(1)->RefCounter, 1);
  owner.Close();
  EXPECT_EQ(j, (std::vector<std::string>{"close B", "close Owner", "close A", "close C"}));
  EXPECT_EQ(b.closes, 1);
  EXPECT_EQ(globalRef, 0);
  EXPECT_EQ(owner.closeActions, nullptr);
}
