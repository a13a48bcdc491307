// The lists of host windows and pages without windows: windows that leave
// their list when deleted, one that does not, one that frees another while
// it goes; the active ones cleared; lists made once and freed whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/page_lists.h"

namespace {

std::vector<std::string> g_freed;

// Leaves AList when deleted (unless told not to) and frees its follower.
struct FakeWindow : TN_ListedWindow {
  std::string name;
  TN_WindowList** list;
  bool leaves = true;
  FakeWindow* follower = nullptr;
  FakeWindow(std::string n, TN_WindowList** l) : name(std::move(n)), list(l) {}
  ~FakeWindow() override {
    g_freed.push_back(name);
    if (leaves) N_RemoveListedWindow(*list, this);
    delete follower;
  }
};

struct PageLists : ::testing::Test {
  void SetUp() override {
    g_freed.clear();
    N_CreatePageLists();
  }
  void TearDown() override { N_FreePageLists(); }
};

TEST_F(PageLists, MadeOnceAndAddedOnce) {
  TN_WindowList* pages = N_BasePages;
  N_CreatePageLists();
  EXPECT_EQ(N_BasePages, pages);
  auto* w = new FakeWindow("w", &N_BasePages);
  N_AddListedWindow(N_BasePages, w);
  N_AddListedWindow(N_BasePages, w);
  N_AddListedWindow(N_BasePages, nullptr);
  EXPECT_EQ(N_BasePages->size(), 1u);
  N_AddListedWindow(nullptr, w);  // no list: nothing
  N_RemoveListedWindow(nullptr, w);
  N_FreeAllPages();
  EXPECT_TRUE(N_BasePages->empty());
  EXPECT_EQ(g_freed, std::vector<std::string>{"w"});
}

// Hosts go first (freeing pages of theirs), pages next, from the head; a
// window that stays in its list is taken out, so the loop ends.
TEST_F(PageLists, ShutdownFreesHostsThenPages) {
  auto* h1 = new FakeWindow("h1", &N_PWinForms);
  auto* h2 = new FakeWindow("h2", &N_PWinForms);
  h2->leaves = false;
  auto* docked = new FakeWindow("docked", &N_BasePages);
  auto* floating = new FakeWindow("floating", &N_BasePages);
  h1->follower = docked;
  for (auto* h : {h1, h2}) N_AddListedWindow(N_PWinForms, h);
  for (auto* p : {floating, docked}) N_AddListedWindow(N_BasePages, p);
  N_ActivePWinForm = reinterpret_cast<TN_PWinForm*>(h2);
  N_ActiveBasePage = reinterpret_cast<TN_BasePage*>(floating);
  N_PageDocking = true;
  N_FreePageLists();
  EXPECT_EQ(g_freed, (std::vector<std::string>{"h1", "docked", "h2", "floating"}));
  EXPECT_EQ(N_PWinForms, nullptr);
  EXPECT_EQ(N_BasePages, nullptr);
  EXPECT_EQ(N_ActivePWinForm, nullptr);
  EXPECT_EQ(N_ActiveBasePage, nullptr);
  EXPECT_FALSE(N_PageDocking);
  N_FreePageLists();  // again: nothing
  N_FreeAllPWinForms();
  N_FreeAllPages();
  EXPECT_EQ(g_freed.size(), 4u);
}

}  // namespace
