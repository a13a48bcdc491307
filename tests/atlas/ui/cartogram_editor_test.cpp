// The web cartogram window editor: opened by the registry for the window's
// record type; its map actions are disabled until the raster side installs
// its hooks, and printing prepares the layers first and stores the pattern
// the export form reports.
#include "atlas/ui/cartogram_editor.h"

#include <cstring>
#include <string>
#include <vector>

#include "atlas/maps.h"
#include "atlas/ui/editor_registration.h"
#include "atlas/ui/hooks.h"
#include "atlas/window_fixture.h"
#include "forms/ui/form_helpers.h"
#include "hooks_scope.h"
#include "tree/record_lists.h"

// Opens the window's editor through K_EditUDObjData, as the application does, so the lookup of the
// registered edit function is tested together with the form. SetUp builds the records it needs:
// md, whose field 12 refers to the parameter set params, and win, created from md and added under
// holder. The test first opens a form with no hooks installed, closes it, installs recording hooks
// and opens a second form, comparing the two. What the hooks receive is collected in a list, and
// what they report back is read from md.
struct QzCartEditor : QzWinTest {
  p3::TMemIniFile ini;
  ScriptedMessages msgs;
  TK_UDRArray *md = nullptr, *params = nullptr;
  TK_UDQzWCartWin* win = nullptr;
  void SetUp() override {
    N_CurMemIni = &ini;
    QzWinTest::SetUp();
    EnsureApp();
    N_InitFormFramework();
    K_ClearRAEditFuncs();
    K_RegisterAtlasEditFuncs();
    md = Make("TK_QzMapDescr", K_UDQzMapDescrCI, "World");
    params = Make("TK_QzMapParams", 180, "Params");
    SetStr(params, 4, "Set A");
    SetRef(md, 12, params);
    win = K_CreateWebCartWin(md);
    ASSERT_NE(win, nullptr);
    win->ObjName = "Cart";
    holder->AddOneChild(win);
  }
  void TearDown() override {
    // The loop runs over a copy, so a form that leaves K_AppForms() while closing cannot upset the
    // iteration.
    for (QWidget* w : std::vector<QWidget*>(K_AppForms()))
      if (auto* f = qobject_cast<TK_FormQzBase0*>(w); f && !f->IsClosed()) f->close();
    ProcessDeferredDeletes();
    K_ClearRAEditFuncs();
    N_FreeFormFramework();
    N_CurMemIni = nullptr;
    QzWinTest::TearDown();
  }
  TK_FormUDQzWebCart* Open() {
    bool changed = false;
    EXPECT_TRUE(K_EditUDObjData(win, holder, changed, nullptr, {}, 1));
    TK_FormUDQzWebCart* r = nullptr;
    // The last open form of the type wins; with none open the result is null, which the test
    // checks.
    for (QWidget* w : K_AppForms())
      if (auto* f = qobject_cast<TK_FormUDQzWebCart*>(w); f && !f->IsClosed()) r = f;
    return r;
  }
};

TEST_F(QzCartEditor, MapActionsNeedTheRasterHooks) {
  TK_FormUDQzWebCart* f = Open();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->CartWin, win);
  EXPECT_FALSE(f->ViewMap->isEnabled());
  EXPECT_FALSE(f->PrintMap->isEnabled());
  f->ViewMapExecute();  // nothing to call: nothing happens
  f->PrintMapExecute();
  // Field 32 receives the parameter set's name when the layers are prepared, so an empty value
  // shows that printing stopped before that step.
  EXPECT_EQ(Str(win, 32), "");
  f->close();
  ProcessDeferredDeletes();

  std::vector<std::string> calls;
  TK_QzCartMapHooks maps;
  maps.ViewMap = [&](TK_UDQzWCartWin* w, TN_BaseForm* owner) {
    calls.push_back(std::string("view ") + (w == win ? "win" : "?") + (owner ? " owned" : ""));
  };
  maps.PrintMap = [&](TK_UDQzWCartWin* w, TN_UDBase* m, TN_BaseForm* owner,
                      const std::function<void(int32_t)>& chosen) {
    // the layers were prepared before: the parameter-set name is the window's
    calls.push_back(std::string("print ") + (w == win && m == md && owner ? "ok " : "? ") + Str(w, 32));
    // Plays the export form reporting pattern 3; the value must come back in field 16 of md.
    chosen(3);
  };
  p3test::HooksScope mapsScope(K_SetQzCartMapHooks, maps);
  f = Open();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->ViewMap->isEnabled());
  EXPECT_TRUE(f->PrintMap->isEnabled());
  f->ViewMap->trigger();
  f->PrintMap->trigger();
  EXPECT_EQ(calls, (std::vector<std::string>{"view win owned", "print ok Set A"}));
  int32_t pattern = 0;
  std::memcpy(&pattern, K_QzRecField(md, 16, TK_QzFieldKind::Int), 4);
  EXPECT_EQ(pattern, 3);
}
