// The windows of the program reached in one start of it as a user reaches
// them: the program starts with its own start-up and windowed branch (no
// hook put in by the test) with the sample's archive named by Archive= (a
// copy of data/sample/document_settings.sdt, so that nothing is written
// into the source tree), which opens the archive window with it current;
// the few objects the sample does not hold (a chart panel, a vector, an
// action component, a lines layer, a font) are put into it. Each row of
// the table opens one window by its road (the archive window's menus, a
// double click or a right click in its tree page and the object menu that
// shows, the buttons and items of the window it opened; a modal window is
// looked at while it is open, then closed) and checks what shows that it
// opened and holds data. Each window's picture is saved as
// <build>/artifacts/census-NN.png; a row that fails names its window and
// road.
//
// The windows of the program's forms, editors and viewers (66), which the
// rows count against (a row names its window as below):
//   form framework: text editor; selection from a list; file-name form;
//     name and alias dialog; string edit and string select dialog; message
//     dialog; web browser form; object selection dialog (tree); object path
//     form (tree); plain text editor; rich text editor; record-array editor;
//     data delivery form; search and replace dialog
//   code spaces: code dimension editor; element set editor; correspondence
//     editor; code space editor; subspace editor; element-link form;
//     projection editor; data vector editor; subspace table editor;
//     relation editor (object); relation editor (bare array); relation view;
//     data-block editor (object); data-block editor (bare array); extended
//     data-block editor
//   atlas: atlas generator main window; atlas folder editor; script events
//     editor; atlas table editor (its wizard pages first); column
//     correspondence form; text-file viewer; record table editor; web site
//     editor; web cartogram editor; correlation portrait editor; portrait
//     parameters form; portrait value table
//   geometry: non-linear convertor
//   components and raster frames: component view window; raster window;
//     raster frame options; four-coefficient editor; affine coefficients
//     editor; vector layer editor; export window; page setup
//   editors: component parameters (record-array editor form); scalar,
//     point and rectangle value editors; two-dimensional editor; parameter
//     dialog; colour form; help window; memo window; tree editor; its six
//     flag dialogs (visual flags, object flags, directory user flags, entry
//     user flags, entry flags, control data)
// The font dialog of "Edit LogFont" is the system's own; it has its row
// too, beyond the 66. The affine editors are the eight- and the
// four-coefficient ones; a six-coefficient affine editor is no window of
// the program (six coefficients are only read from texts), so it is not
// among the 66. The object path form (tree) has no user road: its only
// opener is the "..." of the object frame on the shared menu form, which
// is never shown; it has no row.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QPointer>
#include <QMenuBar>
#include <QMessageBox>
#include <filesystem>
#include <set>
#include <QFontDialog>
#include <QHeaderView>
#include <QStyle>
#include <QMenu>
#include <QPlainTextEdit>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/program_windows.h"
#include "app/ui/archive_window.h"
#include "app/ui/main_form.h"
#include "atlas/portrait.h"
#include "atlas/system_types.h"
#include "codes/data_spaces.h"
#include "codes/data_vectors.h"
#include "codes/ui/vector_editors.h"
#include "comp/action_component.h"
#include "comp/document_fragments.h"
#include "comp/panel.h"
#include "comp/table_component.h"
#include "draw/font_objects.h"
#include "editors/ui/color_editing.h"
#include "editors/ui/dock_pages.h"
#include "editors/ui/flag_dialogs.h"
#include "editors/ui/help_window.h"
#include "editors/ui/matrix_editor.h"
#include "editors/ui/object_selector.h"
#include "editors/ui/params_dialog.h"
#include "editors/ui/record_array_form.h"
#include "editors/ui/tree_editor.h"
#include "editors/ui/value_editors.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/file_name_frame.h"
#include "forms/ui/text_editors.h"
#include "geo/lines_layer.h"
#include "geo/ui/convertor_form.h"
#include "geom/points.h"
#include "raster/raster_frame.h"
#include "raster/ui/affine_editors.h"
#include "raster/ui/frame_options_window.h"
#include "raster/ui/frame_widget.h"
#include "raster/ui/launch_routines.h"
#include "raster/ui/portrait_editor.h"
#include "raster/ui/raster_window.h"
#include "raster/ui/vector_editor_window.h"
#include "platform/files.h"
#include "tree/archives.h"
#include "tree/typed_values.h"
#include "atlas/ui/editor_forms.h"
#include "atlas/ui/record_table_editor.h"
#include "atlas/maps.h"
#include "codes/dimension_classes.h"
#include "codes/space_indexes.h"
#include "codes/ui/block_forms.h"
#include "codes/ui/relation_forms.h"
#include "codes/ui/relation_frames.h"
#include "raster/ui/export_window.h"
#include "raster/ui/page_setup.h"
#include "spl/compiler.h"
#include "tree/record_lists.h"
#include "grid_typing.h"
#include "codes/ui/dimension_editor.h"
#include "codes/ui/space_editor.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/record_editor.h"
#include "forms/ui/search_replace.h"
#include "forms/ui/value_delivery.h"
#include "forms/ui/grid_frame.h"
#include "codes/ui/table_editor.h"
#include "forms/ui/tree_select.h"
#include "atlas/ui/folder_editor.h"
#include "atlas/ui/site_editor.h"
#include "atlas/ui/cartogram_editor.h"
#include "atlas/ui/table_editor.h"
#include "atlas/ui/wizard_pages.h"
#include "atlas/ui/text_viewer.h"
#include "atlas/data_objects.h"
#include <QClipboard>
#include <QComboBox>
#include <QTableWidget>
#include <QButtonGroup>
#include "codes/ui/link_form.h"
#include "window_shots.h"

namespace windowcensus {

using namespace kovra;
using p3test::ChooseItem;
using p3test::InTheProgram;
using p3test::MenuItem;
using p3test::OpenForms;
using p3test::OpenPopup;

namespace {

// What the rows work on: the main form and the objects put into the archive.
struct Census {
  TK_FormKovra* Form = nullptr;
  TN_UDPanel* Panel = nullptr;
  TN_UDAction* Action = nullptr;
  TK_UDVector* Vector = nullptr;
  TN_ULines* Lines = nullptr;
  TN_UDBase* Source = nullptr;
  TN_UDLogFont* Font = nullptr;
  // the archive window the start-up opened, the sample's archive in it and
  // the test's folder (copies of the sample's files)
  TK_FormArchive* Arch = nullptr;
  TN_UDBase* Sample = nullptr;
  std::string Dir;
  // the atlas generator's working archive, once an atlas was made in it
  TN_UDBase* Work = nullptr;
  // the watch that answers the program's message boxes no row expects
  p3test::MessageBoxWatch* Boxes = nullptr;
};

// Chooses the item of the popup menu with the keys; false (the menu
// closed) when there is no menu or it does not offer the item.
bool ChooseInPopup(QMenu* menu, const char* item) {
  if (!menu) return false;
  QAction* a = MenuItem(menu, item);
  if (!a || !a->isVisible() || !a->isEnabled()) {
    menu->close();
    return false;
  }
  ChooseItem(menu, a);
  return true;
}

bool FromTreePageMenu(Census& c, TN_UDBase* obj, const char* item);

// Chooses the item of the object's menu that a right click on it in the
// archive window's tree page shows; false when it is not offered.
bool FromObjectMenu(Census& c, TN_UDBase* obj, const char* item) { return FromTreePageMenu(c, obj, item); }

template <class Form>
Form* Last() {
  std::vector<Form*> open = OpenForms<Form>();
  return open.empty() ? nullptr : open.back();
}

TN_RastVCTForm* WindowTitled(const QString& title) {
  for (TN_RastVCTForm* w : OpenForms<TN_RastVCTForm>())
    if (w->windowTitle() == title) return w;
  return nullptr;
}

std::string PlainText(TN_PlainEditorForm* f) { return N_PlainEdLines(f).Text(); }

struct Row {
  const char* window;
  const char* road;
  // opens the window; nullptr when it did not open. A modal window is
  // looked at while its own loop runs and closed: open returns it then.
  std::function<QWidget*(Census&)> open;
  // what it shows; empty when it holds what it should, else what is wrong
  std::function<std::string(QWidget*, Census&)> holds;
  bool modal = false;
  // a modal window: what the user does in it once looked at (nullptr: it
  // is closed)
  std::function<void(QWidget*, Census&)> answer = nullptr;
  // a modal row whose window comes up inside other modal windows of its
  // road: the class of the one it looks at (the others are the road's)
  const char* modalClass = nullptr;
};

std::string Expect(bool ok, const std::string& what) { return ok ? std::string() : what; }


// ---- data, codes, atlas and editor windows: the steps of their roads ----

// The visible windows of the program (forms and others, no menu).
std::set<QWidget*> ShownWindows() {
  std::set<QWidget*> r;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isWindow() && !qobject_cast<QMenu*>(w)) r.insert(w);
  return r;
}

// A window of the class shown since before (waited for up to 5 s).
QWidget* NewWindowOf(const std::set<QWidget*>& before, const char* cls) {
  QWidget* found = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        for (QWidget* w : ShownWindows())
          if (!before.count(w) && w->inherits(cls)) found = w;
        return found != nullptr;
      },
      5000);
  return found;
}

// Clicks the archive window's menu on its menu bar, then its item, with
// the mouse; false when the menus do not offer it.
bool ClickArchiveMenu(Census& c, const char* action) {
  QAction* a = c.Arch ? c.Arch->MenuAction(action) : nullptr;
  if (!a || !a->isEnabled()) return false;
  QMenu* menu = nullptr;
  for (QMenu* m : {c.Arch->MnArchive, c.Arch->MnArchives, c.Arch->MnEditors, c.Arch->MnCodeSpaces})
    if (m->actions().contains(a)) menu = m;
  if (!menu) return false;
  // the archive window brought to the front first (the windows it opened
  // may cover its menu bar)
  c.Arch->raise();
  c.Arch->activateWindow();
  QTest::qWait(50);
  QTest::mouseClick(c.Arch->MainMenu, Qt::LeftButton, {}, c.Arch->MainMenu->actionGeometry(menu->menuAction()).center());
  if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000)) return false;
  QTest::qWait(50);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
  return true;
}

// The window of the class that the archive window's menu item opens.
QWidget* FromArchiveMenu(Census& c, const char* action, const char* cls) {
  const std::set<QWidget*> before = ShownWindows();
  return ClickArchiveMenu(c, action) ? NewWindowOf(before, cls) : nullptr;
}

// The object's item in the archive window's tree page, shown and scrolled
// to (its folders opened); the point a user clicks on.
bool TreePoint(Census& c, TN_UDBase* obj, QPoint& at) {
  std::vector<TN_UDBase*> path;
  for (TN_UDBase* o = obj; o && o != K_CurArchive; o = o->Owner) path.insert(path.begin(), o);
  QTreeWidgetItem* item = c.Arch ? p3test::ShowItem(c.Arch->TreePage, path) : nullptr;
  if (!item && c.Arch) {
    // an object put in since the page was built: the page rebuilt
    c.Arch->TreePage->VTreeFrame->RebuildVTree(K_CurArchive);
    item = p3test::ShowItem(c.Arch->TreePage, path);
  }
  if (!item) return false;
  c.Arch->raise();
  c.Arch->activateWindow();
  QTreeWidget* view = c.Arch->TreePage->VTreeFrame->TreeView;
  view->scrollToItem(item);
  QTest::qWait(50);
  const QRect r = view->visualItemRect(item);
  at = QPoint(r.left() + 30, r.center().y());
  return true;
}

// A double click on the object in the tree page: the window of the class it
// opens.
QWidget* DoubleClickInTree(Census& c, TN_UDBase* obj, const char* cls) {
  QPoint at;
  if (!TreePoint(c, obj, at)) return nullptr;
  const std::set<QWidget*> before = ShownWindows();
  QTest::mouseDClick(c.Arch->TreePage->VTreeFrame->TreeView->viewport(), Qt::LeftButton, {}, at);
  return NewWindowOf(before, cls);
}

// The item of the object menu that a right click on the object in the tree
// page shows, chosen with the keys; false when it is not offered.
bool FromTreePageMenu(Census& c, TN_UDBase* obj, const char* item) {
  QPoint at;
  if (!TreePoint(c, obj, at)) return false;
  QWidget* view = c.Arch->TreePage->VTreeFrame->TreeView->viewport();
  QTest::mouseClick(view, Qt::LeftButton, {}, at);
  QTest::mouseClick(view, Qt::RightButton, {}, at);
  QMenu* menu = OpenPopup();
  if (!menu) return false;
  QAction* a = MenuItem(menu, item);
  if (!a || !a->isVisible() || !a->isEnabled()) {
    menu->close();
    return false;
  }
  ChooseItem(menu, a);
  return true;
}

// The window is of the class and its caption holds the text.
std::string CaptionOf(QWidget* w, const char* cls, const QString& text) {
  if (!w->inherits(cls)) return std::string("a ") + w->metaObject()->className() + " came up";
  return Expect(w->windowTitle().contains(text), "caption \"" + w->windowTitle().toStdString() + "\"");
}

// The sample archive's object by its path under the archive.
TN_UDBase* SampleObj(Census& c, const std::string& path);

