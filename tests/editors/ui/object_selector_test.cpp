// The object selector frame and the common object menu: the commands
// offered per kind of object (a table over components, record arrays, code
// subspaces, data vectors, map layers, sections, memory blocks, objects
// without a parent), hidden commands of missing editors, the shared menu on
// the menu form, rename and delete texts, the Ctrl keys of the path box and
// the memory block's file round trips in the three file types.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <map>
#include <set>
#include <optional>
#include <unistd.h>

#include "base/data_file.h"
#include "base/ui_controls.h"
#include "codes/data_spaces.h"
#include "codes/data_vectors.h"
#include "draw/font_objects.h"
#include "draw/hooks.h"
#include "editor_forms_fixture.h"
#include "editors/hooks.h"
#include "editors/ui/object_selector.h"
#include "editors/ui/params_dialog.h"
#include "forms/dialog_routines.h"
#include "forms/hooks.h"
#include "forms/ui/hooks.h"
#include "hooks_scope.h"
#include "forms/ui/startup_forms.h"
#include "forms/ui/tree_frame.h"
#include "geo/points_layer.h"
#include "hooks_scope.h"
#include "tree/memory_blocks.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/visual_tree.h"

using namespace edtest;
namespace fs = std::filesystem;

namespace {

// Components by object with their export flags; nothing else is asked.
struct ExportFlagsComps {
  // Membership decides whether an object is a component, so one with a zero flag byte still
  // counts. Flags are read with at(), which throws for an object not entered here, so the flags
  // may be asked only after IsComp has said yes.
  std::map<TN_UDBase*, uint8_t> Flags;
  // The hooks capture this struct by pointer, so it must outlive their installation. The map is
  // read at each call, which lets a test add objects after SetUp has installed the hooks.
  TN_CompHooks Hooks() {
    TN_CompHooks h;
    h.IsComp = [this](TN_UDBase* C) { return Flags.count(C) != 0; };
    h.GetExportFlags = [this](TN_UDBase* C, TN_ExpParams* P) {
      // The code under test is expected to ask for the flags alone, without a parameter block to
      // fill.
      EXPECT_EQ(P, nullptr);
      return Flags.at(C);
    };
    return h;
  }
};

// Text holds just the last message. A test that needs to know whether a command wrote to the bar
// puts a marker such as "old" or "x" there first.
struct RecordingStatus : TN_StatusBarIntf {
  std::string Text;
  std::vector<std::string> All;
  void SetSimpleText(const std::string& t) override {
    Text = t;
    All.push_back(t);
  }
};

// Builds a small tree, groot over archs over folder, and replaces the component, editor and dialog
// hooks by recorders. The scopes are optional members so that SetUp can fill them one by one and
// TearDown can end them in a chosen order, while comps and calls, which the hooks point into,
// still live.
struct ObjectSelectorTest : EditorFormsTest {
  ExportFlagsComps comps;
  std::optional<p3test::HooksScope<TN_CompHooks>> compScope;
  std::optional<p3test::HooksScope<TN_UObjHooks>> uobjScope;
  std::vector<std::string> calls;  // "hook object" for every hook called
  TN_UDBase* groot = nullptr;
  TN_UDBase* archs = nullptr;
  TN_UDBase* folder = nullptr;
  TN_UDBase* prevArchs = nullptr;
  RecordingStatus status;
  std::vector<std::string> questions;  // N_MessageDlg texts
  std::vector<int32_t> answers;        // taken in order; 0 gives the default
  std::optional<p3test::HooksScope<TN_DialogHooks>> dialogScope;
  std::optional<p3test::HooksScope<TN_MenuFormHooks>> menuFormScope;
  fs::path dir;

