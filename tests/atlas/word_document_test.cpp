// The Word document builder with a recording document on a small atlas:
// folders on two levels (one without a level component), window groups with
// diagrams, tables and cartogram groups, a Word-parameters object. The call
// log is compared with tests/fixtures/atlas/word_document_log.txt (set
// P3_UPDATE_GOLDEN=1 to rewrite it after a deliberate change); the other
// cases check the failures, the stop flag and the script routine.
#include "atlas/word_document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "atlas/hooks.h"
#include "atlas/registration.h"
#include "base/file_environment.h"
#include "document_fixture.h"
#include "hooks_scope.h"
#include "map_fixture.h"
#include "spl/compiler.h"
#include "spl/context.h"
#include "spl/script_files.h"

namespace {

struct QzWordDocTest : QzMapTest {
  qzdoc::FakeUserPars pars;
  std::unique_ptr<qzdoc::ScopedUserPars> scoped;
  std::optional<p3test::HooksScope<TK_QzWordDocHooks>> wordDocScope;
  std::vector<std::string> log;
  bool found = true;
  std::function<void(TN_UDBase*)> onAdd;  // called after each recorded AddComp
  TN_UDBase *fragm, *l1, *groupC, *cartGroupC, *cartC, *diagC, *tableC, *vdiagC;
  TK_UDRArray* params = nullptr;
  TK_UDRArray *top = nullptr, *site = nullptr;
  TK_UDQzTable *tD = nullptr, *tD2 = nullptr;

  struct StopDoc : qzdoc::RecordingDoc {
    QzWordDocTest* t;
    StopDoc(QzWordDocTest* test) : RecordingDoc(&test->log, &test->pars, test->found), t(test) {}
    void AddComp(TN_UDBase* comp) override {
      RecordingDoc::AddComp(comp);
      if (t->onAdd) t->onAdd(comp);
    }
  };

  static TK_UDProgramItem* ScriptGo() {
    static TK_UDProgramItem* go = nullptr;
    static bool compiled = false;
    if (compiled) return go;
    compiled = true;  // the script unit lives to the end of the program
    go = qztest::CompileScriptRoutine(
        "unit QzDocProg;\nuses K_Routines;\n"
        "function Go(S: TN_UDBase): Integer; begin Result := CreateMSDoc(S); end;\n",
        "Go");
    return go;
  }

