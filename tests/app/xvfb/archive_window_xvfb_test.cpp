// The archive window under Xvfb, reached as a user reaches it: the program
// starts with its own start-up and windowed branch (K_AppStartUp,
// K_RunMainWindow) and is driven by the mouse and the keys (QTest) from
// inside its event loop. "Архив …" opens the archive window and every
// editor of its menus opens; a code dimension is made and filled through
// the keys, saved with its archive, the archive closed and opened again;
// a double click in the tree page opens the dimension's editor, a right
// click the object menu; closing the main window asks for an unsaved
// script (English question, English answers), Cancel keeps the program.
// Keys are typed as a keyboard sends them (Shift pressed first); "Найти ..."
// finds in an editor just opened; the tree page draws class icons and
// message boxes carry their callers' captions. On the atlas made from the
// sample: searches in the data-vector and code-space editors, a special
// value shown by its caption, the modal site editor brought to the front by
// a real click on the main window. Pictures under <build>/artifacts/.
#include <QAbstractButton>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QComboBox>
#include <QScreen>
#include <QScrollBar>

#include <xcb/xcb.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>

#include "app/ui/app_window.h"
#include "app/ui/archive_window.h"
#include "app/ui/main_form_fixture.h"
#include "atlas/portrait.h"
#include "codes/dimension_classes.h"
#include "codes/dimension_store.h"
#include "codes/space_indexes.h"
#include "codes/data_spaces.h"
#include "codes/ui/dimension_editor.h"
#include "codes/ui/space_editor.h"
#include "codes/ui/vector_editors.h"
#include "editors/ui/dock_pages.h"
#include "editors/ui/object_selector.h"
#include "editors/page_lists.h"
#include "editors/ui/tree_editor.h"
#include "base/message_box.h"
#include "forms/ui/archive_actions_frame.h"
#include "forms/ui/class_icons.h"
#include "forms/ui/tree_icons.h"
#include "tree/hooks.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/script_editor.h"
#include "forms/ui/search_replace.h"
#include "forms/ui/startup_forms.h"
#include "forms/ui/tree_frame.h"
#include "forms/ui/tree_select.h"
#include "raster/portrait_preparation.h"
#include "raster/ui/portrait_editor.h"
#include "raster/ui/view_comp_window.h"
#include "tree/archive_actions.h"
#include "tree/record_object.h"
#include "tree/visual_tree.h"
#include "app/program_windows.h"
#include "grid_typing.h"
#include "window_shots.h"

using namespace kovra;
using p3test::ItemOf;
using p3test::ClickToolButton;
using p3test::GridColOf;
using p3test::ShowItem;
using p3test::TypeIntoCell;

namespace {

TK_FormKovra* MainForm() {
  for (QWidget* w : K_AppForms())
    if (auto* f = qobject_cast<TK_FormKovra*>(w)) return f;
  return nullptr;
}

// Runs body inside the program's windows, as the program starts them; the
// main form closes afterwards (every question answered "No") when the body
// left it open. The windowed branch's status.
int RunInProgramWindows(const std::function<void()>& body) {
  // the body runs once the start is done: its load of the working archive
  // lets events through and refuses a close
  return p3test::RunWhenStarted([&](bool) {
    body();
    // the end: questions answered "No", other modal windows closed; a
    // program that will not end fails the test rather than hang it
    QTimer answerNo;
    QObject::connect(&answerNo, &QTimer::timeout, [] {
      QWidget* m = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(m)) {
        ADD_FAILURE() << "asked at the end: " << box->text().toStdString();
        if (QAbstractButton* no = box->button(QMessageBox::No))
          no->click();
        else
          box->reject();
      } else if (m) {
        m->close();
      }
    });
    answerNo.start(20);
    for (int i = 0; i < 3 && MainForm(); ++i) {
      MainForm()->close();
      QTest::qWait(50);
    }
    if (MainForm()) {
      ADD_FAILURE() << "the main window stays open";
      QCoreApplication::quit();
    }
  });
}

// Once a modal window shows (other than the one open now), act on it; the
// watch ends with the returned timer.
// With wanted, only a modal window it accepts is acted on (a busy machine may
// show another one first, e.g. a message box on its way out).
std::unique_ptr<QTimer> WhenModal(std::function<void(QWidget*)> act, std::function<bool(QWidget*)> wanted = {}) {
  auto t = std::make_unique<QTimer>();
  QPointer<QWidget> before = QApplication::activeModalWidget();
  QTimer* raw = t.get();
  QObject::connect(raw, &QTimer::timeout, [raw, act, wanted, before] {
    QWidget* m = QApplication::activeModalWidget();
    if (!m || m == before.data() || !m->isVisible()) return;
    if (wanted && !wanted(m)) return;
    raw->stop();
    act(m);
  });
  t->start(20);
  return t;
}

void ClickButtonOf(QWidget* box, QMessageBox::StandardButton which) {
  auto* m = qobject_cast<QMessageBox*>(box);
  ASSERT_NE(m, nullptr);
  QAbstractButton* b = m->button(which);
  ASSERT_NE(b, nullptr);
  QTest::mouseClick(b, Qt::LeftButton);
}

// Opens the menu on the menu bar with the mouse and clicks its action.
void ClickMenu(QMenuBar* bar, QMenu* menu, QAction* action) {
  ASSERT_NE(action, nullptr);
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
  ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000));
  QTest::qWait(50);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

QMenu* MenuOf(TK_FormArchive* w, QAction* a) {
  for (QMenu* m : {w->MnArchive, w->MnArchives, w->MnEditors, w->MnCodeSpaces})
    if (m->actions().contains(a)) return m;
  return nullptr;
}

void ClickArchiveMenu(TK_FormArchive* w, const char* action) {
  QAction* a = w->MenuAction(action);
  ASSERT_NE(a, nullptr) << action;
  ASSERT_TRUE(a->isEnabled()) << action;
  ClickMenu(w->MainMenu, MenuOf(w, a), a);
}

// The visible windows of the program (forms and others), as a set.
std::set<QWidget*> VisibleWindows() {
  std::set<QWidget*> r;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isWindow() && !qobject_cast<QMenu*>(w)) r.insert(w);
  return r;
}

TK_FormArchive* OpenArchiveWindowByButton() {
  TK_FormKovra* f = MainForm();
  EXPECT_NE(f, nullptr);
  if (!f) return nullptr;
  EXPECT_TRUE(QTest::qWaitForWindowExposed(f, 5000));
  QTest::mouseClick(f->BtArchive, Qt::LeftButton);
  TK_FormArchive* w = K_ArchiveWindow();
  EXPECT_NE(w, nullptr);
  if (w) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
  }
  return w;
}

// What "Найти ..." of an editor's menu found for the text typed into its
// dialog ("Найти далее" clicked once): the found cell's text, or the
// warning shown.
struct SearchResult {
  bool found = false;
  std::string cellText, warning;
};