  // The old archives root is kept before it is replaced, because paths in the frames are resolved
  // from this global and other tests need it back.
  void SetUp() override {
    EditorFormsTest::SetUp();
    compScope.emplace(N_SetCompHooks, comps.Hooks());
    uobjScope.emplace(N_SetUObjHooks, RecordingHooks());
    groot = new TN_UDBase;
    groot->ObjName = "GRoot";
    archs = Child(groot, new TN_UDBase, "Archives");
    folder = Child(archs, new TN_UDBase, "F");
    prevArchs = K_ArchsRootObj;
    K_ArchsRootObj = archs;
    // Starts from the hooks in force and replaces the message dialog alone, so the other dialog
    // hooks go on working.
    TN_DialogHooks dialogs = N_DialogHooks();
    // Answers come off the front of the list. With answers = {6} the first question gets 6 (Yes);
    // a second one finds the list empty and gets 7 (No) if bit 2 of the buttons is set, otherwise
    // 2 (Cancel). No question can therefore wait for a user.
    dialogs.MessageDlg = [this](const std::string& m, int32_t, int32_t buttons, const std::string&) {
      questions.push_back(m);
      if (!answers.empty()) {
        const int32_t a = answers.front();
        answers.erase(answers.begin());
        return a;
      }
      return (buttons & 2) ? 7 : 2;  // No, else Cancel
    };
    dialogScope.emplace(N_SetDialogHooks, dialogs);
    // The process id and the test name keep test processes that run side by side out of each
    // other's files. A directory left behind under the same name is removed first, since an
    // existing file would bring up the overwrite question.
    dir = fs::temp_directory_path() / ("p3_objsel_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Setting the current hooks again changes nothing by itself; it lets the scope put them back
    // after N_InstallUObjMenu has changed them.
    menuFormScope.emplace(N_SetMenuFormHooks, N_MenuFormHooks());
    N_InstallUObjMenu();
  }
  // The forms go while the dialog and editor hooks are still in place. N_CurEditedUObj is cleared
  // before the tree is released, because preparing the actions leaves it pointing at an object of
  // that tree.
  void TearDown() override {
    menuFormScope.reset();
    N_FreeStartupForms();
    dialogScope.reset();
    K_ArchsRootObj = prevArchs;
    N_CurEditedUObj = nullptr;
    TN_UDBase::ReleaseRef(groot);
    uobjScope.reset();
    compScope.reset();
    fs::remove_all(dir);
    EditorFormsTest::TearDown();
  }

  // Returns the pointer it was given, typed as the base class, so a caller that needs the derived
  // type casts it back. The parent holds the object from here on, and the tests don't release it
  // themselves.
  static TN_UDBase* Child(TN_UDBase* parent, TN_UDBase* obj, const std::string& name) {
    obj->ObjName = name;
    parent->AddOneChild(obj);
    return obj;
  }
  // Replaces just the class code and keeps the other class flags. The code is not masked, so it
  // must fit into K_UDClassCodeMask or it would spill into those flags.
  static void SetClassCode(TN_UDBase* obj, int code) {
    obj->ClassFlags = (obj->ClassFlags & ~uint32_t(K_UDClassCodeMask)) | uint32_t(code);
  }

  // Every hook writes one line into the same list, so a single comparison checks which editor was
  // reached, with which object and in what order.
  TN_UObjHooks RecordingHooks() {
    TN_UObjHooks h;
    // The name is kept as a bare pointer, which holds because the callers pass string literals.
    auto rec = [this](const char* name) {
      return [this, name](TN_UDBase* o, TN_BaseForm*) { calls.push_back(std::string(name) + " " + o->ObjName.str()); };
    };
    // For hooks with a third argument, true adds " new" to the line, as in "ViewUObjInRastForm Pts
    // new".
    auto recNew = [this](const char* name) {
      return [this, name](TN_UDBase* o, TN_BaseForm*, bool fresh) {
        calls.push_back(std::string(name) + " " + o->ObjName.str() + (fresh ? " new" : ""));
      };
    };
    // Calls show before it returns, so a test can check at once that a component's messages end up
    // in the frame's status bar.
    h.ExecuteComp = [this](TN_UDBase* o, TN_BaseForm*, std::function<void(const std::string&)> show) {
      calls.push_back("ExecuteComp " + o->ObjName.str());
      show("ran");
    };
    h.ViewUObjInRastForm = recNew("ViewUObjInRastForm");
    h.RunCompAndShowResult = rec("RunCompAndShowResult");
    h.ShowUObjInfo = recNew("ShowUObjInfo");
    h.ShowUObjSysInfo = recNew("ShowUObjSysInfo");
    h.ShowUObjAsText = recNew("ShowUObjAsText");
    h.EditUObjAsText = recNew("EditUObjAsText");
    h.EditUDRArrayInRAEditForm = rec("EditUDRArrayInRAEditForm");
    h.ShowCObjVectEditor = rec("ShowCObjVectEditor");
    // Records the caption instead of the object's name, because the caption is text that the frame
    // composes: "Data Vector: Vec".
    h.EditUDVector = [this](TN_UDBase* o, TN_BaseForm*, const std::string& caption) {
      calls.push_back("EditUDVector " + caption);
    };
    // k is captured by value so that each slot reports its own index; by reference all of them
    // would refer to a loop variable that is gone when they run.
    for (int k = 0; k < N_seCount; ++k)
      h.SpecialEdit[k] = [this, k](TN_UDBase* o, TN_BaseForm*) {
        calls.push_back("SpecialEdit" + std::to_string(k) + " " + o->ObjName.str());
      };
    h.ReloadArchSection = [this](TN_UDBase* o) {
      calls.push_back("ReloadArchSection " + o->ObjName.str());
      return true;
    };
    h.EditArchSectionParams = rec("EditArchSectionParams");
    h.ShowPlainText = [this](const std::string& caption, const std::string& text, TN_BaseForm*) {
      calls.push_back("ShowPlainText " + caption + " " + text);
    };
    return h;
  }

  // A frame of its own over the archives root, reporting to status.
  std::unique_ptr<TN_UObjFrame> NewFrame() {
    auto f = std::make_unique<TN_UObjFrame>();
    f->StatusBar = &status;
    return f;
  }
  // Keeps the order of UObjActList, so comparing the result checks the order of the commands as
  // well as their visibility.
  static std::vector<std::string> Visible(const TN_UObjFrame& f) {
    std::vector<std::string> v;
    for (QAction* a : f.UObjActList)
      if (a->isVisible()) v.push_back(a->objectName().toStdString());
    return v;
  }
  // Runs f on the parameter dialog once it is shown modally.
  // Runs f on the parameter dialog once one that accept takes is shown
  // modally; after 500 tries any modal one is cancelled so nothing hangs.
  static void WhenParamsShown(std::function<void(TN_EditParamsForm*)> f,
                              std::function<bool(TN_EditParamsForm*)> accept = {}, int tries = 500) {
    // Must be called before the command that opens the dialog: that command returns only after the
    // dialog is closed, and the timer fires in the event loop inside it. 500 further tries at 5 ms
    // give the dialog about two and a half seconds to appear.
    QTimer::singleShot(5, [f = std::move(f), accept = std::move(accept), tries] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TN_EditParamsForm*>(w); d && d->IsModalShown()) {
          // A dialog that accept refuses is left open for the next try. On the last try it is
          // cancelled, which lets the blocked command return, and the failure is then reported
          // below.
          if (accept && !accept(d)) {
            if (tries == 0) d->bnCancel->click();
            continue;
          }
          f(d);
          return;
        }
      // The lambda is not mutable, so its captures are const here and are copied into the next
      // try.
      if (tries > 0) WhenParamsShown(f, accept, tries - 1);
      else ADD_FAILURE() << "no parameter dialog";
    });
  }
  // The cast is unchecked: i must be the index of a line edit. In the rename dialog 0 is the name
  // and 1 the alias.
  static QLineEdit* EditOf(TN_EditParamsForm* d, int i) {
    return static_cast<QLineEdit*>(d->TN_EPControls[size_t(i)].EPControl);
  }
  std::string File(const char* name) const { return (dir / name).string(); }
  // Opened as binary so that no byte is translated. A file that can't be opened reads as an empty
  // string, the same as an empty file.
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

}  // namespace

