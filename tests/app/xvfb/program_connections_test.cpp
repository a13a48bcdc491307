// What the program's own start-up connects, met as a user meets it in the
// windowed program on an X display: the program starts as main starts it
// (K_AppStartUp, then K_RunMainWindow with its install routines) and the
// tests act inside its message loop with the mouse and keys: a ".spl" file
// compiled from the main window's file fields, a picture file viewed as a
// picture, the object menu of a data vector opening the vector editor, the
// object menu of a lines layer opening the vector layer editor beside its
// raster window (a line marked with the mouse, the window's "Options  ..."
// opening the options window), the object menu of a panel component opening
// its parameter views and the help window, and "ShowEditDataForm" from a script run in the script editor showing the form
// description's columns, and components that reach themselves run with
// "Execute Component" of their editor. Screenshots go to <build>/artifacts/.
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/program_windows.h"
#include "app/ui/app_window.h"
#include "app/ui/main_form_fixture.h"
#include "base/picture_files.h"
#include "codes/data_spaces.h"
#include "codes/data_vectors.h"
#include "codes/ui/vector_editors.h"
#include "editors/ui/object_selector.h"
#include "forms/ui/archive_actions_frame.h"
#include "forms/ui/base_form.h"
#include "forms/ui/file_name_frame.h"
#include "forms/ui/grid_frame.h"
#include "forms/ui/picture_viewer.h"
#include "forms/ui/record_editor.h"
#include "forms/ui/script_editor.h"
#include "comp/component_base.h"
#include "comp/map_layer.h"
#include "comp/panel.h"
#include "editors/ui/help_window.h"
#include "editors/ui/record_array_form.h"
#include "geo/lines_layer.h"
#include "raster/ui/frame_options_window.h"
#include "raster/ui/frame_widget.h"
#include "raster/ui/raster_window.h"
#include "raster/ui/vector_editor_window.h"
#include "raster/vector_edit_actions.h"
#include "platform/scope_exit.h"
#include "tree/archives.h"
#include "window_shots.h"

using namespace kovra;
using p3test::ChooseItem;
using p3test::InTheProgram;
using p3test::MenuItem;
using p3test::MessageBoxWatch;
using p3test::OpenForms;
using p3test::OpenPopup;

namespace {

// The file-name field's right-click menu over its combo's text.
QMenu* RightClick(TN_FileNameFrame* f) {
  QLineEdit* edit = f->mbFileName->lineEdit();
  const QPoint at = edit->rect().center();
  QTest::mouseClick(edit, Qt::RightButton, {}, at);
  if (QMenu* m = OpenPopup(10)) return m;
  // the context menu request the window system makes of the right click
  QCursor::setPos(edit->mapToGlobal(at));
  QContextMenuEvent e(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
  QApplication::sendEvent(edit, &e);
  return OpenPopup();
}

const QString kArtifacts = QString::fromUtf8(P3_ARTIFACTS_DIR);

}  // namespace

// "Compile SPL File" in each of the main window's three file fields: a unit
// that compiles gives "Compiled OK", one with an error "Compile Failed"; a
// name that is not a ".spl" file does not offer the item.
TEST_F(KovraTest, CompilesAnSplFileFromTheMainWindowsFileFields) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  const std::string good = Sys(dir / "good_unit.spl"), bad = Sys(dir / "bad_unit.spl"), text = Sys(dir / "note.txt");
  WriteBytes(dir / "good_unit.spl", "unit GoodUnit;\nprocedure P;\nbegin\nend;\n");
  WriteBytes(dir / "bad_unit.spl", "unit BadUnit;\nprocedure P;\nbegin\n  Zzz := 1;\nend;\n");
  WriteBytes(dir / "note.txt", "text\n");
  MessageBoxWatch boxes;
  InTheProgram([&](TK_FormKovra* form) {
    struct Case {
      std::string file;
      const char* status;
    } cases[] = {{good, "Compiled OK"}, {bad, "Compile Failed"}};
    for (TN_FileNameFrame* frame : {form->TabFileFrame, form->IniFileFrame, form->ResFileFrame}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(frame->objectName().toStdString() + " " + c.file);
        frame->SetFileName(c.file);
        QMenu* menu = RightClick(frame);
        ASSERT_NE(menu, nullptr);
        QAction* compile = MenuItem(menu, "Compile SPL File");
        ASSERT_NE(compile, nullptr);
        EXPECT_TRUE(compile->isVisible());
        ASSERT_TRUE(compile->isEnabled());
        ChooseItem(menu, compile);
        EXPECT_EQ(form->StatusText(), c.status);
      }
      frame->SetFileName(text);
      QMenu* menu = RightClick(frame);
      ASSERT_NE(menu, nullptr);
      EXPECT_FALSE(MenuItem(menu, "Compile SPL File")->isVisible());
      menu->close();
    }
    p3test::SaveWindowsSideBySide({form}, kArtifacts, "program-compile-spl.png");
  });
}