SearchResult FindThroughMenu(QMenuBar* bar, QMenu* menu, TK_FrameRAEdit* g, const QString& text) {
  SearchResult r;
  const auto watch = WhenModal(
      [&](QWidget* m) {
        auto* d = qobject_cast<TK_FormRASearchReplace*>(m);
        ASSERT_NE(d, nullptr);
        (void)QTest::qWaitForWindowExposed(m, 3000);
        QTest::mouseClick(d->EdiSearch, Qt::LeftButton);
        p3test::TypeKeys(d->EdiSearch, text);
        // a "not found" box is answered and remembered
        const auto box = WhenModal(
            [&](QWidget* b) {
              auto* mb = qobject_cast<QMessageBox*>(b);
              r.warning = mb ? mb->text().toStdString() : "?";
              b->close();
            },
            [](QWidget* b) { return qobject_cast<QMessageBox*>(b) != nullptr; });
        QTest::mouseClick(d->BtSearch, Qt::LeftButton);
        QTest::qWait(50);
        r.found = d->Found;
        if (r.found) {
          int32_t dc, dr;
          g->GetDataPos(d->CurCol, d->CurRow, dc, dr);
          r.cellText = p3::Cp1251ToUtf8(g->CellText(dc, dr));
        }
        QTest::mouseClick(d->BtClose, Qt::LeftButton);
      },
      [](QWidget* m) { return qobject_cast<TK_FormRASearchReplace*>(m) != nullptr; });
  QAction* search = g->Action("Search");
  EXPECT_NE(search, nullptr);
  if (search) ClickMenu(bar, menu, search);
  return r;
}

}  // namespace

