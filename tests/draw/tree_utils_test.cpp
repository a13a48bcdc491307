// The drawing library's data-tree routines: unique child names, lookup,
// ownership, copies of objects and sub-trees, the record array of object
// references, path texts, the path flags with their key hooks and the
// unresolved-references report.
#include "draw/tree_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codes/data_spaces.h"
#include "draw/hooks.h"
#include "draw_units.h"
#include "hooks_scope.h"
#include "tree/paths.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/tree_view_fake.h"
#include "tree/visual_tree.h"

namespace {

// Gives the tests a fresh "Folder" under the root made by DrawUnitsTest. Several tests point the
// global K_CurArchive at their own objects, so SetUp saves it and TearDown puts it back before the
// base class tears down.
struct TreeUtilsTest : DrawUnitsTest {
  TN_UDBase* folder = nullptr;
  TN_UDBase* savedArchive = nullptr;
  void SetUp() override {
    DrawUnitsTest::SetUp();
    folder = Child(root, "Folder");
    savedArchive = K_CurArchive;
  }
  void TearDown() override {
    K_CurArchive = savedArchive;
    DrawUnitsTest::TearDown();
  }
  // Names are taken as given, with no check for duplicates, so tests can build exactly the clashes
  // they need. The parent's entry holds the reference; the returned pointer is borrowed and must
  // not be released by the caller.
  static TN_UDBase* Child(TN_UDBase* parent, const std::string& name) {
    auto* o = new TN_UDBase;
    o->ObjName = p3::HString(name);
    parent->AddOneChild(o);
    return o;
  }
};

}  // namespace

TEST_F(TreeUtilsTest, UniqueChildNames) {
  // The mixed case of "new1" matters: names are compared without regard to case, so the prefix
  // "New" finds "New", "New1" and "New2" taken and ends at "New3".
  for (const char* n : {"New", "new1", "New2", "Map3", "Map9", "Map19", "Map4"}) Child(folder, n);
  // A free name comes back unchanged ("Map", "Map0", "Free"), and an empty prefix stands for
  // "New". In a taken name just the last digit counts up: "Map3" skips the taken "Map4" and gives
  // "Map5", "Map9" gives "Map10", and "Map19" becomes "Map1" plus 10, which is "Map110". The case
  // of the prefix is kept, hence "NEW3".
  struct Case { const char* prefix; const char* name; } cases[] = {
      {"New", "New3"}, {"", "New3"}, {"NEW", "NEW3"}, {"Map3", "Map5"}, {"Map9", "Map10"},
      {"Map19", "Map110"}, {"Free", "Free"}, {"Map0", "Map0"}, {"Map", "Map"}};
  for (const Case& c : cases) EXPECT_EQ(N_GetUniqueChildName(folder, c.prefix), c.name) << c.prefix;
  // Without a parent there is nothing to clash with, so the name passes through.
  EXPECT_EQ(N_GetUniqueChildName(nullptr, "A1"), "A1");

  // From here on the folder itself changes: the new object is appended as the last child under the
  // name "Map10", which the lookup of "MAP10" below relies on.
  TN_UDBase* a = N_AddNewUObj(folder, "Map9");
  EXPECT_EQ(a->ObjName.str(), "Map10");
  EXPECT_EQ(folder->DirChild(folder->DirHigh()), a);
  auto* b = new TN_UDBase;
  N_AddUniqueChild(folder, b, "");
  EXPECT_EQ(b->ObjName.str(), "New3");
  EXPECT_EQ(N_GetUObjByName(folder, "new3"), b);
  EXPECT_EQ(N_GetUObjByName(folder, "MAP10"), a);
  EXPECT_EQ(N_GetUObjByName(folder, "Map11"), nullptr);
  EXPECT_EQ(N_GetUObjByName(nullptr, "New"), nullptr);
}