// "View File As Picture": enabled for a picture file, it opens the picture
// viewer captioned with the file's name and showing its pixels; for a text
// file the item is disabled.
TEST_F(KovraTest, ViewsAPictureFileAsAPicture) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  TN_RawImage img;
  img.Width = 40;
  img.Height = 30;
  img.Pixels.assign(size_t(img.Width * img.Height), 0x0000FF);  // red ($00BBGGRR)
  for (int x = 0; x < img.Width; ++x) img.Pixels[size_t(10 * img.Width + x)] = 0xFF0000;  // a blue row
  WriteBytes(dir / "flag.bmp", N_EncodeBMP(img));
  WriteBytes(dir / "note.txt", "text\n");
  const std::string picture = Sys(dir / "flag.bmp");
  InTheProgram([&](TK_FormKovra* form) {
    TN_FileNameFrame* frame = form->IniFileFrame;
    frame->SetFileName(Sys(dir / "note.txt"));
    QMenu* menu = RightClick(frame);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(MenuItem(menu, "View File As Picture")->isEnabled());
    menu->close();

    frame->SetFileName(picture);
    menu = RightClick(frame);
    ASSERT_NE(menu, nullptr);
    QAction* view = MenuItem(menu, "View File As Picture");
    ASSERT_TRUE(view->isEnabled());
    ChooseItem(menu, view);
    const auto viewers = OpenForms<TN_PictureViewForm>();
    ASSERT_EQ(viewers.size(), 1u);
    TN_PictureViewForm* v = viewers[0];
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v, 5000));
    EXPECT_TRUE(v->Loaded);
    EXPECT_EQ(p3::FromQString(v->windowTitle()), picture);
    const QImage shown = v->Picture->pixmap().toImage();
    ASSERT_EQ(shown.size(), QSize(40, 30));
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(5, 10), QColor(Qt::blue));
    QTest::qWait(100);
    p3test::SaveWindowsSideBySide({form, v}, kArtifacts, "program-picture-viewer.png");
  });
}

// The common object menu of a data vector in the working archive: the
// commands whose editors the program has are offered ("Edit UDVector",
// "View Fields", "Edit Fields", "Edit Params"), those waiting for later
// layers are not ("Execute Comp.", "View Component"); "Edit UDVector" opens
// the vector editor captioned with the vector's name.
TEST_F(KovraTest, ObjectMenuOfADataVectorOpensTheVectorEditor) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  MessageBoxWatch boxes;
  InTheProgram([&](TK_FormKovra* form) {
    ASSERT_NE(K_CurArchive, nullptr);
    ASSERT_NE(K_CurDCSpacesRoot, nullptr);
    // a vector on a code space of three codes (a vector without one asks
    // for its subspace first)
    TK_UDDCSpace* space = K_CreateDCSpace("TestCodes", "Test codes");
    ASSERT_NE(space, nullptr);
    space->InitFullSSpace(3);
    const double zero = 0;
    TK_UDVector* vec = K_CreateDCSSVector(space->GetFullSSpace(), "Population", &zero, TK_SPLDataType(K_isDouble, 0));
    ASSERT_NE(vec, nullptr);
    K_CurArchive->AddOneChild(vec);
    QCursor::setPos(form->mapToGlobal(form->rect().center()));
    N_ShowUObjMenu(vec, form, form);
    QMenu* menu = OpenPopup();
    ASSERT_NE(menu, nullptr);
    for (const char* shown : {"Edit UDVector", "View Fields", "Edit Fields", "Edit Params"}) {
      QAction* a = MenuItem(menu, shown);
      ASSERT_NE(a, nullptr) << shown;
      EXPECT_TRUE(a->isVisible()) << shown;
    }
    for (const char* hidden : {"Execute Comp.", "View Component"}) {
      QAction* a = MenuItem(menu, hidden);
      EXPECT_TRUE(!a || !a->isVisible()) << hidden;
    }
    EXPECT_EQ(form->StatusText(), "Choose Action for Population");
    ChooseItem(menu, MenuItem(menu, "Edit UDVector"));
    TK_FormUDVector* editor = K_UDVectorForm();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, 5000));
    EXPECT_NE(p3::FromQString(editor->windowTitle()).find("Population"), std::string::npos)
        << p3::FromQString(editor->windowTitle());
    QTest::qWait(100);
    p3test::SaveWindowsSideBySide({editor}, kArtifacts, "program-object-menu-vector.png");
    editor->close();
    ProcessDeferredDeletes();
  });
}