// "Архив …" opens the archive window over the working archive; each of its
// editor actions opens its window (the two modal ones are closed at once).
TEST_F(KovraTest, ArchiveWindowOpensEveryEditorOfItsMenus) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  std::vector<std::string> opened, missing;
  bool menusRight = false, caption = false;
  const int rc = RunInProgramWindows([&] {
    TK_FormArchive* w = OpenArchiveWindowByButton();
    ASSERT_NE(w, nullptr);
    w->move(40, 40);
    // the actions without a handler are not offered
    menusRight = true;
    for (const char* n : {"ImportArchive", "ExportArchive", "RenameArchive", "SelectAlt", "MergeArchiveToCurrent"})
      menusRight = menusRight && !w->MenuAction(n);
    caption = p3::FromQString(w->windowTitle()).find("Untitled.sdb") != std::string::npos;
    ASSERT_TRUE(p3test::SaveWindowsSideBySide({MainForm(), w}, P3_ARTIFACTS_DIR, "archive-window.png"));

    std::vector<QWidget*> shots;
    std::vector<QPixmap> modalShots;
    for (const char* action :
         {"UDTreeEditor", "SPLEditor", "EditCodeSpace", "EditCodeSubSpace", "EditCodeSpaceProjection", "EditUDCDim",
          "EditUDCSDim", "EditUDCDCor", "EditUDCDRel", "EditUDCSDBlock", "EditUDERDBlock"}) {
      const std::set<QWidget*> before = VisibleWindows();
      bool modal = false;
      const auto watch = WhenModal([&](QWidget* m) {
        // an editor shown modally, not a message about it
        modal = qobject_cast<TN_BaseForm*>(m) != nullptr;
        if (!modal)
          ADD_FAILURE() << action << ": "
                        << p3::FromQString(m->findChild<QLabel*>() ? m->findChild<QLabel*>()->text() : QString());
        (void)QTest::qWaitForWindowExposed(m, 3000);
        modalShots.push_back(m->grab());
        m->close();
      });
      ClickArchiveMenu(w, action);
      QWidget* shown = nullptr;
      (void)QTest::qWaitFor(
          [&] {
            if (modal) return true;
            for (QWidget* v : VisibleWindows())
              if (!before.count(v)) shown = v;
            return shown != nullptr;
          },
          5000);
      if (!modal && !shown) {
        missing.push_back(action);
        continue;
      }
      opened.push_back(action);
      if (shown) {
        (void)QTest::qWaitForWindowExposed(shown, 3000);
        QTest::qWait(100);
        shown->resize(std::min(shown->width(), 640), std::min(shown->height(), 480));
        QTest::qWait(50);
        shots.push_back(shown);
      }
    }
    // four windows a picture
    for (size_t i = 0; i < shots.size(); i += 4) {
      const std::vector<QWidget*> part(shots.begin() + long(i), shots.begin() + long(std::min(i + 4, shots.size())));
      ASSERT_TRUE(p3test::SaveWindowsSideBySide(part, P3_ARTIFACTS_DIR,
                                                QString("archive-window-editors-%1.png").arg(i / 4 + 1)));
    }
    ASSERT_TRUE(
        p3test::SideBySide(modalShots).save(QString::fromStdString(std::string(P3_ARTIFACTS_DIR) + "/archive-window-modal-editors.png")));
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(menusRight);
  EXPECT_TRUE(caption);
  EXPECT_TRUE(missing.empty()) << testing::PrintToString(missing);
  EXPECT_EQ(opened.size(), 11u);
  EXPECT_TRUE(K_AppForms().empty());
}

// Started with Archive=<file>: the archive window opens with it current. A
// code dimension is made in the dimension editor and filled through the
// keys, stored, the archive saved, closed and opened again through the
// open dialog: the codes are there, and a double click on the dimension in
// the tree page opens its editor with them; a right click shows the object
// menu.
// A dimension stored through its editor in an archive of the program is
// freed with its archive (the dimension and its full sub-dimension hold each
// other): no system-heap block is left once the archives are gone.
struct StoredDimensionTest : KovraTest {
  void TearDown() override {
    StopEnv();
    const p3::HeapStats after = p3::HeapGetStats();
    EXPECT_EQ(after.liveBlocks, before.liveBlocks) << "system heap blocks left by the stored dimension";
    before = after;
    StartEnv({});  // the fixture's own end stops it again
    KovraTest::TearDown();
  }
};

TEST_F(StoredDimensionTest, ACodeDimensionMadeThroughTheKeysSurvivesSaveCloseAndOpen) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  const fs::path file = dir / "work.sdt";
  Restart("[CMDParams]\r\nArchive=" + file.string() + "\r\n");
  // the user's archive, empty
  K_ArchActCreate(true);
  ASSERT_TRUE(K_ArchActSaveAs(Sys(file)));
  ASSERT_TRUE(K_ArchActClose());
  ASSERT_TRUE(fs::exists(file));

  std::vector<TK_CDimEditRow> stored, reopened;
  std::string dimName, shownInEditor, currentAtStart, menuFor;
  std::vector<std::string> searches;
  std::string title, closeQuestion;
  bool fitted = true, menuShown = false, changedByApply = false;
  const int rc = RunInProgramWindows([&] {
    ASSERT_TRUE(QTest::qWaitFor([] { return K_ArchiveWindow() && K_ArchiveWindow()->isVisible(); }, 10000));
    TK_FormArchive* w = K_ArchiveWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
    w->move(40, 40);
    currentAtStart = K_CurArchive ? K_CurArchive->ObjAliase.str() : std::string();

    // the dimension editor, a new dimension (its name dialog confirmed)
    ClickArchiveMenu(w, "EditUDCDim");
    ASSERT_TRUE(QTest::qWaitFor([] { return K_CDimEditorForm() && K_CDimEditorForm()->isVisible(); }, 5000));
    TK_FormUDCDim* ed = K_CDimEditorForm();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ed, 5000));
    ed->resize(560, 400);
    {
      const auto watch = WhenModal([](QWidget* m) {
        auto* rename = qobject_cast<TK_FormUDRename*>(m);
        ASSERT_NE(rename, nullptr);
        (void)QTest::qWaitForWindowExposed(m, 3000);
        QTest::mouseClick(rename->BtOK, Qt::LeftButton);
      });
      ClickToolButton(ed->ToolBar, ed->CreateCDimA);
    }
    ASSERT_NE(ed->CDim, nullptr);
    dimName = ed->CDim->ObjName.str();
    TK_FrameRAEdit* g = ed->FrameRAEdit;
    // the new dimension's one shown row takes the typed capital (Shift
    // held) as its first record; a second row added, then their cells
    // through the keys and the mouse
    QTest::qWait(50);
    const int32_t code = GridColOf(g, "Код"), name = GridColOf(g, "Название");
    ASSERT_GT(code, 0);
    ASSERT_GT(name, 0);
    // every column at least as wide as its caption
    for (int32_t c = 1; c < int32_t(g->ColInds.size()); ++c)
      fitted = fitted && g->SGrid->columnWidth(c - 1) >= g->TextWidth(g->HeaderText(true, c));
    TypeIntoCell(g, code, 1, "K1", p3test::ByLetter);
    ClickToolButton(ed->ToolBar, g->Action("AddRow"));
    QTest::qWait(50);
    ASSERT_EQ(g->GetDataRowInd(-1), 2);
    TypeIntoCell(g, name, 1, QString::fromUtf8("Первый"), p3test::ByDoubleClick);
    TypeIntoCell(g, code, 2, "K2", p3test::ByEnter);
    TypeIntoCell(g, name, 2, "Second", p3test::ByLetter);
    ASSERT_TRUE(p3test::SaveWindowsSideBySide({w, ed}, P3_ARTIFACTS_DIR, "archive-window-cdim.png"));
    // the archive was saved empty: the new dimension changes it
    if (TN_UDBase* arch = K_GetOwnerArchive(ed->CDim)) {
      K_ClearArchiveChangedFlag(arch);
      QTest::mouseClick(ed->BtApply, Qt::LeftButton);
      changedByApply = *K_GetArchiveData(arch).Changed != 0;
    }
    stored = K_CDimEditRows(ed->CDim);
    ed->close();

    // saved, marked changed again, closed with its question answered "Yes"
    // (saved), opened again through the open dialog; the window's title
    // and the question show the path with "/"
    title = p3::FromQString(w->windowTitle());
    ClickArchiveMenu(w, "SaveArchive");
    K_SetArchiveChangedFlag();
    {
      const auto watch = WhenModal(
          [&](QWidget* m) {
            closeQuestion = p3::FromQString(static_cast<QMessageBox*>(m)->text());
            ClickButtonOf(m, QMessageBox::Yes);
          },
          [](QWidget* m) { return qobject_cast<QMessageBox*>(m) != nullptr; });
      ClickArchiveMenu(w, "CloseArchive");
    }
    {
      const auto watch = WhenModal([&file](QWidget* m) {
        auto* d = qobject_cast<QFileDialog*>(m);
        ASSERT_NE(d, nullptr);
        (void)QTest::qWaitForWindowExposed(m, 3000);
        auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        // the name put in whole (typed letters open the name completer,
        // whose popup may take the Enter on a busy machine), then Enter
        edit->setText(QString::fromStdString(file.string()));
        QTest::keyClick(edit, Qt::Key_Return);
        // a dialog still open then would wait for ever: it is refused, and
        // the test fails on the archive not opened
        QTimer::singleShot(15000, d, [d] {
          if (d->isVisible()) d->reject();
        });
      }, [](QWidget* m) { return qobject_cast<QFileDialog*>(m) != nullptr; });
      ClickArchiveMenu(w, "OpenArchiveDialog");
    }
    ASSERT_TRUE(K_CurArchive);
    TK_UDCDIM* dim = K_CDimsRoot ? K_AsUDCDim(K_CDimsRoot->DirChildByObjName(dimName)) : nullptr;
    ASSERT_NE(dim, nullptr);
    reopened = K_CDimEditRows(dim);

    // a double click in the tree page opens the dimension's editor
    std::vector<TN_UDBase*> path;
    for (TN_UDBase* o = dim; o && o != K_CurArchive; o = o->Owner) path.insert(path.begin(), o);
    QTreeWidgetItem* item = ShowItem(w->TreePage, path);
    ASSERT_NE(item, nullptr);
    QTreeWidget* view = w->TreePage->VTreeFrame->TreeView;
    view->scrollToItem(item);
    QTest::qWait(50);
    const QRect r = view->visualItemRect(item);
    const QPoint at(r.left() + 30, r.center().y());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([] { return K_CDimEditorForm() && K_CDimEditorForm()->isVisible(); }, 5000));
    TK_FormUDCDim* again = K_CDimEditorForm();
    (void)QTest::qWaitForWindowExposed(again, 3000);
    shownInEditor = again->CDim ? again->CDim->ObjName.str() : std::string();
    // "Найти ..." in the editor just opened (no cell made current yet)
    // finds each code and name from the start of the grid
    for (const char* text : {"Second", "K2", "K1"})
      searches.push_back(text + std::string(" -> ") + [&] {
        const SearchResult f = FindThroughMenu(again->MenuBar, again->MnEdit, again->FrameRAEdit, text);
        return f.found ? f.cellText : "not found: " + f.warning;
      }());
    again->resize(560, 400);
    again->move(w->x() + w->width() + 10, w->y());
    // a right click: the common object menu for it
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
    TN_UObjFrame* common = N_CommonUObjFrame();
    menuShown =
        common && common->PopupMenu && QTest::qWaitFor([common] { return common->PopupMenu->isVisible(); }, 3000);
    menuFor = common && common->UObj ? common->UObj->ObjName.str() : std::string();
    QTest::qWait(100);
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    screen.save(QString::fromStdString(std::string(P3_ARTIFACTS_DIR) + "/archive-window-tree-page.png"));
    if (menuShown) common->PopupMenu->hide();
    again->close();
  });
  EXPECT_EQ(rc, 0);
  EXPECT_NE(p3::Cp1251ToUtf8(currentAtStart).find("work.sdt"), std::string::npos) << currentAtStart;
  EXPECT_TRUE(fitted);
  EXPECT_TRUE(changedByApply) << "applying the dimension left its archive unchanged";
  auto codes = [](const std::vector<TK_CDimEditRow>& rows) {
    std::vector<std::string> r;
    for (const auto& row : rows) r.push_back(p3::Cp1251ToUtf8(row.Code) + "=" + p3::Cp1251ToUtf8(row.Name));
    return r;
  };
  const std::vector<std::string> want{"K1=Первый", "K2=Second"};
  EXPECT_EQ(codes(stored), want);
  EXPECT_EQ(codes(reopened), want);
  EXPECT_EQ(shownInEditor, dimName);
  const std::string shownFile = p3::ShownPath(p3::SysPath(file.string()));
  EXPECT_NE(title.find(shownFile), std::string::npos) << p3::Cp1251ToUtf8(title);
  EXPECT_EQ(title.find('\\'), std::string::npos) << p3::Cp1251ToUtf8(title);
  EXPECT_NE(closeQuestion.find(p3::Ru("Сохранить изменения в архиве ") + shownFile), std::string::npos)
      << p3::Cp1251ToUtf8(closeQuestion);
  EXPECT_EQ(closeQuestion.find('\\'), std::string::npos) << p3::Cp1251ToUtf8(closeQuestion);
  EXPECT_EQ(searches, (std::vector<std::string>{"Second -> Second", "K2 -> K2", "K1 -> K1"}));
  EXPECT_TRUE(menuShown);
  EXPECT_EQ(menuFor, dimName);
  EXPECT_TRUE(K_AppForms().empty());
}

