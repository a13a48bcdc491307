// Classification of atlas objects by system type, caption fields by type,
// the shared tokenizer, and the sub-tree scan by system type.
#include <gtest/gtest.h>

#include <optional>

#include "atlas/hooks.h"
#include "hooks_scope.h"
#include "platform/text.h"
#include "window_fixture.h"
#include "tree/type_descriptors.h"
#include "codes/space_indexes.h"
#include "tree/archives.h"
#include "tree/subtree_scan.h"

using QzSysTypesTest = QzWinTest;

// Class code and record type are tried in layers: first codes that settle the type alone, then
// codes shared by several record types, then record types declared on the spot, and last the
// answer that depends on a hook.
TEST_F(QzSysTypesTest, ClassCodesAndRecordTypesGiveSystemTypes) {
  struct ByClass {
    int ci;
    int type;
  };
  const ByClass classes[] = {{176, 12}, {177, 28}, {184, 11}, {187, 27}, {188, 10}, {189, 14},
                             {190, 13}, {191, 15}, {192, 22}, {193, 23}, {194, 24}, {195, 16},
                             {198, 2},  {199, 25}, {200, 8},  {201, 9},  {202, 35}, {180, 35}};
  for (const ByClass& c : classes) {
    auto* o = new TN_UDBase;
    // The class code shares ClassFlags with other flag bits, so only the masked part is cleared
    // before the new code is put in; with 176 in place the object must classify as 12.
    o->ClassFlags = (o->ClassFlags & ~uint32_t(K_UDClassCodeMask)) | uint32_t(c.ci);
    holder->AddOneChild(o);
    EXPECT_EQ(K_GetTIBLOSysType(o), c.type) << c.ci;
  }
  struct ByRecord {
    const char* type;
    int ci;
    int sysType;
  };
  // Codes 203 and 180 occur here with several record types and different results, so the record
  // type decides: 203 gives 18 for TK_QzWebHTMWin but 17 for TK_QzWebSite. With code 190 the
  // folder record still gives 13, not the 10 that code 188 gives.
  const ByRecord records[] = {
      {"TK_QzWebHTMWin", 203, 18},    {"TK_QzWebHTMRefWin", 203, 19}, {"TK_QzWebVHTMWin", 203, 20},
      {"TK_QzWebVHTMRefWin", 203, 21}, {"TK_QzWebHTMWin", 196, 18},    {"TK_QzWebVHTMRefWin", 197, 21},
      {"TK_QzWebSite", 203, 17},      {"TK_QzDataSpecVal", 180, 0},   {"TK_QzTable", 180, 35},
      {"Color", 180, 3},              {"TK_QzWebFolder", 190, 13},  // the class code comes first
  };
  for (const ByRecord& r : records) EXPECT_EQ(K_GetTIBLOSysType(Make(r.type, r.ci, "x")), r.sysType) << r.type;
  // record types the atlas archive's units declare: stand-in descriptors
  const ByRecord later[] = {{"TK_QzMSWDVAttrs", 180, 30}, {"TK_QzRComAttrs", 180, 31},
                            {"TK_QzRCSAttrs", 180, 32},   {"TK_QzCorPict", 205, 33}};
  for (const ByRecord& r : later) {
    // a type the compiled units declare is used as it is: a stand-in of the
    // same name would replace it and take it along when removed
    TK_UDFieldsDescr* d = K_FindSPLType(r.type);
    // Remembered because d is non-null from here on, and only a descriptor registered by this loop
    // may be unregistered at its end.
    const bool standIn = d == nullptr;
    if (standIn) {
      d = new TK_UDFieldsDescr;
      d->ObjName = r.type;
      holder->AddOneChild(d);
      d->AddField("F", TK_SPLDataType(K_isInteger, 0));
      d->EndFields();
      K_AddSPLType(d);
    }
    // The record is created with code 180 and gets the row's code afterwards; only TK_QzCorPict,
    // with 205, really changes it. It is never put under holder, so the loop drops the reference
    // itself.
    TK_UDRArray* o = K_CreateUDByTypeCode(1, 180, false, TK_SPLDataType(d->TypeCode(), 0));
    o->ClassFlags = (o->ClassFlags & ~uint32_t(K_UDClassCodeMask)) | uint32_t(r.ci);
    EXPECT_EQ(K_GetTIBLOSysType(o), r.sysType) << r.type;
    TN_UDBase::ReleaseRef(o);  // before its type's descriptor goes
    if (standIn) K_RemoveSPLType(d);
  }
  // Null is valid input and gives the undefined type, as does an object like holder that has no
  // matching code or record.
  EXPECT_EQ(K_GetTIBLOSysType(nullptr), K_msdUndef);
  EXPECT_EQ(K_GetTIBLOSysType(holder), K_msdUndef);
  // type 34 through the drawing side's test, after the record types
  TK_UDRArray* plain = Make("TK_QzTable", 180, "comp");
  // Held in an optional so the hook can be ended in mid-test by reset(). The hook accepts any
  // object named "comp": the TK_QzTable record, 35 in the list above, now gives K_msdQzRVisComp,
  // while the Color record with the same name keeps its own type.
  std::optional<p3test::HooksScope<TK_QzVisCompHooks>> visCompScope(
      std::in_place, K_SetQzVisCompHooks, TK_QzVisCompHooks{[](const TN_UDBase* o) { return o->ObjName == "comp"; }});
  EXPECT_EQ(K_GetTIBLOSysType(plain), K_msdQzRVisComp);
  EXPECT_EQ(K_GetTIBLOSysType(Make("Color", 180, "comp")), K_msdColorPaths);
  visCompScope.reset();
  EXPECT_EQ(K_TIBLOSysTypeNamePrefix(13), "~WWT");
  EXPECT_EQ(K_TIBLOSysTypeCaption(27), p3::Ru("Таблица"));
  EXPECT_EQ(K_TIBLOSysFolderName(7), "MSOComps");
  // A type without a system folder gives an empty name rather than an error.
  EXPECT_EQ(K_TIBLOSysFolderName(8), "");
}