  void SetUp() override {
    ScriptGo();
    QzMapTest::SetUp();
    scoped = std::make_unique<qzdoc::ScopedUserPars>(&pars);
    pars.log = &log;
    TK_QzWordDocHooks docs;
    docs.NewDoc = [this] { return std::make_unique<StopDoc>(this); };
    wordDocScope.emplace(K_SetQzWordDocHooks, docs);
    K_FilesEnv->Add("OutFiles=/out/");
    MakeAtlas();
  }
  void TearDown() override {
    wordDocScope.reset();
    K_FilesEnv->Clear();
    scoped.reset();
    pars.ReleaseAll();
    QzMapTest::TearDown();
  }
  TN_UDBase* Comp(const char* name) {
    TN_UDBase* c = new TN_UDBase;
    c->ObjName = name;
    holder->AddOneChild(c);
    return c;
  }
  void DataParams(TN_UDBase* c) {
    for (const char* n : {"LHColNames", "ValTexts", "RowNames", "HeaderText"}) pars.Add(c, n, K_isString);
    pars.Add(c, "Values", K_isDouble);
    pars.Add(c, "Size", K_isInteger, 1);
  }
  TK_UDRArray* Folder(TN_UDBase* parent, const char* name, const std::string& c1, const std::string& c2) {
    TK_UDRArray* f = Make("TK_QzWebFolder", K_UDQzWFolderCI, name);
    SetStr(f, 0, c1);
    SetStr(f, 4, c2);
    if (parent) parent->AddOneChild(f);
    return f;
  }
  TK_UDRArray* Group(TN_UDBase* parent, const char* name, const std::string& nv = {}) {
    TK_UDRArray* g = Make("TK_QzWebWinGroup", K_UDQzWWinGroupCI, name);
    SetStr(g, 0, std::string("Group ") + name);
    SetStr(g, 4, name);
    SetStr(g, 20, nv);
    parent->AddOneChild(g);
    return g;
  }
  TK_UDRArray* TabWin(TN_UDBase* parent, bool diagram, const char* name, TK_UDQzTable* t) {
    TK_UDRArray* w = diagram ? Make("TK_QzWebLDiagramWin", K_UDQzWLDiagramWinCI, name)
                             : Make("TK_QzWebTableWin", K_UDQzWTableWinCI, name);
    SetStr(w, 0, std::string(diagram ? "Diagram " : "Table ") + name);
    SetStr(w, 4, name);
    w->AddOneChild(t);
    parent->AddOneChild(w);
    return w;
  }
  TK_UDRArray* CartGroup(TN_UDBase* parent, const char* name, int carts) {
    TK_UDRArray* g = Make("TK_QzWebCartGroupWin", K_UDQzWCartGroupWinCI, name);
    SetStr(g, 0, std::string("Maps ") + name);
    SetStr(g, 4, name);
    for (int i = 0; i < carts; ++i) {
      TK_UDQzWCartWin* w = Win((std::string(name) + "_" + std::to_string(i)).c_str());
      EXPECT_TRUE(Attach(w, tabS5, i));
      SetStr(w, 0, "Map " + std::to_string(i));
      SetStr(w, 4, "M" + std::to_string(i));
      g->AddOneChild(w);
    }
    parent->AddOneChild(g);
    return g;
  }
  void MakeAtlas() {
    fragm = Comp("Fragm");
    pars.Add(fragm, "Title", K_isString, 1);
    l1 = Comp("L1");
    groupC = Comp("GroupC");
    cartGroupC = Comp("CartGroupC");
    cartC = Comp("CartC");
    diagC = Comp("DiagC");
    tableC = Comp("TableC");
    vdiagC = Comp("VDiagC");
    for (TN_UDBase* c : {diagC, tableC, vdiagC}) DataParams(c);
    params = Make("TK_QzMSWDVAttrs", 180, "WordParams");
    SetRef(params, 0, fragm);
    TK_RArray* levels = K_RCreateByTypeCode(2, 0, TK_SPLDataType(K_isUDRef, 0));
    if (params->R->CountsUDRefs()) levels->SetCountUDRefs();
    K_SetUDRefField(levels->ElemPtr(0), l1, levels->CountsUDRefs());  // level 2 has none
    K_PutRArrayAt(static_cast<char*>(params->R->ElemPtr(0)) + 4, levels);
    SetRef(params, 8, groupC);
    SetRef(params, 12, cartGroupC);
    SetRef(params, 16, cartC);
    SetRef(params, 24, diagC);
    SetRef(params, 32, tableC);
    SetRef(params, 40, vdiagC);
    SetByte(params, 48, 3);

    TN_UDBase* data = nullptr;
    for (int i = 0; i < arch->DirLength(); ++i)
      if (arch->DirChild(i) && arch->DirChild(i)->ObjName.str() == "Data") data = arch->DirChild(i);
    tD = Table(data, "TD", full, {"P", "Q"});
    SetStr(tD, 0, "Table TD");
    SetStr(tD, 4, "TD");
    SetVector(tD, 0, "P", "Pop", {30, 10, 50, 20, 40});
    SetVector(tD, 1, "Q", "Quo", {1, 2, 3, 4, 5});
    tD2 = Table(data, "TD2", ssA, {"A"});
    SetStr(tD2, 0, "Table TD2");
    SetStr(tD2, 4, "TD2");
    SetVector(tD2, 0, "A", "Area", {7, 8, 9});
    // element names through the attributes of TD's vectors
    TK_UDVector* names = K_CreateDCSSVector(full, "Names", nullptr, TK_SPLDataType(K_isString, 0));
    holder->AddOneChild(names);
    for (int i = 0; i < 5; ++i) K_QzSetStr(names->PElem(i), "N" + std::to_string(i));
    for (TK_UDQzTable* t : {tD, tD2, tabS5})
      for (int i = 0; i < t->Vectors()->DirLength(); ++i) {
        TK_UDRArray* ao = K_GetTableVAttrs(t, i);
        K_VAttrsRecord(ao)->ValuePrec = 0;
        if (t == tD) K_SetUDRefField(&K_VAttrsRecord(ao)->ElemCapts, names, ao->R->CountsUDRefs());
      }

    // Top: G1 (diagram of 2 vectors, 2 cartograms, a table), G2 (diagram
    // of 2 vectors, 1 cartogram), F1 (level component; captions by list)
    // holding F1a (no level component) with T2, and D3; G3 (a diagram only).
    top = Folder(nullptr, "Top", p3::Ru("Атлас"), "Top");
    TK_UDRArray* g1 = Group(top, "G1", "Size=7\r\nMissing=1");
    TabWin(g1, true, "D1", tD);
    CartGroup(g1, "CG1", 2);
    TabWin(g1, false, "T1", tD);
    TK_UDRArray* g2 = Group(top, "G2");
    TabWin(g2, true, "D2", tD);
    CartGroup(g2, "CG2", 1);
    TK_UDRArray* f1 = Folder(top, "F1", p3::Ru("Раздел"), "F1");
    SetInt(f1, 8, 2);
    TK_RArray* capts = K_RCreateByTypeName("String", 2);
    K_QzSetStr(capts->ElemPtr(0), "F1a by list");
    K_QzSetStr(capts->ElemPtr(1), "D3 by list");
    K_PutRArrayAt(K_QzRecField(f1, 12, TK_QzFieldKind::StrArray), capts);
    TK_UDRArray* f1a = Folder(f1, "F1a", "Inner", "F1a");
    TabWin(f1a, false, "T2", tD2);
    TabWin(f1, true, "D3", tD2);
    TK_UDRArray* g3 = Group(top, "G3", "Size=9");
    TabWin(g3, true, "D4", tD);

    site = Make("TK_QzWebSite", K_UDQzWSiteCI, "Site");
    TN_UDBase* tree = Comp("Tree");
    tree->AddOneChild(top);
    site->AddOneChild(tree);
    SetStr(site, 12, "atlas.doc");
    SetInt(site, 16, 0);
    SetRef(site, 20, params);
    SetStr(site, 24, p3::Ru("Атлас"));
  }
  int32_t Run(TK_MSWDocBuilder& b) {
    b.OnMessage = [this](const std::string& t, int32_t level) {
      log.push_back("Message " + std::to_string(level) + " " + qzdoc::Utf8(t));
    };
    return b.CreateSiteDocument(site);
  }
  static std::string Golden() { return std::string(P3_FIXTURES) + "/atlas/word_document_log.txt"; }
  bool Has(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

// The whole walk, line by line as the golden file holds it.
TEST_F(QzWordDocTest, CallLogEqualsGolden) {
  TK_MSWDocBuilder b;
  EXPECT_EQ(Run(b), 0);
  std::string text;
  for (auto& l : log) text += l + "\n";
  if (std::getenv("P3_UPDATE_GOLDEN")) {
    std::ofstream(Golden(), std::ios::binary) << text;
  }
  std::ifstream f(Golden(), std::ios::binary);
  ASSERT_TRUE(f) << Golden();
  std::stringstream ss;
  ss << f.rdbuf();
  std::vector<std::string> want;
  for (std::string line; std::getline(ss, line);) want.push_back(line);
  ASSERT_EQ(log.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(log[i], want[i]) << "line " << i + 1;
}

// The cases the golden log shows, checked by name so that a change of the
// log that breaks one of them says which.
TEST_F(QzWordDocTest, NumberingNamesAndHeaders) {
  TK_MSWDocBuilder b;
  ASSERT_EQ(Run(b), 0);
  // first number 0 is 1; two groups at level 1 number their children 1. and 2.
  EXPECT_TRUE(Has("  GroupC.NumPref := \"1.\""));
  EXPECT_TRUE(Has("  GroupC.NumPref := \"2.\""));
  EXPECT_TRUE(Has("  CartGroupC.NumPref := \"1.1.\""));
  EXPECT_TRUE(Has("  CartGroupC.NumPref := \"2.1.\""));
  EXPECT_TRUE(Has("  GroupC.TOCLevel := 1"));
  EXPECT_TRUE(Has("  CartC.TOCLevel := 3"));
  // the folder without level component passes its numbering through: T2
  // is numbered at F1a's place (3.1), D3 next (3.2)
  EXPECT_TRUE(Has("  TableC.NumPref := \"3.1.\""));
  EXPECT_TRUE(Has("  DiagC.NumPref := \"3.2.\""));
  // captions by the folder's list; the list of a container in CR LF
  EXPECT_TRUE(Has("  DiagC.ShortName := \"D3 by list\""));
  EXPECT_TRUE(Has("  L1.List := \"F1a by list\\r\\nD3 by list\""));
  EXPECT_TRUE(Has("  L1.FullName := \"Раздел\""));
  EXPECT_TRUE(Has("SetParamValue LeftHeader=\"Атлас\""));
  EXPECT_TRUE(Has("SetParamValue RightHeader=\"F1\""));
  EXPECT_TRUE(Has("  Fragm.Title := \"Атлас\""));
  EXPECT_TRUE(Has("Begin Fragm \"\\out\\atlas.doc\" mode 3"));
  EXPECT_TRUE(Has("  DiagC.HeaderText := \"Diagram D1\""));
  EXPECT_TRUE(Has("Message 0 Cоздание документа завершено"));
  EXPECT_EQ(qzdoc::Utf8(p3::Ru("Cоздание документа завершено"))[0], 'C');  // a Latin C
  // the end says where the file is, with "/" between names
  EXPECT_EQ(log.back(), "Message 0 Документ записан в файл /out/atlas.doc");
  // the group's name=value list reaches the data components inside it only
  EXPECT_EQ(pars.Texts(diagC, "Size"), std::vector<std::string>{"9"});
}

// A diagram with as many vectors as the group has cartograms is printed
// after each cartogram with the row of that cartogram; with another count
// only the cartograms; a group with no cartogram group prints the table and
// a one-vector diagram per vector.
TEST_F(QzWordDocTest, VectorDiagrams) {
  TK_MSWDocBuilder b;
  ASSERT_EQ(Run(b), 0);
  std::vector<std::string> seq;
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i].rfind("AddComp ", 0) == 0) seq.push_back(log[i].substr(8));
  const std::vector<std::string> want = {
      "GroupC",     "CartGroupC", "CartC", "VDiagC", "CartC",  "VDiagC", "DiagC",  "TableC",  // G1
      "GroupC",     "CartGroupC", "CartC", "DiagC",                                           // G2
      "L1",         "TableC",     "DiagC",                                                    // F1
      "GroupC",     "CartGroupC", "VDiagC", "VDiagC", "DiagC"};                               // G3
  EXPECT_EQ(seq, want);
  EXPECT_TRUE(Has("  VDiagC.HeaderText := \"Base set\""));
  EXPECT_TRUE(Has("  VDiagC.HeaderText := \"Table TD<br>P\""));
}

// The three failures of level 1: no parameters, wrong components, no word
// processor; -1 each, counted as errors only with the flag.
TEST_F(QzWordDocTest, FailuresGiveMinusOne) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    const char* message;
  } cases[] = {
      {"no word", [this] { found = false; }, "Отсутствует нужная версия MS Word. Создание документа прервано."},
      {"no components",
       [this] {
         for (int off : {8, 12, 24, 32, 40}) SetRef(params, off, nullptr);
         K_GetRArrayAt(static_cast<char*>(params->R->ElemPtr(0)) + 4)->ASetLength(0);
       },
       "Неправильно заданы компоненты формирования документа"},
      {"no fragment", [this] { SetRef(params, 0, nullptr); }, "Неправильно заданы компоненты формирования документа"},
      {"no parameters", [this] { SetRef(site, 20, nullptr); }, "Не заданы параметры формирования документа"},
  };
  // each later case fails at an earlier step, so the spoils may pile up
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    c.spoil();
    TK_MSWDocBuilder b;
    b.CountWarnings = true;
    EXPECT_EQ(Run(b), -1);
    EXPECT_EQ(b.ErrCount(), 1);
    EXPECT_TRUE(Has("Message 1 " + qzdoc::Utf8(p3::Ru(c.message))));
    for (auto& l : log) EXPECT_NE(l.rfind("AddComp", 0), 0u) << l;
    found = true;
  }
}

