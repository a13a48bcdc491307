// Record-array lists, the attribute-list object in both archive forms, the
// parameter table, the picker and the edit dispatch.
#include <unistd.h>

#include <filesystem>

#include "base/text_buffer.h"
#include "binary_archive_fixture.h"
#include "tree/record_lists.h"
#include "tree/text_archive.h"
#include "tree/hooks.h"
#include "hooks_scope.h"

namespace fs = std::filesystem;

namespace {

struct RAListTest : BinArchTest {
  fs::path dir;
  TK_UDFieldsDescr* item = nullptr;
  void SetUp() override {
    BinArchTest::SetUp();
    K_UDTextInit();
    K_RegisterRAListClasses();
    K_ClearRAEditFuncs();
    item = Type("TK_RAListItem", {{"Arr", {K_isUndef, K_ffArray}}, {"Name", {K_isString, 0}}});
    K_ClearWellKnownTypes();
    dir = fs::temp_directory_path() / ("p3_ralist_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    K_ClearRAEditFuncs();
    K_ClearWellKnownTypes();
    delete K_UDSerialTextBuf;
    K_UDSerialTextBuf = nullptr;
    fs::remove_all(dir);
    BinArchTest::TearDown();
  }
  std::string F(const std::string& n) const { return (dir / n).string(); }
  // A list of named arrays: (name, array) items.
  TK_RArray* List(std::initializer_list<std::pair<const char*, TK_RArray*>> items) {
    TK_RArray* l = K_RCreateByTypeCode(int32_t(items.size()), 0, T(item));
    int32_t i = 0;
    for (auto& [name, a] : items) {
      auto* p = static_cast<uint8_t*>(l->ElemPtr(i++));
      K_PutRArrayAt(p, a);
      PutSlotText(p + 4, name);
    }
    return l;
  }
};

// What the last editor call saw.
struct Seen {
  int calls = 0;
  void* data = nullptr;
  TK_RAEditFuncCont cont;
  std::string name;
};
Seen g_seen;
bool Editor(void* data, TK_RAEditFuncCont& cont) {
  ++g_seen.calls;
  g_seen.data = data;
  g_seen.cont = cont;
  return true;
}
bool Editor2(void* data, TK_RAEditFuncCont& cont) {
  Editor(data, cont);
  g_seen.name = "second";
  return false;
}

}  // namespace

// The attribute lines survive both archive forms; an attribute no reader
// takes becomes a line and is written back as the same attribute.
TEST_F(RAListTest, AttributeListInBothArchiveForms) {
  TN_UDBase* root = new TN_UDBase;
  root->RefCounter = 1;
  auto* l = static_cast<TK_UDRAList*>(K_CreateUDByTypeCode(2, K_UDRAListCI, false, {K_isInteger, 0}));
  l->ObjName = "list";
  l->Attributes().Add("Unit=km");
  l->Attributes().Add("Source=census 2020");
  root->AddOneChild(l);
  SaveTreeToTextFile(root, F("a.sdt"), K_TextModeFlagsDefault, 0, "");
  SaveTreeToBinFile(root, F("a.sdb"), "");
  for (const char* f : {"a.sdt", "a.sdb"}) {
    SCOPED_TRACE(f);
    TN_UDBase* back = new TN_UDBase;
    back->RefCounter = 1;
    EXPECT_TRUE(LoadTreeFromAnyFile(back, F(f)) >= 0);
    auto* bl = back->GetDEChild(0);
    ASSERT_TRUE(bl);
    EXPECT_EQ(bl->CI(), K_UDRAListCI);
    EXPECT_TRUE(TN_UDBase::CompareTree(root, back, kCompareMask & ~K_cmfObjDateTime))
        << (K_CompareLogList ? K_CompareLogList->Text() : "");
    EXPECT_EQ(static_cast<TK_UDRAList*>(bl)->Attributes().Text(), l->Attributes().Text());
    TN_UDBase::ReleaseRef(back);
  }
  TK_SerialTextBuf buf;
  buf.Lines.SetText("<RAList Name=x Caption=Total TypeName=Integer ElemCount=2 CompactArray=1>\n 5 6\n</RAList>\n");
  bool stopped = true;
  TN_UDBase* t = K_GetTreeFromText(buf, 0, &stopped);
  ASSERT_TRUE(t);
  EXPECT_FALSE(stopped);
  auto* tl = static_cast<TK_UDRAList*>(t);
  EXPECT_EQ(tl->Attributes().Count(), 1);
  EXPECT_EQ(tl->Attributes()[0], "Caption=Total");
  EXPECT_EQ(tl->R->At<int32_t>(1), 6);
  t->RefCounter = 1;
  K_SaveTreeToText(t, buf, false);
  EXPECT_NE(buf.Lines.Text().find("Caption=Total"), std::string::npos);
  TN_UDBase::ReleaseRef(t);
  // a copy carries the lines; one list missing is a difference
  TN_UDBase* c = l->Clone(true);
  c->RefCounter = 1;
  EXPECT_EQ(static_cast<TK_UDRAList*>(c)->Attributes().Text(), l->Attributes().Text());
  static_cast<TK_UDRAList*>(c)->AttrList.reset();
  EXPECT_FALSE(c->CompareFields(l, kCompareMask, "list"));
  TN_UDBase::ReleaseRef(c);
  TN_UDBase::ReleaseRef(root);
}

TEST_F(RAListTest, ListItemsByNameAndTheirData) {
  TK_RArray* one = K_RCreateByTypeCode(1, 0, {K_isDouble, 0});
  TK_RArray* three = K_RCreateByTypeCode(3, 0, {K_isInteger, 0});
  TK_RArray* list = List({{"One", one}, {"Three", three}, {"Empty", nullptr}});
  EXPECT_EQ(K_IndexOfRAListItem(list, "three"), 1);
  EXPECT_EQ(K_IndexOfRAListItem(list, "nothing"), -1);
  TK_RArray* plain = K_RCreateByTypeCode(2, 0, {K_isInteger, 0});
  EXPECT_EQ(K_IndexOfRAListItem(plain, "One"), -1);  // not a list of named arrays
  void* data;
  TK_SPLDataType type;
  K_GetRAListItemData(list->ElemPtr(0), data, false, type);
  EXPECT_EQ(data, one->FirstElemPtr());
  EXPECT_EQ(type.TypeCode, K_isDouble);
  K_GetRAListItemData(list->ElemPtr(0), data, true, type);
  EXPECT_EQ(data, list->ElemPtr(0));
  EXPECT_EQ(type.TypeFlags & K_ffArray, uint32_t(K_ffArray));
  K_GetRAListItemData(list->ElemPtr(1), data, false, type);
  EXPECT_EQ(data, list->ElemPtr(1));
  K_GetRAListItemData(list->ElemPtr(2), data, true, type);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(type, TK_SPLDataType(0, 0));
  // reordering keeps the columns aligned
  const int32_t order[3] = {2, 0, 1};
  three->At<int32_t>(2) = 9;
  K_RAListReorderElems(list, order, 3, nullptr, 0, nullptr, 0);
  EXPECT_EQ(three->At<int32_t>(0), 9);
  TK_RArray::ARelease(plain);
  TK_RArray::ARelease(list);
}

TEST_F(RAListTest, ParameterTableAddsChildrenOfItsType) {
  TK_UDFieldsDescr* pt = Type("PTab", {{"T", {K_isTypeCode, 0}}, {"CI", {K_isInteger, 0}}});
  auto* tab = static_cast<TK_UDRPTab*>(K_CreateUDByTypeCode(1, K_UDRPTabCI, false, T(pt)));
  tab->RefCounter = 1;
  const TK_SPLDataType t = T(inner);
  std::memcpy(tab->ElemPtr(0), &t, 8);
  int32_t ci = K_UDRArrayCI;
  std::memcpy(static_cast<uint8_t*>(tab->ElemPtr(0)) + 8, &ci, 4);
  TN_UDBase* a = tab->AddNewChild("p");
  TN_UDBase* b = tab->AddNewChild("p");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->ObjName.str(), b->ObjName.str());
  EXPECT_EQ(static_cast<TK_UDRArray*>(a)->R->ElemSType.TypeCode, inner->TypeCode());
  EXPECT_EQ(static_cast<TK_UDRArray*>(a)->ALength(), 1);
  ci = 1;  // not a record-array class
  std::memcpy(static_cast<uint8_t*>(tab->ElemPtr(0)) + 8, &ci, 4);
  EXPECT_EQ(tab->AddNewChild("q"), nullptr);
  TN_UDBase::ReleaseRef(tab);
}