// The numbers given to Str are offsets of string fields within the record. Which of them receive
// the caption depends on the system type: 8 and 12 for the first window, 0 and 4 for the table
// window, only 0 for the table. The neighbouring field is checked to stay empty.
TEST_F(QzSysTypesTest, SysTypeObjCaptionFieldsByType) {
  TK_UDRArray* vh = Make("TK_QzWebVHTMWin", K_UDQzWVHTMWinCI, "vh", "A");
  K_SetSysTypeObjCaption(vh);  // classified first: 20
  EXPECT_EQ(Str(vh, 8), "A");
  EXPECT_EQ(Str(vh, 12), "A");
  EXPECT_EQ(Str(vh, 16), "");
  TK_UDRArray* tw = Make("TK_QzWebTableWin", K_UDQzWTableWinCI, "t", "B");
  // Here the caller passes the type, so it need not be worked out from the object as in the calls
  // with one argument.
  K_SetSysTypeObjCaption(tw, K_msdWebTableWins);
  EXPECT_EQ(Str(tw, 0), "B");
  EXPECT_EQ(Str(tw, 4), "B");
  EXPECT_EQ(Str(tw, 8), "");
  TK_UDRArray* table = Make("TK_QzTable", K_UDQzTableCI, "tab", "C");
  K_SetSysTypeObjCaption(table);
  EXPECT_EQ(Str(table, 0), "C");
  EXPECT_EQ(Str(table, 8), "");
  // frame sets are not named; a record without strings there is left alone
  TK_UDRArray* fs = Make("TK_QzVWFrameSet", K_UDQzVWFrameSetCI, "fs", "D");
  K_SetSysTypeObjCaption(fs);
  EXPECT_EQ(Str(fs, 24), "");
  // Class code and record disagree on purpose: the code classifies the object as a table window,
  // but the frame set record has no strings where that type's caption would go.
  TK_UDRArray* fake = Make("TK_QzVWFrameSet", K_UDQzWTableWinCI, "fake", "E");
  K_SetSysTypeObjCaption(fake);
  EXPECT_EQ(Strs(fake, 4).size(), 0u);
  EXPECT_TRUE(K_IsWebFolderSysType(10));
  EXPECT_TRUE(K_IsWebFolderSysType(11));
  EXPECT_FALSE(K_IsWebFolderSysType(15));
}