// The stop flag set from the message callback or during the walk ends it
// between children; the document is still finished.
TEST_F(QzWordDocTest, StopFlagEndsTheWalk) {
  {
    TK_MSWDocBuilder b;
    b.OnMessage = [&b](const std::string&, int32_t) { b.StopFlag = true; };
    EXPECT_EQ(b.CreateSiteDocument(site), 0);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& l) { return l.rfind("AddComp", 0) == 0; }), 0);
    EXPECT_EQ(log.back(), "Finish");
  }
  log.clear();
  TK_MSWDocBuilder b;
  int adds = 0;
  onAdd = [&](TN_UDBase*) {
    if (++adds == 3) b.StopFlag = true;  // at the first map
  };
  EXPECT_EQ(Run(b), 0);
  // G1, CG1, the first map and its vector diagram (the same child), then
  // nothing but the closing
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& l) { return l.rfind("AddComp", 0) == 0; }), 4);
  EXPECT_EQ(std::count(log.begin(), log.end(), "AddComp VDiagC"), 1);
  EXPECT_TRUE(Has("Finish"));
}

// "CreateMSDoc" from a script: -2 for no site, -3 without a web folder,
// -1 with the message in the info log while no word processor is installed.
TEST_F(QzWordDocTest, ScriptRoutine) {
  K_SetQzWordDocHooks({});
  TK_UDProgramItem* go = ScriptGo();
  ASSERT_NE(go, nullptr);
  TK_UDRArray* bare = Make("TK_QzWebSite", K_UDQzWSiteCI, "Bare");
  bare->AddOneChild(Comp("NoFolder"));
  struct Case {
    TN_UDBase* arg;
    int32_t result;
  } cases[] = {{holder, -2}, {bare, -3}, {site, -1}};
  for (const Case& c : cases) {
    TK_CSPLCont* C = K_IncSPLContUse(nullptr);
    std::vector<std::string> info;
    C->ShowInfoProc = [&info](const std::string& t, int32_t) { info.push_back(t); };
    K_ExecSPLRoutine(go, {TK_SPLParam::Obj(c.arg)}, C);
    int32_t r;
    std::memcpy(&r, C->ExprStack + C->ExprTop - 12, 4);
    K_ReleaseSPLCont(C);
    EXPECT_EQ(r, c.result) << c.arg->ObjName.str();
    if (c.result == -1) {
      ASSERT_FALSE(info.empty());
      EXPECT_EQ(info.back(), p3::Ru("Отсутствует нужная версия MS Word. Создание документа прервано."));
    }
  }
}

}  // namespace