// Closing the main window closes the others first: the script editor with
// a changed page asks; Cancel keeps every window and the program; closed
// again and answered "No", the program ends.
TEST_F(KovraTest, ClosingTheMainWindowAsksForAnUnsavedScriptAndCancelKeepsTheProgram) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  std::string question;
  std::set<std::string> answers;
  bool keptAfterCancel = false, closedFirst = false, closedSecond = true;
  const int rc = RunInProgramWindows([&] {
    TK_FormArchive* w = OpenArchiveWindowByButton();
    ASSERT_NE(w, nullptr);
    ClickArchiveMenu(w, "SPLEditor");
    ASSERT_TRUE(QTest::qWaitFor([] { return K_FormQzDebIfOpen() && K_FormQzDebIfOpen()->isVisible(); }, 5000));
    TK_FormQzDeb* spl = K_FormQzDebIfOpen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(spl, 5000));
    ClickToolButton(spl->ToolBar1, spl->ActionNew);
    ASSERT_FALSE(spl->PagesList.empty());
    QPlainTextEdit* memo = spl->PagesList.back().Memo;
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    QTest::keyClicks(memo, "unit Draft;");
    ASSERT_TRUE(memo->document()->isModified());

    TK_FormKovra* main = MainForm();
    {
      const auto watch = WhenModal([&](QWidget* m) {
        question = m->findChild<QLabel*>("qt_msgbox_label")
                       ? p3::FromQString(m->findChild<QLabel*>("qt_msgbox_label")->text())
                       : "";
        if (auto* box = qobject_cast<QMessageBox*>(m))
          for (QAbstractButton* b : box->buttons()) answers.insert(b->text().toStdString());
        (void)QTest::qWaitForWindowExposed(m, 3000);
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(std::string(P3_ARTIFACTS_DIR) + "/close-question.png"));
        ClickButtonOf(m, QMessageBox::Cancel);
      });
      closedFirst = main->close();
    }
    QTest::qWait(50);
    keptAfterCancel = MainForm() && MainForm()->isVisible() && K_FormQzDebIfOpen() &&
                      K_FormQzDebIfOpen()->isVisible() && K_ArchiveWindow() && K_ArchiveWindow()->isVisible();
    {
      const auto watch = WhenModal([](QWidget* m) { ClickButtonOf(m, QMessageBox::No); });
      closedSecond = main->close();
    }
  });
  EXPECT_EQ(rc, 0);
  EXPECT_NE(question.find("was modified - save?"), std::string::npos) << question;
  // the English question's answers in its language
  EXPECT_EQ(answers, (std::set<std::string>{"Yes", "No", "Cancel", "Yes to All"}));
  EXPECT_FALSE(closedFirst);
  EXPECT_TRUE(keptAfterCancel);
  EXPECT_TRUE(closedSecond);
  EXPECT_TRUE(K_AppForms().empty());
}

// In the program's windows: the tree page draws each object's class as
// its icon (no numbered tiles); a message box shows its caller's caption
// and, for a help context, a Help button; a fault of the tree's links is an
// error box. Pictures: archive-window-class-icons.png, captioned-box.png.
TEST_F(KovraTest, TreeIconsByClassAndCaptionedMessageBoxes) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  std::set<int> undrawn;
  int items = 0;
  std::string caption, plainCaption, helpText;
  bool help = false;
  const int rc = RunInProgramWindows([&] {
    TK_FormArchive* w = OpenArchiveWindowByButton();
    ASSERT_NE(w, nullptr);
    w->move(40, 40);
    TN_TreeViewQt* view = w->TreePage->VTreeFrame->TreeView;
    // the archive's first two levels shown: one item expanded at a time
    // (an expansion may rebuild the items), each object once
    std::set<TN_UDBase*> expanded;
    for (int step = 0; step < 40; ++step) {
      QTreeWidgetItem* next = nullptr;
      for (QTreeWidgetItemIterator it(view); *it && !next; ++it) {
        TN_VNode* n = view->ItemData(TN_TreeViewQt::T(*it));
        const bool deep = (*it)->parent() && (*it)->parent()->parent();
        if (n && n->VNUDObj && !deep && !expanded.count(n->VNUDObj) && n->VNUDObj->DirLength() > 0) {
          expanded.insert(n->VNUDObj);
          next = *it;
        }
      }
      if (!next) break;
      w->TreePage->VTreeFrame->RequestExpand(next, true, {});
      QTest::qWait(20);
    }
    for (QTreeWidgetItemIterator it(view); *it; ++it) {
      TN_VNode* n = view->ItemData(TN_TreeViewQt::T(*it));
      if (!n || !n->VNUDObj) continue;
      ++items;
      const int img = n->VNUDObj->GetImgInd();
      if (N_ClassIcon(img).isNull() && N_OwnPicture(img, true).isNull()) undrawn.insert(img);
    }
    ASSERT_TRUE(p3test::SaveWindowsSideBySide({w}, P3_ARTIFACTS_DIR, "archive-window-class-icons.png"));

    // a box with its caller's caption and a help context
    {
      const auto watch = WhenModal([&](QWidget* m) {
        caption = p3::FromQString(m->windowTitle());
        help = m->findChild<QAbstractButton*>("HelpButton") != nullptr;
        (void)QTest::qWaitForWindowExposed(m, 3000);
        QTest::qWait(50);
        // the box under a title bar with its caption (no window manager
        // draws one on the test display)
        const QPixmap box = m->grab();
        QImage shot(box.width() + 2, box.height() + 24, QImage::Format_RGB32);
        shot.fill(QColor(200, 210, 230));
        {
          QPainter p(&shot);
          p.setPen(Qt::black);
          p.drawText(QRect(6, 0, shot.width() - 6, 22), Qt::AlignVCenter | Qt::AlignLeft, m->windowTitle());
          p.drawPixmap(1, 23, box);
        }
        shot.save(QString::fromStdString(std::string(P3_ARTIFACTS_DIR) + "/captioned-box.png"));
        ClickButtonOf(m, QMessageBox::Ok);
      });
      K_ShowMessage(p3::Ru("Блок не выбран"), p3::Ru("Редактор блока"), K_msWarning, 0);
    }
    // without a caption: the program's name
    {
      const auto watch = WhenModal([&](QWidget* m) {
        plainCaption = p3::FromQString(m->windowTitle());
        ClickButtonOf(m, QMessageBox::Ok);
      });
      K_ShowMessage("Done");
    }
    // a fault of the tree's links: an error box
    {
      const auto watch = WhenModal([&](QWidget* m) {
        if (auto* box = qobject_cast<QMessageBox*>(m)) helpText = p3::FromQString(box->text());
        ClickButtonOf(m, QMessageBox::Ok);
      });
      if (const auto& show = K_UDErrorHooks().ShowError) show("Absent owner found to object X");
    }
  });
  EXPECT_EQ(rc, 0);
  EXPECT_GT(items, 3);
  EXPECT_TRUE(undrawn.empty()) << testing::PrintToString(undrawn);
  EXPECT_EQ(caption, p3::Ru("Редактор блока"));
  EXPECT_TRUE(help);
  EXPECT_FALSE(plainCaption.empty());
  EXPECT_EQ(plainCaption, p3::ChangeFileExt(p3::ExtractFileName(p3::ExeFileName()), ""));
  EXPECT_EQ(helpText, "Absent owner found to object X");
  EXPECT_TRUE(K_AppForms().empty());
}