TEST_F(ObjectSelectorTest, CommandsByKindOfObject) {
  auto* comp13 = Child(folder, new TK_UDRArray, "Comp13");
  // The three flag values used in this test lead to different commands: 0x13 offers both running
  // and viewing, 0x20 viewing alone and with another image, and 0x04 neither of them.
  comps.Flags[comp13] = 0x13;
  auto* comp20 = Child(folder, new TK_UDRArray, "Comp20");
  comps.Flags[comp20] = 0x20;
  auto* ra = Child(folder, new TK_UDRArray, "Params1");
  auto* sspace = Child(folder, new TK_UDDCSSpace, "SSpace");
  auto* vec = Child(folder, new TK_UDVector, "Vec");
  auto* mapLayer = Child(folder, new TK_UDRArray, "MapL");  // stands in for class code 134
  SetClassCode(mapLayer, 134);
  comps.Flags[mapLayer] = 0x04;
  auto* section = Child(folder, new TN_UDBase, "Sect");
  // This flag alone brings the section commands: the orphan below is of the same class without it
  // and gets just the common ones.
  section->ObjFlags = 0x20;
  auto* mem = Child(folder, new TN_UDMem, "Mem");
  auto* points = Child(folder, new TN_UDPoints, "Pts");
  auto* font = Child(folder, new TN_UDBase, "Font1");  // stands in for class code 81
  SetClassCode(font, N_UDLogFontCI);
  // Stays outside the tree, so the release of groot doesn't reach it and the test releases it
  // itself.
  auto* orphan = new TN_UDBase;
  orphan->ObjName = "Orphan";

  const std::vector<std::string> common = {"aViewInfo", "aViewFields", "aEditFields"};
  // Joins two lists in order. Calls are nested to build a row from its parts: the common commands,
  // then those of the kind, then rename and delete.
  auto with = [&](std::vector<std::string> front, std::vector<std::string> back) {
    std::vector<std::string> v = std::move(front);
    v.insert(v.end(), back.begin(), back.end());
    return v;
  };
  // A viewImage of -1 means the image is not checked, and an empty special skips both special
  // checks. With a special text present, a specialImage of -1 is a real expectation: the SSpace
  // row wants an action without an image.
  const struct {
    TN_UDBase* obj;
    bool parent;
    std::vector<std::string> visible;
    int viewImage;
    std::string special;
    int specialImage;
    std::string editItem;
  } rows[] = {
      {comp13, true,
       with({"aExecuteComp", "aViewMain", "aViewInfo", "aViewFields", "aEditFields", "aEditParams", "aEditUDRArray"},
            {"aEdRename", "aEdDelete"}),
       164, "", -1, "Edit Component"},
      {comp20, true,
       with({"aViewMain", "aViewInfo", "aViewFields", "aEditFields", "aEditParams", "aEditUDRArray"},
            {"aEdRename", "aEdDelete"}),
       165, "", -1, "Edit Component"},
      {ra, true, with(with(common, {"aEditParams", "aEditUDRArray"}), {"aEdRename", "aEdDelete"}), -1, "", -1,
       "Edit Params"},
      {sspace, true,
       with(with(common, {"aEditParams", "aEditUDRArray", "aSpecialEdit1"}), {"aEdRename", "aEdDelete"}), -1,
       "Edit Codes SubSpace", -1, "Edit Params"},
      {vec, true, with(with(common, {"aEditParams", "aEditUDRArray", "aEditUDVector"}), {"aEdRename", "aEdDelete"}),
       -1, "", -1, "Edit Params"},
      {mapLayer, true,
       with(with(common, {"aEditParams", "aEditUDRArray", "aSpecialEdit1"}), {"aEdRename", "aEdDelete"}), -1,
       "Edit Map Layer Coords", 43, "Edit Component"},
      {section, true,
       with(common, {"aArchSecLoad", "aArchSecSave", "aArchSecEditParams", "aEdRename", "aEdDelete"}), -1, "", -1,
       "Edit Params"},
      {mem, true,
       with(common, {"aUDMemLoad", "aUDMemSave", "aUDMemViewAsText", "aEdRename", "aEdDelete"}), -1, "", -1,
       "Edit Params"},
      {points, true, with({"aViewMain"}, with(common, {"aSpecialEdit1", "aEdRename", "aEdDelete"})), 33,
       "Edit CObj Coords", 43, "Edit Params"},
      {font, true, with(common, {"aSpecialEdit1", "aEdRename", "aEdDelete"}), -1, "Edit LogFont", 41, "Edit Params"},
      {orphan, false, common, -1, "", -1, "Edit Params"},
  };
  auto f = NewFrame();
  // The menu has to exist before MenuItemOf is asked for its items. The frame is its parent and
  // deletes it.
  f->BuildMenu(new QMenu(f.get()));
  for (const auto& r : rows) {
    SCOPED_TRACE(r.obj->ObjName.str());
    f->UObj = r.obj;
    // Both the object and its parent must be set before PrepUObjActions, which works out the
    // visibility from them. Without a parent, rename and delete disappear, as the orphan's row
    // shows.
    f->ParentUObj = r.parent ? folder : nullptr;
    f->PrepUObjActions();
    EXPECT_EQ(Visible(*f), r.visible);
    if (r.viewImage >= 0) {
      EXPECT_EQ(TN_UObjFrame::ActionImage(f->aViewMain), r.viewImage);
    }
    if (!r.special.empty()) {
      EXPECT_EQ(f->aSpecialEdit1->text().toStdString(), r.special);
      EXPECT_EQ(TN_UObjFrame::ActionImage(f->aSpecialEdit1), r.specialImage);
    }
    // The caption that fits the object goes to the menu item; the action itself keeps its neutral
    // "Edit ... " for every row.
    EXPECT_EQ(f->MenuItemOf(f->aEditParams)->text().toStdString(), r.editItem);
    EXPECT_EQ(f->aEditParams->text().toStdString(), "Edit ... ");
    EXPECT_EQ(f->miUObjName->text().toStdString(), r.obj->ObjName.str());
    // The name entry works as a heading: checked, so that it stands out, and disabled, so that it
    // can't be chosen.
    EXPECT_FALSE(f->miUObjName->isEnabled());
    EXPECT_TRUE(f->miUObjName->isChecked());
    EXPECT_EQ(N_CurEditedUObj, r.obj);
    for (QAction* a : f->UObjActList) EXPECT_EQ(f->MenuItemOf(a)->isVisible(), a->isVisible());
  }
  // The frame still points at the orphan after this, so UObj is set anew before the next command
  // is triggered.
  TN_UDBase::ReleaseRef(orphan);

  // The commands reach the hooks with the object.
  f->UObj = sspace;
  // The actions were last prepared for the orphan, which has no special edit. The trigger works
  // all the same, because the command is chosen from the object the frame holds at that moment.
  // The same action thus leads to slot 8 for a code subspace and to slot 0 for points.
  f->aSpecialEdit1->trigger();
  f->UObj = vec;
  f->aEditUDVector->trigger();
  f->UObj = comp13;
  f->aExecuteComp->trigger();
  EXPECT_EQ(status.Text, "ran");  // the run's messages go to the status
  f->aViewMain->trigger();
  f->aEditParams->trigger();
  f->UObj = points;
  f->aViewMain->trigger();
  f->aSpecialEdit1->trigger();
  {
    // The block limits how long Shift counts as held. The view command reads it when triggered and
    // asks for a new form, which gives the " new" at the end of the expected list.
    HeldKey shift(p3::VK_SHIFT);
    f->aViewMain->trigger();
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"SpecialEdit8 SSpace", "EditUDVector Data Vector: Vec",
                                             "ExecuteComp Comp13", "RunCompAndShowResult Comp13",
                                             "EditUDRArrayInRAEditForm Comp13", "ViewUObjInRastForm Pts",
                                             "SpecialEdit0 Pts", "ViewUObjInRastForm Pts new"}));
  // A failing class test does nothing but clear the status.
  calls.clear();
  // The marker makes the clearing visible. ra is a plain record array: no data vector, no memory
  // block and no special editor, so none of the three commands applies.
  status.Text = "old";
  f->UObj = ra;
  f->aEditUDVector->trigger();
  f->aSpecialEdit1->trigger();
  f->aUDMemSave->trigger();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(status.Text, "");
}

