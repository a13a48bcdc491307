// The correlation portrait's vector-slot cell editor: its filter (a
// code-space check after every class item), the tree selection window
// scripted offscreen refusing objects of other code spaces, a cartogram
// window filling the slot with its first layer's vector and attribute
// object, and the expanded paths shared between the slot editors.
#include "atlas/ui/portrait_cells.h"

#include <QApplication>
#include <QPushButton>

#include <string>

#include "atlas/map_fixture.h"
#include "forms/ui/form_helpers.h"
#include "forms/ui/tree_select.h"
#include "tree/paths.h"

namespace {

struct QzCorPictSlot : QzMapTest {
  TK_UDQzWCartWin* win = nullptr;
  uint8_t slot[12] = {};
  void SetUp() override {
    QzMapTest::SetUp();
    EnsureApp();
    N_InitFormFramework();
    K_ResetCorPictTreeSelectState();
    win = K_CreateWebCartWin(md);
    ASSERT_NE(win, nullptr);
    win->ObjName = "Cart";
    win->ObjAliase = p3::HString("Cart alias");
    arch->AddOneChild(win);
    ASSERT_TRUE(Attach(win, tabS5, 1));
  }
  void TearDown() override {
    K_SetUDRefField(slot + K_CorPictSlotVector, nullptr, true);
    K_SetUDRefField(slot + K_CorPictSlotAttrs, nullptr, true);
    K_QzSetStr(slot + K_CorPictSlotCaption, "");
    K_CorPictReqCSpace = nullptr;
    K_ResetCorPictTreeSelectState();
    ProcessDeferredDeletes();
    N_FreeFormFramework();
    QzMapTest::TearDown();
  }
  // Path of an object below the archive, as the selection window takes it.
  std::string PathOf(TN_UDBase* obj) const {
    std::vector<std::string> parts;
    for (TN_UDBase* o = obj; o && o != arch; o = o->Owner) parts.insert(parts.begin(), o->ObjName.str());
    std::string r;
    for (const auto& p : parts) r += (r.empty() ? "" : "\\") + p;
    return r;
  }
  // The next selection window: the path chosen, OK when enabled, else
  // Cancel; okEnabled tells which.
  static void Choose(TK_RAFUDRefEditor& ed, const std::string& path, bool& okEnabled,
                     int* historyAtOpen = nullptr) {
    ed.TreeSelect->OnFormCreated = [&ed, path, &okEnabled, historyAtOpen](TK_FormSelectUDB* f) {
      if (historyAtOpen) *historyAtOpen = ed.TreeSelect->History.Count();
      WhenModal([f, path, &okEnabled] {
        f->SelectPath(path);
        okEnabled = f->BtOK->isEnabled();
        (okEnabled ? f->BtOK : f->BtCancel)->click();
      });
    };
  }
};

// The base items are classes; each is followed by the code-space item, so
// a vector of another space fails whatever class item passes it.
TEST_F(QzCorPictSlot, FilterChecksTheCodeSpaceAfterEveryItem) {
  struct Case {
    const char* params;
    TN_UDBase* required;
    TN_UDBase* obj;
    bool passes;
  };
  TN_UDBase* s5 = space;
  const Case cases[] = {
      {"@: QzVector QzWCartWin", s5, K_GetTableVector(tabS5, 0), true},
      {"@: QzVector QzWCartWin", s5, K_GetTableVector(tabR3, 0), false},
      {"@: QzVector QzWCartWin", r3, K_GetTableVector(tabR3, 0), true},
      {"@: QzVector QzWCartWin", nullptr, K_GetTableVector(tabX2, 0), true},
      {"@: QzVector QzWCartWin", s5, win, true},  // its first layer's vector is on S5
      {"@: QzVector QzWCartWin", r3, win, false},
      {"@: QzVector QzWCartWin", nullptr, tabS5, false},  // no class item passes a table
      {"@: QzVector", s5, win, false},
      {"@:", s5, K_GetTableVector(tabS5, 1), true},  // no base item: the space alone
      {"@:", s5, K_GetTableVector(tabX2, 0), false},
  };
  for (const Case& c : cases) {
    TK_RAFQzCorPictUDQzVectorEditor ed;
    ed.SetContext(c.params);
    K_CorPictReqCSpace = c.required;
    EXPECT_EQ(ed.Filter.Check(c.obj), c.passes) << c.params << " " << c.obj->ObjName.str();
  }
  // the layout: class, space, class, space
  TK_RAFQzCorPictUDQzVectorEditor ed;
  ed.SetContext("@: QzVector QzWCartWin");
  ASSERT_EQ(ed.Filter.Count(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(dynamic_cast<TK_QzCorPictUDQzVectorFilterItem*>(ed.Filter.Item(i)) != nullptr, i % 2 == 1) << i;
}

TEST_F(QzCorPictSlot, ChoosingFillsTheSlotAndSharesTheSelection) {
  K_CurArchive = arch;
  K_CorPictReqCSpace = space;
  TK_RAFQzCorPictUDQzVectorEditor ed;
  ed.SetContext("@: QzVector QzWCartWin");
  bool ok = false;
  // a vector of another space is refused: OK stays disabled, the slot empty
  Choose(ed, PathOf(K_GetTableVector(tabR3, 0)), ok);
  EXPECT_FALSE(ed.Edit(slot));
  EXPECT_FALSE(ok);
  EXPECT_EQ(K_GetUDRefAt(slot), nullptr);
  // the selection state is shared from the first run on
  ASSERT_NE(K_CorPictTreeSelectState(), nullptr);
  // a cartogram window fills the slot with its first layer's data
  Choose(ed, PathOf(win), ok);
  EXPECT_TRUE(ed.Edit(slot));
  EXPECT_TRUE(ok);
  EXPECT_EQ(K_GetUDRefAt(slot + K_CorPictSlotVector), win->GetLayerVector(0));
  EXPECT_EQ(K_GetUDRefAt(slot + K_CorPictSlotAttrs), win->GetLayerVAttrs(0));
  EXPECT_EQ(K_GetUDRefAt(slot + K_CorPictSlotAttrs), K_GetTableVAttrs(tabS5, 1));
  EXPECT_EQ(K_QzGetStr(slot + K_CorPictSlotCaption), "Cart alias");
  // a vector: its own attribute object from its table
  TK_UDQzVector* v0 = K_GetTableVector(tabS5, 0);
  Choose(ed, PathOf(v0), ok);
  EXPECT_TRUE(ed.Edit(slot));
  EXPECT_EQ(K_GetUDRefAt(slot + K_CorPictSlotVector), v0);
  EXPECT_EQ(K_GetUDRefAt(slot + K_CorPictSlotAttrs), K_GetTableVAttrs(tabS5, 0));
  EXPECT_EQ(K_QzGetStr(slot + K_CorPictSlotCaption), v0->ObjAliase.str());
  // another editor with an empty selection and an empty slot starts from
  // the shared paths
  const p3::TStringList shared = *K_CorPictTreeSelectState();
  ASSERT_GT(shared.Count(), 0);
  TK_RAFQzCorPictUDQzVectorEditor other;
  other.SetContext("@: QzVector QzWCartWin");
  uint8_t empty[12] = {};
  int history = -1;
  other.TreeSelect->OnFormCreated = [&](TK_FormSelectUDB* f) {
    history = other.TreeSelect->History.Count();
    WhenModal([f] { f->BtCancel->click(); });
  };
  EXPECT_FALSE(other.Edit(empty));
  EXPECT_EQ(history, shared.Count());
  EXPECT_EQ(K_GetUDRefAt(empty), nullptr);
}

}  // namespace