TEST_F(TreeUtilsTest, PathsAndOwners) {
  TN_UDBase* sub = Child(folder, "Sub");
  TN_UDBase* leaf = Child(sub, "Leaf");
  // Paths begin below the start object, so the name of the root is not part of the text.
  EXPECT_EQ(N_GetUObjByPath(root, "Folder\\Sub\\Leaf"), leaf);
  EXPECT_EQ(N_GetUObjByPath(folder, "Sub"), sub);
  // A path that matches only in part yields null, not the deepest object reached.
  EXPECT_EQ(N_GetUObjByPath(folder, "Sub\\None"), nullptr);
  EXPECT_EQ(N_GetUObjByPath(nullptr, "Sub"), nullptr);
  // An object counts as its own owner; a null on either side gives false.
  EXPECT_TRUE(N_IsOwnedBy(leaf, leaf));
  EXPECT_TRUE(N_IsOwnedBy(leaf, folder));
  EXPECT_FALSE(N_IsOwnedBy(folder, leaf));
  EXPECT_FALSE(N_IsOwnedBy(leaf, nullptr));
  EXPECT_FALSE(N_IsOwnedBy(nullptr, folder));
}

TEST_F(TreeUtilsTest, ObjectAndSubTreeCopies) {
  TN_UDBase* a = Child(folder, "A");
  a->ObjAliase = p3::HString("Alias A");
  TN_UDBase* kid = Child(a, "Kid");
  Child(kid, "Grandkid");
  EXPECT_EQ(N_CreateUObjCopy(nullptr), nullptr);
  EXPECT_EQ(N_CreateSubTreeCopy(nullptr), nullptr);

  TN_UDBase* copy = N_CreateUObjCopy(a);
  // A copy comes back without a counted reference. Setting the count to 1 makes the test its
  // holder, so that ReleaseRef below can free it; the same is done for the other parentless
  // objects in this test.
  copy->RefCounter = 1;
  EXPECT_EQ(copy->ObjAliase.str(), "Alias A");
  EXPECT_NE(copy->ClassFlags & K_ChangedSubTreeBit, 0u);
  ASSERT_EQ(copy->DirLength(), 1);
  EXPECT_EQ(copy->DirChild(0), kid);  // shared, not copied
  TN_UDBase::ReleaseRef(copy);

  // Unlike N_CreateUObjCopy, this one duplicates the descendants too, so changing a copied child
  // must leave the source child alone.
  TN_UDBase* tree = N_CreateSubTreeCopy(a);
  ASSERT_NE(tree, nullptr);
  tree->RefCounter = 1;
  EXPECT_EQ(tree->ObjName.str(), "A");
  ASSERT_EQ(tree->DirLength(), 1);
  TN_UDBase* kidCopy = tree->DirChild(0);
  EXPECT_NE(kidCopy, kid);
  EXPECT_EQ(kidCopy->ObjName.str(), "Kid");
  ASSERT_EQ(kidCopy->DirLength(), 1);
  EXPECT_EQ(kidCopy->DirChild(0)->ObjName.str(), "Grandkid");
  for (TN_UDBase* o : {tree, kidCopy, kidCopy->DirChild(0)}) EXPECT_NE(o->ClassFlags & K_ChangedSubTreeBit, 0u);
  kidCopy->ObjName = p3::HString("Changed");  // independent of the source
  EXPECT_EQ(kid->ObjName.str(), "Kid");
  // The changed mark is set on the copies; the source child stays unmarked.
  EXPECT_EQ(kid->ClassFlags & K_ChangedSubTreeBit, 0u);
  TN_UDBase::ReleaseRef(tree);

  auto* dst = new TN_UDBase;
  dst->RefCounter = 1;
  Child(dst, "Old");
  // The child list is replaced, not extended: "Old" is gone and the single entry is the shared
  // kid. A null source leaves the destination's list as it was.
  N_CopyChildRefs(a, dst);
  ASSERT_EQ(dst->DirLength(), 1);
  EXPECT_EQ(dst->DirChild(0), kid);
  N_CopyChildRefs(nullptr, dst);
  EXPECT_EQ(dst->DirLength(), 1);
  TN_UDBase::ReleaseRef(dst);
}