TEST_F(ObjectSelectorTest, MissingEditorsHideTheirCommands) {
  auto* comp = Child(folder, new TK_UDRArray, "Comp");
  comps.Flags[comp] = 0x13;
  auto* mem = Child(folder, new TN_UDMem, "Mem");
  // With this flag the memory block also gets aArchSecSave, but not the other two section
  // commands.
  mem->ObjFlags = 0x40;
  auto f = NewFrame();
  // An empty set of hooks laid over the recording ones until the test ends. Commands that don't
  // depend on a hook remain: aEditUDRArray, the file commands, rename and delete. aEditParams
  // goes, since it works through EditUDRArrayInRAEditForm.
  p3test::HooksScope noEditors(N_SetUObjHooks, TN_UObjHooks{});
  f->ParentUObj = folder;
  f->UObj = comp;
  f->PrepUObjActions();
  EXPECT_EQ(Visible(*f), (std::vector<std::string>{"aEditUDRArray", "aEdRename", "aEdDelete"}));
  f->UObj = mem;
  f->PrepUObjActions();
  EXPECT_EQ(Visible(*f), (std::vector<std::string>{"aUDMemLoad", "aUDMemSave", "aArchSecSave", "aEdRename",
                                                   "aEdDelete"}));
  // One hook brings its command back.
  TN_UObjHooks h;
  h.ShowUObjInfo = [](TN_UDBase*, TN_BaseForm*, bool) {};
  p3test::HooksScope oneEditor(N_SetUObjHooks, h);
  // Visibility is worked out only when asked for, so a change of hooks shows after another call.
  // aViewInfo comes before the file commands in the action list, hence front.
  f->PrepUObjActions();
  EXPECT_EQ(Visible(*f).front(), "aViewInfo");
}