TEST_F(RAListTest, PickerCountsOnceAndAgainAfterLoading) {
  TK_TreeViewSelect sel;
  sel.SetSelType(1, T(inner));
  sel.AddItem(nullptr, "a");
  sel.AddItem(nullptr, "b");
  sel.CandidateCount = 0;
  EXPECT_EQ(sel.CountItems(), 2);
  sel.Root->AddOneChild(K_CreateUDByTypeCode(1, K_UDRArrayCI, false, {K_isInteger, 0}));
  EXPECT_EQ(sel.CountItems(), 2);  // cached
  EXPECT_EQ(sel.Selected->ObjName.str(), "b");
  EXPECT_EQ(sel.GetSelectedData(), static_cast<TK_UDRArray*>(sel.Selected)->R->FirstElemPtr());
  SaveTreeToTextFile(sel.Root, F("c.sdt"), K_TextModeFlagsDefault, 0, "");
  sel.Root->DirChild(0)->ObjName = "changed";
  sel.LoadFromFile(F("c.sdt"));
  EXPECT_EQ(sel.CandidateCount, 0);
  EXPECT_EQ(sel.CountItems(), 2);
  std::string path = "x";
  EXPECT_FALSE(sel.SelectObj(path));  // no dialog installed: nothing chosen
  EXPECT_EQ(path, "");
}