TEST_F(TreeUtilsTest, ObjectReferenceArrays) {
  TK_UDRArray* r1 = K_CreateUDByTypeName("Integer", 1);
  TK_UDRArray* r2 = K_CreateUDByTypeName("Integer", 1);
  folder->AddOneChild(r1);
  Child(folder, "Plain");
  folder->AddOneChild(r2);
  // The type code acts as the filter: r1 and r2 share it, while "Plain" between them has another
  // class and must be skipped without leaving a gap.
  const int rc = r1->CI();
  auto refs = [](TK_RArray* a) {
    std::vector<TN_UDBase*> v;
    for (int32_t i = 0; i < TK_RArray::ALength(a); ++i) v.push_back(K_GetUDRefAt(a->ElemPtr(i)));
    return v;
  };
  TK_RArray* kids = N_CreateUObjRefsRArray(folder, rc);
  EXPECT_EQ(refs(kids), (std::vector<TN_UDBase*>{r1, r2}));
  EXPECT_EQ(K_GetSPLTypeName(kids->ElemType()), "TN_UDBase");
  EXPECT_EQ(r1->RefCounter, 1);  // the references are not counted
  // An object that itself has the wanted type gives a one-element array holding itself, instead of
  // a search among its children.
  TK_RArray* self = N_CreateUObjRefsRArray(r1, rc);
  EXPECT_EQ(refs(self), (std::vector<TN_UDBase*>{r1}));
  // No match gives null, not an empty array.
  EXPECT_EQ(N_CreateUObjRefsRArray(folder, 77), nullptr);
  EXPECT_EQ(N_CreateUObjRefsRArray(nullptr, rc), nullptr);
  // An array passed in is handed back as it is, with one more holder. The count of 1 stands for
  // that extra holder, so both kids and same have to be released.
  TK_RArray* same = N_CreateUObjRefsRArray(kids, rc);
  EXPECT_EQ(same, kids);
  EXPECT_EQ(kids->RefCounter, 1);
  TK_RArray::ARelease(same);
  TK_RArray::ARelease(kids);
  TK_RArray::ARelease(self);
}

TEST_F(TreeUtilsTest, RelativePathTexts) {
  const std::string name30(30, 'p'), name24(24, 'q');
  TN_UDBase* long30 = Child(folder, name30);
  TN_UDBase* long24 = Child(folder, name24);
  long24->ObjAliase = p3::HString("Alias24");
  // The limit of 25 keeps the last 25 of 30 characters behind the dots and adds the object's name
  // in brackets.
  EXPECT_EQ(N_GetRelPathText(long30, folder, 25, 0), "..." + name30.substr(5) + " (" + name30 + ")");
  EXPECT_EQ(N_GetRelPathText(long24, folder, 25, 1), name24);
  // A text must be shorter than the limit to stay whole: 24 characters pass with 25 but get the
  // dots with 24, although no character is lost then. A limit of 0 turns shortening off.
  EXPECT_EQ(N_GetRelPathText(long24, folder, 24, 1), "..." + name24 + " (" + name24 + ")");
  EXPECT_EQ(N_GetRelPathText(long24, folder, 0, N_pfNameOnly), "Alias24");
  EXPECT_EQ(N_GetRelPathText(long24, folder, 0, N_pfNameOnly | N_pfUseNames), name24);
  EXPECT_EQ(N_GetRelPathText(long24, folder, 0, 0), "Alias24");
  // The stored text differs from the real position in the tree, which shows that N_pfRefPath
  // returns it without building a path.
  long24->RefPath = p3::HString("CA:\\cached");
  EXPECT_EQ(N_GetRelPathText(long24, folder, 0, N_pfRefPath), "CA:\\cached");
  TN_UDBase* sub = Child(folder, "Sub");
  TN_UDBase* leaf = Child(sub, "Leaf");
  EXPECT_EQ(N_GetRelPathText(leaf, folder, 0, N_pfUseNames), "Sub\\Leaf");
  EXPECT_EQ(N_GetRelPathText(nullptr, folder, 0, 0), "");
  // The root does not lie below the folder, so there is no relative path and the object's own name
  // is returned. The same happens below when the object is the start itself.
  EXPECT_EQ(N_GetRelPathText(root, folder, 0, 0), "MainRoot");
  K_CurArchive = folder;
  EXPECT_EQ(N_GetRelPathText(folder, nullptr, 0, 0), "Folder");
  EXPECT_EQ(N_GetRelPathText(leaf, nullptr, 0, N_pfUseNames), "Sub\\Leaf");  // from the current archive
}