// A row of a window of the archive window's code-space menu.
// A modal one is looked at while it is open.
Row CodeMenuRow(const char* window, const char* action, const char* cls, const char* caption, bool modal = false) {
  return Row{window, "the archive window's menu \"Кодовые пространства\"",
             [=](Census& c) -> QWidget* {
               if (modal) return ClickArchiveMenu(c, action) ? c.Arch : nullptr;
               return FromArchiveMenu(c, action, cls);
             },
             [=](QWidget* w, Census&) { return CaptionOf(w, cls, QString::fromUtf8(caption)); }, modal};
}


// Chooses the window's action as a user does: from the menu of its menu
// bar that holds it (the menu opened with the mouse), else with the mouse
// on its tool button; false when neither offers it.
bool ChooseAction(QWidget* form, QAction* a) {
  if (!form || !a || !a->isEnabled()) return false;
  form->raise();
  form->activateWindow();
  QTest::qWait(50);
  for (QMenuBar* bar : form->findChildren<QMenuBar*>())
    for (QAction* top : bar->actions())
      if (QMenu* menu = top->menu(); menu && menu->actions().contains(a)) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
        if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000)) return false;
        QTest::qWait(50);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        return true;
      }
  for (QToolBar* bar : form->findChildren<QToolBar*>()) {
    QWidget* b = bar->widgetForAction(a);
    if (b && b->isVisible()) {
      QTest::mouseClick(b, Qt::LeftButton);
      return true;
    }
  }
  return false;
}

// Chooses the grid's action from the menu a right click on its cells
// shows; false when it does not offer it.
bool FromGridMenu(TK_FrameRAEdit* g, const char* action) {
  QAction* a = g ? g->Action(action) : nullptr;
  if (!a) return false;
  g->window()->raise();
  g->window()->activateWindow();
  QTest::qWait(50);
  QWidget* cells = g->SGrid->viewport();
  const QPoint at = cells->rect().center();
  QTest::mouseClick(cells, Qt::RightButton, {}, at);
  QMenu* menu = OpenPopup(10);
  if (!menu) {
    // the context menu request the window system makes of the right click
    QCursor::setPos(cells->mapToGlobal(at));
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, cells->mapToGlobal(at));
    QApplication::sendEvent(cells, &e);
    menu = OpenPopup();
  }
  if (!menu) return false;
  if (!menu->actions().contains(a) || !a->isEnabled()) {
    menu->close();
    return false;
  }
  ChooseItem(menu, a);
  return true;
}



// The object by its path under the archive.
TN_UDBase* ObjAt(TN_UDBase* root, const std::string& path) {
  TN_UDBase* o = root;
  size_t from = 0;
  while (o && from <= path.size()) {
    const size_t to = std::min(path.find('/', from), path.size());
    o = o->DirChildByObjName(path.substr(from, to - from));
    from = to + 1;
  }
  return o;
}

// In the list dialog of "Выбор текущего архива" (its list dropped down):
// the archive's line chosen with the arrow keys and Enter.
void ChooseArchiveInList(QWidget* dialog, TN_UDBase* archive) {
  auto* d = qobject_cast<TK_FormSelectFromCombo*>(dialog);
  if (!d || !archive) return;
  const int to = d->CmBList->findText(p3::ToQString(p3::ShownPath(archive->ObjAliase.str())), Qt::MatchContains);
  if (to < 0) return;
  QWidget* list = QApplication::activePopupWidget();
  QWidget* view = list ? list->findChild<QAbstractItemView*>() : nullptr;
  QWidget* keys = view ? view : static_cast<QWidget*>(d->CmBList);
  if (!list) QTest::keyClick(keys, Qt::Key_Home);
  for (int i = d->CmBList->currentIndex(); i < to; ++i) QTest::keyClick(keys, Qt::Key_Down);
  for (int i = d->CmBList->currentIndex(); i > to; --i) QTest::keyClick(keys, Qt::Key_Up);
  QTest::keyClick(keys, Qt::Key_Return);
  QTest::qWait(100);
}

// The file typed into the main window's file field (its text replaced),
// then Enter.
void TypeFileName(TN_FileNameFrame* f, const std::string& file) {
  QLineEdit* edit = f->mbFileName->lineEdit();
  f->window()->raise();
  f->window()->activateWindow();
  QTest::mouseClick(edit, Qt::LeftButton);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  p3test::TypeKeys(edit, QString::fromStdString(file));
  QTest::keyClick(edit, Qt::Key_Return);
}

// A row of an atlas object's editor that a double click on the object of
// the working archive (current) opens.
Row AtlasRow(const char* window, const char* path, const char* cls) {
  return Row{window, "a double click on the atlas object in the tree page of the working archive",
             [=](Census& c) -> QWidget* {
               TN_UDBase* o = ObjAt(c.Work, path);
               return o ? DoubleClickInTree(c, o, cls) : nullptr;
             },
             [=](QWidget* w, Census&) { return CaptionOf(w, cls, ""); }};
}

TN_UDBase* SampleObj(Census& c, const std::string& path) { return ObjAt(c.Sample, path); }

// ---- end of the steps of the data, codes, atlas and editor windows ----

// ---- tables, links and the log viewer: the steps of their roads ----

// The sample's table of people in the working archive, once an atlas was made.
constexpr const char* kPeopleTable = "UserRoot/~FWorld/~FPeople/~WTPeople";
// Its cartogram window of the population.
constexpr const char* kPopCartogram = "UserRoot/~FWorld/~FPeople/~GCGPeople/PopWC";

// A double click on the object in the tree page, for an editor that runs
// modally (the census looks at it while it runs); false when the object is
// not shown.
bool DoubleClickOn(Census& c, TN_UDBase* obj) {
  QPoint at;
  if (!obj || !TreePoint(c, obj, at)) return false;
  QTest::mouseDClick(c.Arch->TreePage->VTreeFrame->TreeView->viewport(), Qt::LeftButton, {}, at);
  return true;
}


TK_FormTreeEdit* TreeEditor(Census& c);

// A table of the census's own in the working archive's folder of the atlas,
// made as a user makes an object of a class: the folder of people clicked in
// the tree page, the tree editor's page "Edit": class "TK_UDQzTable", type
// "TK_QzTable", "Add" (beside the clicked one), "Paste" (nullptr when it was
// not made).
void ChooseInCombo(QComboBox* box, const char* text) {
  QTest::mouseClick(box, Qt::LeftButton);
  QWidget* list = nullptr;
  (void)QTest::qWaitFor([&] { return (list = QApplication::activePopupWidget()) != nullptr; }, 3000);
  QWidget* view = list ? list->findChild<QAbstractItemView*>() : nullptr;
  if (!view) return;
  QTest::keyClicks(view, text);
  QTest::keyClick(view, Qt::Key_Return);
  QTest::qWait(50);
}

TN_UDBase* NewTable(Census& c) {
  static TN_UDBase* table = nullptr;
  if (table) return table;
  TN_UDBase* folder = ObjAt(c.Work, "UserRoot/~FWorld");
  TK_FormTreeEdit* e = TreeEditor(c);
  QPoint at;
  if (!folder || !e || !TreePoint(c, ObjAt(folder, "~FPeople"), at)) return nullptr;
  QTest::mouseClick(c.Arch->TreePage->VTreeFrame->TreeView->viewport(), Qt::LeftButton, {}, at);
  e->raise();
  e->activateWindow();
  QTabBar* bar = e->PageControl->tabBar();
  for (int i = 0; i < bar->count(); ++i)
    if (bar->tabText(i) == "Edit") QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
  ChooseInCombo(e->cbUObjType, "TK_UDQzTable");
  ChooseInCombo(e->cbSPLType, "TK_QzTable");
  if (e->cbUObjType->currentText() != "TK_UDQzTable" || e->cbSPLType->currentText() != "TK_QzTable") return nullptr;
  if (e->rgWhereTo->checkedId() != K_ptAdd) return nullptr;  // "Add": beside the clicked object
  const int before = folder->DirLength();
  QTest::mouseClick(e->bnNewPaste, Qt::LeftButton);
  for (int i = before; i < folder->DirLength(); ++i)
    if (auto* t = dynamic_cast<TK_UDQzTable*>(folder->DirChild(i)); t && t->DirLength() == 0) table = t;
  return table;
}

// A fragment of a table as a user copies it: a head line, then a row a
// country by its English name (the space's third texts); its lines end in
// LF, as a Linux program puts them.
constexpr const char* kFragment = "Country\tPeople\nAfghanistan\t100\nAlbania\t200\n";
// The same with a cell that is no number, its lines ending in CR LF.
constexpr const char* kFragmentWithText = "Country\tPeople\r\nAfghanistan\t100\r\nAlbania\tn/a\r\n";
// A head line alone: no row to link.
constexpr const char* kFragmentHeadOnly = "Country\tPeople\n";

// How the wizard goes on at the element-link form: leaves it unlinked
// ("Отказ"), fills the table ("OK", then "Заполнить таблицу"), or presses its
// "OK" with no row to link and goes back.
enum class Wizard { Leave, Fill, NothingLinked };

// Goes through the new table's wizard as a user does, a step each time the
// table editor (or the link form) waits: import from the clipboard,
// "Далее >" on the start page and on the fragment's page; then either leaves
// (the link form closed unlinked: "< Назад", "Отказ"), or with Fill "OK"
// of the link form, "Заполнить таблицу" once the correspondence form is
// closed and "OK" of the filled table, or with NothingLinked (a head line
// alone) "OK" of the link form, "< Назад", "Отказ". The census looks at the
// window of its row on the way. False when the new table is not there or
// the wizard did not end.
bool ThroughTheWizard(Census& c, Wizard way) {
  TN_UDBase* table = NewTable(c);
  if (!table) return false;
  const bool fill = way == Wizard::Fill;
  QApplication::clipboard()->setText(QString::fromUtf8(
      fill ? kFragmentWithText : way == Wizard::NothingLinked ? kFragmentHeadOnly : kFragment));
  enum { Start, Fragment, Linking, Linked, Leaving, Done } phase = Start;
  // each click in a step of its own: a click may run a modal window
  auto click = [](QAbstractButton* b) { QTimer::singleShot(0, b, [b] { QTest::mouseClick(b, Qt::LeftButton); }); };
  QTimer steps;
  QObject::connect(&steps, &QTimer::timeout, [&] {
    QWidget* m = QApplication::activeModalWidget();
    if (auto* lf = qobject_cast<TK_FormDCSSLink*>(m); lf && way != Wizard::Leave && phase == Linking) {
      phase = Linked;
      click(lf->BtOK);
      return;
    }
    auto* f = qobject_cast<TK_FormQzTabEd*>(m);
    if (!f || !f->isVisible()) return;
    if (f->PnNewStart->isVisible() && phase == Start) {
      phase = Fragment;
      click(f->BtNSNext);
    } else if (f->PnImp1->isVisible() && f->BtImp1Next->isEnabled() && phase == Fragment) {
      phase = Linking;
      click(f->BtImp1Next);
    } else if (f->PnImp1->isVisible() && ((phase == Linking && way == Wizard::Leave) ||
                                          (phase == Linked && way == Wizard::NothingLinked))) {
      phase = Leaving;  // the link form closed without links
      click(f->BtImp1Back);
    } else if (f->PnNewStart->isVisible() && phase == Leaving && !fill) {
      phase = Done;
      click(f->BtNSCancel);
    } else if (f->PnImp2->isVisible() && f->BtImp2Next->isEnabled() && phase == Linked) {
      phase = Leaving;
      click(f->BtImp2Next);
    } else if (f->PnQzTab->isVisible() && phase == Leaving && fill) {
      phase = Done;
      click(f->BtOK);
    }
  });
  steps.start(20);
  const bool clicked = DoubleClickOn(c, table);
  steps.stop();
  return clicked && phase == Done;
}

// ---- end of the steps of tables, links and the log viewer ----

// ---------------------------------------------------------------------------
// raster, map-editor and tree-editor windows: the roads of their rows
// (the archive window's tree page and menus, the tree editor's buttons, the
// grid keys of the record-array editor, dialogs opened from dialogs).

TK_UDQzCorPict* Portrait();

// A folder stored as an archive section of its own, put into the archive
// before the archive window first shows.
TN_UDBase* SectionFolder() {
  static TN_UDBase* folder = nullptr;
  if (!folder) {
    folder = K_CurArchive->AddOneChild(new TN_UDBase);
    folder->ObjName = p3::HString("Regions");
    folder->ObjFlags |= 0x20;  // stored separately
    folder->ObjInfo = p3::HString("regions.sdt");
  }
  return folder;
}


// The archive window, opened by the main window's button "Архив …".
TK_FormArchive* ArchiveWindow(Census& c) {
  TK_FormArchive* w = K_ArchiveWindow();
  if (w && w->isVisible()) return w;
  Portrait();  // both shown in the tree page from its start
  SectionFolder();
  QTest::mouseClick(c.Form->BtArchive, Qt::LeftButton);
  w = K_ArchiveWindow();
  return w && QTest::qWaitForWindowExposed(w, 5000) ? w : nullptr;
}

// The item of a child of the current archive in the archive window's tree
// page, scrolled into view (nullptr when not shown).
QTreeWidgetItem* TreeItem(TK_FormArchive* w, TN_UDBase* obj) {
  TN_TreeViewQt* view = w->TreePage->VTreeFrame->TreeView;
  for (QTreeWidgetItemIterator it(view); *it; ++it)
    if (TN_VNode* n = view->ItemData(TN_TreeViewQt::T(*it)); n && n->VNUDObj == obj) {
      view->scrollToItem(*it);
      QTest::qWait(20);
      return *it;
    }
  return nullptr;
}

