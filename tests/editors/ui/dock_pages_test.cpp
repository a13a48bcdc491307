// Dockable pages and their host windows offscreen: the active page's and the
// active host's caption markers, pages docked as tabs, free-standing pages,
// the frames' layouts as a table, the memo's node dump, the docking handlers,
// what a data-tree page leaves behind when it goes, and the shutdown of the
// lists (every host and page freed, both lists gone).
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QWindow>

#include <string>
#include <vector>

#include "editors/objects_tree.h"
#include "editors/ui/dock_pages.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/form_helpers.h"
#include "forms/ui/tree_frame.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/visual_tree.h"

namespace {

// A page that counts its AfterDock calls.
class CountingPage : public TN_BasePage {
public:
  int afterDock = 0;
  explicit CountingPage(const std::string& caption) { SetCaption(caption); }
  void AfterDock() override { ++afterDock; }
};

struct DockPages : FormsTest {
  TN_UDBase* root = nullptr;
  TN_UDBase *a = nullptr, *a1 = nullptr, *b = nullptr;
  ScriptedMessages* msgs = nullptr;

  void SetUp() override {
    FormsTest::SetUp();
    root = new TN_UDBase;
    root->RefCounter = 1;
    root->ObjName = "R";
    a = Add(root, "A");
    a1 = Add(a, "A1");
    b = Add(root, "B");
    msgs = new ScriptedMessages;
    N_CreatePageLists();
  }
  void TearDown() override {
    N_FreePageLists();
    ProcessDeferredDeletes();
    EXPECT_EQ(K_CurVTree, nullptr);
    EXPECT_EQ(N_LastActiveVTreeFrame, nullptr);
    EXPECT_EQ(N_ObjectsTreeWindow(), nullptr);
    delete msgs;
    TN_UDBase::ReleaseRef(root);
    K_UDFreeCursors();
    FormsTest::TearDown();
  }
  static TN_UDBase* Add(TN_UDBase* parent, const std::string& name) {
    auto* o = new TN_UDBase;
    o->ObjName = name;
    return parent->AddOneChild(o);
  }
  TN_DTree1Page* NewTreePage(const std::string& caption, TN_UDBase* r = nullptr) {
    return new TN_DTree1Page(caption, r ? r : root, new TN_MemoFrame, 0x4080, 0, 0);
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> m;
    for (const std::string& l : msgs->log)
      if (l.rfind("Message: ", 0) == 0) m.push_back(l.substr(9, l.rfind(" => ") - 9));
    return m;
  }
  static size_t Listed(const TN_WindowList* l) { return l ? l->size() : 0; }
};

TEST_F(DockPages, DefaultsOfPagesAndHosts) {
  auto* page = new TN_BasePage;
  EXPECT_EQ(page->Caption(), "TN_PageBase");
  EXPECT_EQ(page->minimumSize(), QSize(80, 140));
  EXPECT_TRUE(page->testAttribute(Qt::WA_DeleteOnClose));
  page->SetSimpleText(p3::Ru("Строка"));
  EXPECT_EQ(page->StatusBar->currentMessage(), QString::fromUtf8("Строка"));
  EXPECT_EQ(Listed(N_BasePages), 0u);  // listed by AddPage only
  delete page;

  TN_PWinForm* host = N_CreatePWinForm("PWin 1");
  EXPECT_EQ(host->Caption(), "PWin 1");
  EXPECT_TRUE(host->isVisible());
  ASSERT_EQ(Listed(N_PWinForms), 1u);
  EXPECT_EQ(N_PWinForms->front(), static_cast<TN_ListedWindow*>(host));
  TN_PWinForm plain;
  EXPECT_EQ(plain.Caption(), "NPWinForm");
  EXPECT_EQ(Listed(N_PWinForms), 1u);  // made without N_CreatePWinForm
}

// Activating A, then B: A loses the marker, B gains it; B again changes
// nothing. The active data-tree page is the current visual tree, the last
// active tree frame and the objects-tree window.
TEST_F(DockPages, ActivePageMarkerMovesFromPageToPage) {
  TN_DTree1Page* pa = NewTreePage("PA");
  TN_DTree1Page* pb = NewTreePage("PB", a);
  TN_PWinForm::AddPage(nullptr, pa, false);
  EXPECT_EQ(pa->Caption(), "(*)PA");
  EXPECT_EQ(N_ActiveBasePage, pa);
  EXPECT_EQ(K_CurVTree, pa->VTree());
  TN_PWinForm::AddPage(nullptr, pb, false);
  EXPECT_EQ(pa->Caption(), "PA");
  EXPECT_EQ(pb->Caption(), "(*)PB");
  EXPECT_EQ(N_ActiveBasePage, pb);
  EXPECT_EQ(K_CurVTree, pb->VTree());
  EXPECT_EQ(N_LastActiveVTreeFrame, pb->VTreeFrame);
  EXPECT_EQ(N_ObjectsTreeWindow(), static_cast<TN_ObjectsTreeWindow*>(pb));
  pb->ActivatePage();
  EXPECT_EQ(pb->Caption(), "(*)PB");
  EXPECT_EQ(pa->Caption(), "PA");
  pa->ActivatePage();
  EXPECT_EQ(pa->Caption(), "(*)PA");
  EXPECT_EQ(pb->Caption(), "PB");
  EXPECT_EQ(K_CurVTree, pa->VTree());
  EXPECT_TRUE(Messages().empty());
  // both listed once, both windows of their own
  EXPECT_EQ(Listed(N_BasePages), 2u);
  EXPECT_TRUE(pa->isWindow());
  EXPECT_EQ(pa->Host(), nullptr);
}

// Broken markers are reported and do not stop the activation.
TEST_F(DockPages, BrokenCaptionMarkers) {
  auto* p1 = new CountingPage("One");
  auto* p2 = new CountingPage("(*)Two");
  TN_PWinForm::AddPage(nullptr, p1, false);
  TN_PWinForm::AddPage(nullptr, p2, false);
  EXPECT_EQ(Messages(), std::vector<std::string>{"!ERROR: Not Active Page with (*): (*)Two"});
  EXPECT_EQ(p2->Caption(), "(*)(*)Two");
  EXPECT_EQ(p1->Caption(), "One");
  // the active page's marker taken away by hand: reported, three characters
  // go all the same
  p2->SetCaption("XYZTwo");
  p1->ActivatePage();
  EXPECT_EQ(Messages().back(), "!ERROR: Active Page without (*): XYZTwo");
  EXPECT_EQ(p2->Caption(), "Two");
  EXPECT_EQ(p1->Caption(), "(*)One");
  EXPECT_EQ(N_ActiveBasePage, p1);
  EXPECT_EQ(p1->afterDock, 1);
  EXPECT_EQ(p2->afterDock, 1);
  // a base page leaves the current visual tree alone
  EXPECT_EQ(K_CurVTree, nullptr);
}

// Pages docked into a host are tabs of one stack, the last one current; a
// page given no host stays a window of its own.
TEST_F(DockPages, PagesDockAsTabsOfTheirHost) {
  TN_PWinForm* host = N_CreatePWinForm("PWin 1");
  host->resize(500, 400);
  auto* p1 = new CountingPage("P1");
  auto* p2 = new CountingPage("P2");
  auto* p3 = new CountingPage("P3");
  TN_PWinForm::AddPage(host, p1, true);
  TN_PWinForm::AddPage(host, p2, true);
  TN_PWinForm::AddPage(nullptr, p3, true);  // no host: stays free
  EXPECT_EQ(p1->Host(), host);
  EXPECT_EQ(p2->Host(), host);
  EXPECT_FALSE(p1->isFloating());
  EXPECT_EQ(host->dockWidgetArea(p1), Qt::TopDockWidgetArea);
  EXPECT_EQ(host->tabifiedDockWidgets(p1), QList<QDockWidget*>{p2});
  EXPECT_EQ(host->DockedPages(), (std::vector<TN_BasePage*>{p1, p2}));
  EXPECT_EQ(host->ActiveSheetPage(), p2);
  EXPECT_EQ(p3->Host(), nullptr);
  EXPECT_TRUE(p3->isWindow());
  EXPECT_TRUE(p3->isVisible());
  EXPECT_EQ(N_ActiveBasePage, p3);
  EXPECT_EQ(p1->Caption(), "P1");
  EXPECT_EQ(p2->Caption(), "P2");
  EXPECT_EQ(p1->afterDock + p2->afterDock + p3->afterDock, 3);
  EXPECT_EQ(Listed(N_BasePages), 3u);
  // the host's activation activates the page on its current tab and marks
  // the host
  host->HostActivated();
  EXPECT_EQ(N_ActiveBasePage, p2);
  EXPECT_EQ(p2->Caption(), "(*)P2");
  EXPECT_EQ(p3->Caption(), "P3");
  EXPECT_EQ(host->Caption(), "(*) PWin 1");
  EXPECT_EQ(N_ActivePWinForm, host);
  host->HostActivated();  // again: nothing more
  EXPECT_EQ(host->Caption(), "(*) PWin 1");
  // the tab stack fills the window
  QCoreApplication::processEvents();
  EXPECT_GE(p2->width(), host->width() - 20);
  EXPECT_GE(p2->height(), host->height() - 40);
  p2->ActivatePage();  // the window system may have activated another
  // a second host takes the marker
  TN_PWinForm* host2 = N_CreatePWinForm("PWin 2");
  host2->HostActivated();  // no page: the active page stays
  EXPECT_EQ(host->Caption(), "PWin 1");
  EXPECT_EQ(host2->Caption(), "(*) PWin 2");
  EXPECT_EQ(N_ActivePWinForm, host2);
  EXPECT_EQ(N_ActiveBasePage, p2);
  // a page moved to the other host
  TN_PWinForm::AddPage(host2, p1, true);
  EXPECT_EQ(p1->Host(), host2);
  EXPECT_EQ(host->DockedPages(), std::vector<TN_BasePage*>{p2});
  EXPECT_EQ(host2->DockedPages(), std::vector<TN_BasePage*>{p1});
  EXPECT_EQ(Listed(N_BasePages), 3u);
}

// Closing a host with three docked pages frees the three; a page that
// floats out of it stays, as a window of its own.
TEST_F(DockPages, ClosingAHostFreesItsDockedPages) {
  TN_PWinForm* host = N_CreatePWinForm("PWin 1");
  QPointer<TN_DTree1Page> p1 = NewTreePage("P1"), p2 = NewTreePage("P2"), p3 = NewTreePage("P3");
  QPointer<TN_DTree1Page> out = NewTreePage("Out");
  for (TN_DTree1Page* p : {p1.data(), p2.data(), p3.data(), out.data()}) TN_PWinForm::AddPage(host, p, true);
  out->setFloating(true);
  EXPECT_EQ(out->Host(), nullptr);
  host->HostActivated();
  EXPECT_EQ(N_ActivePWinForm, host);
  p2->ActivatePage();
  EXPECT_EQ(K_CurVTree, p2->VTree());
  QPointer<TN_PWinForm> h = host;
  delete host;  // as its close does, without the window system's turn
  EXPECT_TRUE(h.isNull());
  EXPECT_TRUE(p1.isNull());
  EXPECT_TRUE(p2.isNull());
  EXPECT_TRUE(p3.isNull());
  ASSERT_FALSE(out.isNull());
  EXPECT_TRUE(out->isWindow());
  EXPECT_TRUE(out->isVisible());
  EXPECT_EQ(out->parentWidget(), nullptr);
  EXPECT_EQ(N_ActivePWinForm, nullptr);
  EXPECT_EQ(N_ActiveBasePage, nullptr);  // p2 was active
  EXPECT_EQ(K_CurVTree, nullptr);
  EXPECT_EQ(N_LastActiveVTreeFrame, nullptr);
  EXPECT_EQ(N_ObjectsTreeWindow(), nullptr);
  EXPECT_EQ(Listed(N_PWinForms), 0u);
  ASSERT_EQ(Listed(N_BasePages), 1u);
  EXPECT_EQ(N_BasePages->front(), static_cast<TN_ListedWindow*>(out.data()));
  // the survivor still works
  out->ActivatePage();
  EXPECT_EQ(out->Caption(), "(*)Out");
  EXPECT_EQ(K_CurVTree, out->VTree());
  out->close();
  ProcessDeferredDeletes();
  EXPECT_TRUE(out.isNull());
  EXPECT_EQ(Listed(N_BasePages), 0u);
  EXPECT_EQ(N_ActiveBasePage, nullptr);
  // closed by the user: the host and its pages free themselves
  TN_PWinForm* closed = N_CreatePWinForm("PWin 2");
  QPointer<TN_PWinForm> ch = closed;
  QPointer<TN_DTree1Page> c1 = NewTreePage("C1"), c2 = NewTreePage("C2"), c3 = NewTreePage("C3");
  for (TN_DTree1Page* p : {c1.data(), c2.data(), c3.data()}) TN_PWinForm::AddPage(closed, p, true);
  closed->close();
  ProcessDeferredDeletes();
  EXPECT_TRUE(ch.isNull() && c1.isNull() && c2.isNull() && c3.isNull());
  EXPECT_EQ(Listed(N_PWinForms), 0u);
  EXPECT_EQ(Listed(N_BasePages), 0u);
  EXPECT_EQ(N_ActivePWinForm, nullptr);
  EXPECT_EQ(N_ActiveBasePage, nullptr);
  EXPECT_EQ(K_CurVTree, nullptr);
}

// Layout bits: 1 tree, 2 memo, 4 one above the other.
TEST_F(DockPages, FramesLayoutTable) {
  struct Case {
    int32_t layout;
    bool memo;
    bool above;
  };
  const std::vector<Case> cases = {{1, false, false}, {5, false, false}, {0, true, false}, {2, true, false},
                                   {3, true, false},  {7, true, true},   {6, true, true}};
  TN_DTree1Page* page = NewTreePage("L");
  page->resize(400, 360);
  TN_PWinForm::AddPage(nullptr, page, false);
  QCoreApplication::processEvents();
  for (const Case& c : cases) {
    page->SetFramesLayout(c.layout);
    QCoreApplication::processEvents();
    SCOPED_TRACE(c.layout);
    EXPECT_EQ(page->FramesLayout, c.layout);
    EXPECT_TRUE(page->VTreeFrame->isVisible());
    EXPECT_EQ(page->MemoFrame->isVisible(), c.memo);
    const QRect t = page->VTreeFrame->geometry(), m = page->MemoFrame->geometry();
    if (!c.memo) {
      EXPECT_EQ(t.size(), page->Splitter->size());  // the tree fills the page
      continue;
    }
    EXPECT_EQ(page->Splitter->orientation(), c.above ? Qt::Vertical : Qt::Horizontal);
    if (c.above) {
      EXPECT_EQ(t.height(), 150);
      EXPECT_GT(m.top(), t.bottom());
      EXPECT_EQ(t.width(), m.width());
    } else {
      EXPECT_EQ(t.width(), 150);
      EXPECT_GT(m.left(), t.right());
      EXPECT_EQ(t.height(), m.height());
    }
  }
  // half the page when that is less than 150 pixels
  page->resize(220, 200);
  QCoreApplication::processEvents();
  page->SetFramesLayout(3);
  QCoreApplication::processEvents();
  EXPECT_EQ(page->VTreeFrame->width(), 110);
  page->SetFramesLayout(7);
  QCoreApplication::processEvents();
  EXPECT_EQ(page->VTreeFrame->height(), 100);
  // the tree editor's width for the tree
  page->resize(400, 300);
  page->SetFramesLayout(3);
  QCoreApplication::processEvents();
  page->SetTreeFrameWidth(260);
  QCoreApplication::processEvents();
  EXPECT_EQ(page->VTreeFrame->width(), 260);
}

TEST_F(DockPages, SelectedNodeDumpInTheMemo) {
  TN_DTree1Page* page = NewTreePage("D");
  TN_PWinForm::AddPage(nullptr, page, false);
  TN_VNode* n = nullptr;
  page->VTree()->FindVNodeByPath(n, "A\\A1");
  ASSERT_NE(n, nullptr);
  page->ShowNodeDump(n);
  const std::string memo = p3::FromQString(page->MemoFrame->Memo->toPlainText());
  EXPECT_EQ(memo.rfind("********** Entry Control Data\nVFlags= $", 0), 0u) << memo;
  EXPECT_NE(memo.find("\n Name:A1 "), std::string::npos) << memo;
  EXPECT_TRUE(Messages().empty());
  page->ShowNodeDump(nullptr);
  EXPECT_TRUE(page->MemoFrame->Memo->toPlainText().isEmpty());
  EXPECT_EQ(Messages(), std::vector<std::string>{"ERROR:  Node.Data is not of TN_UDBase type!"});
  // marking a node in the tree fills the memo
  page->VTree()->FindVNodeByPath(n, "B");
  ASSERT_NE(n, nullptr);
  page->VTreeFrame->OnNodeMarked(page->VTreeFrame, n, Qt::NoModifier, Qt::LeftButton);
  EXPECT_NE(page->MemoFrame->Memo->toPlainText().indexOf(" Name:B "), -1);
}

// The active data-tree page is the objects-tree window: its tree's current
// object and marked objects.
TEST_F(DockPages, ObjectsTreeWindowOfTheActivePage) {
  TN_DTree1Page* page = NewTreePage("O");
  TN_PWinForm::AddPage(nullptr, page, false);
  TN_ObjectsTreeWindow* w = N_ObjectsTreeWindow();
  ASSERT_EQ(w, static_cast<TN_ObjectsTreeWindow*>(page));
  EXPECT_EQ(w->CurrentObject(), nullptr);
  EXPECT_TRUE(w->MarkedObjects().empty());
  TN_VNode *na = nullptr, *nb = nullptr;
  page->VTree()->FindVNodeByPath(nb, "B");
  page->VTree()->FindVNodeByPath(na, "A");
  ASSERT_TRUE(na && nb);
  nb->Mark();
  na->Mark();
  page->VTree()->SetCurVNode(na);
  EXPECT_EQ(w->CurrentObject(), a);
  EXPECT_EQ(w->MarkedObjects(), (std::vector<TN_UDBase*>{b, a}));
}

// The page's root goes away: its tree frees itself and stops being current;
// the page still activates and closes.
TEST_F(DockPages, TreeOfAPageWhoseRootWent) {
  TN_DTree1Page* page = NewTreePage("Gone", a);
  TN_PWinForm::AddPage(nullptr, page, false);
  ASSERT_NE(K_CurVTree, nullptr);
  root->DeleteOneChild(a);
  a = a1 = nullptr;
  EXPECT_EQ(page->VTree(), nullptr);
  EXPECT_EQ(K_CurVTree, nullptr);
  EXPECT_EQ(page->CurrentObject(), nullptr);
  EXPECT_TRUE(page->MarkedObjects().empty());
  TN_DTree1Page* other = NewTreePage("Other");
  TN_PWinForm::AddPage(nullptr, other, false);
  page->ActivatePage();
  EXPECT_EQ(K_CurVTree, nullptr);
  EXPECT_EQ(page->Caption(), "(*)Gone");
}

// The docking handlers: while a page is dragged activations wait; at the
// end a docked page's tab is made current, the page activated, AfterDock
// run. Qt's own float changes call them.
TEST_F(DockPages, DockingHandlers) {
  TN_PWinForm* host = N_CreatePWinForm("PWin 1");
  auto* p1 = new CountingPage("P1");
  auto* p2 = new CountingPage("P2");
  TN_PWinForm::AddPage(host, p1, true);
  TN_PWinForm::AddPage(host, p2, true);
  ASSERT_EQ(host->ActiveSheetPage(), p2);
  p1->DockStart();
  EXPECT_TRUE(N_PageDocking);
  host->HostActivated();  // waits
  EXPECT_EQ(host->Caption(), "PWin 1");
  EXPECT_EQ(N_ActiveBasePage, p2);
  p1->DockEnd();
  EXPECT_FALSE(N_PageDocking);
  EXPECT_EQ(host->ActiveSheetPage(), p1);
  EXPECT_EQ(N_ActiveBasePage, p1);
  EXPECT_EQ(p1->Caption(), "(*)P1");
  EXPECT_EQ(p1->afterDock, 2);
  // floated out by Qt (no drag): no docking; docked back: the end runs
  p1->setFloating(true);
  EXPECT_FALSE(N_PageDocking);
  EXPECT_EQ(host->ActiveSheetPage(), p2);
  p2->ActivatePage();
  p1->setFloating(false);
  EXPECT_EQ(p1->Host(), host);
  EXPECT_EQ(N_ActiveBasePage, p1);
  EXPECT_EQ(p1->afterDock, 3);
  EXPECT_EQ(host->ActiveSheetPage(), p1);
  // dragged out by its title with the mouse: docking while the button is
  // held, ended by its release
  host->resize(400, 300);
  QCoreApplication::processEvents();
  QWidget* win = p1->window();
  const QPoint title = p1->mapTo(win, QPoint(30, 6));
  QWindow* handle = win->windowHandle();
  ASSERT_NE(handle, nullptr);
  QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, title);
  for (int step = 1; step <= 8; ++step) QTest::mouseMove(handle, title + QPoint(10 * step, 30 * step));
  EXPECT_TRUE(p1->isFloating());
  EXPECT_TRUE(N_PageDocking);
  p2->ActivatePage();
  host->HostActivated();  // waits
  EXPECT_EQ(N_ActiveBasePage, p2);
  QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, title + QPoint(80, 240));
  QCoreApplication::processEvents();
  EXPECT_FALSE(N_PageDocking);
  EXPECT_EQ(N_ActiveBasePage, p1);
  EXPECT_EQ(p1->afterDock, 4);

  // dragged out of its host and let go over another host: docked there
  TN_PWinForm* other = N_CreatePWinForm("PWin 2");
  host->setGeometry(0, 0, 400, 300);
  other->setGeometry(600, 0, 400, 300);
  QCoreApplication::processEvents();
  auto* mover = static_cast<CountingPage*>(host->ActiveSheetPage());
  ASSERT_NE(mover, nullptr);
  const int before = mover->afterDock;
  const QPoint title2 = mover->mapTo(win, QPoint(30, 6));
  QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, title2);
  for (int step = 1; step <= 8; ++step) QTest::mouseMove(handle, title2 + QPoint(20 * step, 30 * step));
  ASSERT_TRUE(mover->isFloating());
  const QPoint over = other->frameGeometry().center() - host->mapToGlobal(QPoint(0, 0)) + host->mapTo(win, QPoint(0, 0));
  QTest::mouseMove(handle, over);
  QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, over);
  QCoreApplication::processEvents();
  EXPECT_FALSE(N_PageDocking);
  EXPECT_EQ(mover->Host(), other);
  EXPECT_EQ(other->DockedPages(), std::vector<TN_BasePage*>{mover});
  EXPECT_EQ(other->ActiveSheetPage(), mover);
  EXPECT_EQ(N_ActiveBasePage, mover);
  EXPECT_EQ(mover->afterDock, before + 1);
}