namespace {

// Twelve nested folders with a level component each: the levels stop at 10
// (deeper folders open no further level) while the numbering goes on.
TEST_F(QzWordDocTest, LevelTenOpensNoDeeperLevel) {
  TN_UDBase* tree = site->DirChild(0);
  TK_UDRArray* chainTop = Folder(nullptr, "C1", "C1", "C1");
  TN_UDBase* f = chainTop;
  for (int i = 2; i <= 12; ++i) {
    const std::string n = "C" + std::to_string(i);
    f = Folder(f, n.c_str(), n, n);
  }
  TabWin(f, false, "TDeep", tD2);
  TK_UDRArray* outer = Folder(nullptr, "Outer", "Outer", "Outer");
  outer->AddOneChild(chainTop);
  tree->DeleteOneChild(tree->DirChild(0));
  tree->AddOneChild(outer);
  TK_RArray* levels = K_GetRArrayAt(static_cast<char*>(params->R->ElemPtr(0)) + 4);
  levels->ASetLength(1);  // L1 serves every level
  TK_MSWDocBuilder b;
  ASSERT_EQ(Run(b), 0);
  int maxLevel = 0;
  for (auto& l : log)
    if (l.rfind("  L1.TOCLevel := ", 0) == 0) maxLevel = std::max(maxLevel, std::stoi(l.substr(17)));
  EXPECT_EQ(maxLevel, 10);
  EXPECT_TRUE(Has("  L1.NumPref := \"1.1.1.1.1.1.1.1.1.1.1.1.\""));
  EXPECT_TRUE(Has("  TableC.TOCLevel := 10"));
  EXPECT_TRUE(Has("  TableC.NumPref := \"1.1.1.1.1.1.1.1.1.1.1.1.1.\""));
  EXPECT_TRUE(Has("SetParamValue LeftHeader=\"C9\""));  // the level above 10
}

}  // namespace

namespace {

// A second start of the same builder from inside its run (the progress
// display lets messages through) answers -1 and leaves the run whole.
TEST_F(QzWordDocTest, SecondStartInsideARunIsRefused) {
  TK_MSWDocBuilder b;
  std::vector<std::string> whole;
  {
    TK_MSWDocBuilder plain;
    ASSERT_EQ(Run(plain), 0);
    whole = log;
    log.clear();
  }
  std::vector<int32_t> inner;
  onAdd = [&](TN_UDBase*) {
    if (inner.size() < 2) inner.push_back(b.CreateSiteDocument(site));
  };
  EXPECT_EQ(Run(b), 0);
  EXPECT_EQ(inner, (std::vector<int32_t>{-1, -1}));
  EXPECT_EQ(log, whole);
  EXPECT_FALSE(b.Running());
}

}  // namespace