// "Edit CObj Coords" of the object menu of a lines layer in the archive: the
// vector layer editor opens beside a raster window that shows the layer; with
// "Mark CObj Part" chosen by a click on its button, a click on a line in the
// picture marks it; the raster window's "Options  ..." tool button opens the
// options window on that window's frame.
TEST_F(KovraTest, ObjectMenuOfALinesLayerOpensTheVectorEditorAndItsOptions) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  MessageBoxWatch boxes;
  InTheProgram([&](TK_FormKovra* form) {
    ASSERT_NE(K_CurArchive, nullptr);
    TN_ULines* lines = TN_ULines::CreateOfType(1, "Roads");
    lines->ObjName = "Roads";
    for (const std::vector<TDPoint>& part : {std::vector<TDPoint>{{10, 10}, {50, 50}}, {{50, 50}, {90, 10}}}) {
      TN_ULinesItem it(1);
      it.AddPartDPoints(part.data(), int32_t(part.size()));
      lines->PutItem(it, -1);
    }
    lines->CalcEnvRect();
    K_CurArchive->AddOneChild(lines);
    QCursor::setPos(form->mapToGlobal(form->rect().center()));
    N_ShowUObjMenu(lines, form, form);
    QMenu* menu = OpenPopup();
    ASSERT_NE(menu, nullptr);
    QAction* params = MenuItem(menu, "Edit CObj Coords");
    ASSERT_NE(params, nullptr);
    ASSERT_TRUE(params->isVisible());
    ChooseItem(menu, params);
    std::vector<TN_CObjVectEditorForm*> editors = OpenForms<TN_CObjVectEditorForm>();
    std::vector<TN_RastVCTForm*> windows = OpenForms<TN_RastVCTForm>();
    ASSERT_EQ(editors.size(), 1u);
    ASSERT_EQ(windows.size(), 1u);
    TN_CObjVectEditorForm* E = editors[0];
    TN_RastVCTForm* win = windows[0];
    EXPECT_EQ(E->CObj, lines);
    win->setGeometry(40, 160, 420, 420);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(E, 5000));
    TN_Rast1Frame& F = win->RFrame->RFrame;
    EXPECT_EQ(E->RFrame, &F);
    F.AdjustDstSrcRects();
    F.RedrawAllAndShow();
    QTest::qWait(50);

    E->PageControl->setCurrentWidget(E->tsActs1);
    QTest::qWait(50);
    QTest::mouseClick(E->rbMarkCObj, Qt::LeftButton, Qt::NoModifier, QPoint(6, E->rbMarkCObj->height() / 2));
    ASSERT_TRUE(E->rbMarkCObj->isChecked());
    TN_SGMLayers* G = N_GetVectEditGroup(&F);
    ASSERT_NE(G, nullptr);
    // the middle of the second line, where the frame draws it
    ASSERT_NE(E->MapLayer, nullptr);
    auto* V = dynamic_cast<TN_UDCompVis*>(E->MapLayer);
    ASSERT_NE(V, nullptr);
    const TPoint buf = N_AffConvDPToIP(V->CompU2P, {70, 30});
    const QPoint at(buf.X - F.SrcPRect.Left + F.DstPRect.Left, buf.Y - F.SrcPRect.Top + F.DstPRect.Top);
    QTest::mouseClick(win->RFrame->PaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QTest::mouseMove(win->RFrame->PaintBox, at);
    QTest::qWait(50);
    QTest::mouseClick(win->RFrame->PaintBox, Qt::LeftButton, Qt::NoModifier, at);
    QTest::qWait(50);
    ASSERT_EQ(G->MarkedParts.size(), 1u);
    EXPECT_EQ(G->MarkedParts[0].CObj, lines);
    EXPECT_EQ(G->MarkedParts[0].ItemInd, 1);

    QWidget* button = win->ToolBar1->widgetForAction(win->RFrame->aShowOptionsForm);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    std::vector<TN_RFrameOptionsForm*> options = OpenForms<TN_RFrameOptionsForm>();
    ASSERT_EQ(options.size(), 1u);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(options[0], 5000));
    EXPECT_EQ(options[0]->RFrame, &F);
    QTest::qWait(100);
    p3test::SaveWindowsSideBySide({win, E, options[0]}, kArtifacts, "program-vector-editor.png");
    EXPECT_TRUE(boxes.Texts.empty()) << boxes.Texts.front();
  });
}