// Clicks the object's item in the tree page with the button; false when
// the object is not shown.
bool ClickInTree(Census& c, TN_UDBase* obj, Qt::MouseButton button) {
  TK_FormArchive* w = ArchiveWindow(c);
  QTreeWidgetItem* item = w ? TreeItem(w, obj) : nullptr;
  if (!item) return false;
  QTreeWidget* view = w->TreePage->VTreeFrame->TreeView;
  const QRect r = view->visualItemRect(item);
  QTest::mouseClick(view->viewport(), button, {}, QPoint(r.left() + 30, r.center().y()));
  return true;
}

// Right click on the object in the tree page, then the item of the object
// menu it shows, chosen with the keys; false when either is missing.
bool FromTreeMenu(Census& c, TN_UDBase* obj, const char* item) {
  return ClickInTree(c, obj, Qt::RightButton) && ChooseInPopup(OpenPopup(), item);
}

// The menu bar's menu opened by a click on its title, the item chosen with
// the keys.
bool FromMenuBar(QMenuBar* bar, QMenu* menu, QAction* item) {
  if (!bar || !menu || !item || !item->isEnabled()) return false;
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
  if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 3000)) return false;
  ChooseItem(menu, item);
  return true;
}

// The tree editor, opened from the archive window's "Редакторы" menu.
TK_FormTreeEdit* TreeEditor(Census& c) {
  TK_FormArchive* w = ArchiveWindow(c);
  if (!w) return nullptr;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (auto* e = qobject_cast<TK_FormTreeEdit*>(t); e && e->isVisible()) return e;
  if (!FromMenuBar(w->MainMenu, w->MnEditors, w->MenuAction("UDTreeEditor"))) return nullptr;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (auto* e = qobject_cast<TK_FormTreeEdit*>(t); e && e->isVisible())
      return QTest::qWaitForWindowExposed(e, 5000) ? e : nullptr;
  return nullptr;
}

// A "..." button of the tree editor's page: the page shown by a click on
// its tab, then the button clicked (the modal dialog is looked at by the
// census while it runs).
QWidget* TreeEditorButton(Census& c, const char* tab, QPushButton* TK_FormTreeEdit::*button) {
  TK_FormTreeEdit* e = TreeEditor(c);
  if (!e) return nullptr;
  QTabBar* bar = e->PageControl->tabBar();
  for (int i = 0; i < bar->count(); ++i)
    if (bar->tabText(i) == tab) QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
  QTest::qWait(50);
  QTest::mouseClick(e->*button, Qt::LeftButton);
  return e;
}

// A flag dialog shows the word of the edit whose "..." opened it.
std::string ShowsFlags(QWidget* m, const char* title, const QLineEdit* from, int32_t digits) {
  auto* d = qobject_cast<TK_FormDTEFlagsBase*>(m);
  if (!d || d->windowTitle() != title) return std::string("the modal window is not \"") + title + "\"";
  uint32_t word = 0;
  if (!from || !K_ReadFlagWord(p3::FromQString(from->text()), digits, word))
    return "the flag edit is unreadable";
  return Expect(d->BuildWord() == word, "the boxes do not show " + p3::FromQString(from->text()));
}

// The control data dialog of the panel's node (clicked in the tree page,
// then "Control Data" of the tree editor); with a button name, that "..."
// of the dialog is clicked as soon as the dialog runs, so the census looks
// at the flag dialog it opens, and the control data dialog is cancelled
// after it.
QWidget* ControlData(Census& c, const char* dots) {
  TK_FormTreeEdit* e = TreeEditor(c);
  if (!e || !ClickInTree(c, c.Panel, Qt::LeftButton)) return nullptr;
  QTimer through;
  bool passed = false;
  if (dots) {
    through.setInterval(0);
    QObject::connect(&through, &QTimer::timeout, [&] {
      auto* d = qobject_cast<TK_FormDTECData*>(QApplication::activeModalWidget());
      if (!d) return;
      through.stop();
      if (auto* b = d->findChild<QPushButton*>(dots)) {
        passed = true;
        QTest::mouseClick(b, Qt::LeftButton);
      }
      QTest::mouseClick(d->bnCancel, Qt::LeftButton);
    });
    through.start();
  }
  QTabBar* bar = e->PageControl->tabBar();
  for (int i = 0; i < bar->count(); ++i)
    if (bar->tabText(i) == "Edit") QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
  QTest::mouseClick(e->bnControlData, Qt::LeftButton);
  return !dots || passed ? e : nullptr;
}

// The object flags word of the control data dialog's object, and of its entry.
const QLineEdit* DialogEdit(const char* name) {
  for (QWidget* t : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<TK_FormDTECData*>(t); d && d->isVisible()) return d->findChild<QLineEdit*>(name);
  return nullptr;
}


// The grid cell of the field (a record shown field by field: the row whose
// header names it; else the column), as (grid column, grid row) from 1;
// (0, 0) when the grid shows no such field.
QPoint GridCell(TK_FrameRAEdit* g, const std::string& field) {
  const int32_t rows = g->SGrid->model()->rowCount();
  for (int32_t r = 1; r < rows; ++r)
    if (p3::Cp1251ToUtf8(g->HeaderText(false, r)) == field) return QPoint(1, r);
  if (const int32_t c = p3test::GridColOf(g, field)) {
    // a record shown with its fields in rows: the field's line is a row
    if (g->SGrid->model()->columnCount() < c) return QPoint(1, c);
    return QPoint(c, 1);
  }
  return QPoint(0, 0);
}

// Clicks the field's cell and presses Enter as a keyboard does, with Shift
// or Ctrl pressed first when asked; false when the field is not shown.
bool EnterOnCell(TK_FrameRAEdit* g, const std::string& field, Qt::KeyboardModifier mod = Qt::NoModifier) {
  const QPoint cell = GridCell(g, field);
  if (cell.x() == 0) return false;
  const QModelIndex at = g->SGrid->model()->index(cell.y() - 1, cell.x() - 1);
  g->SGrid->scrollTo(at);
  QTest::mouseClick(g->SGrid->viewport(), Qt::LeftButton, {}, g->SGrid->visualRect(at).center());
  const int modKey = mod == Qt::ShiftModifier ? Qt::Key_Shift : Qt::Key_Control;
  if (mod != Qt::NoModifier) QTest::simulateEvent(g->SGrid, true, modKey, Qt::NoModifier, QString(), false);
  QTest::simulateEvent(g->SGrid, true, Qt::Key_Return, mod, QString("\r"), false);
  QTest::simulateEvent(g->SGrid, false, Qt::Key_Return, mod, QString("\r"), false);
  if (mod != Qt::NoModifier) QTest::simulateEvent(g->SGrid, false, modKey, mod, QString(), false);
  QTest::qWait(50);
  return true;
}

// A record object of the placement record (a "Frame" of type TN_CompCoords,
// made on first use, its size 300 x 200) opened by "Edit Params" of its
// object menu: the record-array editor shows its fields one a row.
TN_RAEditForm* PlacementEditor(Census& c) {
  static TK_UDRArray* frame = nullptr;
  if (!frame) {
    frame = K_CreateUDByTypeName("TN_CompCoords", 1);
    if (!frame) return nullptr;
    frame->ObjName = p3::HString("Frame");
    static_cast<TN_CompCoords*>(frame->ElemPtr(0))->CCSize = TFPoint{300, 200};
    K_CurArchive->AddOneChild(frame);
  }
  for (TN_RAEditForm* f : OpenForms<TN_RAEditForm>())
    if (f->EditedUDObj == frame) return f;
  if (!FromObjectMenu(c, frame, "Edit Params")) return nullptr;
  TN_RAEditForm* f = Last<TN_RAEditForm>();
  return f && QTest::qWaitForWindowExposed(f, 5000) ? f : nullptr;
}

// The value editor window of the class opened from the placement record's
// field by Shift+Enter.
template <class Form>
Form* ValueEditor(Census& c, const std::string& field) {
  TN_RAEditForm* ed = PlacementEditor(c);
  if (!ed || !EnterOnCell(ed->RAEditFrame, field, Qt::ShiftModifier)) return nullptr;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<Form*>(t); f && f->isVisible()) return f;
  return nullptr;
}


// Shows the page of the tab widget that holds w, by a click on its tab.
void ShowTabOf(QWidget* w) {
  for (QWidget* page = w; page && page->parentWidget(); page = page->parentWidget()) {
    auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
    if (!tabs || tabs->indexOf(page) < 0) continue;
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tabs->indexOf(page)).center());
    QTest::qWait(50);
    return;
  }
}


// A small text file of the census's own (in a folder of its own), typed
// into the main window's table file field, then the field's right-click
// menu item chosen with the keys; false when either is missing.
bool FromFileFieldMenu(Census& c, const char* item) {
  static QTemporaryDir folder;
  const QString name = folder.filePath("census.txt");
  if (!QFile::exists(name)) {
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write("Census text\r\n");
  }
  QLineEdit* edit = c.Form->TabFileFrame->mbFileName->lineEdit();
  QTest::mouseClick(edit, Qt::LeftButton);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  p3test::TypeKeys(edit, name);
  QTest::mouseClick(edit, Qt::RightButton, {}, edit->rect().center());
  QMenu* menu = OpenPopup(10);
  if (!menu) {  // the context menu request the window system makes of the click
    const QPoint at = edit->rect().center();
    QCursor::setPos(edit->mapToGlobal(at));
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
    QApplication::sendEvent(edit, &e);
    menu = OpenPopup();
  }
  return ChooseInPopup(menu, item);
}


// A correlation portrait of the census's own (no planes yet), put into the
// archive before the archive window first shows.
TK_UDQzCorPict* Portrait() {
  static TK_UDQzCorPict* pict = nullptr;
  if (!pict) {
    pict = dynamic_cast<TK_UDQzCorPict*>(K_CreateUDByTypeName("TK_QzCorPict", 1, K_UDQzCorPictCI, false));
    if (!pict) return nullptr;
    pict->ObjName = p3::HString("Portrait");
    K_CurArchive->AddOneChild(pict);
  }
  return pict;
}

// The portrait's editor, opened by a double click on it in the tree page.
TK_FormUDQzCorPict* PortraitEditor(Census& c) {
  for (TK_FormUDQzCorPict* f : OpenForms<TK_FormUDQzCorPict>()) return f;
  TK_FormArchive* w = ArchiveWindow(c);
  QTreeWidgetItem* item = w ? TreeItem(w, Portrait()) : nullptr;
  if (!item) return nullptr;
  QTreeWidget* view = w->TreePage->VTreeFrame->TreeView;
  const QRect r = view->visualItemRect(item);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 30, r.center().y()));
  TK_FormUDQzCorPict* ed = Last<TK_FormUDQzCorPict>();
  return ed && QTest::qWaitForWindowExposed(ed, 5000) ? ed : nullptr;
}

// A table component of the census's own (5 columns by 3 rows of default
// cell texts) and its parameter editor, opened by "Edit Component" of its
// object menu and shown at its individual view (the view kept in the ini
// may be another).
TN_RAEditForm* TableEditor(Census& c) {
  static TN_UDTable* table = nullptr;
  if (!table) {
    table = new TN_UDTable;
    table->ObjName = p3::HString("Prices");
    table->SetDefParams();
    K_CurArchive->AddOneChild(table);
  }
  TN_RAEditForm* ed = nullptr;
  for (TN_RAEditForm* f : OpenForms<TN_RAEditForm>())
    if (f->EditedUDObj == table) ed = f;
  if (!ed) {
    if (!FromObjectMenu(c, table, "Edit Component")) return nullptr;
    ed = Last<TN_RAEditForm>();
    if (!ed || !QTest::qWaitForWindowExposed(ed, 5000)) return nullptr;
  }
  if (!ed->aCompIndivParams->isChecked()) p3test::ClickToolButton(ed->ToolBarComp, ed->aCompIndivParams);
  QTest::qWait(50);
  return ed;
}

// Every text the grid shows, its cells one after another.
QStringList GridTexts(TK_FrameRAEdit* g) {
  QStringList texts;
  const QAbstractItemModel* m = g->SGrid->model();
  for (int r = 0; r < m->rowCount(); ++r)
    for (int col = 0; col < m->columnCount(); ++col) texts << m->index(r, col).data().toString();
  return texts;
}

// A text fragment of the census's own whose export parameters name an HTML
// page in a folder of its own, so "View Component" writes that page and
// shows it in the web browser form. The desktop's opener of the test's
// program start only writes down the address it is given (the fixture's
// opened.txt): no browser starts and nothing leaves the machine.
struct WebPage {
  QTemporaryDir folder;
  TN_UDTextFragm* Fragment = nullptr;
  std::string Page() const { return folder.filePath("census.htm").toStdString(); }
};

WebPage& CensusPage() {
  static WebPage w;
  if (w.Fragment) return w;
  auto* f = new TN_UDTextFragm;
  f->ObjName = p3::HString("Report");
  f->SetDefParams();
  f->GetStaticParams()->CTextFragm.TFBody.Assign("Census page");
  TK_RArray* params = K_RCreateByTypeName("TN_ExpParams", 1);
  K_PutRArrayAt(f->GetStaticParams()->CCompBase.CBExpParams.Raw, params);
  static_cast<TN_ExpParams*>(params->ElemPtr(0))->EPFileName.Assign(w.Page());
  K_CurArchive->AddOneChild(f);
  w.Fragment = f;
  return w;
}