namespace {

// The path from root (left out) to the first object under it (depth first,
// each object once) that is is; empty when none.
std::vector<TN_UDBase*> FindObject(TN_UDBase* root, const std::function<bool(TN_UDBase*)>& is) {
  std::set<TN_UDBase*> seen;
  std::vector<TN_UDBase*> path;
  std::function<bool(TN_UDBase*)> walk = [&](TN_UDBase* o) {
    if (!o || !seen.insert(o).second) return false;
    if (o != root) path.push_back(o);
    if (o != root && is(o)) return true;
    for (int i = 0; i < o->DirLength(); ++i)
      if (walk(o->DirChild(i))) return true;
    if (o != root) path.pop_back();
    return false;
  };
  walk(root);
  return path;
}

// The object's item shown in the archive window's tree page (the path's
// objects expanded), scrolled to; the point a click on it takes.
bool PointAtObject(TK_FormArchive* w, const std::vector<TN_UDBase*>& path, QPoint& at) {
  QTreeWidgetItem* item = nullptr;
  for (TN_UDBase* o : path) {
    if (!QTest::qWaitFor([&] { return (item = ItemOf(w->TreePage, o)) != nullptr; }, 2000)) return false;
    if (o != path.back()) w->TreePage->VTreeFrame->RequestExpand(item, true, {});
  }
  if (!item) return false;
  QTreeWidget* view = w->TreePage->VTreeFrame->TreeView;
  view->scrollToItem(item);
  QTest::qWait(50);
  const QRect r = view->visualItemRect(item);
  at = QPoint(r.left() + 30, r.center().y());
  return true;
}

// The window's place in the display's stacking order of top-level windows
// (higher is nearer the front); -1 when not there.
int StackPlace(WId window) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  int place = -1;
  if (!xcb_connection_has_error(c)) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
      const xcb_window_t* kids = xcb_query_tree_children(t);
      for (int i = 0; i < xcb_query_tree_children_length(t); ++i)
        if (kids[i] == xcb_window_t(window)) place = i;
      std::free(t);
    }
  }
  xcb_disconnect(c);
  return place;
}

// A right click on the object in the tree page and a click on the object
// menu's item captioned caption.
void ChooseFromObjectMenu(TK_FormArchive* w, const std::vector<TN_UDBase*>& path, const QString& caption) {
  QPoint at;
  ASSERT_TRUE(PointAtObject(w, path, at)) << [&] {
    std::string r;
    for (TN_UDBase* o : path) r += o->ObjName.str() + (ItemOf(w->TreePage, o) ? "(shown)/" : "/");
    return r;
  }();
  QWidget* vp = w->TreePage->VTreeFrame->TreeView->viewport();
  QTest::mouseClick(vp, Qt::LeftButton, {}, at);
  QTest::mouseClick(vp, Qt::RightButton, {}, at);
  TN_UObjFrame* common = N_CommonUObjFrame();
  ASSERT_TRUE(common && common->PopupMenu);
  QMenu* menu = common->PopupMenu;
  ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 3000));
  QAction* item = nullptr;
  for (QAction* a : menu->actions())
    if (a->isVisible() && a->text() == caption) item = a;
  ASSERT_NE(item, nullptr) << caption.toStdString() << " not among " << [menu] {
    std::string r;
    for (QAction* a : menu->actions())
      if (a->isVisible()) r += "\"" + a->text().toStdString() + "\" ";
    return r;
  }();
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

// "Создать Атлас" clicked in the main window on the sample's table and
// settings typed into its fields (the run's warnings answered): the atlas
// is made.
void MakeSampleAtlas(TK_FormKovra* main) {
  main->TabFileFrame->SetFileName(SampleTable());
  main->IniFileFrame->SetFileName(SampleSettings());
  // the atlas folder there already (else the run asks to make it)
  fs::create_directories(p3::Cp1251ToUtf8(p3::ShownPath(K_ExpandFileName("(#OutFiles#)Atlas"))));
  {
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->close();
    });
    answer.start(50);
    QTest::mouseClick(main->BtOk, Qt::LeftButton);
  }
  ASSERT_EQ(p3::Cp1251ToUtf8(main->StatusText()).rfind("Создан Атлас", 0), 0u)
      << p3::Cp1251ToUtf8(main->StatusText());
}

// The main window shown at the screen's corner, the sample's atlas made.
void StartWithSampleAtlas(TK_FormKovra*& main) {
  main = MainForm();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main, 5000));
  main->move(0, 0);
  ASSERT_NO_FATAL_FAILURE(MakeSampleAtlas(main));
}

}  // namespace