TEST_F(ObjectSelectorTest, SharedMenuOnTheMenuForm) {
  auto* obj = Child(folder, new TK_UDRArray, "Shown");
  N_CreateStartupForms();
  TN_UObjFrame* shared = N_CommonUObjFrame();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(N_MenuForm->frUObjCommon, shared);
  ASSERT_NE(N_MenuForm->UObjPopupMenu, nullptr);
  EXPECT_EQ(shared->PopupMenu, N_MenuForm->UObjPopupMenu);
  ASSERT_NE(N_MenuForm->miEditUObj, nullptr);
  EXPECT_EQ(N_MenuForm->miEditUObj->objectName().toStdString(), "miEditUObj");
  const QList<QAction*> items = N_MenuForm->UObjPopupMenu->actions();
  // One item for each action and one more for the object's name, which comes last.
  ASSERT_EQ(items.size(), shared->UObjActList.size() + 1);
  EXPECT_EQ(items.last(), shared->miUObjName);

  // Set to a real folder so that the clearing can be seen; a null here would prove nothing.
  shared->ParentUObj = folder;  // cleared by N_ShowUObjMenu
  // Returns with the popup still open, which is why the checks can follow directly and the test
  // has to close the menu itself.
  N_ShowUObjMenu(obj, &status, nullptr);
  EXPECT_EQ(status.Text, "Choose Action for Shown");
  EXPECT_EQ(shared->UObj, obj);
  EXPECT_EQ(shared->ParentUObj, nullptr);
  EXPECT_FALSE(shared->aEdRename->isVisible());
  EXPECT_FALSE(shared->aEdDelete->isVisible());
  EXPECT_TRUE(N_MenuForm->UObjPopupMenu->isVisible());
  EXPECT_EQ(N_CurEditedUObj, obj);
  // A menu item runs its command on the object.
  shared->MenuItemOf(shared->aViewFields)->trigger();
  N_MenuForm->UObjPopupMenu->close();
  // aViewFields leads to ShowUObjAsText, and without Shift the line has no " new".
  EXPECT_EQ(calls, (std::vector<std::string>{"ShowUObjAsText Shown"}));
  // The object-path frames reach the same menu.
  ASSERT_TRUE(bool(N_MenuForm->ShowCommonUObjMenu));
  // This way in takes the parent along, so rename is offered again, unlike with N_ShowUObjMenu.
  N_MenuForm->ShowCommonUObjMenu(obj, folder, QPoint(10, 10));
  EXPECT_TRUE(shared->aEdRename->isVisible());
  N_MenuForm->UObjPopupMenu->close();
  // A menu form made later gets its frame too.
  N_FreeStartupForms();
  // The frame is asked for again, because the earlier pointer belongs to the menu form that was
  // just freed.
  N_CreateStartupForms();
  EXPECT_NE(N_CommonUObjFrame(), nullptr);
}

TEST_F(ObjectSelectorTest, RenameTexts) {
  auto* obj = Child(folder, new TN_UDBase, "Obj");
  obj->ObjAliase = p3::HString("Old alias");
  Child(folder, new TN_UDBase, "Sib");
  auto f = NewFrame();
  f->ParentUObj = folder;
  f->UObj = obj;
  // Prepares the reply to the next rename dialog. The strings are captured by value, since the
  // reply runs after this function has returned.
  auto answer = [](std::string name, std::string alias, bool ok) {
    WhenParamsShown([=](TN_EditParamsForm* d) {
      EXPECT_EQ(d->Caption(), "Edit UObj Names :");
      EditOf(d, 0)->setText(QString::fromStdString(name));
      EditOf(d, 1)->setText(QString::fromStdString(alias));
      (ok ? d->bnOk : d->bnCancel)->click();
    });
  };
  // The rows build on each other: each starts from the names the row before has left. Row 3
  // changes the alias to "New alias", and row 4 then changes both parts. The order can't be
  // altered without new expectations.
  const struct {
    std::string name, alias;
    bool ok;
    std::string status, wantName, wantAlias;
  } rows[] = {
      {"Renamed", "x", false, "", "Obj", "Old alias"},
      {"Obj", "Old alias", true, "UObj was not renamed", "Obj", "Old alias"},
      {"Obj", "New alias", true, "Aliase renamed to  \"New alias\"", "Obj", "New alias"},
      {"Obj2", "A2", true, "UObj was renamed OK to \"Obj2, A2\"", "Obj2", "A2"},
  };
  for (const auto& r : rows) {
    // The marker shows that even a cancelled rename clears the status.
    status.Text = "before";
    answer(r.name, r.alias, r.ok);
    f->aEdRename->trigger();
    EXPECT_EQ(status.Text, r.status) << r.name;
    EXPECT_EQ(obj->ObjName.str(), r.wantName);
    EXPECT_EQ(obj->ObjAliase.str(), r.wantAlias);
  }
  // A sibling's name keeps the dialog open with a unique variant.
  const std::string uniq = folder->BuildUniqChildName("Sib");
  // The free name is asked for beforehand, while the children are the same as when the dialog
  // works out its proposal. If it equalled "Sib", the wait for a changed name below would never
  // end well.
  ASSERT_NE(uniq, "Sib");
  std::string seen, statusSeen;
  // The second reply is prepared before OK is clicked, because the click leads to the next
  // showing. Its accept test passes over the dialog as long as it still says "Sib", so it can't
  // take the first showing by mistake.
  WhenParamsShown([&](TN_EditParamsForm* d) {
    EditOf(d, 0)->setText("Sib");
    EditOf(d, 1)->setText("S");
    // the second showing: the one whose name is no longer "Sib"
    WhenParamsShown(
        [&](TN_EditParamsForm* d2) {
          seen = EditOf(d2, 0)->text().toStdString();
          // Read while the dialog is still open, because the successful rename afterwards
          // overwrites the message.
          statusSeen = status.Text;
          d2->bnOk->click();  // takes the proposal
        },
        [](TN_EditParamsForm* d2) { return EditOf(d2, 0)->text() != "Sib"; });
    d->bnOk->click();
  });
  f->aEdRename->trigger();
  EXPECT_EQ(statusSeen, "UObj with ObjName  \"Sib\" already exists!");
  EXPECT_EQ(seen, uniq);
  EXPECT_EQ(obj->ObjName.str(), uniq);
  EXPECT_EQ(status.Text, "UObj was renamed OK to \"" + uniq + ", S\"");
  // Alias only under an object without a parent folder.
  f->ParentUObj = nullptr;
  // The name is passed unchanged, so the alias is the only difference the command has to apply
  // without a parent.
  answer(uniq, "Solo", true);
  f->aEdRename->trigger();
  EXPECT_EQ(obj->ObjAliase.str(), "Solo");
  // Without an object the command ends before any dialog, so no reply is prepared.
  f->UObj = nullptr;
  f->aEdRename->trigger();
  EXPECT_EQ(status.Text, "Nothing to Rename!");
}