std::string FileText(const std::string& name) {
  QFile f(QString::fromStdString(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// ---- records, relations, exports and the rest: the steps of their roads ----

// An object of the census's own put into the archive, and the tree page
// rebuilt to show it (as its rebuild does).
void PutIntoArchive(TN_UDBase* obj) {
  K_CurArchive->AddOneChild(obj);
  if (TK_FormArchive* w = K_ArchiveWindow(); w && w->TreePage) w->TreePage->VTreeFrame->RebuildVTree(K_CurArchive);
}

// A record-array object of three placement records, put into the archive on
// first use.
TK_UDRArray* ThreeRecords() {
  static TK_UDRArray* records = nullptr;
  if (!records) {
    records = K_CreateUDByTypeName("TN_CompCoords", 3);
    if (!records) return nullptr;
    records->ObjName = p3::HString("Frames");
    PutIntoArchive(records);
  }
  return records;
}

// The record-array editor of the three records, opened by "Edit Params" of
// their object menu.
TN_RAEditForm* RecordsEditor(Census& c) {
  TK_UDRArray* records = ThreeRecords();
  for (TN_RAEditForm* f : OpenForms<TN_RAEditForm>())
    if (f->EditedUDObj == records) return f;
  if (!records || !FromObjectMenu(c, records, "Edit Params")) return nullptr;
  TN_RAEditForm* f = Last<TN_RAEditForm>();
  return f && f->EditedUDObj == records && QTest::qWaitForWindowExposed(f, 5000) ? f : nullptr;
}

// The first two records selected as a keyboard user does: a click on the
// first record's first cell, then Shift (pressed first) and the arrow key
// towards the next record.
bool SelectTwoRecords(TK_FrameRAEdit* g) {
  const QModelIndex first = g->SGrid->model()->index(0, 0);
  if (!first.isValid()) return false;
  g->window()->raise();
  g->window()->activateWindow();
  QTest::mouseClick(g->SGrid->viewport(), Qt::LeftButton, {}, g->SGrid->visualRect(first).center());
  const Qt::Key next = g->Modes.Has(K_ramFieldsInCols) ? Qt::Key_Down : Qt::Key_Right;
  QTest::simulateEvent(g->SGrid, true, Qt::Key_Shift, Qt::NoModifier, QString(), false);
  QTest::keyClick(g->SGrid, next, Qt::ShiftModifier);
  QTest::simulateEvent(g->SGrid, false, Qt::Key_Shift, Qt::ShiftModifier, QString(), false);
  QTest::qWait(50);
  return true;
}

// A double click on the object in the tree page that opens a modal window:
// the census looks at it while it runs.
QWidget* DoubleClickToModal(Census& c, TN_UDBase* obj) {
  QPoint at;
  if (!obj || !TreePoint(c, obj, at)) return nullptr;
  QTest::mouseDClick(c.Arch->TreePage->VTreeFrame->TreeView->viewport(), Qt::LeftButton, {}, at);
  return c.Arch;
}

// A record table of the census's own: its row type (a caption and a count)
// and its own record come as a small script unit; two rows.
TK_UDRPTab* RecordTable() {
  static TK_UDRPTab* table = nullptr;
  if (table) return table;
  TK_UDUnit* unit = nullptr;
  const std::string types =
      "unit CensusTableTypes;\n"
      "type TCensusRow = record\n  Caption: String;\n  Count: Integer;\nend;\n"
      "type TCensusTable = record\n  RowType: TypeCode;\n  RowCI: Integer;\nend;\n";
  if (!K_CompileSPLUnitText(types, unit, true)) return nullptr;
  table = dynamic_cast<TK_UDRPTab*>(K_CreateUDByTypeName("TCensusTable", 1, K_UDRPTabCI, false));
  if (!table) return nullptr;
  const TK_SPLDataType rowType = K_FindSPLTypeCode("TCensusRow");
  const int32_t rowClass = K_UDRArrayCI;
  std::memcpy(table->ElemPtr(0), &rowType, 8);
  std::memcpy(static_cast<uint8_t*>(table->ElemPtr(0)) + 8, &rowClass, 4);
  table->ObjName = p3::HString("Stations");
  for (const auto& [name, count] : {std::pair{"Moscow", 12}, std::pair{"Tula", 3}}) {
    TN_UDBase* row = K_AddRPTabRow(table, "Row");
    if (!row) return nullptr;
    K_QzSetStr(static_cast<TK_UDRArray*>(row)->ElemPtr(0), name);
    std::memcpy(static_cast<uint8_t*>(static_cast<TK_UDRArray*>(row)->ElemPtr(0)) + 4, &count, 4);
  }
  PutIntoArchive(table);
  return table;
}

// A record-array object of the census's own (the plain class, no editor of
// its own) that holds a bare array of the type: a relation, a data block, a
// list of scripts.
TK_UDRArray* BareArray(const char* name, TK_SPLDataType type, int32_t count) {
  TK_UDRArray* o = type.TypeCode ? K_CreateUDByTypeCode(count, K_UDRArrayCI, true, type) : nullptr;
  if (!o || !o->R) return nullptr;
  o->ObjName = p3::HString(name);
  PutIntoArchive(o);
  return o;
}

// Chooses the window's action as a user does: ChooseAction's menus and tool
// buttons, or, for a tool button the narrow tool bar hides, the bar's "››"
// button clicked and the action chosen in what it shows.
bool ChooseToolAction(QWidget* form, QAction* a) {
  if (ChooseAction(form, a)) return true;
  for (QToolBar* bar : form->findChildren<QToolBar*>()) {
    QToolButton* more = bar->widgetForAction(a) ? bar->findChild<QToolButton*>("qt_toolbar_ext_button") : nullptr;
    if (!more || !more->isVisible()) continue;
    // the hidden buttons' menu runs its own loop: its item is chosen in it
    bool picked = false;
    QTimer inMenu;
    inMenu.setInterval(20);
    QObject::connect(&inMenu, &QTimer::timeout, [&] {
      auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!m) return;
      inMenu.stop();
      picked = m->actions().contains(a);
      if (picked) ChooseItem(m, a);
      else m->close();
    });
    inMenu.start();
    QTest::mouseClick(more, Qt::LeftButton);
    (void)QTest::qWaitFor([&] { return !inMenu.isActive(); }, 3000);
    inMenu.stop();
    return picked;
  }
  return false;
}

// A code dimension of the census's own, of three regions.
TK_UDCDIM* Regions() {
  static TK_UDCDIM* d = [] {
    TK_UDCDIM* dim = TK_UDCDIM::CreateAndInit("Regions", K_CurArchive, "Regions");
    dim->SetElemCount(3);
    dim->SetFullCSDim(3);
    // its codes and names: the record's first two string arrays
    const char* const texts[2][3] = {{"N", "M", "S"}, {"North", "Middle", "South"}};
    for (int k = 0; k < 2; ++k)
      if (TK_RArray* a = K_GetRArrayAt(static_cast<uint8_t*>(dim->R->FirstElemPtr()) + 4 * k))
        for (int32_t i = 0; i < 3 && i < a->ElemCount; ++i) K_QzSetStr(a->ElemPtr(i), texts[k][i]);
    return dim;
  }();
  return d;
}

// A bare relation over the regions: two tuples, the first and the third.
TK_UDRArray* BareRelation() {
  static TK_UDRArray* o = [] {
    TK_UDRArray* r = BareArray("Links", K_GetCDRelType(), 0);
    const p3::HRef dim = p3::HeapRef(Regions());
    TK_RArray* rel = r ? K_CreateCDRelRArray(&dim, 1, K_cdrSet, true) : nullptr;
    if (!rel) return r;
    rel->ASetColsRows(1, 2);
    const int32_t tuples[] = {0, 2};
    std::memcpy(rel->ElemPtr(0), tuples, sizeof tuples);
    TK_RArray* old = r->R.get();
    r->R = rel;
    TK_RArray::ARelease(old);
    return r;
  }();
  return o;
}

// In the object selection dialog that runs: the object's item clicked, then
// "OK" (a top item of the dialog's tree).
void ChooseInSelectDialog(TN_UDBase* obj, bool& chosen) {
  auto* d = qobject_cast<TK_FormSelectUDB*>(QApplication::activeModalWidget());
  if (!d) return;
  TN_TreeViewQt* view = d->VTreeFrame->TreeView;
  for (QTreeWidgetItemIterator it(view); *it; ++it)
    if (TN_VNode* n = view->ItemData(TN_TreeViewQt::T(*it)); n && n->VNUDObj == obj) {
      view->scrollToItem(*it);
      const QRect r = view->visualItemRect(*it);
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 30, r.center().y()));
      chosen = true;
      break;
    }
  QTest::mouseClick(chosen ? d->BtOK : d->BtCancel, Qt::LeftButton);
}

// The open relation view (a window of its own, not a form of the program's list).
TK_FormCDRelShow* RelationView() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* v = dynamic_cast<TK_FormCDRelShow*>(w); v && v->isVisible()) return v;
  return nullptr;
}

TK_UDRArray* BareBlock() {
  static TK_UDRArray* o = [] {
    TK_UDRArray* b = BareArray("Values", K_FindSPLTypeCode("TK_CSDBDouble"), 0);
    if (b) {
      b->R->SetCountUDRefs();  // the block holds its axes
      K_InitDBlockAxes(b->R.get(), 0, 0, 3);
    }
    return b;
  }();
  return o;
}

TK_UDRArray* Scripts() {
  static TK_UDRArray* o = [] {
    TK_UDRArray* list = BareArray("Scripts", K_FindSPLTypeCode("TK_QzWebScript"), 1);
    if (list) K_QzSetStr(list->ElemPtr(0), "onload");
    return list;
  }();
  return o;
}

// A cartogram window of the atlas made (one with data), found below the
// working archive; its folders are the owners the tree page opens.
TK_UDQzWCartWin* CartogramWindow(TN_UDBase* root) {
  std::vector<TN_UDBase*> todo{root};
  std::set<TN_UDBase*> seen;
  while (!todo.empty()) {
    TN_UDBase* o = todo.back();
    todo.pop_back();
    if (!o || !seen.insert(o).second) continue;
    if (auto* w = dynamic_cast<TK_UDQzWCartWin*>(o); w && w->GetLayerVector(0) && w->Owner) return w;
    for (int i = o->DirLength() - 1; i >= 0; --i) todo.push_back(o->DirChild(i));
  }
  return nullptr;
}

// The export window of the cartogram: the cartogram window opened in its
// editor by a double click in the tree page (the working archive current),
// then the editor's tool button "Печатать карту ...".
TN_ExpComponentForm* CartogramExport(Census& c) {
  if (TN_ExpComponentForm* f = Last<TN_ExpComponentForm>()) return f;
  TK_UDQzWCartWin* cart = c.Work ? CartogramWindow(c.Work) : nullptr;
  auto* ed = cart ? qobject_cast<TK_FormUDQzWebCart*>(DoubleClickInTree(c, cart, "TK_FormUDQzWebCart")) : nullptr;
  if (!ed || !QTest::qWaitForWindowExposed(ed, 5000) || !ChooseToolAction(ed, ed->PrintMap)) return nullptr;
  TN_ExpComponentForm* f = nullptr;
  (void)QTest::qWaitFor([&f] { return (f = Last<TN_ExpComponentForm>()) != nullptr; }, 5000);
  return f;
}

// A row that makes the archive current: the archive window's "Архивы",
// "Выбор текущего архива", the archive chosen in the list.
Row CurrentArchiveRow(const char* window, TN_UDBase* Census::*archive) {
  return Row{window, "the archive window's \"Архивы\": choosing the current archive",
             [](Census& c) -> QWidget* { return ClickArchiveMenu(c, "SelectCur") ? c.Arch : nullptr; },
             [archive](QWidget* w, Census& c) {
               return Expect(qobject_cast<TK_FormSelectFromCombo*>(w) != nullptr && c.*archive != nullptr,
                             "not the list dialog");
             },
             true, [archive](QWidget* w, Census& c) { ChooseArchiveInList(w, c.*archive); }};
}

// ---- end of the steps of the records, relations, exports and the rest ----

