// The windows of the map editor's side reached in one start of the program
// as a user reaches them: the program starts with its own start-up and
// windowed branch (no hook put in by the test), objects are put into its
// working archive, and each row of the table opens one window by its road
// (the object menu that a right click in a tree page shows, the buttons and
// items of the window it opened; a modal window is looked at while it is
// open, then closed) and checks what shows that it opened and holds
// data. Each window's picture is saved as <build>/artifacts/census-NN.png;
// a row that fails names its window and road.
#include <QFontDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/program_windows.h"
#include "codes/data_spaces.h"
#include "codes/data_vectors.h"
#include "codes/ui/vector_editors.h"
#include "comp/action_component.h"
#include "comp/panel.h"
#include "draw/font_objects.h"
#include "editors/ui/help_window.h"
#include "editors/ui/object_selector.h"
#include "editors/ui/record_array_form.h"
#include "forms/ui/text_editors.h"
#include "geo/lines_layer.h"
#include "geo/ui/convertor_form.h"
#include "geom/points.h"
#include "raster/raster_frame.h"
#include "raster/ui/affine_editors.h"
#include "raster/ui/frame_options_window.h"
#include "raster/ui/frame_widget.h"
#include "raster/ui/launch_routines.h"
#include "raster/ui/raster_window.h"
#include "raster/ui/vector_editor_window.h"
#include "tree/archives.h"
#include "tree/typed_values.h"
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
};

// Chooses the item of the object's menu; false when it is not offered.
bool FromObjectMenu(Census& c, TN_UDBase* obj, const char* item) {
  QCursor::setPos(c.Form->mapToGlobal(c.Form->rect().center()));
  N_ShowUObjMenu(obj, c.Form, c.Form);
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
};

std::string Expect(bool ok, const std::string& what) { return ok ? std::string() : what; }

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
       return Expect(static_cast<TN_RAEditForm*>(w)->EditedUDObj == c.Panel, "not the panel's parameters");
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
};

}  // namespace

TEST_F(KovraTest, WindowCensusFromTheProgram) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  p3test::MessageBoxWatch boxes;
  std::vector<std::string> failed;
  int reached = 0;
  InTheProgram([&](TK_FormKovra* form) {
    ASSERT_NE(K_CurArchive, nullptr);
    Census c;
    c.Form = form;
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

    int n = 0;
    for (const Row& r : kRows) {
      ++n;
      SCOPED_TRACE(r.window);
      if (r.modal) {
        std::string wrong = "not opened by " + std::string(r.road);
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
          QWidget* m = QApplication::activeModalWidget();
          if (!m || !m->windowHandle() || !m->windowHandle()->isExposed()) return;
          watch.stop();
          QTest::qWait(50);
          wrong = r.holds(m, c);
          p3test::SaveWindowsSideBySide({m}, QString::fromUtf8(P3_ARTIFACTS_DIR),
                                        QString("census-%1.png").arg(n, 2, 10, QChar('0')));
          m->close();
        });
        watch.start(50);
        QWidget* host = r.open(c);
        watch.stop();
        if (!host) wrong = "not opened by " + std::string(r.road);
        if (wrong.empty()) ++reached;
        else failed.push_back(std::string(r.window) + ": " + wrong);
        continue;
      }
      QWidget* w = r.open(c);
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
      EXPECT_TRUE(p3test::SaveWindowsSideBySide({w}, QString::fromUtf8(P3_ARTIFACTS_DIR),
                                                QString("census-%1.png").arg(n, 2, 10, QChar('0'))));
    }
  });
  EXPECT_TRUE(failed.empty()) << testing::PrintToString(failed);
  EXPECT_EQ(reached, int(std::size(kRows)));
  EXPECT_TRUE(boxes.Texts.empty()) << boxes.Texts.front();
}

}  // namespace windowcensus