TEST_F(QzSysTypesTest, SharedTokenizerSplitsParameterTexts) {
  // SetSource changes the tokenizer it is called on, so the text is set on a clone and the shared
  // one keeps its state.
  TK_Tokenizer tok = K_QzTokenizer().Clone();
  // Comma, space and tab all separate tokens. Quotes and the outer brackets are stripped, inner
  // brackets stay, and a closing bracket inside quotes is plain text: [x [y] z] gives "x [y] z"
  // and "q]" keeps its bracket.
  tok.SetSource("a, 'b c' [x [y] z]\t\"q]\"");
  std::vector<std::string> t;
  while (tok.HasMoreTokens()) t.push_back(tok.NextToken());
  EXPECT_EQ(t, (std::vector<std::string>{"a", "b c", "x [y] z", "q]"}));
}

TEST_F(QzSysTypesTest, AtlasClassesRegisteredUnderTheirTags) {
  struct Reg {
    int ci;
    const char* tag;
    const char* cls;
  };
  const Reg regs[] = {{176, "QzWVTreeWin", "TK_UDQzWVTreeWin"},   {177, "QzVector", "TK_UDQzVector"},
                      {184, "QzFolder", "TK_UDQzFolder"},         {187, "QzTable", "TK_UDQzTable"},
                      {188, "QzWFolder", "TK_UDQzWFolder"},       {189, "QzWLDiagramWin", "TK_UDQzWLDiagramWin"},
                      {190, "QzWTableWin", "TK_UDQzWTableWin"},   {191, "QzWWinGroup", "TK_UDQzWWinGroup"},
                      {192, "QzVWLayout", "TK_UDQzVWLayout"},     {193, "QzVWindow", "TK_UDQzVWindow"},
                      {194, "QzVWFrame", "TK_UDQzVWFrame"},       {195, "QzVWFrameSet", "TK_UDQzVWFrameSet"},
                      {196, "QzWHTMWin", "TK_UDQzWHTMWin"},       {197, "QzWVHTMWin", "TK_UDQzWVHTMWin"},
                      {203, "QzWSite", "TK_UDQzWSite"}};
  for (const Reg& r : regs) {
    // Each row is checked in both directions: the tag must lead to the code, and the code must
    // create an object that reports the same code and the expected class name.
    EXPECT_EQ(K_GetUDClassIndByTag(r.tag), r.ci) << r.tag;
    TN_UDBase* o = K_CreateUDByClassCode(r.ci);
    ASSERT_NE(o, nullptr) << r.ci;
    EXPECT_EQ(o->CI(), r.ci);
    EXPECT_STREQ(o->ClassName(), r.cls);
    // The new object has no parent, so its reference is released here.
    TN_UDBase::ReleaseRef(o);
  }
}

// root "R": web folder "F" holding group g1, a table window (holding g1
// too) and web folder "Sub" with group g2; a plain node "N" holding group g3.
struct QzScanTest : QzWinTest {
  TN_UDBase *root, *webFolder, *sub, *g1, *g2, *g3, *tw, *node;
  void SetUp() override {
    QzWinTest::SetUp();
    webFolder = Make("TK_QzWebFolder", K_UDQzWFolderCI, "F");
    sub = Make("TK_QzWebFolder", K_UDQzWFolderCI, "Sub");
    g1 = Make("TK_QzWebWinGroup", K_UDQzWWinGroupCI, "g1");
    g2 = Make("TK_QzWebWinGroup", K_UDQzWWinGroupCI, "g2");
    g3 = Make("TK_QzWebWinGroup", K_UDQzWWinGroupCI, "g3");
    tw = Make("TK_QzWebTableWin", K_UDQzWTableWinCI, "tw");
    node = new TN_UDBase;
    node->ObjName = "N";
    holder->AddOneChild(node);
    // The order of these additions matters: the scans report objects in child order, so g1, tw and
    // Sub must be added in the order the tests expect.
    webFolder->AddOneChild(g1);
    webFolder->AddOneChild(tw);
    webFolder->AddOneChild(sub);
    sub->AddOneChild(g2);
    tw->AddOneChild(g1);  // reached twice: collected once
    node->AddOneChild(g3);
    root = new TN_UDBase;
    root->ObjName = "R";
    holder->AddOneChild(root);
    root->AddOneChild(webFolder);
    root->AddOneChild(node);
  }
  static std::vector<TN_UDBase*> Found(TK_ScanQzUDSubTree& s) { return s.FoundList; }
};