const Row kRows[] = {
    {"raster window (TN_RastVCTForm)", "object menu of a panel: \"View Component\"",
     [](Census& c) -> QWidget* {
       if (!FromObjectMenu(c, c.Panel, "View Component")) return nullptr;
       return WindowTitled("Chart");
     },
     [](QWidget* w, Census&) {
       TN_Rast1Frame& F = static_cast<TN_RastVCTForm*>(w)->RFrame->RFrame;
       return Expect(N_IRectSize(F.BufRect()) == TPoint{300, 200} && F.SrcPRect == F.BufRect(),
                     "the whole 300x200 panel is not in view");
     }},
    {"raster frame options (TN_RFrameOptionsForm)", "the raster window's tool button \"Options  ...\"",
     [](Census&) -> QWidget* {
       TN_RastVCTForm* win = WindowTitled("Chart");
       QWidget* button = win ? win->ToolBar1->widgetForAction(win->RFrame->aShowOptionsForm) : nullptr;
       if (!button) return nullptr;
       QTest::mouseClick(button, Qt::LeftButton);
       return Last<TN_RFrameOptionsForm>();
     },
     [](QWidget* w, Census&) {
       TN_RastVCTForm* win = WindowTitled("Chart");
       return Expect(win && static_cast<TN_RFrameOptionsForm*>(w)->RFrame == &win->RFrame->RFrame,
                     "not the options of the window's frame");
     }},
    {"four-coefficient editor (TN_AffCoefs4Form, modal)", "the options window's button \"U2P\"",
     [](Census&) -> QWidget* {
       TN_RFrameOptionsForm* o = Last<TN_RFrameOptionsForm>();
       if (!o || !o->bnEditU2P) return nullptr;
       for (QWidget* page = o->bnEditU2P->parentWidget(); page; page = page->parentWidget())
         if (auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget() ? page->parentWidget()->parentWidget() : nullptr)) {
           tabs->setCurrentWidget(page);
           break;
         }
       QTest::qWait(50);
       QTest::mouseClick(o->bnEditU2P, Qt::LeftButton);
       return o;  // the editor was looked at while it was open
     },
     [](QWidget* w, Census&) {
       auto* e = qobject_cast<TN_AffCoefs4Form*>(w);
       if (!e) return std::string("the modal window is not the four-coefficient editor");
       return Expect(!e->edCxSx->text().trimmed().isEmpty(), "no coefficients shown");
     },
     true},
    {"memo window (TN_MemoForm)", "the raster frame's numbered status line (mode 0x10)",
     [](Census&) -> QWidget* {
       TN_RastVCTForm* win = WindowTitled("Chart");
       if (!win) return nullptr;
       win->RFrame->RFrame.ShowString(0x10, "Census line");
       return N_MemoFormIfOpen();
     },
     [](QWidget* w, Census&) {
       return Expect(static_cast<TN_MemoForm*>(w)->Memo->toPlainText() == "  Census line", "the line is not shown");
     }},
    {"object info (TN_PlainEditorForm)", "object menu of a panel: \"View Info (+Ctrl - SysInfo)\"",
     [](Census& c) -> QWidget* {
       if (!FromObjectMenu(c, c.Panel, "View Info (+Ctrl - SysInfo)")) return nullptr;
       return Last<TN_PlainEditorForm>();
     },
     [](QWidget* w, Census&) {
       return Expect(PlainText(static_cast<TN_PlainEditorForm*>(w)).find("Chart") != std::string::npos,
                     "the panel's name is not in the info");
     }},
    {"fields as text (TN_PlainEditorForm)", "object menu of a vector: \"View Fields\"",
     [](Census& c) -> QWidget* {
       if (!FromObjectMenu(c, c.Vector, "View Fields")) return nullptr;
       return Last<TN_PlainEditorForm>();
     },
     [](QWidget* w, Census&) {
       return Expect(!PlainText(static_cast<TN_PlainEditorForm*>(w)).empty(), "no fields shown");
     }},
    {"component parameters (TN_RAEditForm)", "object menu of a panel: \"Edit Component\"",
     [](Census& c) -> QWidget* {
       if (!FromObjectMenu(c, c.Panel, "Edit Component")) return nullptr;
       return Last<TN_RAEditForm>();
     },
     [](QWidget* w, Census& c) {
       auto* ed = static_cast<TN_RAEditForm*>(w);
       if (ed->EditedUDObj != c.Panel) return std::string("not the panel's parameters");
       // its first size is what its content needs (the tool bars in full)
       // within the screen, the grid without a horizontal scroll bar
       const int need = std::min(ed->layout()->sizeHint().width(), ed->screen()->availableGeometry().width());
       if (ed->width() < need)
         return "its content is cut: " + std::to_string(ed->width()) + "x" + std::to_string(ed->height()) +
                " for a need of " + std::to_string(need) + " pixels";
       return Expect(!ed->RAEditFrame->SGrid->horizontalScrollBar()->isVisible(), "the grid is cut");
     }},
    {"help window (TN_HelpForm)", "the parameter editor's \"View Object Help\"",
     [](Census&) -> QWidget* {
       TN_RAEditForm* ed = Last<TN_RAEditForm>();
       if (!ed) return nullptr;
       ed->aViewObjHelp->trigger();
       return Last<TN_HelpForm>();
     },
     [](QWidget* w, Census&) {
       auto* h = static_cast<TN_HelpForm*>(w);
       return Expect(h->CurTopic == "Panel" && h->TopicText().find("Panel") != std::string::npos,
                     "not the panel's help topic");
     }},
    {"data vector editor (TK_FormUDVector)", "object menu of a vector: \"Edit UDVector\"",
     [](Census& c) -> QWidget* {
       if (!FromObjectMenu(c, c.Vector, "Edit UDVector")) return nullptr;
       return K_UDVectorForm();
     },
     [](QWidget* w, Census&) {
       auto* f = static_cast<TK_FormUDVector*>(w);
       return Expect(f->DataFrame->RowCount == 3 && f->windowTitle().contains("Population"),
                     "not the vector's three values");
     }},
    {"non-linear convertor (TN_NLConvForm)", "object menu of an action component (NonLinConv1): \"Execute Comp.\"",
     [](Census& c) -> QWidget* {
       if (!FromObjectMenu(c, c.Action, "Execute Comp.")) return nullptr;
       return N_NLConvForm;
     },
     [](QWidget* w, Census& c) {
       auto* f = static_cast<TN_NLConvForm*>(w);
       return Expect(f->NLSrcDir == c.Source && f->NLMatrConv && f->NLMatrConv->MNX == 4,
                     "not the component's folders and 4 x 4 nodes");
     }},
    {"convertor's raster window (TN_RastVCTForm)", "opened with the convertor",
     [](Census&) -> QWidget* { return WindowTitled("Non Linear Coords convertor"); },
     [](QWidget* w, Census& c) {
       return Expect(static_cast<TN_RastVCTForm*>(w)->RFrame->RFrame.RVCTreeRoot == c.Panel,
                     "not the component's map");
     }},
    {"vector layer editor (TN_CObjVectEditorForm)", "object menu of a lines layer: \"Edit CObj Coords\"",
     [](Census& c) -> QWidget* {
       if (!FromObjectMenu(c, c.Lines, "Edit CObj Coords")) return nullptr;
       return Last<TN_CObjVectEditorForm>();
     },
     [](QWidget* w, Census& c) {
       return Expect(static_cast<TN_CObjVectEditorForm*>(w)->CObj == c.Lines, "not the lines layer");
     }},
    {"affine coefficients editor (TN_AffCoefsEditorForm)", "the vector layer editor's item \"Aff. Conv. Layer\"",
     [](Census&) -> QWidget* {
       TN_CObjVectEditorForm* ed = Last<TN_CObjVectEditorForm>();
       if (!ed) return nullptr;
       ed->aAffConvLayer->trigger();
       return Last<TN_AffCoefsEditorForm>();
     },
     [](QWidget* w, Census&) {
       return Expect(bool(static_cast<TN_AffCoefsEditorForm*>(w)->OnApplyCoefs), "not bound to the layer");
     }},
    {"fields for editing (TN_PlainEditorForm)", "object menu of a panel: \"Edit Fields\"",
     [](Census& c) -> QWidget* {
       if (!FromObjectMenu(c, c.Panel, "Edit Fields")) return nullptr;
       return Last<TN_PlainEditorForm>();
     },
     [](QWidget* w, Census&) {
       return Expect(!PlainText(static_cast<TN_PlainEditorForm*>(w)).empty(), "no fields to edit");
     }},
    {"font dialog (QFontDialog, modal)", "object menu of a font object: \"Edit LogFont\"",
     [](Census& c) -> QWidget* { return FromObjectMenu(c, c.Font, "Edit LogFont") ? c.Form : nullptr; },
     [](QWidget* w, Census&) {
       auto* d = qobject_cast<QFontDialog*>(w);
       if (!d) return std::string("the modal window is not the font dialog");
       return Expect(d->currentFont().pointSizeF() > 11.5 && d->currentFont().pointSizeF() < 12.5,
                     "not the object's 12-point font");
     },
     true},
    // data, codes, atlas and editor windows
    {"atlas generator main window", "the program's start",
     [](Census& c) -> QWidget* { return c.Form; },
     [](QWidget*, Census& c) {
       return Expect(c.Form->BtOk->isVisible() && c.Form->TabFileFrame->isVisible() && c.Form->IniFileFrame->isVisible(),
                     "no file fields or no button to make the atlas");
     }},
    CodeMenuRow("code space editor", "EditCodeSpace", "TK_FormDCSpace", ""),
    CodeMenuRow("subspace editor", "EditCodeSubSpace", "TK_FormDCSSpace", "", true),
    CodeMenuRow("projection editor", "EditCodeSpaceProjection", "TK_FormDCSProjection", "", true),
    CodeMenuRow("code dimension editor", "EditUDCDim", "TK_FormUDCDim", ""),
    CodeMenuRow("element set editor", "EditUDCSDim", "TK_FormUDCSDim", ""),
    CodeMenuRow("correspondence editor", "EditUDCDCor", "TK_FormUDCDCor", ""),
    CodeMenuRow("relation editor (object)", "EditUDCDRel", "TK_FormUDCDRel", ""),
    CodeMenuRow("data-block editor (object)", "EditUDCSDBlock", "TK_FormUDCSDBlock", ""),
    CodeMenuRow("extended data-block editor", "EditUDERDBlock", "TK_FormUDERDBlock", ""),
    {"record-array editor", "a double click on the sample's records \"WordParams\" in the tree page",
     [](Census& c) { return DoubleClickInTree(c, SampleObj(c, "Document/WordParams"), "TK_FormRAEdit"); },
     [](QWidget* w, Census&) {
       auto* f = static_cast<TK_FormRAEdit*>(w);
       return Expect(f->FrameRAEdit && f->FrameRAEdit->CellText(1, 0).size() > 0, "no field shown");
     }},
    {"data delivery form", "the record-array editor's grid menu (right click): \"Рассылка данных ...\"",
     [](Census&) -> QWidget* {
       TK_FormRAEdit* f = Last<TK_FormRAEdit>();
       if (!f) return nullptr;
       const std::set<QWidget*> before = ShownWindows();
       return FromGridMenu(f->FrameRAEdit, "SendFVals") ? NewWindowOf(before, "TK_FRADataDeliveryForm") : nullptr;
     },
     [](QWidget* w, Census&) {
       auto* f = static_cast<TK_FRADataDeliveryForm*>(w);
       return Expect(f->Frame == Last<TK_FormRAEdit>()->FrameRAEdit, "not the editor's grid");
     }},
    {"name and alias dialog", "the code dimension editor's tool button \"Создать\"",
     [](Census&) -> QWidget* {
       TK_FormUDCDim* f = Last<TK_FormUDCDim>();
       return f && ChooseAction(f, f->CreateCDimA) ? f : nullptr;
     },
     [](QWidget* w, Census&) {
       auto* d = qobject_cast<TK_FormUDRename*>(w);
       return d ? Expect(!d->EdName->text().isEmpty(), "no name offered") : std::string("not the name dialog");
     },
     true},
    {"search and replace dialog", "the code space editor's \"Найти ...\"",
     [](Census&) -> QWidget* {
       TK_FormDCSpace* f = Last<TK_FormDCSpace>();
       return f && ChooseAction(f, f->FrameRAEdit->Action("Search")) ? f : nullptr;
     },
     [](QWidget* w, Census&) {
       return Expect(qobject_cast<TK_FormRASearchReplace*>(w) != nullptr, "not the search dialog");
     },
     true},
    {"string edit and string select dialog", "the component parameter editor's \"Edit Obj Info\"",
     [](Census&) -> QWidget* {
       TN_RAEditForm* f = Last<TN_RAEditForm>();
       return f && ChooseAction(f, f->aViewEditObjInfo) ? f : nullptr;
     },
     [](QWidget* w, Census&) {
       auto* d = qobject_cast<TN_StrEditForm*>(w);
       return d ? Expect(d->edStr1->isVisible(), "no edit shown") : std::string("not the string dialog");
     },
     true},
    {"object selection dialog (tree)", "the code dimension editor's button beside its list of dimensions",
     [](Census&) -> QWidget* {
       TK_FormUDCDim* f = Last<TK_FormUDCDim>();
       TK_FrameUDList* list = f ? f->findChild<TK_FrameUDList*>() : nullptr;
       if (!list || !list->BtTreeSelect->isVisible()) return nullptr;
       f->raise();
       f->activateWindow();
       QTest::mouseClick(list->BtTreeSelect, Qt::LeftButton);
       return f;
     },
     [](QWidget* w, Census&) {
       if (!qobject_cast<TK_FormSelectUDB*>(w)) return std::string("not the selection dialog");
       auto* tree = w->findChild<QTreeWidget*>();
       return Expect(tree && tree->topLevelItemCount() > 0, "no tree shown");
     },
     true},
    {"file-name form", "the code space editor's \"Экспорт ...\"",
     [](Census&) -> QWidget* {
       TK_FormDCSpace* f = Last<TK_FormDCSpace>();
       return f && ChooseAction(f, f->ExportDCSpaceA) ? f : nullptr;
     },
     [](QWidget* w, Census&) {
       auto* d = qobject_cast<TK_FormFileName*>(w);
       return d ? Expect(d->FileNameFrame->isVisible(), "no file name field") : std::string("not the file-name form");
     },
     true},
    {"text editor", "the main window's settings file typed in, \"Редактировать\" of its section",
     [](Census& c) -> QWidget* {
       TypeFileName(c.Form->IniFileFrame, c.Dir + "/settings.ini");
       if (!QTest::qWaitFor([&c] { return c.Form->BtEditIniSect->isEnabled(); }, 5000)) return nullptr;
       QTest::mouseClick(c.Form->BtEditIniSect, Qt::LeftButton);
       return c.Form;
     },
     [](QWidget* w, Census&) {
       auto* d = qobject_cast<TK_FormTextEdit*>(w);
       return d ? Expect(!d->MMemo->toPlainText().isEmpty(), "no section text") : std::string("not the text editor");
     },
     true},
    {"selection from a list",
     "an atlas made (the sample's table, \"Создать Атлас\"), the archive window's \"Архивы\": choosing the current "
     "archive (the atlas generator's)",
     [](Census& c) -> QWidget* {
       TypeFileName(c.Form->TabFileFrame, SampleTable());
       QTest::mouseClick(c.Form->BtOk, Qt::LeftButton);
       if (!QTest::qWaitFor([&c] { return !c.Form->IsRunning() && K_KovraWorkArchive(); }, 60000)) return nullptr;
       c.Work = K_KovraWorkArchive();
       return ClickArchiveMenu(c, "SelectCur") ? c.Arch : nullptr;
     },
     [](QWidget* w, Census& c) {
       auto* d = qobject_cast<TK_FormSelectFromCombo*>(w);
       if (!d) return std::string("not the list dialog");
       for (int i = 0; i < d->CmBList->count(); ++i)
         if (d->CmBList->itemText(i).contains('\\'))
           return "an archive's path shown with \\: " + p3::FromQString(d->CmBList->itemText(i));
       return Expect(d->CmBList->count() >= 2 && ObjAt(c.Work, "UserRoot/~WSTWorld"),
                     "not the open archives, or no atlas made");
     },
     true, [](QWidget* w, Census& c) { ChooseArchiveInList(w, c.Work); }},
    AtlasRow("atlas folder editor", "UserRoot/World", "TK_FormQzFolder"),
    AtlasRow("web site editor", "UserRoot/~WSTWorld", "TK_FormUDQzWebSite"),
    {"selection from a list (the sample's archive current again)", "the archive window's \"Архивы\": choosing the current archive",
     [](Census& c) -> QWidget* { return ClickArchiveMenu(c, "SelectCur") ? c.Arch : nullptr; },
     [](QWidget* w, Census&) {
       return Expect(qobject_cast<TK_FormSelectFromCombo*>(w) != nullptr, "not the list dialog");
     },
     true, [](QWidget* w, Census& c) { ChooseArchiveInList(w, c.Sample); }},

    // tables, links and the log viewer
    {"subspace table editor", "the code space editor's \"Изменить названия элементов ...\"",
     [](Census&) -> QWidget* {
       TK_FormDCSpace* f = Last<TK_FormDCSpace>();
       return f && ChooseAction(f, f->EditAliasesA) ? f : nullptr;
     },
     [](QWidget* w, Census&) {
       auto* t = qobject_cast<TK_FormUDVectorsTab*>(w);
       if (!t) return std::string("the modal window is not the subspace table editor");
       // the world's elements, one a row ("Афганистан" first)
       return Expect(t->TabDataFrame->RowCount > 100 &&
                         p3::Cp1251ToUtf8(t->TabDataFrame->Data->RowCaptions.front()).find("Афганистан") != std::string::npos,
                     "not the elements of the space's subspace");
     },
     true},
    {"selection from a list (the working archive current)", "the archive window's \"Архивы\": choosing the current archive",
     [](Census& c) -> QWidget* { return ClickArchiveMenu(c, "SelectCur") ? c.Arch : nullptr; },
     [](QWidget* w, Census&) {
       return Expect(qobject_cast<TK_FormSelectFromCombo*>(w) != nullptr, "not the list dialog");
     },
     true, [](QWidget* w, Census& c) { ChooseArchiveInList(w, c.Work); }},
    {"atlas table editor", "a double click on the atlas's table \"~WTPeople\" in the working archive's tree page",
     [](Census& c) -> QWidget* { return DoubleClickOn(c, ObjAt(c.Work, kPeopleTable)) ? c.Arch : nullptr; },
     [](QWidget* w, Census&) {
       auto* f = qobject_cast<TK_FormQzTabEd*>(w);
       if (!f) return std::string("the modal window is not the table editor");
       // the eight indicators of the sample's people table, a row a country
       return Expect(f->PnQzTab->isVisible() && f->DataFrame->Data->ColCaptions.size() == 8 &&
                         f->DataFrame->RowCount > 100,
                     "not the table's 8 columns of values");
     },
     true},
    {"web cartogram editor", "a double click on the cartogram window \"PopWC\" in the working archive's tree page",
     [](Census& c) -> QWidget* {
       TN_UDBase* o = ObjAt(c.Work, kPopCartogram);
       return o ? DoubleClickInTree(c, o, "TK_FormUDQzWebCart") : nullptr;
     },
     [](QWidget* w, Census& c) {
       auto* f = static_cast<TK_FormUDQzWebCart*>(w);
       return Expect(f->CartWin == ObjAt(c.Work, kPopCartogram) && f->ViewMap->isEnabled(),
                     "not the cartogram window's fields");
     }},
    {"atlas table editor: its wizard's start page (a new table)",
     "the tree editor's \"Paste\" of a new TK_UDQzTable beside a folder of the working archive, a double click on it",
     [](Census& c) -> QWidget* { return DoubleClickOn(c, NewTable(c)) ? c.Arch : nullptr; },
     [](QWidget* w, Census&) {
       auto* f = qobject_cast<TK_FormQzTabEd*>(w);
       if (!f) return std::string("the modal window is not the table editor");
       return Expect(f->PnNewStart->isVisible() && f->RBImport->isChecked() && f->RBEmpty->isVisible() &&
                         f->MemoNewStart->isVisible(),
                     "not the wizard's choice of the way to make the table");
     },
     true, [](QWidget* w, Census&) { QTest::mouseClick(static_cast<TK_FormQzTabEd*>(w)->BtNSCancel, Qt::LeftButton); }},
    {"element-link form", "the new table's wizard: import from the clipboard, \"Далее >\" twice",
     [](Census& c) -> QWidget* { return ThroughTheWizard(c, Wizard::Leave) ? c.Arch : nullptr; },
     [](QWidget* w, Census&) {
       auto* f = qobject_cast<TK_FormDCSSLink*>(w);
       if (!f) return std::string("the modal window is not the element-link form");
       // the fragment's two rows, found among the space's third texts
       return Expect(f->RowNames.size() == 2 && f->Inds && f->Inds->size() == 2 && (*f->Inds)[0] >= 0 &&
                         (*f->Inds)[1] >= 0 && f->Space && f->Space->ObjName.str() == "World",
                     "not the fragment's rows linked to the world's elements: " + std::to_string(f->RowNames.size()) +
                         " rows, links " + (f->Inds ? std::to_string(f->Inds->size()) + " " + std::to_string(f->Inds->empty() ? -9 : f->Inds->front()) : "-") +
                         ", space " + (f->Space ? f->Space->ObjName.str() : "-"));
     },
     true, [](QWidget* w, Census&) { QTest::mouseClick(static_cast<TK_FormDCSSLink*>(w)->BtCancel, Qt::LeftButton); },
     "TK_FormDCSSLink"},
    {"message dialog: the element-link form's \"OK\" with no row to link",
     "the new table's wizard: a head line alone imported from the clipboard, \"Далее >\" twice, \"OK\" of the "
     "element-link form",
     [](Census& c) -> QWidget* {
       // the row's own message box: looked at by the row, not answered by
       // the watch of unexpected boxes
       c.Boxes->Timer.stop();
       const bool ended = ThroughTheWizard(c, Wizard::NothingLinked);
       c.Boxes->Timer.start(50);
       return ended ? c.Arch : nullptr;
     },
     [](QWidget* m, Census&) {
       auto* box = qobject_cast<QMessageBox*>(m);
       if (!box) return std::string("the modal window is not a message box");
       return Expect(box->text() == QString::fromUtf8("Нет привязанных строк - подпространство не создано"),
                     "not the word that nothing was made: \"" + box->text().toStdString() + "\"");
     },
     true,
     [](QWidget* m, Census&) {
       if (QAbstractButton* ok = static_cast<QMessageBox*>(m)->button(QMessageBox::Ok))
         QTest::mouseClick(ok, Qt::LeftButton);
     },
     "QMessageBox"},
    {"column correspondence form (TK_FormLLCor)",
     "the new table's wizard: the rows linked (\"OK\" of the element-link form), a cell that is no number",
     [](Census& c) -> QWidget* {
       // after it the wizard fills the table: a column of the fragment's values
       if (!ThroughTheWizard(c, Wizard::Fill)) return nullptr;
       auto* t = dynamic_cast<TK_UDQzTable*>(NewTable(c));
       TK_UDQzVector* v = t ? K_GetTableVector(t, 0) : nullptr;
       return v && v->VLength() == 2 && *static_cast<double*>(v->PElem(0)) == 100 ? c.Arch : nullptr;
     },
     [](QWidget* w, Census&) {
       auto* f = qobject_cast<TK_FormLLCor*>(w);
       if (!f) return std::string("the modal window is not the correspondence form");
       return Expect(f->SGD->rowCount() == 2 && f->SGD->item(1, 1) && f->SGD->item(1, 1)->text() == "n/a" &&
                         f->SGS->rowCount() > 1,
                     "not the fragment's text \"n/a\" beside the allowed values");
     },
     true, [](QWidget* w, Census&) { QTest::mouseClick(static_cast<TK_FormLLCor*>(w)->BtOK, Qt::LeftButton); },
     "TK_FormLLCor"},
    {"text-file viewer", "the web site editor's tool button \"Просмотр протокола ...\"",
     [](Census&) -> QWidget* {
       TK_FormUDQzWebSite* f = Last<TK_FormUDQzWebSite>();
       return f && ChooseAction(f, f->WatchDump) ? f : nullptr;
     },
     [](QWidget* w, Census&) {
       auto* v = qobject_cast<TK_FormViewTextFile*>(w);
       if (!v) return std::string("the modal window is not the text-file viewer");
       // the program's protocol: the lines the atlas made wrote
       return Expect(v->Frame->Memo->toPlainText().contains(QString::fromUtf8("Создан объект")),
                     "not the protocol of the atlas made");
     },
     true},
    {"selection from a list (the sample's archive current after the tables)",
     "the archive window's \"Архивы\": choosing the current archive",
     [](Census& c) -> QWidget* { return ClickArchiveMenu(c, "SelectCur") ? c.Arch : nullptr; },
     [](QWidget* w, Census&) {
       return Expect(qobject_cast<TK_FormSelectFromCombo*>(w) != nullptr, "not the list dialog");
     },
     true, [](QWidget* w, Census& c) { ChooseArchiveInList(w, c.Sample); }},

    // raster, map-editor and tree-editor windows
    {"tree editor (TK_FormTreeEdit)", "the archive window's menu \"Редакторы\": \"Редактор БД ...\"",
     [](Census& c) -> QWidget* { return TreeEditor(c); },
     [](QWidget* w, Census&) {
       auto* e = static_cast<TK_FormTreeEdit*>(w);
       return Expect(e->windowTitle() == "Tree Editor" && e->cbUObjType->count() > 1 && e->cbSPLType->count() > 0,
                     "no class or script type listed");
     }},
    {"visual flags (TK_FormDTEVFlags, modal)", "the tree editor's page \"View\": \"...\" of \"Tree visual flags:\"",
     [](Census& c) { return TreeEditorButton(c, "View", &TK_FormTreeEdit::bnTreeVFlags); },
     [](QWidget* m, Census& c) {
       return ShowsFlags(m, "Visual Flags", TreeEditor(c)->edTreeVFlags, 4);
     },
     true},
    {"directory merge flags (TK_FormDTEDirUFlags, modal)", "the tree editor's page \"Edit\": \"...\" of \"Directory:\"",
     [](Census& c) { return TreeEditorButton(c, "Edit", &TK_FormTreeEdit::bnCurDirFlags); },
     [](QWidget* m, Census& c) {
       return ShowsFlags(m, "Directory Merge Flags", TreeEditor(c)->edCurDirFlags, 8);
     },
     true},
    {"entry update flags (TK_FormDTEDEUFlags, modal)", "the tree editor's page \"Edit\": \"...\" of \"DirEntry:\"",
     [](Census& c) { return TreeEditorButton(c, "Edit", &TK_FormTreeEdit::bnCurDEFlags); },
     [](QWidget* m, Census& c) {
       return ShowsFlags(m, "Entry Update Flags", TreeEditor(c)->edCurDEFlags, 8);
     },
     true},
    {"node control data (TK_FormDTECData, modal)", "a click on the panel in the tree page, the tree editor's \"Control Data\"",
     [](Census& c) { return ControlData(c, nullptr); },
     [](QWidget* m, Census&) {
       auto* d = qobject_cast<TK_FormDTECData*>(m);
       if (!d) return std::string("the modal window is not the control data dialog");
       return Expect(d->edObjName->text() == "Chart" && d->edObjType->text() == "TN_UDPanel",
                     "not the panel's entry and object");
     },
     true},
    {"object flags (TK_FormDTEObjFlags, modal)", "the control data dialog's \"...\" of the object's \"Properties:\"",
     [](Census& c) { return ControlData(c, "edObjFlagsDots"); },
     [](QWidget* m, Census&) { return ShowsFlags(m, "Object Flags", DialogEdit("edObjFlags"), 8); },
     true},
    {"entry flags (TK_FormDTEDEFlags, modal)", "the control data dialog's \"...\" of the entry's \"Properties:\"",
     [](Census& c) { return ControlData(c, "edDEFlagsDots"); },
     [](QWidget* m, Census&) { return ShowsFlags(m, "Entry Flags", DialogEdit("edDEFlags"), 8); },
     true},
    {"parameter dialog (TN_EditParamsForm, modal)", "a right click on the panel in the tree page: \"Rename\"",
     [](Census& c) -> QWidget* { return FromTreeMenu(c, c.Panel, "Rename") ? c.Form : nullptr; },
     [](QWidget* m, Census&) {
       auto* d = qobject_cast<TN_EditParamsForm*>(m);
       if (!d) return std::string("the modal window is not the parameter dialog");
       return Expect(d->windowTitle() == "Edit UObj Names :" && d->EPCount == 2 &&
                         qobject_cast<QLineEdit*>(d->TN_EPControls[0].EPControl) &&
                         static_cast<QLineEdit*>(d->TN_EPControls[0].EPControl)->text() == "Chart",
                     "not the panel's names");
     },
     true},
    {"section settings (TN_RAEditForm \"Global Settings\", modal)",
     "a right click on a folder stored as a section in the tree page: \"Edit Archive Section Params\"",
     [](Census& c) -> QWidget* {
       return FromTreeMenu(c, SectionFolder(), "Edit Archive Section Params") ? c.Form : nullptr;
     },
     [](QWidget* m, Census&) {
       auto* f = qobject_cast<TN_RAEditForm*>(m);
       if (!f) return std::string("the modal window is not the record-array editor");
       return Expect(f->windowTitle() == "Global Settings" && GridCell(f->RAEditFrame, "Stored Separately").x() > 0,
                     "not the section's settings");
     },
     true},
    {"text editor, modal (TN_PlainEditorForm)", "the vector layer editor's tool button \"Edit CObj Comment\"",
     [](Census&) -> QWidget* {
       TN_CObjVectEditorForm* ed = Last<TN_CObjVectEditorForm>();
       if (!ed) return nullptr;
       ed->CObj->WComment = p3::HString("Main roads");
       QTest::mouseClick(ed->tbEditCObjComment, Qt::LeftButton);
       return ed;
     },
     [](QWidget* m, Census&) {
       auto* f = qobject_cast<TN_PlainEditorForm*>(m);
       if (!f) return std::string("the modal window is not the text editor");
       return Expect(PlainText(f).find("Main roads") != std::string::npos, "not the layer's comment");
     },
     true},
    {"component parameter views (TN_RAEditForm)", "the parameter editor's tool button of the coordinates view",
     [](Census&) -> QWidget* {
       TN_RAEditForm* ed = Last<TN_RAEditForm>();
       if (!ed) return nullptr;
       p3test::ClickToolButton(ed->ToolBarComp, ed->aCompCoordsParams);
       QTest::qWait(50);
       return ed;
     },
     [](QWidget* w, Census&) {
       auto* ed = static_cast<TN_RAEditForm*>(w);
       return Expect(ed->aCompCoordsParams->isChecked() && ed->StatusText().find(", Coords") != std::string::npos &&
                         GridCell(ed->RAEditFrame, "Coords").x() > 0,
                     "not the coordinates view");
     }},
    {"record editor of a record field (TK_FormRAEdit, modal)", "Enter on the coordinates view's field \"Coords\"",
     [](Census&) -> QWidget* {
       TN_RAEditForm* ed = Last<TN_RAEditForm>();
       return ed && EnterOnCell(ed->RAEditFrame, "Coords") ? ed : nullptr;
     },
     [](QWidget* m, Census&) {
       auto* f = qobject_cast<TK_FormRAEdit*>(m);
       if (!f) return std::string("the modal window is not the record editor");
       return Expect(GridCell(f->FrameRAEdit, "CCSize").x() > 0 && GridCell(f->FrameRAEdit, "CCUserRect").x() > 0,
                     "not the fields of the panel's coordinates");
     },
     true},
    {"point value editor (TN_VPointEd1Form)", "a record's \"Edit Params\", Shift+Enter on its field \"CCSize\"",
     [](Census& c) -> QWidget* { return ValueEditor<TN_VPointEd1Form>(c, "CCSize"); },
     [](QWidget* w, Census&) {
       auto* f = static_cast<TN_VPointEd1Form*>(w);
       return Expect(f->ValueEditors.size() == 2 && f->ValueEditors[0].Value == 300 && f->ValueEditors[1].Value == 200,
                     "not the panel's 300 x 200 size");
     }},
    {"scalar value editor (TN_VScalEd1Form)", "a record's \"Edit Params\", Shift+Enter on its field \"CCAspect\"",
     [](Census& c) -> QWidget* { return ValueEditor<TN_VScalEd1Form>(c, "CCAspect"); },
     [](QWidget* w, Census&) {
       auto* f = static_cast<TN_VScalEd1Form*>(w);
       return Expect(f->ValueEditors.size() == 1 && f->windowTitle().contains("CCAspect"), "not the aspect field");
     }},
    {"rectangle value editor (TN_VRectEd1Form)", "a record's \"Edit Params\", Shift+Enter on its field \"CCUserRect\"",
     [](Census& c) -> QWidget* { return ValueEditor<TN_VRectEd1Form>(c, "CCUserRect"); },
     [](QWidget* w, Census&) {
       auto* f = static_cast<TN_VRectEd1Form*>(w);
       return Expect(f->ValueEditors.size() == 4 && f->windowTitle().contains("CCUserRect"), "not the user rectangle");
     }},
    {"colour form (TN_Color1Form, modal)", "the options window's page \"View\": a double click on the colour swatch",
     [](Census&) -> QWidget* {
       TN_RFrameOptionsForm* o = Last<TN_RFrameOptionsForm>();
       auto* view = o ? qobject_cast<TN_ColorViewFrame*>(o->frBackColor) : nullptr;
       if (!view) return nullptr;
       ShowTabOf(view);
       QTest::mouseDClick(view->edBackColor, Qt::LeftButton);
       return o;
     },
     [](QWidget* m, Census&) {
       auto* f = qobject_cast<TN_Color1Form*>(m);
       TN_RFrameOptionsForm* o = Last<TN_RFrameOptionsForm>();
       auto* view = o ? qobject_cast<TN_ColorViewFrame*>(o->frBackColor) : nullptr;
       if (!f || !view) return std::string("the modal window is not the colour form");
       return Expect(f->Color1Frame->CurColor == view->Color, "not the swatch's colour");
     },
     true},
    {"rich editor (TN_RichEditorForm)", "the main window's table file field: \"View File As Rich Text\"",
     [](Census& c) -> QWidget* {
       return FromFileFieldMenu(c, "View File As Rich Text") ? Last<TN_RichEditorForm>() : nullptr;
     },
     [](QWidget* w, Census&) {
       return Expect(static_cast<TN_RichEditorForm*>(w)->RichEdit->toPlainText().contains("Census text"),
                     "not the file's text");
     }},
    {"portrait parameters form (TK_FormQzCorPictPars)",
     "a double click on a portrait in the tree page (its editor), the editor's tool button "
     "\"Настройка параметров представления ...\"",
     [](Census& c) -> QWidget* {
       TK_FormUDQzCorPict* ed = PortraitEditor(c);
       QWidget* button = ed ? ed->ToolBar->widgetForAction(ed->ShowAllPars) : nullptr;
       if (!button) return nullptr;
       QTest::mouseClick(button, Qt::LeftButton);
       return Last<TK_FormQzCorPictPars>();
     },
     [](QWidget* w, Census&) {
       return Expect(w->windowTitle() == QString::fromUtf8("Параметры корреляционного портрета") &&
                         static_cast<TK_FormQzCorPictPars*>(w)->Editor == Last<TK_FormUDQzCorPict>(),
                     "not the portrait editor's parameters");
     }},
    // component view window (TK_FormViewComp): its road needs a made atlas
    // (the cartogram editor's "Показать карту" after "Создать Атлас"; a
    // portrait's picture needs the portrait template archive of the
    // settings), so it has its own program-start test:
    // KovraTest.TheCartogramViewShowsTheWholeMapAtItsFirstShow.
    {"two-dimensional record-array editor (TN_RAEdit2DForm)",
     "a table's \"Edit Component\" (its individual view), Enter on its field \"Cells\"",
     [](Census& c) -> QWidget* {
       TN_RAEditForm* ed = TableEditor(c);
       if (!ed || !EnterOnCell(ed->RAEditFrame, "Cells")) return nullptr;
       return Last<TN_RAEdit2DForm>();
     },
     [](QWidget* w, Census&) {
       auto* f = static_cast<TN_RAEdit2DForm*>(w);
       // the column captions whole at the first size (never resized here)
       const QHeaderView* top = f->RAEditFrame->SGrid->horizontalHeader();
       const int margin = 2 * top->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, top);
       for (int i = 0; i < top->count(); ++i) {
         const QString text = top->model()->headerData(i, Qt::Horizontal).toString().trimmed();
         if (top->sectionSize(i) < top->fontMetrics().horizontalAdvance(text) + margin)
           return "the column caption \"" + text.toStdString() + "\" cut: " + std::to_string(top->sectionSize(i)) +
                  " px for " + std::to_string(top->fontMetrics().horizontalAdvance(text) + margin);
       }
       const TK_RArray* a = f->EditedRAVar ? K_GetRArrayAt(f->EditedRAVar) : nullptr;
       const auto* last = a ? static_cast<const TN_TaCell*>(TK_RArray::ElemPtr(a, 14)) : nullptr;
       return Expect(TK_RArray::ALength(a) == 15 && K_GetSPLTypeName(a->ElemType()) == "TN_TaCell" && last &&
                         last->TaText.Str() == "Cell[2,4]" && GridTexts(f->RAEditFrame).count(" ...") == 15 &&
                         f->RAEditFrame->SGrid->model()->columnCount() == 5 &&
                         f->RAEditFrame->SGrid->model()->rowCount() == 3,
                     "not the table's 15 cells as 5 columns by 3 rows: " +
                         std::to_string(f->RAEditFrame->SGrid->model()->columnCount()) + " x " +
                         std::to_string(f->RAEditFrame->SGrid->model()->rowCount()) + ", " +
                         GridTexts(f->RAEditFrame).join('|').left(200).toStdString());
     }},
    {"web browser form (TN_WebBrForm)", "object menu of a text fragment exporting a page: \"View Component\"",
     [](Census& c) -> QWidget* {
       if (!FromObjectMenu(c, CensusPage().Fragment, "View Component")) return nullptr;
       return Last<TN_WebBrForm>();
     },
     [](QWidget* w, Census&) {
       auto* f = static_cast<TN_WebBrForm*>(w);
       const WebPage& page = CensusPage();
       const std::string address = "file://" + page.Page();
       const std::string line = address + "\n";
       const bool opened =
           QTest::qWaitFor([&] { return FileText(OpenedFile().string()).find(line) != std::string::npos; }, 3000);
       return Expect(opened && f->WebBr->text().toStdString() == address &&
                         FileText(page.Page()).find("Census page") != std::string::npos,
                     "not the written page: \"" + f->WebBr->text().toStdString() + "\"");
     }},
    // records, relations, exports and the rest
    {"message dialog (TN_MsgDialogForm, modal)",
     "a record array's \"Edit Params\", two records selected with Shift+arrow, the menu item \"Destroy Selected "
     "Records\"",
     [](Census& c) -> QWidget* {
       TN_RAEditForm* ed = RecordsEditor(c);
       if (!ed || !SelectTwoRecords(ed->RAEditFrame)) return nullptr;
       return ChooseAction(ed, ed->aEdDestroySelectedRecords) ? ed : nullptr;
     },
     [](QWidget* m, Census&) {
       auto* d = qobject_cast<TN_MsgDialogForm*>(m);
       if (!d) return std::string("the modal window is not the message form");
       return Expect(d->lbMessage->text() == "Are You shure to Destroy records from 0 to 1? " && d->bnOK->isVisible() &&
                         d->bnCancel->isVisible() && d->windowTitle().contains("Confirmation"),
                     "not the question for the two records: \"" + d->lbMessage->text().toStdString() + "\"");
     },
     true, [](QWidget* m, Census&) { QTest::mouseClick(static_cast<TN_MsgDialogForm*>(m)->bnCancel, Qt::LeftButton); }},
    {"record table editor (TK_FormUDRPTab, modal)", "a double click on a record table in the tree page",
     [](Census& c) -> QWidget* { return DoubleClickToModal(c, RecordTable()); },
     [](QWidget* m, Census&) {
       auto* f = qobject_cast<TK_FormUDRPTab*>(m);
       if (!f) return std::string("the modal window is not the record table editor");
       const QStringList texts = GridTexts(f->RARPTabFrame);
       return Expect(f->Table == RecordTable() && texts.contains("Moscow") && texts.contains("Tula") &&
                         texts.contains("12"),
                     "not the table's two rows: " + texts.join('|').left(200).toStdString());
     },
     true},
    {"relation editor (bare array) (TK_FormCDRel)", "a double click on a record array holding a bare relation",
     [](Census& c) { return DoubleClickInTree(c, BareRelation(), "TK_FormCDRel"); },
     [](QWidget* w, Census&) {
       auto* f = static_cast<TK_FormCDRel*>(w);
       return Expect(f->windowTitle().contains(QString::fromUtf8("Редактор отношения")) &&
                         f->FrameECDRel->Relation == BareRelation()->R.get() &&
                         f->FrameECDRel->FrRACDRel->GetInds().RowCount() == 2,
                     "not the object's relation of two tuples: \"" + f->windowTitle().toStdString() + "\"");
     }},
    {"relation view (TK_FormCDRelShow)",
     "the bare relation editor's tool button \"Выбрать отношение операнд ...\", the dimension chosen in the "
     "selection dialog",
     [](Census&) -> QWidget* {
       TK_FormCDRel* ed = Last<TK_FormCDRel>();
       if (!ed) return nullptr;
       bool chosen = false;
       QTimer pick;  // the dialog is answered as soon as it runs
       pick.setInterval(0);
       QObject::connect(&pick, &QTimer::timeout, [&] {
         if (!qobject_cast<TK_FormSelectUDB*>(QApplication::activeModalWidget())) return;
         pick.stop();
         ChooseInSelectDialog(Regions(), chosen);
       });
       pick.start();
       const bool clicked = ChooseToolAction(ed, ed->FrameECDRel->SelectROperand);
       const bool answered = clicked && QTest::qWaitFor([&] { return chosen; }, 5000);
       pick.stop();
       if (!answered) return nullptr;
       TK_FormCDRelShow* v = nullptr;
       (void)QTest::qWaitFor([&] { return (v = RelationView()) != nullptr; }, 5000);
       return v;
     },
     [](QWidget* w, Census&) {
       auto* v = static_cast<TK_FormCDRelShow*>(w);
       return Expect(v->windowTitle().contains(QString::fromUtf8("Отношение")) &&
                         v->FrameCDRel->CDims == std::vector<TN_UDBase*>{Regions()} &&
                         v->FrameCDRel->GetInds().RowCount() == 3,
                     "not the dimension's three elements: \"" + v->windowTitle().toStdString() + "\"");
     }},
    {"data-block editor (bare array) (TK_FormCSDBlock)", "a double click on a record array holding a bare data block",
     [](Census& c) { return DoubleClickInTree(c, BareBlock(), "TK_FormCSDBlock"); },
     [](QWidget* w, Census&) {
       auto* f = static_cast<TK_FormCSDBlock*>(w);
       return Expect(f->windowTitle().contains(QString::fromUtf8("Редактор блока данных")) && f->BlockArray &&
                         f->BlockArray->ARowCount() == 3,
                     "not the object's block of three rows: \"" + f->windowTitle().toStdString() + "\"");
     }},
    {"script events editor (TK_FormQzScript)", "a double click on a record array of page scripts",
     [](Census& c) { return DoubleClickInTree(c, Scripts(), "TK_FormQzScript"); },
     [](QWidget* w, Census&) {
       auto* f = static_cast<TK_FormQzScript*>(w);
       return Expect(f->RowEvents() == std::vector<std::string>{"onload"}, "not the list's one script");
     }},
    {"portrait value table (TK_FormQzCorPictPTab)",
     "the portrait editor's tool button \"Просмотр значений показателей ...\"",
     [](Census& c) -> QWidget* {
       TK_FormUDQzCorPict* ed = PortraitEditor(c);
       QWidget* button = ed ? ed->ToolBar->widgetForAction(ed->ShowTable) : nullptr;
       if (!button) return nullptr;
       QTest::mouseClick(button, Qt::LeftButton);
       return ed->PTabForm;
     },
     [](QWidget* w, Census&) {
       auto* t = static_cast<TK_FormQzCorPictPTab*>(w);
       return Expect(t->Editor == Last<TK_FormUDQzCorPict>() && t->PlaneTabFrame->columnCount() == 3,
                     "not the table of the portrait's plane");
     }},
    CurrentArchiveRow("selection from a list (the working archive current)", &Census::Work),
    {"export window (TN_ExpComponentForm)",
     "a double click on a cartogram window of the atlas made (its editor), the editor's tool button \"Печатать "
     "карту ...\"",
     [](Census& c) -> QWidget* { return CartogramExport(c); },
     [](QWidget* w, Census& c) {
       auto* f = static_cast<TN_ExpComponentForm*>(w);
       TK_UDQzWCartWin* cart = CartogramWindow(c.Work);
       const std::string file = p3::FromQString(f->frFName->mbFileName->currentText());
       if (file.empty() || file.find('\\') != std::string::npos)
         return "the file to write is shown as \"" + file + "\"";
       return Expect(f->RowObjects == std::vector<TN_UDBase*>{cart} && f->CurPattern != nullptr &&
                         f->RAEditFrame->rowCount() == 1,
                     "not the cartogram window's map to print");
     }},
    {"page setup (TN_PageSetupForm, modal)", "the export window's \"Параметры страницы ...\"",
     [](Census& c) -> QWidget* {
       TN_ExpComponentForm* f = CartogramExport(c);
       return f && ChooseToolAction(f, f->aPageSetup) ? f : nullptr;
     },
     [](QWidget* m, Census&) {
       auto* p = qobject_cast<TN_PageSetupForm*>(m);
       if (!p) return std::string("the modal window is not the page setup");
       // the map (300 x 200 mm) is larger than an A4 page: the page turned,
       // the map shrunk to it with its aspect, no margin below 0
       const double w = p->edImageWidth->text().toDouble(), h = p->edImageHeight->text().toDouble();
       const QLineEdit* margins[] = {p->edLeftMargin, p->edTopMargin, p->edRightMargin, p->edBottomMargin};
       std::string shown = p->lbPaperSize->text().toStdString() + ", image " + std::to_string(w) + " x " +
                           std::to_string(h) + ", margins";
       bool inside = true;
       for (const QLineEdit* e : margins) {
         shown += " " + e->text().toStdString();
         inside = inside && e->text().toDouble() >= 0;
       }
       return Expect(inside && p->rbLandscape->isChecked() && w > 250 && w <= 297.05 && std::abs(w / h - 1.5) < 0.01,
                     "not the map fitted to the turned page: " + shown);
     },
     true},
    CurrentArchiveRow("selection from a list (the sample's archive current again)", &Census::Sample),
};

}  // namespace