// The installed dialog gets the root, the caption, the filter and the
// start path of the current object; OK replaces the object (also by none),
// Cancel keeps it; the picker goes through the same routine.
TEST_F(RAListTest, SelectUDNodeThroughTheInstalledDialog) {
  TK_TreeViewSelect sel;
  sel.SetSelType(1, T(inner));
  TN_UDBase* a = sel.AddItem(nullptr, "a");
  TN_UDBase* b = sel.AddItem(nullptr, "b");
  struct Call {
    TN_UDBase* root;
    std::string caption, path;
    TK_UDFilter* filter;
  };
  std::vector<Call> calls;
  TN_UDBase* answer = b;
  bool ok = true;
  TK_SelectUDNodeHooks dialog;
  dialog.SelectUDNode = [&](TN_UDBase* root, const std::string& caption, uint32_t, int32_t, TK_UDFilter* filter,
                            TN_UDBase*& chosen, std::string& path) {
    calls.push_back({root, caption, path, filter});
    if (!ok) return false;
    chosen = answer;
    path = answer ? answer->ObjName.str() : std::string();
    return true;
  };
  p3test::HooksScope scope(K_SetSelectUDNodeHooks, dialog);
  TN_UDBase* obj = a;
  std::string path;
  TK_UDFilter filter;
  EXPECT_TRUE(K_SelectUDNode(obj, sel.Root, "Pick", &filter, 0, 0, &path));
  EXPECT_EQ(obj, b);
  EXPECT_EQ(path, "b");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].root, sel.Root);
  EXPECT_EQ(calls[0].caption, "Pick");
  EXPECT_EQ(calls[0].path, "a");  // the start: a's path from the root
  EXPECT_EQ(calls[0].filter, &filter);
  ok = false;
  EXPECT_FALSE(K_SelectUDNode(obj, sel.Root, "Pick"));
  EXPECT_EQ(obj, b);
  ok = true;
  answer = nullptr;
  EXPECT_TRUE(K_SelectUDNode(obj, sel.Root, "Pick"));
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(calls.back().path, "b");
  answer = a;
  std::string pathText;
  EXPECT_TRUE(sel.SelectObj(pathText));
  EXPECT_EQ(sel.Selected, a);
  EXPECT_EQ(pathText, "a");
  EXPECT_EQ(calls.back().filter, &sel.Filter);
  K_SetSelectUDNodeHooks({});
  obj = a;
  EXPECT_FALSE(K_SelectUDNode(obj, sel.Root, "Pick"));  // no dialog
  EXPECT_EQ(obj, a);
}