TEST_F(ObjectSelectorTest, DeleteByOwnerAndByOtherFolder) {
  auto* other = Child(archs, new TN_UDBase, "Other");
  auto* obj = Child(folder, new TN_UDBase, "Shared");
  // The second parent adds a reference but doesn't become the owner: Owner stays folder and
  // RefCounter rises to 2. The two cases of this test rest on that state.
  other->AddOneChild(obj);
  ASSERT_EQ(obj->Owner, folder);
  ASSERT_EQ(obj->RefCounter, 2);
  auto f = NewFrame();
  f->UObj = obj;
  f->ParentUObj = folder;
  // 6 is Yes. Even so the owner refuses while another folder still refers to the object, and the
  // child stays at index 0.
  answers = {6};
  f->aEdDelete->trigger();
  EXPECT_EQ(questions.back(), "Are You shure to delete \"Shared\" ?");
  EXPECT_EQ(status.Text, "UObj \"Shared\" was NOT deleted (Owner.Child.RefCounter>1) !");
  EXPECT_EQ(folder->IndexOfChild(obj), 0);
  // No keeps everything.
  f->ParentUObj = other;
  // After No the status must keep this marker, unlike a failed class test, which clears it.
  status.Text = "x";
  answers = {7};
  f->aEdDelete->trigger();
  EXPECT_EQ(other->IndexOfChild(obj), 0);
  EXPECT_EQ(status.Text, "x");
  // Closing the question counts as agreement.
  answers = {2};
  f->aEdDelete->trigger();
  EXPECT_EQ(other->IndexOfChild(obj), -1);
  // Only the reference held by the other folder is gone. The owner still has the object, so the
  // pointer stays valid for these checks.
  EXPECT_EQ(folder->IndexOfChild(obj), 0);
  EXPECT_EQ(status.Text, "UObj \"Shared\" was deleted OK");
  // The path box is left with a single blank, because the path no longer leads to the object.
  EXPECT_EQ(f->mb->currentText().toStdString(), " ");
  f->UObj = nullptr;
  f->aEdDelete->trigger();
  EXPECT_EQ(status.Text, "Nothing to Delete!");
}