TEST_F(TreeUtilsTest, PathFlagsByOptionsAndKeys) {
  // The flags sit in the options from bit 4 upwards: 0x30 shifted right by 4 is 3, while the low
  // four bits of 0x0F contribute nothing.
  struct Case { int32_t options; uint8_t flags; } cases[] = {{0, 0}, {0x10, 1}, {0x20, 2}, {0x30, 3}, {0x0F, 0}};
  for (const Case& c : cases) EXPECT_EQ(N_GetPathFlags(c.options), c.flags) << c.options;
  bool shift = false, ctrl = false;
  int edits = 0;
  N_DefPathFlags = 12;
  {
    // The hooks are, in order, the Shift state, the Ctrl state and the flag editor. The editor
    // receives the flags from the options (0x10 gives 1), not the default of 12, and its value
    // counts because it returns true.
    p3test::HooksScope keys(N_SetPathFlagsHooks, {[&] { return shift; }, [&] { return ctrl; }, [&](uint8_t& f) {
                                                    ++edits;
                                                    EXPECT_EQ(f, 1);
                                                    f = 9;
                                                    return true;
                                                  }});
    ctrl = true;
    // Ctrl replaces the flags from the options by N_DefPathFlags.
    EXPECT_EQ(N_GetPathFlags(0x10), 12);
    shift = true;  // Shift wins over Ctrl
    EXPECT_EQ(N_GetPathFlags(0x10), 9);
    EXPECT_EQ(edits, 1);
  }
  p3test::HooksScope keys(N_SetPathFlagsHooks, {[] { return true; }, nullptr, [](uint8_t& f) {
                                                  f = 4;
                                                  return false;  // cancelled
                                                }});
  // A cancelled edit drops the 4 written by the hook and falls back to the options, 0x20 giving 2.
  // The empty Ctrl hook does no harm here, since Shift is held.
  EXPECT_EQ(N_GetPathFlags(0x20), 2);
  // TearDown does not restore this global, so it is reset here to keep later tests independent.
  N_DefPathFlags = 0;
}

TEST_F(TreeUtilsTest, UnresolvedReferencesReport) {
  K_CurArchive = root;
  p3::TStringList lines;
  Child(folder, "Clean");
  EXPECT_EQ(N_UnresolvedRefsReport(lines, folder, 6), 0);
  ASSERT_EQ(lines.Count(), 1);
  EXPECT_EQ(lines[0], "No Unresolved References");

  TN_UDBase* holder = Child(folder, "Holder");
  // 150 distinct paths are enough to overrun the limits of the report. The four-digit numbers tie
  // a line to its child index: entry 98 must name gone1098.
  for (int i = 0; i < 150; ++i) {
    auto* ref = new TK_UDRef;
    ref->RefPath = p3::HString("@:\\gone" + std::to_string(1000 + i));
    holder->AddOneChild(ref);
  }
  lines.Clear();
  // With no flag bits set the report is just the headline.
  EXPECT_EQ(N_UnresolvedRefsReport(lines, folder, 0), 150);
  ASSERT_EQ(lines.Count(), 1);
  EXPECT_EQ(lines[0], "150  Unresolved References in \"Folder\" SubTree:");

  lines.Clear();
  EXPECT_EQ(N_UnresolvedRefsReport(lines, folder, 2), 150);
  // The lines add up as 3 for the head, 100 absent paths, a cut mark and a blank, then the
  // holder's title with 99 entries, another cut mark and a blank: 207. The title uses up one line
  // of the holder's share. The returned count stays 150 however much is cut.
  ASSERT_EQ(lines.Count(), 207);
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Absent UObjects:");
  EXPECT_EQ(lines[3], "  @:\\gone1000");
  EXPECT_EQ(lines[102], "  @:\\gone1099");
  EXPECT_EQ(lines[103], "   ......... and other ....");
  EXPECT_EQ(lines[104], "");
  EXPECT_EQ(lines[105], " UObj Holder :");
  EXPECT_EQ(lines[106], "  \\%0 --> @:\\gone1000");
  EXPECT_EQ(lines[204], "  \\%98 --> @:\\gone1098");
  EXPECT_EQ(lines[205], "......... and other ....");
  EXPECT_EQ(lines[206], "");

  // Bit 3: every absent object; the budget left is 50 lines.
  lines.Clear();
  EXPECT_EQ(N_UnresolvedRefsReport(lines, folder, 8 | 4), 150);
  // The 50 lines are the holder's title and 49 entries; the last 2 are the cut mark and a blank.
  ASSERT_EQ(lines.Count(), 3 + 150 + 1 + 50 + 2);
  EXPECT_EQ(lines[152], "  @:\\gone1149");
  EXPECT_EQ(lines[153], "");
  EXPECT_EQ(lines[154], " UObj Holder :");
  EXPECT_EQ(lines[205], "");
}