// The atlas made from the sample by "Создать Атлас", its objects reached
// through the archive window's object menu as a user reaches them: the
// data-vector editor of the population vector finds "9780780" and shows a
// special value as its caption (the sample settings' "Нет данных"), the
// code-space editor finds
// "Algeria" and the code "036" (each editor freshly opened); the site editor
// opens modally, its windows' objects with their classes' drawn icons
// (site-editor-icons.png), and a real click on the main window behind it
// (the X server's own pointer) brings the editor to the front.
TEST_F(KovraTest, SampleAtlasEditorsFindShowCaptionsAndTheModalSiteEditorComesForward) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is not installed (scripts/deps)";
  std::vector<std::string> searches;
  std::string noDataShown;
  bool siteModal = false, behindBefore = false, editorInFront = false;
  int siteWindows = 0;
  std::string typedOverName;
  std::set<int> undrawnSite;  // image indexes of the site editor's windows drawn as numbered tiles
  const int rc = RunInProgramWindows([&] {
    TK_FormKovra* main = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartWithSampleAtlas(main));
    TK_FormArchive* w = OpenArchiveWindowByButton();
    ASSERT_NE(w, nullptr);
    w->move(main->frameGeometry().right() + 20, 0);
    ASSERT_NE(K_CurArchive, nullptr);

    // the population vector: "9780780" found, a missing value shown by its
    // caption
    const std::vector<TN_UDBase*> pop = FindObject(K_CurArchive, [](TN_UDBase* o) {
      return o->ObjName.view() == "Pop" && dynamic_cast<TK_UDVector*>(o) && !dynamic_cast<TK_UDDCSSpace*>(o);
    });
    ASSERT_FALSE(pop.empty());
    ChooseFromObjectMenu(w, pop, "Edit UDVector");
    ASSERT_TRUE(QTest::qWaitFor([] { return K_UDVectorForm() && K_UDVectorForm()->isVisible(); }, 5000));
    TK_FormUDVector* vf = K_UDVectorForm();
    (void)QTest::qWaitForWindowExposed(vf, 3000);
    {
      const SearchResult f = FindThroughMenu(vf->MenuBar, vf->MnEdit, vf->DataFrame, "9780780");
      searches.push_back("9780780 -> " + (f.found ? f.cellText : "not found: " + f.warning));
    }
    TK_FrameRAVectorEdit* g = vf->DataFrame;
    for (int32_t r = 0; r < g->GetDataRowInd(-1) && noDataShown.empty(); ++r)
      for (int32_t c = 0; c < int32_t(g->Data->Columns.size()); ++c) {
        const std::string t = p3::Cp1251ToUtf8(g->CellText(c, r));
        if (t == "Нет данных" || t.find("E15") != std::string::npos || t.find("e+15") != std::string::npos)
          noDataShown = t;
      }
    ASSERT_TRUE(p3test::SaveWindowsSideBySide({vf}, P3_ARTIFACTS_DIR, "vector-editor-special-value.png"));
    vf->close();

    // the code space of the sample's map: "Algeria" and "036" found
    const std::vector<TN_UDBase*> space = FindObject(K_CurArchive, [](TN_UDBase* o) {
      auto* s = dynamic_cast<TK_UDDCSpace*>(o);
      return s && s->IndexOfCode("036") >= 0 && s->IndexOfCode("012") >= 0;
    });
    ASSERT_FALSE(space.empty());
    for (const char* text : {"Algeria", "036"}) {
      ClickArchiveMenu(w, "EditCodeSpace");
      ASSERT_TRUE(QTest::qWaitFor([] { return K_DCSpaceEditorForm() && K_DCSpaceEditorForm()->isVisible(); }, 5000));
      TK_FormDCSpace* sf = K_DCSpaceEditorForm();
      (void)QTest::qWaitForWindowExposed(sf, 3000);
      ASSERT_EQ(sf->Space, space.back());
      const SearchResult f = FindThroughMenu(sf->MenuBar, sf->MnEdit, sf->FrameRAEdit, text);
      searches.push_back(text + std::string(" -> ") + (f.found ? f.cellText : "not found: " + f.warning));
      if (f.found && std::string(text) == "Algeria") {
        // a capital typed over the name found (Shift pressed first) is
        // stored with it ("Запомнить")
        TK_FrameRAEdit* g = sf->FrameRAEdit;
        const int32_t col = g->CurGridCol, row = g->CurGridRow;
        TypeIntoCell(g, col, row, "Xyz", p3test::ByLetter);
        QTest::mouseClick(sf->BtApply, Qt::LeftButton);
        QTest::qWait(50);
        int32_t dc = -1, dr = -1;
        g->GetDataPos(col, row, dc, dr);
        typedOverName = p3::Cp1251ToUtf8(g->CellText(dc, dr));
      }
      QPointer<TK_FormDCSpace> closing(sf);
      sf->close();
      ASSERT_TRUE(QTest::qWaitFor([closing] { return !closing || !closing->isVisible(); }, 3000));
    }

    // the site editor, modal; the main window clicked behind it
    const std::vector<TN_UDBase*> site = FindObject(K_CurArchive, [](TN_UDBase* o) { return o->CI() == 203; });
    ASSERT_FALSE(site.empty());
    const auto watch = WhenModal(
        [&](QWidget* ed) {
          siteModal = true;
          (void)QTest::qWaitForWindowExposed(ed, 3000);
          // its windows' objects show their classes' drawn icons
          if (auto* site = qobject_cast<TK_FormQzBase*>(ed); site && site->FrameRAEdit) {
            TK_FrameRAEdit* g = site->FrameRAEdit;
            const int32_t col = g->IndexOfColumn("UDWWinObj");
            for (int32_t r = 0; col >= 0 && g->CellPtr(col, r); ++r)
              if (TN_UDBase* o = K_GetUDRefAt(g->CellPtr(col, r))) {
                ++siteWindows;
                const int img = o->GetImgInd();
                if (N_ClassIcon(img).isNull() && N_OwnPicture(img, true).isNull()) undrawnSite.insert(img);
              }
            (void)p3test::SaveWindowsSideBySide({ed}, P3_ARTIFACTS_DIR, "site-editor-icons.png");
          }
          // over the main window's lower part, the main window raised above
          // it by the display (as a click on it would with a window manager)
          ed->move(main->x() + 40, main->y() + main->height() / 2);
          QTest::qWait(100);
          std::system(("xdotool windowraise " + std::to_string(main->winId())).c_str());
          (void)QTest::qWaitFor([&] { return StackPlace(main->winId()) > StackPlace(ed->winId()); }, 2000);
          behindBefore = StackPlace(main->winId()) > StackPlace(ed->winId());
          // a real click (the X server's pointer) on the main window
          const QPoint p = main->mapToGlobal(QPoint(main->width() / 2, main->height() - 10));
          const std::string click =
              "xdotool mousemove --sync " + std::to_string(p.x()) + " " + std::to_string(p.y()) + " click 1";
          EXPECT_EQ(std::system(click.c_str()), 0) << click;
          editorInFront = QTest::qWaitFor(
              [&] { return StackPlace(ed->winId()) > StackPlace(main->winId()) && QApplication::activeWindow() == ed; },
              3000);
          QGuiApplication::primaryScreen()->grabWindow(0).save(
              QString::fromStdString(std::string(P3_ARTIFACTS_DIR) + "/site-editor-in-front.png"));
          ed->close();
        },
        [](QWidget* m) { return qobject_cast<TN_BaseForm*>(m) != nullptr; });
    ChooseFromObjectMenu(w, site, "Edit WEB Site Description");
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(searches, (std::vector<std::string>{"9780780 -> 9780780", "Algeria -> Algeria", "036 -> 036"}));
  EXPECT_EQ(noDataShown, "Нет данных");
  EXPECT_EQ(typedOverName, "Xyz");
  EXPECT_TRUE(siteModal);
  EXPECT_GT(siteWindows, 0);
  EXPECT_TRUE(undrawnSite.empty()) << testing::PrintToString(undrawnSite);
  EXPECT_TRUE(behindBefore) << "the main window was not raised over the editor";
  EXPECT_TRUE(editorInFront) << "the site editor stayed behind the main window clicked";
  EXPECT_TRUE(K_AppForms().empty());
}

// The record-array editors the object menu opens ("Edit Params", "Edit Data
// Sys") open at the size their content needs, as far as the screen allows:
// every tool bar whole (no caption cut, no overflow button) unless it needs
// more than the screen's width, inside the screen. Picture:
// record-array-editors.png.
TEST_F(KovraTest, RecordArrayEditorsFromTheObjectMenuOpenWithTheirToolBarsWhole) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  std::vector<std::string> cut;
  int opened = 0;
  const int rc = RunInProgramWindows([&] {
    TK_FormArchive* w = OpenArchiveWindowByButton();
    ASSERT_NE(w, nullptr);
    w->move(40, 40);
    const std::vector<TN_UDBase*> arr = FindObject(K_CurArchive, [](TN_UDBase* o) {
      return o->DirLength() == 0 && K_IsUDRArray(o) && !dynamic_cast<TK_UDVector*>(o);
    });
    ASSERT_FALSE(arr.empty());
    std::vector<QPixmap> shots;
    for (const char* item : {"Edit Params", "Edit Data Sys"}) {
      // the editor's tool bars and place, as it first shows
      const auto look = [&](QWidget* shown) {
        ++opened;
        (void)QTest::qWaitForWindowExposed(shown, 3000);
        QTest::qWait(100);
        for (QToolBar* tb : shown->findChildren<QToolBar*>())
          // a tool bar wider than the screen may stay cut
          if (tb->isVisible() && !tb->actions().isEmpty() && tb->width() < tb->sizeHint().width() &&
              shown->width() < shown->screen()->availableGeometry().width())
            cut.push_back(std::string(item) + ": " + p3::FromQString(tb->objectName()) + " " +
                          std::to_string(tb->width()) + " < " + std::to_string(tb->sizeHint().width()));
        const QRect work = shown->screen()->availableGeometry();
        if (!work.contains(shown->frameGeometry())) cut.push_back(std::string(item) + ": outside the screen");
        shots.push_back(shown->grab());
        shown->close();
      };
      const std::set<QWidget*> before = VisibleWindows();
      bool modal = false;
      {
        const auto watch = WhenModal([&](QWidget* m) {
          modal = true;
          look(m);
        });
        ChooseFromObjectMenu(w, arr, item);
      }
      if (modal) continue;
      QWidget* shown = nullptr;
      (void)QTest::qWaitFor(
          [&] {
            for (QWidget* v : VisibleWindows())
              if (!before.count(v) && qobject_cast<TN_BaseForm*>(v)) shown = v;
            return shown != nullptr;
          },
          5000);
      ASSERT_NE(shown, nullptr) << item;
      look(shown);
    }
    ASSERT_TRUE(p3test::SideBySide(shots).save(
        QString::fromStdString(std::string(P3_ARTIFACTS_DIR) + "/record-array-editors.png")));
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(opened, 2);
  EXPECT_TRUE(cut.empty()) << testing::PrintToString(cut);
  EXPECT_TRUE(K_AppForms().empty());
}

namespace {

// The section of the installed program ini (data/p3r.ini) as program-ini
// text, to start the program with.
std::string InstalledIniSection(const char* section) {
  std::ifstream in(std::string(P3_DATA) + "/p3r.ini", std::ios::binary);
  std::string r, line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') inside = line == "[" + std::string(section) + "]";
    if (inside) r += line + "\r\n";
  }
  return r;
}

// The item of obj in a tree frame (nullptr when not shown).
QTreeWidgetItem* FrameItemOf(TN_VTreeFrame* frame, TN_UDBase* obj) {
  QTreeWidget* view = frame->TreeView;
  for (QTreeWidgetItemIterator it(view); *it; ++it)
    if (TN_VNode* n = frame->TreeView->ItemData(TN_TreeViewQt::T(*it)); n && n->VNUDObj == obj) return *it;
  return nullptr;
}

// The object at the path's end clicked in the tree frame, its parents
// expanded on the way.
bool ClickInFrame(TN_VTreeFrame* frame, const std::vector<TN_UDBase*>& path) {
  QTreeWidgetItem* item = nullptr;
  for (TN_UDBase* o : path) {
    if (!QTest::qWaitFor([&] { return (item = FrameItemOf(frame, o)) != nullptr; }, 2000)) return false;
    if (o != path.back()) frame->RequestExpand(item, true, {});
  }
  frame->TreeView->scrollToItem(item);
  QTest::qWait(50);
  const QRect r = frame->TreeView->visualItemRect(item);
  QTest::mouseClick(frame->TreeView->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 30, r.center().y()));
  return true;
}