TEST_F(ObjectSelectorTest, CtrlKeysInThePathBox) {
  auto* obj = Child(folder, new TK_UDRArray, "K");
  // Flags that let Ctrl+M show the component's result.
  comps.Flags[obj] = 0x02;
  auto f = NewFrame();
  // The path starts below the archives root, so "F\K" means folder and then K. The frame looks the
  // object up when a command key is pressed.
  f->mb->setEditText("F\\K");
  QLineEdit* edit = f->mb->lineEdit();
  QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_I, Qt::ControlModifier);
  {
    HeldKey ctrl(p3::VK_CONTROL);
    QTest::keyClick(edit, Qt::Key_I, Qt::ControlModifier);
  }
  QTest::keyClick(edit, Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(calls, (std::vector<std::string>{"ShowUObjAsText K", "ShowUObjInfo K", "ShowUObjSysInfo K",
                                             "RunCompAndShowResult K"}));
  EXPECT_EQ(f->UObj, obj);
  // The parent is the archives root even for "F\K", whose direct parent is folder.
  EXPECT_EQ(f->ParentUObj, archs);
  EXPECT_EQ(f->mb->itemText(0).toStdString(), "F\\K");  // into the history
  // Ctrl+R renames, Ctrl+D deletes (the parent folder is the root here).
  f->mb->setEditText("F");
  std::string caption;
  // The name shown in the dialog proves that the key found the object by the new path; cancelling
  // leaves it unchanged for the delete that follows.
  WhenParamsShown([&](TN_EditParamsForm* d) {
    caption = EditOf(d, 0)->text().toStdString();
    d->bnCancel->click();
  });
  QTest::keyClick(edit, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(caption, "F");
  answers = {6};
  f->mb->setEditText("F");
  // Takes the fixture's folder out of the tree together with K below it, so neither pointer may be
  // followed after this.
  QTest::keyClick(edit, Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(questions.back(), "Are You shure to delete \"F\" ?");
  EXPECT_LT(archs->IndexOfChildObjName("F"), 0);
  // A plain letter is the path's own.
  calls.clear();
  QTest::keyClick(edit, Qt::Key_F);
  EXPECT_TRUE(calls.empty());
}

TEST_F(ObjectSelectorTest, MemoryBlockFileRoundTrips) {
  auto* mem = static_cast<TN_UDMem*>(Child(folder, new TN_UDMem, "Block"));
  // Contains a zero byte and bytes outside the text range, so code that treats the block as a C
  // string would fail. The blank after \xFF also ends the escape; a letter such as b would be read
  // as another hex digit.
  const char raw[] = "QzFile\0\x01\xFF body";
  // The length is given explicitly: 15 characters in the array less the terminator make 14 bytes.
  // Without it the string would stop after "QzFile".
  const std::string bytes(raw, sizeof raw - 1);
  auto f = NewFrame();
  f->UObj = mem;
  // Pairs the index chosen in the dialog with the encryption type that the saved file must then
  // report.
  const struct {
    int type;
    uint8_t want;
  } types[] = {{0, K_dfeBare}, {1, K_dfeNone}, {2, K_dfeXorByte}};
  for (const auto& t : types) {
    for (const std::string& data : {bytes, std::string()}) {
      SCOPED_TRACE(testing::Message() << t.type << " size " << data.size());
      // Type and size make each name unique, for example "b1_14", so no save in the loop meets an
      // existing file and its question.
      const std::string file = File(("b" + std::to_string(t.type) + "_" + std::to_string(data.size())).c_str());
      mem->ObjInfo = p3::HString(file);
      // The block gets its length before the bytes are copied in. The copy is skipped for the
      // empty case, where data() need not point to anything.
      mem->SelfMem.SetLength(int32_t(data.size()));
      if (!data.empty()) std::memcpy(mem->SelfMem.data(), data.data(), data.size());
      WhenParamsShown([&](TN_EditParamsForm* d) {
        auto* cb = static_cast<QComboBox*>(d->TN_EPControls[0].EPControl);
        // The dialog starts at the first type on every save; the choice of the previous round is
        // not remembered.
        EXPECT_EQ(cb->currentIndex(), 0);
        EXPECT_EQ(cb->itemText(2).toStdString(), " Encrypted ");
        cb->setCurrentIndex(t.type);
        d->bnOk->click();
      });
      f->aUDMemSave->trigger();
      EXPECT_EQ(status.Text, "Saved OK to " + file);
      TK_DFile df;
      TK_DFCreateParams found;
      // Opening the file through the library reads its type back independently of the frame's own
      // load.
      ASSERT_TRUE(K_DFOpen(file, df, 0, &found));
      EXPECT_EQ(found.DFEncryptionType, t.want);
      // Closes the file before it is read again below.
      df.DFStream.reset();
      // A bare file holds the data and nothing else, so an empty block gives an empty file.
      if (t.type == 0) {
        EXPECT_EQ(ReadAll(file), data);
      }
      // The unencrypted format adds a fixed overhead: the empty block gives a file of exactly
      // K_DFOverheadSize bytes.
      if (t.type == 1) {
        EXPECT_EQ(ReadAll(file).size(), data.size() + size_t(K_DFOverheadSize));
      }
      // A length that neither case has, so the load must restore the size as well as the content.
      mem->SelfMem.SetLength(3);
      f->aUDMemLoad->trigger();
      EXPECT_EQ(status.Text, "Loaded OK from " + file);
      EXPECT_EQ(std::string(mem->SelfMem.begin(), mem->SelfMem.end()), data);
    }
  }
  // An existing file: Cancel on the question, or on the type dialog.
  const std::string file = File(("b1_" + std::to_string(bytes.size())).c_str());
  mem->ObjInfo = p3::HString(file);
  const std::string before = ReadAll(file);
  // 2 is Cancel. The save ends at the question and no type dialog opens, so no reply is prepared
  // for one.
  answers = {2};
  f->aUDMemSave->trigger();
  EXPECT_EQ(questions.back(), "File  \"" + file + "\" already exists. Overwrite it ?");
  EXPECT_EQ(status.Text, "Not Saved!");
  // 1 agrees to overwriting, so the save goes on to the type dialog, which is then cancelled. The
  // file must be untouched until that dialog is confirmed.
  answers = {1};
  WhenParamsShown([](TN_EditParamsForm* d) { d->bnCancel->click(); });
  f->aUDMemSave->trigger();
  EXPECT_EQ(status.Text, "Not Saved!");
  EXPECT_EQ(ReadAll(file), before);
  // A missing file, and the view as text.
  mem->ObjInfo = p3::HString(File("none"));
  f->aUDMemLoad->trigger();
  EXPECT_EQ(status.Text, "No Such File!");
  // Two bytes without a terminator: the text must be taken by the block's length.
  mem->SelfMem.SetLength(2);
  std::memcpy(mem->SelfMem.data(), "hi", 2);
  f->aUDMemViewAsText->trigger();
  EXPECT_EQ(calls.back(), "ShowPlainText Block hi");
}

TEST_F(ObjectSelectorTest, ArchiveSectionCommands) {
  auto* sect = Child(folder, new TN_UDBase, "Sect");
  sect->ObjFlags = 0x20;
  sect->ObjAliase = p3::HString("Section A");
  sect->ObjInfo = p3::HString(File("sect.sdb"));
  // Kept here and put back at the end, because the test changes the current archive twice.
  TN_UDBase* prevCur = K_CurArchive;
  auto f = NewFrame();
  f->UObj = sect;
  // No file exists under this name. The hook reports success, and the frame just turns its answer
  // into a message.
  f->aArchSecLoad->trigger();
  EXPECT_EQ(status.Text, "Section Loaded from " + File("sect.sdb"));
  // A copy of the recording hooks with one replaced, so the later EditArchSectionParams call is
  // still recorded.
  TN_UObjHooks notLoading = N_UObjHooks();
  notLoading.ReloadArchSection = [](TN_UDBase*) { return false; };
  p3test::HooksScope notLoaded(N_SetUObjHooks, notLoading);
  f->aArchSecLoad->trigger();
  EXPECT_EQ(status.Text, "Section NOT Loaded!");
  // Without a current archive no section can lie in it, so the save is refused before any
  // question. The message uses the alias, while the question further down uses the name.
  K_CurArchive = nullptr;
  f->aArchSecSave->trigger();
  EXPECT_EQ(status.Text, "Try to save section \"Section A\" which is not in current archive!");
  f->aArchSecEditParams->trigger();
  EXPECT_EQ(calls.back(), "EditArchSectionParams Sect");
  // An empty section of the current archive: No keeps the file.
  K_CurArchive = folder;
  answers = {7};
  f->aArchSecSave->trigger();
  EXPECT_EQ(questions.back(), " Section Sect is empty.\n Clear Section file " + File("sect.sdb") + " ?");
  EXPECT_EQ(status.Text, "Empty Section  NOT  Saved to " + File("sect.sdb"));
  // Declining must not create the file either.
  EXPECT_FALSE(fs::exists(File("sect.sdb")));
  K_CurArchive = prevCur;
}

// Covers the tree helpers with a frame, with no status bar and with no frame at all. The later
// steps change global and tree modes, so they set their own starting point.
TEST_F(ObjectSelectorTest, TreeFrameHelpers) {
  auto* a = Child(folder, new TN_UDBase, "A");
  auto* b = Child(folder, new TN_UDBase, "B");
  TN_VTreeFrame frame;
  frame.CreateVTree(folder);
  // Opens the whole tree so that the search below can reach the children's nodes.
  frame.VTree->ExpandAll(nullptr);
  // Walks the siblings and goes down into the children of each before moving on; a null node ends
  // the branch. It is a std::function because a lambda can't call itself by name.
  std::function<TN_VNode*(TN_VNode*)> find = [&](TN_VNode* n) -> TN_VNode* {
    for (; n; n = n->NextSibling) {
      if (n->VNUDObj == a) return n;
      if (TN_VNode* c = find(n->FirstChild)) return c;
    }
    return nullptr;
  };
  TN_VNode* first = find(frame.VTree->RootVNode);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(N_IsUObjMarked(&frame, a));
  first->Mark();
  EXPECT_TRUE(N_IsUObjMarked(&frame, a));
  EXPECT_FALSE(N_IsUObjMarked(&frame, b));
  EXPECT_FALSE(N_IsUObjMarked(nullptr, a));
  N_ShowTreeFrameStatus(&frame, "no bar");  // nothing to show it in
  frame.StatusBar = &status;
  N_ShowTreeFrameStatus(&frame, "shown");
  EXPECT_EQ(status.Text, "shown");
  N_ShowTreeFrameStatus(nullptr, "none");
  EXPECT_EQ(status.Text, "shown");
  // Refresh: the tree word turns final; Shift toggles aliases, Ctrl the
  // marking of changed objects; the status says what is on.
  const bool showChanged = K_VTreeShowChanged;
  // Both switches start off, because the steps below toggle them instead of setting them. The mask
  // clears the alias bit and keeps the rest of the mode.
  K_VTreeShowChanged = false;
  frame.VTree->Mode &= uint16_t(~K_vfNameAndAlias);
  struct Step {
    Qt::KeyboardModifiers mods;
    std::string status;
  };
  // The steps add up: Shift turns aliases on, Ctrl then turns the marking on with aliases still
  // on, and both together turn both off. A change of order changes the expected texts.
  const Step steps[] = {
      {Qt::NoModifier, "Refreshed, "},
      {Qt::ShiftModifier, "Refreshed, Show Aliase, "},
      {Qt::ControlModifier, "Refreshed, Show Aliase, Mark Changed "},
      {Qt::ShiftModifier | Qt::ControlModifier, "Refreshed, "},
  };
  for (const Step& s : steps) {
    N_RefreshTreeFrame(&frame, s.mods);
    EXPECT_EQ(status.Text, s.status);
    EXPECT_TRUE(frame.VTree->Mode & K_vfFinal);
    // A counter back at zero shows that the refresh has closed every update it opened.
    EXPECT_EQ(frame.VTree->UpdateCounter, 0);
  }
  N_RefreshTreeFrame(nullptr, Qt::ShiftModifier);  // nothing to refresh
  EXPECT_EQ(status.Text, "Refreshed, ");
  K_VTreeShowChanged = showChanged;
}