TEST_F(TreeUtilsTest, CodeNamesFromADataCodeSpace) {
  TK_UDUnit* unit = nullptr;
  // The unit must be compiled first, because it supplies the TK_DCSpace type that InitByType looks
  // up by name below.
  ASSERT_EQ(K_CompileSPLUnitFile(p3test::DataUnitFile("K_CSTypes.spl"), unit, true, false), K_splfCompiled);
  auto* space = new TK_UDDCSpace;
  space->RefCounter = 1;
  space->InitByType(1, false, K_GetSPLTypeCode("TK_DCSpace"));
  const char* items[][2] = {{"7", "Seven"}, {"12", "Twelve"}, {"-3", "Minus three"}};
  // The record holds two parallel string arrays in neighbouring 4-byte slots, codes at offset 0
  // and names at offset 4. A code and its name are paired by index alone. The arrays are not
  // released here, as the record keeps them.
  for (int kind = 0; kind < 2; ++kind) {
    TK_RArray* a = K_RCreateByTypeName("String", 3, 1);
    for (int32_t i = 0; i < 3; ++i) a->At<p3::HString>(i) = p3::HString(items[i][kind]);
    K_PutRArrayAt(static_cast<uint8_t*>(space->R->ElemPtr(0)) + 4 * kind, a);
  }
  // Codes are stored as text and in no sorted order, so negative and multi-digit values are
  // covered; 8 is in no entry and gives the fallback text.
  struct Case { int32_t code; const char* name; } cases[] = {
      {12, "Twelve"}, {7, "Seven"}, {-3, "Minus three"}, {8, "Not Defined!"}};
  for (const Case& c : cases) EXPECT_EQ(N_CodeToName(c.code, space), c.name) << c.code;
  EXPECT_EQ(N_CodeToName(7, nullptr), "Not Defined!");
  // An object of another class is treated like a missing space.
  EXPECT_EQ(N_CodeToName(7, folder), "Not Defined!");
  TN_UDBase::ReleaseRef(space);
}

namespace {
// A grid frame whose current cell the test sets.
struct FakeFrame : TN_RAFrameCells {
  bool has = true;
  TK_SPLDataType type;
  void* data = nullptr;
  bool HasCurrentCell() const override { return has; }
  TK_SPLDataType CurrentFieldType() const override { return type; }
  void* CurrentCellData() const override { return data; }
};
}  // namespace