// The combo box's item chosen: its list opened by a click, the name typed
// there (the list goes to the first item it starts), the arrow keys to the
// item itself, Enter.
void ChooseInCombo(QComboBox* cb, const QString& text) {
  const int i = cb->findText(text);
  ASSERT_GE(i, 0) << text.toStdString();
  QTest::mouseClick(cb, Qt::LeftButton);
  QAbstractItemView* list = cb->view();
  ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }, 3000));
  QTest::qWait(50);
  p3test::TypeKeys(list, text);
  for (int k = 0; k < cb->count() && list->currentIndex().row() != i; ++k)
    QTest::keyClick(list, list->currentIndex().row() < i ? Qt::Key_Down : Qt::Key_Up);
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([list] { return !list->isVisible(); }, 3000));
  ASSERT_EQ(cb->currentText(), text);
}

// The grid column whose header reads exactly caption (0 when none).
int32_t ColumnCaptioned(TK_FrameRAEdit* g, const std::string& caption) {
  for (int32_t c = 1; c < int32_t(g->ColInds.size()); ++c)
    if (p3::Cp1251ToUtf8(g->HeaderText(true, c)) == caption) return c;
  return 0;
}

// A plane's vector slot bound as a user binds it: the slot's cell clicked,
// Enter, and in the object chooser the vector clicked and OK.
void BindSlot(TK_FrameRAEdit* planes, const char* slot, const std::vector<TN_UDBase*>& vector, bool& chosen) {
  const int32_t col = ColumnCaptioned(planes, slot);
  ASSERT_GT(col, 0) << slot;
  const auto watch = WhenModal([&](QWidget* m) {
    auto* d = qobject_cast<TK_FormSelectUDB*>(m);
    ASSERT_NE(d, nullptr) << m->metaObject()->className();
    (void)QTest::qWaitForWindowExposed(d, 3000);
    if (ClickInFrame(d->VTreeFrame, vector) && d->BtOK->isEnabled()) chosen = true;
    QTest::mouseClick(chosen ? d->BtOK : d->BtCancel, Qt::LeftButton);
  });
  QTest::mouseClick(planes->SGrid->viewport(), Qt::LeftButton, {}, p3test::CellCentre(planes, col, 1));
  QTest::keyClick(planes->SGrid, Qt::Key_Return);
  QTest::qWait(50);
}

}  // namespace