// "Edit Component" of the object menu of a panel component in the archive:
// the record-array editor opens on the component's parameters; its "User
// Params" tool button shows the user parameters, and "View Object Help" the
// help window on the panel's topic from the installed help files.
TEST_F(KovraTest, ObjectMenuOfAComponentOpensItsParameterViewsAndHelp) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  MessageBoxWatch boxes;
  InTheProgram([&](TK_FormKovra* form) {
    ASSERT_NE(K_CurArchive, nullptr);
    TN_UDPanel* panel = N_CreateUDPanel("Legend");
    panel->AddStaticUserParInt("Width", "Panel width", 120);
    panel->AddStaticUserParInt("Height", "Panel height", 80);
    K_CurArchive->AddOneChild(panel);
    QCursor::setPos(form->mapToGlobal(form->rect().center()));
    N_ShowUObjMenu(panel, form, form);
    QMenu* menu = OpenPopup();
    ASSERT_NE(menu, nullptr);
    QAction* edit = MenuItem(menu, "Edit Component");
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisible());
    ChooseItem(menu, edit);
    std::vector<TN_RAEditForm*> editors = OpenForms<TN_RAEditForm>();
    ASSERT_EQ(editors.size(), 1u);
    TN_RAEditForm* ed = editors[0];
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ed, 5000));
    EXPECT_EQ(ed->EditedUDObj, panel);
    ASSERT_NE(ed->ToolBarComp, nullptr);
    QWidget* user = ed->ToolBarComp->widgetForAction(ed->aCompUserParams);
    ASSERT_NE(user, nullptr);
    QTest::mouseClick(user, Qt::LeftButton);
    EXPECT_TRUE(ed->aCompUserParams->isChecked());
    EXPECT_EQ(ed->StatusText(), "Static Params, User");
    EXPECT_EQ(TK_RArray::ALength(K_GetRArrayAt(ed->EditedRAVar)), 2);
    // a size the grid shows its columns in (the window system's answer to the
    // first show may come after a first resize)
    for (int i = 0; i < 40 && ed->width() != 620; ++i) {
      ed->setGeometry(40, 160, 620, 320);
      QTest::qWait(50);
    }
    ed->aViewObjHelp->trigger();
    std::vector<TN_HelpForm*> helps = OpenForms<TN_HelpForm>();
    ASSERT_EQ(helps.size(), 1u);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(helps[0], 5000));
    EXPECT_EQ(helps[0]->CurTopic, "Panel");
    EXPECT_NE(helps[0]->TopicText().find("Panel"), std::string::npos);
    QTest::qWait(100);
    p3test::SaveWindowsSideBySide({ed, helps[0]}, kArtifacts, "program-component-editor.png");
    EXPECT_TRUE(boxes.Texts.empty()) << boxes.Texts.front();
  });
}

// Archives whose components reach themselves (a child link to the parent, a
// table cell drawing its table or its panel, a text block running its table
// or its panel, an image block exporting its ancestor), opened in the
// program and run with "Execute Component" of the component's editor: each
// run shows the one message in a box and the program goes on; the same run
// again is refused the same way (no mark of the first run is left behind).
TEST_F(KovraTest, ExecutingAComponentThatReachesItselfShowsTheMessageAndGoesOn) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  const std::string message = "Component \"Loop\" reaches itself (a cycle of components): the run is refused";
  MessageBoxWatch boxes;
  InTheProgram([&](TK_FormKovra* form) {
    for (const char* archive : {"child_parent.sdt", "cell_table.sdt", "cell_panel.sdt", "block_table.sdt",
                                "block_panel.sdt", "image_ancestor.sdt"}) {
      SCOPED_TRACE(archive);
      fs::copy_file(std::string(P3_FIXTURES) + "/comp/hostile/" + archive, dir / archive,
                    fs::copy_options::overwrite_existing);
      ASSERT_TRUE(K_OpenArchive(Sys(dir / archive), 0));
      TN_UDBase* loop = K_CurArchive ? K_CurArchive->GetObjByPath("UserRoot\\Loop") : nullptr;
      ASSERT_NE(loop, nullptr);
      QCursor::setPos(form->mapToGlobal(form->rect().center()));
      N_ShowUObjMenu(loop, form, form);
      QMenu* menu = OpenPopup();
      ASSERT_NE(menu, nullptr);
      QAction* edit = MenuItem(menu, "Edit Component");
      ASSERT_NE(edit, nullptr);
      ChooseItem(menu, edit);
      std::vector<TN_RAEditForm*> editors = OpenForms<TN_RAEditForm>();
      ASSERT_EQ(editors.size(), 1u);
      TN_RAEditForm* ed = editors[0];
      ASSERT_TRUE(QTest::qWaitForWindowExposed(ed, 5000));
      QWidget* run = ed->ToolBarOwn->widgetForAction(ed->aCompViewExecute);
      ASSERT_NE(run, nullptr);
      for (size_t n = 1; n <= 2; ++n) {
        QTest::mouseClick(run, Qt::LeftButton);
        for (int i = 0; i < 100 && boxes.Texts.size() < n; ++i) QTest::qWait(50);
        ASSERT_EQ(boxes.Texts.size(), n);
        EXPECT_EQ(boxes.Texts.back(), message);
      }
      QTest::qWait(200);  // no second box comes after the first of a run
      EXPECT_EQ(boxes.Texts.size(), 2u);
      // the program goes on: its windows are there and answer
      EXPECT_TRUE(ed->isVisible());
      EXPECT_TRUE(form->isVisible());
      ed->close();
      ProcessDeferredDeletes();
      boxes.Texts.clear();
      // the archive's cycle of counted links (through the params and their
      // run-time copy, or the children) would outlive the archive: cut
      TN_UDCompBase* comp = N_AsComp(loop);
      ASSERT_NE(comp, nullptr);
      comp->R->ASetLength(0);
      if (comp->DynParams) comp->DynParams->ASetLength(0);
      comp->ClearChilds();
    }
  });
}

