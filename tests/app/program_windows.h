// Steps of the window tests that act in the program as a user starts it:
// the windowed branch (K_RunMainWindow after the fixture's K_AppStartUp)
// with a step run inside its loop once the main form is on the screen, the
// popup menu and its items chosen with the keys, the open forms of a class,
// and the message boxes that come up noted and closed. Header only; used by
// the window tests of tests/app and tests/office.
#pragma once
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/app_window.h"
#include "app/ui/main_form.h"
#include "app/ui/main_form_fixture.h"
#include "editors/ui/dock_pages.h"
#include "forms/ui/base_form.h"
#include "forms/ui/tree_frame.h"
#include "tree/visual_tree.h"
#include "platform/scope_exit.h"

namespace p3test {

// Runs the program's windowed branch and, inside its loop, then(started) once
// the start is done and the main form is on the screen (started), or after a
// minute without (the start loads the working archive, slow under the
// sanitizers on a busy machine). The start is looked at every 50 ms by a
// timer that returns at once while it goes on: a wait begun inside the
// start's own event processing would hold the start below it, and the loop
// would begin only after then had tried to end it. The branch's status.
inline int RunWhenStarted(const std::function<void(bool started)>& then) {
  int tries = 0;
  std::function<void()> attempt = [&] {
    TK_FormKovra* form = nullptr;
    for (QWidget* w : K_AppForms())
      if ((form = qobject_cast<TK_FormKovra*>(w))) break;
    const bool started = form && form->windowHandle() && form->windowHandle()->isExposed() && !form->IsRunning();
    if (!started && ++tries < 1200) {
      QTimer::singleShot(50, attempt);
      return;
    }
    then(started);
  };
  QTimer::singleShot(0, attempt);
  int argc = 1;
  char name[] = "p3r";
  char* argv[] = {name, nullptr};
  return K_RunMainWindow(argc, argv);
}

// Closes the main form at the end of a step. A close it refuses (a load
// still running, another window that will not close) is asked again every
// 100 ms; after a minute of refusals the case fails and the loop is ended
// with the form still open, rather than waiting for the test's time limit.
inline void CloseMainForm(const QPointer<TK_FormKovra>& form, int triesLeft = 600) {
  if (!form) return;
  form->close();
  if (!form || !form->isVisible()) return;
  if (triesLeft <= 0) {
    ADD_FAILURE() << "the main form refused to close for a minute after the step";
    // (quit() would ask the windows to close again: exit() is not refused)
    QCoreApplication::exit(1);
    return;
  }
  QTimer::singleShot(100, form, [form, triesLeft] { CloseMainForm(form, triesLeft - 1); });
}

// Runs the program's windowed branch and, inside its loop, the step on the
// main form; the windows the step opened and then the main form are closed
// after the step however it ends, which ends the loop.
inline void InTheProgram(const std::function<void(TK_FormKovra*)>& step) {
  bool ran = false;
  int tries = 0;
  std::function<void()> attempt = [&] {
    TK_FormKovra* form = K_AppForms().empty() ? nullptr : qobject_cast<TK_FormKovra*>(K_AppForms().front());
    if (form && form->isVisible() && form->pos() != QPoint(30, 30)) form->move(30, 30);
    // the step runs once the start is done (its load lets events through)
    const bool exposed = form && form->windowHandle() && form->windowHandle()->isExposed() && !form->IsRunning();
    // (up to a minute: the start loads the working archive, slow under the
    // sanitizers on a busy machine)
    if (!exposed && ++tries < 1200) {
      QTimer::singleShot(50, attempt);
      return;
    }
    const std::vector<QWidget*> before = K_AppForms();
    const p3::ScopeExit end([&] {
      for (QWidget* w : std::vector<QWidget*>(K_AppForms()))
        if (std::find(before.begin(), before.end(), w) == before.end()) w->close();
      kovra::ProcessDeferredDeletes();
      if (form) CloseMainForm(form);
      else QCoreApplication::quit();
    });
    ASSERT_TRUE(exposed);
    ran = true;
    step(form);
  };
  QTimer::singleShot(0, attempt);
  int argc = 1;
  char name[] = "p3r";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(K_RunMainWindow(argc, argv), 0);
  EXPECT_TRUE(ran);
}

// The popup menu open now, waited for up to tries * 50 ms.
inline QMenu* OpenPopup(int tries = 100) {
  for (int i = 0; i < tries; ++i) {
    if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) return m;
    QTest::qWait(50);
  }
  return nullptr;
}

// The menu's item with that text (nullptr when it has none).
inline QAction* MenuItem(QMenu* m, const QString& text) {
  for (QAction* a : m->actions())
    if (a->text() == text) return a;
  return nullptr;
}

// Chooses the item with the keys: highlighted, then Enter.
inline void ChooseItem(QMenu* m, QAction* a) {
  m->setActiveAction(a);
  QTest::keyClick(m, Qt::Key_Return);
  QTest::qWait(50);
}

// The visible forms of the class among the program's forms.
template <class Form>
std::vector<Form*> OpenForms() {
  std::vector<Form*> r;
  for (QWidget* w : K_AppForms())
    if (auto* f = qobject_cast<Form*>(w); f && f->isVisible()) r.push_back(f);
  return r;
}

// The tree page's item of the object (nullptr when not shown).
inline QTreeWidgetItem* ItemOf(TN_DTree1Page* page, TN_UDBase* obj) {
  if (!page->VTree()) return nullptr;
  QTreeWidget* view = page->VTreeFrame->TreeView;
  for (QTreeWidgetItemIterator it(view); *it; ++it)
    if (TN_VNode* n = page->VTreeFrame->TreeView->ItemData(TN_TreeViewQt::T(*it)); n && n->VNUDObj == obj) return *it;
  return nullptr;
}

// Clicks the expansion button of the item (left of its icon), as a user
// opens a folder; false when the row shows no button.
inline bool ClickExpandButton(TN_DTree1Page* page, QTreeWidgetItem* item) {
  TN_TreeViewQt* view = page->VTreeFrame->TreeView;
  view->scrollToItem(item);
  const QRect row = view->visualItemRect(item);
  for (int x = view->RowLeft(item); x < view->RowLeft(item) + 24; ++x) {
    TN_TVHitPart part;
    const QPoint at(x, row.center().y());
    if (view->HitTest(at, part) == item && part == tvhButton) {
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
      return true;
    }
  }
  return false;
}

// Shows the item: its parents opened by clicks on their items' buttons
// (a click on a label refuses to open or close its folder for a second
// after it, so that a double click opens an editor without toggling the
// folder: the button is what a user clicks).
inline QTreeWidgetItem* ShowItem(TN_DTree1Page* page, const std::vector<TN_UDBase*>& path) {
  QTreeWidgetItem* item = nullptr;
  for (TN_UDBase* o : path) {
    // the children of a folder just opened may come a moment later
    (void)QTest::qWaitFor([&] { return (item = ItemOf(page, o)) != nullptr; }, 2000);
    if (!item) return nullptr;
    if (o != path.back() && !item->isExpanded() && !ClickExpandButton(page, item))
      page->VTreeFrame->RequestExpand(item, true, {});
    QTest::qWait(20);
  }
  return item;
}

// Message boxes that come up while the tests act are noted and closed.
struct MessageBoxWatch {
  std::vector<std::string> Texts;
  QTimer Timer;
  MessageBoxWatch() {
    QObject::connect(&Timer, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
          Texts.push_back(b->text().toStdString());
          b->reject();
        }
    });
    Timer.start(50);
  }
};

}  // namespace p3test