// The environment's shutdown: every host and page goes, docked, floating out
// of a host or free; the lists go too and a second shutdown does nothing.
TEST_F(DockPages, ShutdownFreesEveryHostAndPage) {
  std::vector<QPointer<QWidget>> all;
  for (int h = 0; h < 2; ++h) {
    TN_PWinForm* host = N_CreatePWinForm("PWin " + std::to_string(h + 1));
    all.emplace_back(host);
    for (int i = 0; i < 2; ++i) {
      TN_DTree1Page* p = NewTreePage("P" + std::to_string(h) + std::to_string(i));
      TN_PWinForm::AddPage(host, p, true);
      all.emplace_back(p);
    }
    host->HostActivated();
  }
  TN_DTree1Page* floating = NewTreePage("Floating");
  TN_PWinForm::AddPage(qobject_cast<TN_PWinForm*>(all[0].data()), floating, true);
  floating->setFloating(true);
  all.emplace_back(floating);
  TN_DTree1Page* standalone = NewTreePage("Free");
  TN_PWinForm::AddPage(nullptr, standalone, false);
  all.emplace_back(standalone);
  auto* closedLater = new CountingPage("Closed");
  TN_PWinForm::AddPage(nullptr, closedLater, false);
  closedLater->close();  // its deletion still pending
  all.emplace_back(closedLater);
  EXPECT_EQ(Listed(N_PWinForms), 2u);
  EXPECT_EQ(Listed(N_BasePages), 7u);
  ASSERT_NE(K_CurVTree, nullptr);

  N_FreePageLists();
  EXPECT_EQ(N_PWinForms, nullptr);
  EXPECT_EQ(N_BasePages, nullptr);
  EXPECT_EQ(N_ActivePWinForm, nullptr);
  EXPECT_EQ(N_ActiveBasePage, nullptr);
  EXPECT_EQ(K_CurVTree, nullptr);
  for (size_t i = 0; i < all.size(); ++i) EXPECT_TRUE(all[i].isNull()) << i;
  ProcessDeferredDeletes();
  N_FreePageLists();  // nothing left
  // pages made outside the environment are not listed and free themselves
  auto* loose = new CountingPage("Loose");
  TN_PWinForm::AddPage(nullptr, loose, false);
  EXPECT_EQ(N_ActiveBasePage, loose);
  delete loose;
  EXPECT_EQ(N_ActiveBasePage, nullptr);
}

}  // namespace
