// The reference cell editors in the grid window offscreen with the tree
// selection window scripted: the chosen object stored (counted), where the
// selection starts, the root rule, the class and type filters refusing
// other objects (OK stays disabled), and the variant-array editor copying
// the array of the object it holds or choosing one to reference.
#include "forms/ui/reference_editors.h"

#include <QApplication>
#include <QPushButton>

#include <cstring>

#include "cell_forms_fixture.h"
#include "forms/ui/tree_select.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/typed_values.h"
#include "tree/visual_tree.h"

using namespace celltest;

namespace {

struct ReferenceEditors : CellFormsTest {
  TN_UDBase* arch = nullptr;
  TN_UDBase* folder = nullptr;
  TK_UDRArray* points = nullptr;  // TCellPoint records
  TK_UDRArray* ints = nullptr;    // Integer records
  TN_UDBase* plain = nullptr;
  TN_UDBase* savedArchive = nullptr;
  std::vector<std::string> startPaths;  // the current node's path as each dialog opened
  void SetUp() override {
    CellFormsTest::SetUp();
    arch = new TN_UDBase;
    arch->ObjName = "Arch";
    folder = new TN_UDBase;
    folder->ObjName = "F";
    points = new TK_UDRArray;
    points->ObjName = "Points";
    points->InitByType(2, false, TK_SPLDataType(TypeOf("TCellPoint").TypeCode, 0));
    const int32_t xy[4] = {1, 2, 3, 4};
    std::memcpy(points->ElemPtr(0), xy, 16);
    ints = new TK_UDRArray;
    ints->ObjName = "Ints";
    ints->InitByType(1, false, TK_SPLDataType(K_isInteger, 0));
    plain = new TN_UDBase;
    plain->ObjName = "Plain";
    root->AddOneChild(arch);
    arch->AddOneChild(folder);
    folder->AddOneChild(points);
    folder->AddOneChild(ints);
    folder->AddOneChild(plain);
    savedArchive = K_CurArchive;
    K_CurArchive = arch;
  }
  void TearDown() override {
    K_CurArchive = savedArchive;
    CellFormsTest::TearDown();
  }
  // The next selection window: its start noted, then the path chosen and
  // OK pressed; a refused choice (OK disabled) ends with Cancel.
  void Choose(TK_RAFUDRefEditor& ed, const std::string& path, bool* okEnabled = nullptr) {
    ed.TreeSelect->OnFormCreated = [this, path, okEnabled](TK_FormSelectUDB* f) {
      TN_VNode* cur = f->CurNode();
      startPaths.push_back(cur && cur->VNUDObj ? cur->VNUDObj->ObjName.str() : "");
      WhenModal([f, path, okEnabled] {
        f->SelectPath(path);
        if (okEnabled) *okEnabled = f->BtOK->isEnabled();
        (f->BtOK->isEnabled() ? f->BtOK : f->BtCancel)->click();
      });
    };
  }
  // The same for a window opened by an editor made later.
  static void ChooseInModal(const std::string& path) {
    WhenModal([path] {
      auto* f = qobject_cast<TK_FormSelectUDB*>(QApplication::activeModalWidget());
      if (!f) return;
      f->SelectPath(path);
      (f->BtOK->isEnabled() ? f->BtOK : f->BtCancel)->click();
    });
  }
  TK_RAFUDRefEditor* Install(TK_RAFUDRefEditor* ed, const char* field, const std::string& params) {
    UseVE(Frame(), FieldIndex(field), nullptr, ed, params);
    return ed;
  }
};

TEST_F(ReferenceEditors, ChoosesAndStoresTheObject) {
  auto* ed = Install(new TK_RAFUDRefEditor, "Ref", "@:");
  EXPECT_EQ(ed->Root(), arch);  // "@:": the current archive first
  const int refs = points->RefCounter;
  Choose(*ed, "F\\Points");
  StartOn("Ref", 0);
  EXPECT_EQ(K_GetUDRefAt(Cell("Ref", 0)), points);
  EXPECT_EQ(changes, 1);
  // the next selection starts at the object the field holds
  Choose(*ed, "F\\Plain");
  StartOn("Ref", 0);
  ASSERT_EQ(startPaths.size(), 2u);
  EXPECT_EQ(startPaths[1], "Points");
  EXPECT_EQ(K_GetUDRefAt(Cell("Ref", 0)), plain);
  EXPECT_EQ(points->RefCounter, refs);
  // cancelled: nothing changes
  ed->TreeSelect->OnFormCreated = [](TK_FormSelectUDB* f) { WhenModal([f] { f->BtCancel->click(); }); };
  StartOn("Ref", 0);
  EXPECT_EQ(K_GetUDRefAt(Cell("Ref", 0)), plain);
  EXPECT_EQ(changes, 2);
  K_SetUDRefField(Cell("Ref", 0), nullptr, (Col("Ref").FieldType.TypeFlags & K_ffCountUDRef) != 0);
}

TEST_F(ReferenceEditors, RootRule) {
  struct Case {
    const char* params;
    TN_UDBase* current;
    TN_UDBase* root;
  };
  for (const Case& c : {Case{"@:", arch, arch}, Case{"@:", nullptr, root}, Case{"1 *", arch, arch},
                        Case{"NoSuch", nullptr, K_ArchsRootObj}}) {
    K_CurArchive = c.current;
    TK_RAFUDRefEditor ed;
    ed.SetContext(c.params);
    EXPECT_EQ(ed.Root(), c.root) << c.params;
  }
  TK_RAFUDRefEditor tb;
  tb.SetContext("1 @:");
  EXPECT_TRUE(tb.ShowToolBar);
  EXPECT_EQ(tb.RootPath, "@:");
}

// Class tags and type names limit the choice: another object leaves OK
// disabled and the field unchanged.
TEST_F(ReferenceEditors, ClassAndTypeFiltersRefuseOtherObjects) {
  struct Case {
    TK_RAFUDRefEditor* editor;
    const char* params;
    const char* path;
    bool accepted;
  };
  const std::string recordsTag = K_UDClassNames[points->CI()];
  const std::string classParams = "@: " + recordsTag;
  const Case cases[] = {
      {new TK_RAFUDRefEditor1, classParams.c_str(), "F\\Plain", false},
      {new TK_RAFUDRefEditor1, classParams.c_str(), "F\\Ints", true},
      {new TK_RAFUDRARefEditor, "@: TCellPoint", "F\\Ints", false},
      {new TK_RAFUDRARefEditor, "@: TCellPoint", "F\\Plain", false},
      {new TK_RAFUDRARefEditor, "@: TCellPoint", "F\\Points", true},
      {new TK_RAFUDRARefEditor, "@: Integer TCellPoint", "F\\Ints", true},
  };
  int row = 0;
  for (const Case& c : cases) {
    Install(c.editor, "Ref", c.params);
    bool ok = false;
    Choose(*c.editor, c.path, &ok);
    StartOn("Ref", row % 3);
    EXPECT_EQ(ok, c.accepted) << c.params << " " << c.path;
    TN_UDBase* held = K_GetUDRefAt(Cell("Ref", row % 3));
    EXPECT_EQ(held != nullptr, c.accepted) << c.params << " " << c.path;
    K_SetUDRefField(Cell("Ref", row % 3), nullptr, (Col("Ref").FieldType.TypeFlags & K_ffCountUDRef) != 0);
    ++row;
  }
}

// A variant array holding a record-array object gets a copy of its array;
// holding none, a record-array object of its element type is chosen.
TEST_F(ReferenceEditors, VariantArrayCopyOrReference) {
  auto* ed = new TK_RAFVArrayEditor;
  UseVE(Frame(), FieldIndex("Any"), nullptr, ed);
  const bool counting = (Col("Any").FieldType.TypeFlags & K_ffCountUDRef) != 0;
  const int refs = points->RefCounter;
  // holding nothing: the inner reference editor chooses, an object of
  // another type is refused
  ChooseInModal("F\\Ints");
  StartOn("Any", 0);
  ASSERT_NE(ed->Inner, nullptr);
  EXPECT_EQ(K_LoadRef(Cell("Any", 0)), 0u);
  Choose(*ed->Inner, "F\\Points");
  StartOn("Any", 0);
  ASSERT_EQ(K_GetUDRefAt(Cell("Any", 0)), points);
  EXPECT_EQ(points->RefCounter, refs + (counting ? 1 : 0));
  // holding the object: the field gets a copy of its array
  StartOn("Any", 0);
  const p3::HRef r = K_LoadRef(Cell("Any", 0));
  ASSERT_TRUE(K_IsRArrayRef(r));
  const TK_RArray* copy = K_GetRArrayAt(Cell("Any", 0));
  ASSERT_NE(copy, points->R.get());
  ASSERT_EQ(copy->ElemCount, 2);
  int32_t xy[4];
  std::memcpy(xy, copy->ElemPtr(0), 16);
  EXPECT_EQ(xy[0], 1);
  EXPECT_EQ(xy[3], 4);
  EXPECT_EQ(points->RefCounter, refs);
  EXPECT_EQ(changes, 2);
}

}  // namespace