TEST_F(KovraTest, WindowCensusFromTheProgram) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  p3test::MessageBoxWatch boxes;
  std::vector<std::string> failed;
  int reached = 0;
  // the program is given the sample's archive as Archive= of its command
  // parameters; the archive and the settings are copies in the test's
  // folder (the start makes the folder anew)
  namespace fs = std::filesystem;
  const fs::path sample = dir / "document_settings.sdt";
  Restart("[CMDParams]\r\nArchive=" + sample.string() + "\r\n");
  // the command parameters live as long as the process: later cases start
  // without this one's archive
  const p3::ScopeExit forget([] {
    if (const int i = K_CMDParams ? K_CMDParams->IndexOfName("Archive") : -1; i >= 0) K_CMDParams->Delete(i);
  });
  fs::copy_file(std::string(P3_DATA) + "/sample/document_settings.sdt", sample);
  fs::copy_file(SampleSettings(), dir / "settings.ini");
  fs::create_directories(dir / "out" / "Atlas");  // where the atlas made goes (else the program asks)
  InTheProgram([&](TK_FormKovra* form) {
    // the sample's archive loads before its window shows: on two busy cores
    // of the checked build that took over 10 s
    ASSERT_TRUE(QTest::qWaitFor([] { return K_ArchiveWindow() && K_ArchiveWindow()->isVisible(); }, 60000));
    ASSERT_NE(K_CurArchive, nullptr);
    Census c;
    c.Form = form;
    c.Arch = K_ArchiveWindow();
    c.Sample = K_CurArchive;
    c.Dir = dir.string();
    c.Boxes = &boxes;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(c.Arch, 5000));
    c.Arch->move(form->x() + form->width() + 10, form->y());
    ASSERT_NE(SampleObj(c, "Document/WordParams"), nullptr) << "not the sample's archive";
    c.Panel = N_CreateUDPanel("Chart");
    TN_CompCoords* cc = c.Panel->GetStaticCompVis();
    cc->CCSize = TFPoint{300, 200};
    cc->CCSizeUnitX = cc->CCSizeUnitY = 6;
    K_CurArchive->AddOneChild(c.Panel);
    TK_UDDCSpace* space = K_CreateDCSpace("CensusCodes", "Census codes");
    ASSERT_NE(space, nullptr);
    space->InitFullSSpace(3);
    const double zero = 0;
    c.Vector = K_CreateDCSSVector(space->GetFullSSpace(), "Population", &zero, TK_SPLDataType(K_isDouble, 0));
    ASSERT_NE(c.Vector, nullptr);
    K_CurArchive->AddOneChild(c.Vector);
    c.Source = K_CurArchive->AddOneChild(new TN_UDBase);
    c.Source->ObjName = p3::HString("Source");
    TN_UDBase* dst = K_CurArchive->AddOneChild(new TN_UDBase);
    dst->ObjName = p3::HString("Converted");
    c.Action = new TN_UDAction;
    c.Action->ObjName = p3::HString("Warp");
    c.Action->SetDefParams();
    TN_CAction* A = c.Action->GetStaticCAction();
    A->CAProcNames.Assign("NonLinConv1");
    A->CAParStr1.Assign("4 4");
    A->CAFRect = TFRect{0, 0, 300, 200};
    K_SetUDRefField(A->CAUDBase1.Raw, c.Source, true);
    K_SetUDRefField(A->CAUDBase2.Raw, dst, true);
    K_SetUDRefField(A->CAUDBase3.Raw, c.Panel, true);
    K_CurArchive->AddOneChild(c.Action);
    c.Lines = TN_ULines::CreateOfType(1, "Roads");
    c.Lines->ObjName = p3::HString("Roads");
    TN_ULinesItem it(1);
    const TDPoint part[] = {{10, 10}, {50, 50}, {90, 10}};
    it.AddPartDPoints(part, 3);
    c.Lines->PutItem(it, -1);
    c.Lines->CalcEnvRect();
    K_CurArchive->AddOneChild(c.Lines);
    c.Font = new TN_UDLogFont;
    c.Font->ObjName = p3::HString("Labels");
    c.Font->SetDefParams();
    K_CurArchive->AddOneChild(c.Font);
    Portrait();
    SectionFolder();
    // the tree page shows the objects put in
    c.Arch->TreePage->VTreeFrame->RebuildVTree(c.Sample);

    int n = 0;
    for (const Row& r : kRows) {
      ++n;
      SCOPED_TRACE(r.window);
      // a modal window is looked at while its own loop runs, then closed;
      // one that comes up on a row that expects none fails it
      const QString shot = QString("census-%1.png").arg(n, 2, 10, QChar('0'));
      bool sawModal = false;
      std::string modalWrong;
      QTimer watch;
      QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m || !m->windowHandle() || !m->windowHandle()->isExposed()) return;
        if (r.modalClass && !m->inherits(r.modalClass)) return;
        watch.stop();
        sawModal = true;
        QTest::qWait(50);
        if (r.modal) {
          p3test::SaveWindowsSideBySide({m}, QString::fromUtf8(P3_ARTIFACTS_DIR), shot);
          modalWrong = r.holds(m, c);
        } else {
          modalWrong = std::string("a modal ") + m->metaObject()->className() + " came up: " +
                       m->windowTitle().toStdString();
        }
        QPointer<QWidget> open = m;
        if (r.modal && r.answer && modalWrong.empty()) r.answer(m, c);
        if (open && open->isVisible()) open->close();
      });
      watch.start(50);
      QWidget* opened = r.open(c);
      watch.stop();
      if (sawModal || r.modal) {
        const std::string wrong = !sawModal || !opened ? "not opened by " + std::string(r.road) : modalWrong;
        if (wrong.empty()) ++reached;
        else failed.push_back(std::string(r.window) + ": " + wrong);
        continue;
      }
      QWidget* w = opened;
      if (!w) {
        failed.push_back(std::string(r.window) + ": not opened by " + r.road);
        continue;
      }
      if (!QTest::qWaitForWindowExposed(w, 5000)) {
        failed.push_back(std::string(r.window) + ": not shown");
        continue;
      }
      QTest::qWait(50);
      const std::string wrong = r.holds(w, c);
      if (!wrong.empty()) {
        failed.push_back(std::string(r.window) + ": " + wrong);
        continue;
      }
      ++reached;
      EXPECT_TRUE(p3test::SaveWindowsSideBySide({w}, QString::fromUtf8(P3_ARTIFACTS_DIR), shot));
    }
    // the end: the archive window asks to save the sample's archive, which
    // the census changed; "No"
    boxes.Timer.stop();
    QTimer no;
    QObject::connect(&no, &QTimer::timeout, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        if (QAbstractButton* b = box->button(QMessageBox::No)) b->click();
    });
    no.start(50);
    c.Arch->close();
    no.stop();
    boxes.Timer.start(50);
  });
  // the command parameters outlive a start in this process: the next
  // test's start must not open the census's archive
  if (K_CMDParams)
    if (const int i = K_CMDParams->IndexOfName("Archive"); i >= 0) K_CMDParams->Delete(i);
  EXPECT_TRUE(failed.empty()) << testing::PrintToString(failed);
  EXPECT_EQ(reached, int(std::size(kRows)));
  EXPECT_TRUE(boxes.Texts.empty()) << boxes.Texts.front();
}

}  // namespace windowcensus