TEST_F(QzScanTest, CollectAllAndStopAtFirst) {
  TK_ScanQzUDSubTree scan;
  scan.SysTypes = {K_msdWebWinGroups};
  EXPECT_TRUE(scan.Scan(root, K_udsfDefault, &TK_ScanQzUDSubTree::CollectAll));
  EXPECT_EQ(Found(scan), (std::vector<TN_UDBase*>{g1, g2, g3}));
  // False means the callback ended the scan early; the complete scan above returned true. The list
  // then holds g1 alone, so a new scan drops what the previous one found.
  EXPECT_FALSE(scan.Scan(webFolder, K_udsfDefault, &TK_ScanQzUDSubTree::StopAtFirst));
  EXPECT_EQ(Found(scan), (std::vector<TN_UDBase*>{g1}));
  scan.SysTypes = {K_msdWebTableWins, K_msdWebFolder};
  // Without this the start object would not be tested itself; with it webFolder comes first in the
  // result, ahead of its children.
  scan.VisitStartObj = true;
  EXPECT_TRUE(scan.Scan(webFolder, K_udsfDefault, &TK_ScanQzUDSubTree::CollectAll));
  EXPECT_EQ(Found(scan), (std::vector<TN_UDBase*>{webFolder, tw, sub}));
  // A scan must leave no trace in shared state: the global flags are back at their default, and
  // g1, which is reached by two paths, carries no mark that could affect the next scan.
  EXPECT_EQ(K_UDScanFlags, K_udsfDefault);
  EXPECT_EQ(g1->ClassFlags & K_MarkScanNodeBit, 0u);
}

TEST_F(QzScanTest, CollectNamesStopsBelowNonContainers) {
  TK_ScanQzUDSubTree scan;
  scan.NameMode = 2;
  scan.Scan(root, K_udsfDefault, &TK_ScanQzUDSubTree::CollectNames);
  std::vector<std::string> names;
  for (int i = 0; i < scan.NameList.Count(); ++i) names.push_back(scan.NameList[i]);
  // the table window is not a container (g1 below it came through F), nor is N
  EXPECT_EQ(names, (std::vector<std::string>{"F", "g1", "tw", "Sub", "g2", "N"}));
  // The objects run parallel to the names, so index 3, the name "Sub", gives the folder itself.
  EXPECT_EQ(scan.NameList.Objects(3), sub);
  EXPECT_TRUE(K_IsTIBLOContainer(webFolder));
  EXPECT_FALSE(K_IsTIBLOContainer(tw));
  EXPECT_FALSE(K_IsTIBLOContainer(nullptr));
  // the user root and a separately stored sub-tree's root are containers too
  EXPECT_FALSE(K_IsTIBLOContainer(node));
  // The same node was no container a moment ago; only the global pointer makes it one, and it is
  // cleared again so that later tests don't see it.
  K_CurUserRoot = node;
  EXPECT_TRUE(K_IsTIBLOContainer(node));
  K_CurUserRoot = nullptr;
  auto* d = new TK_UDFieldsDescr;
  d->ObjName = "TK_SLSRoot";
  holder->AddOneChild(d);
  d->AddField("FileName", TK_SPLDataType(K_isString, 0));
  d->EndFields();
  K_AddSPLType(d);
  TK_UDRArray* sls = K_CreateUDByTypeCode(1, 180, false, TK_SPLDataType(d->TypeCode(), 0));
  EXPECT_TRUE(K_IsTIBLOContainer(sls));
  // The record goes before its descriptor is unregistered, since its type code refers to that
  // descriptor.
  TN_UDBase::ReleaseRef(sls);
  K_RemoveSPLType(d);
}