// "ShowEditDataForm" in a script the script editor runs: the modal record
// editor opens on the script's two records with the caption the script gave,
// driven by the frame description object the script made.
TEST_F(KovraTest, ShowEditDataFormFromTheScriptEditorShowsTheDescribedColumns) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  const std::string script = ReadBytes(fs::path(P3_FIXTURES) / "app" / "form_described_editor.spl");
  ASSERT_FALSE(script.empty());
  MessageBoxWatch boxes;
  InTheProgram([&](TK_FormKovra* form) {
    // "Среда SPL ..." of the archive actions: the opener the script editor
    // registered at start-up
    const TK_ArchActsOpener* open = K_GetArchActsOpener("SPLEditor");
    ASSERT_TRUE(open && *open);
    (*open)(form);
    TK_FormQzDeb* ed = K_FormQzDebIfOpen();
    ASSERT_NE(ed, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ed, 5000));
    ed->ActionNew->trigger();
    ASSERT_GE(ed->CurPageInd, 0);
    QPlainTextEdit* memo = ed->PagesList[size_t(ed->CurPageInd)].Memo;
    memo->setPlainText(QString::fromUtf8(script.c_str()));

    TN_UDBase* descr = nullptr;
    int32_t rows = 0, cols = 0;
    std::string caption;
    std::vector<std::string> colCaptions;
    bool seen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* f = qobject_cast<TK_FormRAEdit*>(w);
        if (seen || !f || !f->isVisible()) continue;
        // on the screen first, whatever place the ini kept
        if (f->pos() != QPoint(60, 60)) f->move(60, 60);
        if (!f->windowHandle() || !f->windowHandle()->isExposed()) continue;
        seen = true;
        caption = p3::FromQString(f->windowTitle());
        descr = f->FrameRAEdit->DescrObj;
        rows = f->FrameRAEdit->RowCount;
        cols = f->FrameRAEdit->ColCount;
        if (f->FrameRAEdit->Columns)
          for (const TK_RAFColumn& c : *f->FrameRAEdit->Columns) colCaptions.push_back(c.Caption);
        p3test::SaveWindowsSideBySide({ed, f}, kArtifacts, "program-show-edit-data-form.png");
        f->activateWindow();
        (void)QTest::qWaitForWindowActive(f, 1000);
        QTest::mouseClick(f->BtOK, Qt::LeftButton);
      }
    });
    watch.start(50);
    // the tool bar's Run button (the run goes on inside the click until the
    // modal editor closes)
    QWidget* run = ed->ToolBar1->widgetForAction(ed->ActionRun);
    ASSERT_NE(run, nullptr);
    QTest::mouseClick(run, Qt::LeftButton);
    for (int i = 0; i < 100 && !seen; ++i) QTest::qWait(50);
    watch.stop();
    EXPECT_TRUE(seen);
    EXPECT_EQ(caption, "Records");
    // the editor works over the description object the script made
    EXPECT_NE(descr, nullptr);
    EXPECT_EQ(rows, 2);
    // the two columns the description names, with its captions
    EXPECT_EQ(cols, 2);
    EXPECT_EQ(colCaptions, (std::vector<std::string>{"Bee", "Sea"}));
    EXPECT_TRUE(boxes.Texts.empty()) << boxes.Texts.front();
  });
}