// Unknown names answer -1 or false; the prefixed name wins; object editors
// are found through the ancestor classes, then by element type and class,
// then by the array's type, then by the element type.
TEST_F(RAListTest, EditDispatch) {
  bool changed = true;
  EXPECT_EQ(K_FindRAEditFunc("TK_CSDim", "Main"), -1);
  EXPECT_FALSE(K_CallRAEditFunc(-1, nullptr, changed));
  EXPECT_FALSE(changed);
  auto* obj0 = new TN_UDBase;
  obj0->RefCounter = 1;
  EXPECT_FALSE(K_EditUDObjData(obj0, nullptr, changed));
  K_RegRAEditFunc("TK_CSDim", &Editor);
  K_RegRAEditFunc("Main:TK_CSDim", &Editor2);
  EXPECT_EQ(K_FindRAEditFunc("TK_CSDim", "Main"), 1);
  EXPECT_EQ(K_FindRAEditFunc("TK_CSDim", "Other"), 0);

  TK_RAEditFuncCont base;
  base.ShowMode = 2;
  K_RegRAEditFunc("TK_UDRArray", &Editor, base);
  auto* l = static_cast<TK_UDRAList*>(K_CreateUDByTypeCode(3, K_UDRAListCI, false, {K_isInteger, 0}));
  l->RefCounter = 1;
  l->ObjName = "n";
  l->ObjAliase = p3::HString("Alias");
  g_seen = {};
  EXPECT_TRUE(K_EditUDObjData(l, obj0, changed, nullptr, {}, 1));
  EXPECT_TRUE(changed);
  EXPECT_EQ(g_seen.cont.Caption, "Alias");
  EXPECT_EQ(g_seen.cont.Frame.Obj, l);
  EXPECT_EQ(g_seen.cont.Frame.Parent, obj0);
  EXPECT_EQ(g_seen.cont.ShowMode, 3);  // or-ed into the registered byte
  EXPECT_EQ(K_GetUDRefAt(g_seen.data), l);

  // without a class editor: the array editor by type, then the element editor
  K_ClearRAEditFuncs();
  K_RegRAEditFunc("Integer", &Editor2);
  g_seen = {};
  EXPECT_TRUE(K_EditUDObjData(l, nullptr, changed));
  EXPECT_FALSE(changed);
  EXPECT_EQ(g_seen.data, l->R->FirstElemPtr());
  EXPECT_EQ(g_seen.cont.DataType.TypeCode, K_isInteger);
  K_RegRAEditFunc("arrayof Integer", &Editor);
  g_seen = {};
  EXPECT_TRUE(K_EditUDObjData(l, nullptr, changed));
  EXPECT_EQ(K_GetRArrayAt(g_seen.data), l->R.get());
  EXPECT_EQ(g_seen.cont.Frame.Array, l->R.get());
  K_RegRAEditFunc("Integer:TK_UDRAList", &Editor2);
  g_seen = {};
  EXPECT_TRUE(K_EditUDObjData(l, nullptr, changed));
  EXPECT_EQ(g_seen.name, "second");
  int32_t v = 5;
  EXPECT_TRUE(K_EditDataByType(&v, {K_isInteger, 0}, changed, "cap", "Pre"));
  EXPECT_FALSE(K_EditDataByType(&v, {K_isDouble, 0}, changed, "cap"));
  TN_UDBase::ReleaseRef(l);
  TN_UDBase::ReleaseRef(obj0);
}