// A correlation portrait made from the program as a user makes one: the
// atlas made from the sample, the tree editor's "New" with the portrait's
// class and record type pasted into the archive, the portrait opened by a
// double click in the archive window's tree page, a plane's X and Y bound
// to two of the atlas's vectors through the object chooser, the plane
// enabled by a click on its check box, "Применить", then "Просмотр
// изображения ...": the picture draws a point per territory and no message
// box comes up. The tree editor's data-tree page and the portrait editor
// open at the size their content needs, inside the screen. Pictures:
// portrait-from-the-program.png, data-tree-page.png.
TEST_F(KovraTest, APortraitMadeInTheProgramDrawsItsPointsAndItsWindowsOpenAtTheirContentSize) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  Restart(InstalledIniSection("QzCorPict"));
  ASSERT_NE(N_CurMemIni, nullptr);
  ASSERT_FALSE(N_CurMemIni->ReadString("QzCorPict", "TemplateArchive", "").empty());
  p3test::MessageBoxWatch boxes;
  std::vector<std::string> sizes;  // windows not at their content's size
  bool xChosen = false, yChosen = false, enabled = false;
  size_t pointsDrawn = 0, territories = 0;
  int markerPixels = 0;
  const int rc = RunInProgramWindows([&] {
    TK_FormKovra* main = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartWithSampleAtlas(main));
    // the run's own warning about the sample's layout (a window "left"
    // missing) is the atlas side's, not the portrait's
    boxes.Texts.clear();
    TK_FormArchive* w = OpenArchiveWindowByButton();
    ASSERT_NE(w, nullptr);
    w->move(main->frameGeometry().right() + 20, 0);
    const QRect work = w->screen()->availableGeometry();
    // a window at its first show: inside the screen, every tool bar whole,
    // as large as its content asks (within two thirds of the screen; a
    // window its grid fits, byHint false, at least as its layout's minimum)
    const auto fitted = [&](const char* name, QWidget* win, bool byHint) {
      const QSize need = byHint ? win->sizeHint().boundedTo(work.size() * 2 / 3) : win->minimumSizeHint();
      std::string wrong;
      if (!work.contains(win->frameGeometry())) wrong += " outside the screen";
      if (win->width() < need.width() || win->height() < need.height()) wrong += " smaller than its content";
      for (QToolBar* tb : win->findChildren<QToolBar*>())
        if (tb->isVisible() && !tb->actions().isEmpty() && tb->width() < tb->sizeHint().width())
          wrong += " tool bar cut";
      if (!wrong.empty())
        sizes.push_back(std::string(name) + " " + std::to_string(win->width()) + "x" + std::to_string(win->height()) +
                        " at " + std::to_string(win->x()) + "," + std::to_string(win->y()) + ", needs " +
                        std::to_string(need.width()) + "x" + std::to_string(need.height()) + ":" + wrong);
    };

    // the tree editor and its data-tree page ("View": "Page")
    ClickArchiveMenu(w, "UDTreeEditor");
    TK_FormTreeEdit* te = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<TK_FormTreeEdit*>(t); e && e->isVisible()) te = e;
          return te != nullptr;
        },
        5000));
    (void)QTest::qWaitForWindowExposed(te, 3000);
    const auto showTab = [te](const char* tab) {
      QTabBar* bar = te->PageControl->tabBar();
      for (int i = 0; i < bar->count(); ++i)
        if (bar->tabText(i) == tab) QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
      QTest::qWait(50);
    };
    // the data-tree page first, closed again: the click in the archive
    // window's tree page then makes that tree the one Paste puts into
    showTab("View");
    QTest::mouseClick(te->bnPage, Qt::LeftButton);
    TN_DTree1Page* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TN_DTree1Page*>(t); p && p->isVisible() && p->isFloating() && p != w->TreePage)
              page = p;
          return page != nullptr;
        },
        5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page, 3000));
    QTest::qWait(100);
    fitted("data-tree page", page, true);
    ASSERT_TRUE(p3test::SaveWindowsSideBySide({page}, P3_ARTIFACTS_DIR, "data-tree-page.png"));
    page->close();

    // "New": the portrait's class and record type, pasted beside the
    // archive's first object clicked in the tree page
    ASSERT_GT(K_CurArchive->DirLength(), 0);
    QPoint at;
    ASSERT_TRUE(PointAtObject(w, {K_CurArchive->DirChild(0)}, at));
    // the archive window comes forward as a click on it brings it (a window
    // manager's work)
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 3000));
    QTest::mouseClick(w->TreePage->VTreeFrame->TreeView->viewport(), Qt::LeftButton, {}, at);
    te->raise();
    te->activateWindow();
    showTab("Edit");
    ASSERT_NO_FATAL_FAILURE(ChooseInCombo(te->cbUObjType, "TK_UDQzCorPict"));
    ASSERT_NO_FATAL_FAILURE(ChooseInCombo(te->cbSPLType, "TK_QzCorPict"));
    QTest::mouseClick(te->bnNewPaste, Qt::LeftButton);
    const std::vector<TN_UDBase*> pict =
        FindObject(K_CurArchive, [](TN_UDBase* o) { return dynamic_cast<TK_UDQzCorPict*>(o) != nullptr; });
    ASSERT_FALSE(pict.empty()) << "no portrait pasted" << K_TreeEditBeeps << " cur " << (K_CurVTree ? K_CurVTree->RootUObj->ObjName.str() : "none") << " focus " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "-") << " active " << (N_ActiveBasePage ? N_ActiveBasePage->Caption() : "-") << FindObject(K_ArchsRootObj, [](TN_UDBase* o) { return dynamic_cast<TK_UDQzCorPict*>(o) != nullptr; }).size();

    te->close();

    // its editor: a double click in the tree page
    ASSERT_TRUE(PointAtObject(w, pict, at));
    QTest::mouseDClick(w->TreePage->VTreeFrame->TreeView->viewport(), Qt::LeftButton, {}, at);
    TK_FormUDQzCorPict* ed = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const auto open = p3test::OpenForms<TK_FormUDQzCorPict>();
          ed = open.empty() ? nullptr : open.back();
          return ed != nullptr;
        },
        5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ed, 3000));
    QTest::qWait(100);
    fitted("portrait editor", ed, false);
    if (ed->PLanesFrame->SGrid->verticalScrollBar()->isVisible()) sizes.push_back("portrait editor: its planes cut");

    // X and Y: two vectors of one table of the atlas
    const std::vector<TN_UDBase*> births = FindObject(K_CurArchive, [](TN_UDBase* o) {
      return o->ObjName.view() == "Births" && dynamic_cast<TK_UDVector*>(o) && !dynamic_cast<TK_UDDCSSpace*>(o);
    });
    const std::vector<TN_UDBase*> deaths = FindObject(K_CurArchive, [](TN_UDBase* o) {
      return o->ObjName.view() == "Deaths" && dynamic_cast<TK_UDVector*>(o) && !dynamic_cast<TK_UDDCSSpace*>(o);
    });
    ASSERT_FALSE(births.empty());
    ASSERT_FALSE(deaths.empty());
    TK_FrameRAEdit* planes = ed->PLanesFrame;
    ASSERT_NO_FATAL_FAILURE(BindSlot(planes, "X", births, xChosen));
    ASSERT_NO_FATAL_FAILURE(BindSlot(planes, "Y", deaths, yChosen));
    // the vectors' names shown whole in their cells
    for (const char* slot : {"X", "Y"}) {
      const int32_t c = ColumnCaptioned(planes, slot);
      int32_t dc = -1, dr = -1;
      planes->GetDataPos(c, 1, dc, dr);
      const QString shown = p3::ToQString(planes->CellText(dc, dr));
      if (shown.isEmpty() || planes->SGrid->columnWidth(c - 1) < planes->SGrid->fontMetrics().horizontalAdvance(shown))
        sizes.push_back(std::string("planes grid: ") + slot + " shows \"" + shown.toStdString() + "\" in " +
                        std::to_string(planes->SGrid->columnWidth(c - 1)) + " px");
    }
    // the plane enabled: its check box clicked
    const int32_t on = ColumnCaptioned(planes, "Вкл.");
    if (on > 0) {
      QTest::mouseClick(planes->SGrid->viewport(), Qt::LeftButton, {}, p3test::CellCentre(planes, on, 1));
      QTest::qWait(50);
      enabled = ed->Plane(0) && (ed->Plane(0)[0] & K_cppeEnabled);
    }
    QTest::mouseClick(ed->BtApply, Qt::LeftButton);
    QTest::qWait(50);
    p3test::ClickToolButton(ed->ToolBar, ed->ShowQzCorPict);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ed->PictForm && ed->PictForm->isVisible(); }, 5000));
    TK_FormViewComp* pf = ed->PictForm;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pf, 3000));
    QTest::qWait(200);
    if (auto* ctx = dynamic_cast<TK_PrepCorPictCompContext*>(pf->PrepContext.get()))
      for (const auto& texts : ctx->PlaneTexts) pointsDrawn += texts.size();
    // the territories with both values
    auto* bx = dynamic_cast<TK_UDVector*>(births.back());
    territories = bx ? size_t(bx->VLength()) : 0;
    // the markers: dark pixels inside the plot, away from the header above
    // and the axes' labels at the left and the bottom (its grid lines are
    // light)
    const QImage shot = pf->RFrame->grab().toImage();
    for (int y = shot.height() * 3 / 10; y < shot.height() * 8 / 10; ++y)
      for (int x = shot.width() * 3 / 10; x < shot.width() * 95 / 100; ++x)
        if (shot.pixelColor(x, y).value() < 80) ++markerPixels;
    ASSERT_TRUE(p3test::SaveWindowsSideBySide({ed, pf}, P3_ARTIFACTS_DIR, "portrait-from-the-program.png"));
    pf->close();
    ed->close();
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(xChosen && yChosen) << xChosen << yChosen;
  EXPECT_TRUE(enabled) << "no check box enables the plane";
  EXPECT_GT(pointsDrawn, 0u);
  EXPECT_GT(territories, 0u);
  EXPECT_GT(markerPixels, 200);
  EXPECT_TRUE(sizes.empty()) << testing::PrintToString(sizes);
  EXPECT_TRUE(boxes.Texts.empty()) << testing::PrintToString(boxes.Texts);
  EXPECT_TRUE(K_AppForms().empty());
}