TEST_F(TreeUtilsTest, CurrentCellOfAGridFrame) {
  FakeFrame frame;
  TN_CurRAFrFieldInfo info;
  frame.has = false;
  // Without a current cell the info is set to neutral values, with -1 as the type code.
  N_GetCurRAFrFieldInfo(&frame, info);
  EXPECT_EQ(info.TypeCode, -1);
  EXPECT_EQ(info.TypeFlags, 0u);
  EXPECT_EQ(info.Caption, "");
  EXPECT_EQ(info.DataPtr, nullptr);
  N_GetCurRAFrFieldInfo(nullptr, info);
  EXPECT_EQ(info.TypeCode, -1);

  frame.has = true;
  frame.type = TK_SPLDataType(K_isDouble, 0);
  double cell = 1;
  frame.data = &cell;
  N_GetCurRAFrFieldInfo(&frame, info);
  EXPECT_EQ(info.TypeCode, K_isDouble);
  EXPECT_EQ(info.DataPtr, nullptr);  // only array fields hand out their cell
  EXPECT_EQ(info.Caption, K_GetSPLTypeCaption(K_isDouble));
  EXPECT_FALSE(info.Caption.empty());

  // An array field: the cell's address and the existing array's element type.
  uint8_t slot[4] = {};
  // The slot is still zero, so the field's declared type is reported and its array flag stays set.
  frame.type = TK_SPLDataType(K_isInteger, K_ffArray);
  frame.data = slot;
  N_GetCurRAFrFieldInfo(&frame, info);
  EXPECT_EQ(info.DataPtr, slot);
  EXPECT_EQ(info.TypeCode, K_isInteger);
  EXPECT_EQ(info.TypeFlags & 0xFF, uint32_t(K_ffArray));  // no array there yet
  TK_RArray* a = K_RCreateByTypeName("TN_LogFont", 2, 1);
  K_PutRArrayAt(slot, a);
  // Once the slot holds an array, its element type replaces the declared Integer and the array
  // flag disappears from the low byte.
  N_GetCurRAFrFieldInfo(&frame, info);
  EXPECT_EQ(info.TypeCode, K_GetSPLTypeCode("TN_LogFont").TypeCode);
  EXPECT_EQ(info.TypeFlags & 0xFF, 0u);
  EXPECT_EQ(info.Caption, K_GetSPLTypeCaption(info.TypeCode));
  // The slot is plain stack memory that frees nothing, so the array is released by hand.
  TK_RArray::ARelease(a);
}

TEST_F(TreeUtilsTest, SelectionDialogOpensAtTheStartObject) {
  TN_UDBase* sub = Child(folder, "Sub");
  TN_UDBase* pick = Child(sub, "Pick");
  EXPECT_EQ(N_SelectUObjByDialog(sub, "Choose"), nullptr);  // no dialog installed
  // The current archive becomes the root handed to the dialog, and the start object is passed as a
  // path relative to it, here "Sub".
  K_CurArchive = folder;
  std::string seenPath, seenCaption;
  TN_UDBase* seenRoot = nullptr;
  TN_SelectUObjHooks scripted;
  scripted.SelectUObj = [&](TN_UDBase* r, const std::string& path, const std::string& caption) {
    seenRoot = r;
    seenPath = path;
    seenCaption = caption;
    return pick;
  };
  // Declared after the variables that the lambda captures by reference, so the scope ends before
  // they do.
  p3test::HooksScope dialog(N_SetSelectUObjHooks, scripted);
  EXPECT_EQ(N_SelectUObjByDialog(sub, "Choose a map"), pick);
  EXPECT_EQ(seenRoot, folder);
  EXPECT_EQ(seenPath, "Sub");
  EXPECT_EQ(seenCaption, "Choose a map");
}

// The objects of a visual tree's marked nodes come out in marking order,
// a shared object once per node, a null node as nil.
TEST_F(TreeUtilsTest, VisualNodesToObjects) {
  TN_UDBase* a = Child(folder, "A");
  TN_UDBase* b = Child(folder, "B");
  folder->AddOneChild(a);  // a second entry of A
  FakeTreeView tv;
  TN_VTree* tree = TN_VTree::Create(&tv, nullptr, 0, 0, 0, folder);
  std::vector<TN_VNode*> nodes;
  for (TN_VNode* n = tree->RootVNode->FirstChild; n; n = n->NextSibling) nodes.push_back(n);
  ASSERT_EQ(nodes.size(), 3u);
  // The nodes stand for A, B and A again, so this order should give B, A, null, A.
  std::vector<TN_VNode*> list = {nodes[1], nodes[2], nullptr, nodes[0]};
  TN_UDArray objs;
  // The array starts longer than the list to show that it is cut to the exact length, 7 down to 4,
  // and to 0 for an empty list.
  objs.SetLength(7);
  N_TListToUDArray(list, objs);
  ASSERT_EQ(objs.Length(), 4);
  const TN_UDBase* want[] = {b, a, nullptr, a};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(objs[i].get(), want[i]) << i;
  N_TListToUDArray({}, objs);
  EXPECT_EQ(objs.Length(), 0);
  TN_VTree::Delete(tree);
}