// Lists kept in line with a column description: separator columns (bit
// 0x10 of the third flag byte) are left out, missing items are appended with
// the count asked, items that no longer fit or name no column go under mode 2,
// mode 4 appends nothing. The column records have the grid's 101-byte layout:
// the name at 0, the flags at 29, the array's type pair at 81.
TEST_F(RAListTest, ListPreparedByColumns) {
  TK_UDFieldsDescr* frame = Type("TK_RAFrDescr", {{"F0", {K_isByte, 0}}, {"F1", {K_isByte, 0}}});
  std::vector<std::pair<std::string, TK_SPLDataType>> colFields = {{"FieldPath", {K_isString, 0}}};
  for (int i = 0; i < 6; ++i) colFields.push_back({"I" + std::to_string(i), {K_isInteger, 0}});
  colFields.push_back({"Align", {K_isByte, 0}});
  colFields.push_back({"Flags", {K_isInteger, 0}});  // 29
  for (int i = 0; i < 12; ++i) colFields.push_back({"J" + std::to_string(i), {K_isInteger, 0}});
  colFields.push_back({"DataType", {K_isTypeCode, 0}});  // 81
  for (int i = 0; i < 2; ++i) colFields.push_back({"K" + std::to_string(i), {K_isInteger, 0}});
  for (int i = 0; i < 4; ++i) colFields.push_back({"B" + std::to_string(i), {K_isByte, 0}});
  auto* column = new TK_UDFieldsDescr;
  column->ObjName = "TK_RAFColDescr";
  holder->AddOneChild(column);
  for (const auto& [n, t] : colFields) column->AddField(n, t);
  column->EndFields();
  K_AddSPLType(column);
  ASSERT_EQ(column->RecSize, 101);
  TK_UDFieldsDescr* desc = Type("ColDesc", {{"Common", T(frame)}, {"Columns", T(column, K_ffArray)}});
  TK_UDRArray* cobj = K_CreateUDByTypeCode(1, K_UDRArrayCI, false, T(desc));
  cobj->RefCounter = 1;
  auto* rec0 = static_cast<uint8_t*>(cobj->ElemPtr(0));
  TK_RArray* cols = K_RCreateByTypeCode(3, 0, T(column));
  const char* names[3] = {"A", "Skip", "B"};
  const TK_SPLDataType types[3] = {{K_isInteger, 0}, {K_isDouble, 0}, {K_isString, 0}};
  for (int i = 0; i < 3; ++i) {
    auto* c = static_cast<uint8_t*>(cols->ElemPtr(i));
    PutSlotText(c, names[i]);
    const int32_t flags = i == 1 ? 0x100000 : 0x10;  // the separator bit; bit 4 (cell colours) counts for nothing
    std::memcpy(c + 29, &flags, 4);
    std::memcpy(c + 81, &types[i], 8);
  }
  K_PutRArrayAt(rec0 + desc->FDFieldsArray[1].FieldPos, cols);

  TK_RArray* list = List({{"Old", K_RCreateByTypeCode(2, 0, {K_isInteger, 0})}});
  int32_t nNew = -1;
  EXPECT_FALSE(K_PrepRAListByColumns(4, list, 5, nNew, cobj));  // nothing removed, nothing added
  EXPECT_EQ(nNew, 0);
  EXPECT_EQ(list->ElemCount, 1);
  EXPECT_TRUE(K_PrepRAListByColumns(2, list, 5, nNew, cobj));
  EXPECT_EQ(nNew, 2);
  ASSERT_EQ(list->ElemCount, 2);
  EXPECT_EQ(K_IndexOfRAListItem(list, "Old"), -1);
  EXPECT_EQ(K_IndexOfRAListItem(list, "Skip"), -1);
  const int32_t b = K_IndexOfRAListItem(list, "B");
  ASSERT_GE(b, 0);
  TK_RArray* ba = K_GetRArrayAt(list->ElemPtr(b));
  EXPECT_EQ(ba->ElemSType.TypeCode, K_isString);
  EXPECT_EQ(ba->ElemCount, 5);
  EXPECT_FALSE(K_PrepRAListByColumns(0, list, 5, nNew, cobj));  // in line already
  EXPECT_TRUE(K_PrepRAListByColumns(1, list, 2, nNew, cobj));   // rebuilt
  EXPECT_EQ(nNew, 2);
  EXPECT_EQ(TK_RArray::ALength(K_GetRArrayAt(list->ElemPtr(0))), 2);
  EXPECT_FALSE(K_PrepRAListByColumns(1, list, 2, nNew, nullptr));  // no description, none named
  TK_RArray::ARelease(list);
  TN_UDBase::ReleaseRef(cobj);
}