TEST_F(QzScanTest, CartogramWindowsFilteredByCodeSpace) {
  TN_UDBase* cs[2] = {new TN_UDBase, new TN_UDBase};
  for (TN_UDBase* c : cs) holder->AddOneChild(c);
  std::vector<TN_UDBase*> wins;
  for (int i = 0; i < 4; ++i) {
    auto* w = new TN_UDBase;
    w->ClassFlags = (w->ClassFlags & ~uint32_t(K_UDClassCodeMask)) | K_UDQzWCartWinCI;
    w->Marker = i % 2;  // stands for the window's first layer's space
    node->AddOneChild(w);
    wins.push_back(w);
  }
  // A lambda without captures can't use the local array cs but can name a static. The pointer is
  // assigned separately because a static's initializer would run only once.
  static TN_UDBase** spaces;
  spaces = cs;
  // Starts from the hooks in force, so only CSpace is replaced and the others keep working.
  TK_QzCartWinHooks cartWins = K_QzCartWinHooks();
  cartWins.CSpace = [](TN_UDBase* w) { return spaces[w->Marker]; };
  std::optional<p3test::HooksScope<TK_QzCartWinHooks>> cartWinScope(std::in_place, K_SetQzCartWinHooks, cartWins);
  TK_ScanQzUDSubTree scan;
  scan.SysTypes = {K_msdWebCartWins};
  // The first matching window sets the filter: wins[0] has Marker 0, so cs[0] is taken and wins[2]
  // is the only other match.
  scan.CSFilterFromFirst = true;
  scan.Scan(node, K_udsfDefault, &TK_ScanQzUDSubTree::CollectAll);
  EXPECT_EQ(Found(scan), (std::vector<TN_UDBase*>{wins[0], wins[2]}));
  EXPECT_EQ(scan.CSFilter, cs[0]);
  // A filter that is already set wins over the take-from-first option, which is still on: the scan
  // now skips wins[0] and returns the two windows with Marker 1.
  scan.CSFilter = cs[1];
  scan.Scan(node, K_udsfDefault, &TK_ScanQzUDSubTree::CollectAll);
  EXPECT_EQ(Found(scan), (std::vector<TN_UDBase*>{wins[1], wins[3]}));
  cartWinScope.reset();
  for (TN_UDBase* w : wins) w->Marker = 0;
}

namespace {
// A class distinguishable by dynamic_cast, used to prove which factory made a folder. Its
// constructor sets the folder class code, so the object still classifies as K_msdFolder.
class FolderProbe : public TN_UDBase {
public:
  static const TN_UDClassRef ClassRef;
  FolderProbe() { ClassFlags = (ClassFlags & ~uint32_t(K_UDClassCodeMask)) | K_UDQzFolderCI; }
  const TN_UDClassRef& ClassType() const override { return ClassRef; }
};
// The cast gives the lambda the base pointer as its return type, which the factory slot expects.
const TN_UDClassRef FolderProbe::ClassRef = {"FolderProbe", [] { return static_cast<TN_UDBase*>(new FolderProbe); }};
}  // namespace

TEST_F(QzSysTypesTest, ArchiveFoldersComeFromTheClassRegistry) {
  // The registry is global and registering overwrites both the class reference and the name for
  // this code, so both are saved first.
  const TN_UDClassRef* saved = K_UDClassRefs[K_UDQzFolderCI];
  const std::string savedName = K_UDClassNames[K_UDQzFolderCI];
  K_RegisterUDClass(K_UDQzFolderCI, FolderProbe::ClassRef, "QzFolder");
  TN_UDBase* f = K_GetArchiveFolder("UserRoot", 0, holder);
  ASSERT_NE(f, nullptr);
  EXPECT_NE(dynamic_cast<FolderProbe*>(f), nullptr);
  EXPECT_EQ(K_GetTIBLOSysType(f), K_msdFolder);
  // Comparing the masked value with the whole mask requires both bits; a test for non-zero would
  // pass with just one.
  EXPECT_EQ(f->ObjFlags & 0x800001u, 0x800001u);
  EXPECT_EQ(K_GetArchiveFolder("UserRoot", 0, holder), f);  // found, not made again
  K_UDClassRefs[K_UDQzFolderCI] = saved;
  K_UDClassNames[K_UDQzFolderCI] = savedName;
}
