// The vector query and the query component on fixture atlas tables: three
// vectors with periods 2000-2001, 2001-2002 and 2002 on two subspaces of
// one code space, a special value among them. Period modes, an open end,
// special values counted out and skipped, ranks, fractional-year times,
// one code lookup per subspace; the query component's result record
// against a golden text, its defaults, its errors.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "atlas/data_objects.h"
#include "atlas/system_types.h"
#include "atlas/vector_query.h"
#include "base/ini_values.h"
#include "codes/current_archive.h"
#include "codes/data_spaces.h"
#include "codes/registration.h"
#include "codes/space_indexes.h"
#include "comp/query_component.h"
#include "comp_units.h"
#include "draw/context.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/ini_file.h"
#include "tree/archives.h"
#include "tree/typed_values.h"

namespace {

struct QueryTest : CompUnitsTest {
  p3::TMemIniFile* ini = nullptr;
  TN_UDBase* arch = nullptr;
  TK_UDQzFolder* user = nullptr;
  TK_UDDCSpace* space = nullptr;
  TK_UDDCSSpace* full = nullptr;
  TK_UDDCSSpace* sub = nullptr;  // elements 4, 2, 0
  TK_UDQzTable* t1 = nullptr;    // on the full subspace: A (2000-2001), B (2001-2002)
  TK_UDQzTable* t2 = nullptr;    // on Sub: C (2002)

  void SetUp() override {
    CompUnitsTest::SetUp();
    TK_UDUnit* u = nullptr;
    ASSERT_EQ(K_CompileSPLUnitFile(p3test::DataUnitFile("K_AtlasTypes.spl"), u, true, false), K_splfCompiled);
    K_ACSInit();
    K_RegisterQzDataClasses();
    ini = new p3::TMemIniFile;
    p3::TStringList l;
    for (const char* s : {"[DataSpecValues]", "L=-1000000", "U=1000000", "N=3 0 \"no data\" #FFFFFF \"\" 0 1"})
      l.Add(s);
    ini->SetStrings(l);
    N_CurMemIni = ini;
    K_InitDataSpecValues();
    arch = p3test::NewCurrentArchive();
    user = new TK_UDQzFolder;
    user->ObjName = "UserRoot";
    arch->AddOneChild(user);
    K_CurUserRoot = user;
    space = K_CreateDCSpace("Regions", "Regions");
    const char* codes[] = {"a", "b", "c", "d", "e"};
    const char* names[] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"};
    for (int k = 0; k < 3; ++k) {
      TK_RArray* a = space->ItemsArray(k);
      a->ASetLength(5);
      for (int i = 0; i < 5; ++i) *static_cast<p3::HString*>(a->ElemPtr(i)) = p3::HString(k == 1 ? names[i] : codes[i]);
    }
    space->InitFullSSpace(5);
    full = space->GetFullSSpace();
    sub = space->CreateDCSSpace("Sub", 0, {});
    const int32_t inds[3] = {4, 2, 0};
    sub->SetItemsInds(inds, 3, false);
    // Values by element a..e; B's "c" is a special value.
    t1 = Table("T1", "First table", full);
    Vector(t1, "A", 2000, {5, 3, 9, 1, 7});
    Vector(t1, "B", 2001, {2, 8, 5e7, 4, 6});
    t2 = Table("T2", "Second table", sub);
    Vector(t2, "C", 2002, {10, 30, 20});  // e, c, a
  }
  void TearDown() override {
    K_CurArchive = nullptr;
    K_CurUserRoot = K_CurDCSpacesRoot = K_CDimsRoot = nullptr;
    TN_UDBase::ReleaseRef(arch);
    K_FreeDataSpecValues();
    N_CurMemIni = nullptr;
    delete ini;
    CompUnitsTest::TearDown();
  }

  TK_UDQzTable* Table(const char* name, const char* brief, TK_UDDCSSpace* css) {
    auto* t = static_cast<TK_UDQzTable*>(K_CreateUDByTypeName("TK_QzTable", 1, K_UDQzTableCI, true));
    t->ObjName = name;
    user->AddOneChild(t);
    t->InitChilds(css);
    reinterpret_cast<K_PackedString*>(static_cast<uint8_t*>(t->R->ElemPtr(0)) + 4)->Assign(brief);
    return t;
  }
  void Vector(TK_UDQzTable* t, const char* name, int year, std::vector<double> vals) {
    const int32_t i = K_AddTableVector(t, name, name);
    TK_UDQzVector* v = K_GetTableVector(t, i);
    ASSERT_EQ(v->VLength(), int32_t(vals.size()));
    for (size_t j = 0; j < vals.size(); ++j) v->Values()->At<double>(int32_t(j)) = vals[j];
    const TDateTime start = p3::EncodeDate(year, 1, 1);
    auto* rec = static_cast<uint8_t*>(v->R->ElemPtr(0));
    std::memcpy(rec + 20, &start, 8);
    const int32_t len = 1, units = 0;
    std::memcpy(rec + 28, &len, 4);
    std::memcpy(rec + 32, &units, 4);
  }
  static TDateTime Jan1(int y) { return p3::EncodeDate(y, 1, 1); }
  static std::vector<std::string> Names(const TK_QzQRVectors& q) {
    std::vector<std::string> r;
    for (const auto& v : q.Vecs) r.push_back(v.Vector->ObjName.str());
    return r;
  }
};

TEST_F(QueryTest, PeriodsPassTheDateFilter) {
  struct Case {
    int32_t mode;
    TDateTime from, to;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {0, Jan1(2001), Jan1(2002), {"A", "B", "C"}},  // A's end and C's start lie on the range's edges
      {1, Jan1(2001), Jan1(2002), {"B"}},
      {0, Jan1(2002), 0, {"B", "C"}},  // to 0: no end
      {1, Jan1(2001), 0, {"B", "C"}},  // every vector that starts on or after the from date
      {0, Jan1(2004), Jan1(2005), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.from));
    TK_QzQRVectors q;
    q.AddTableVectors(false, t1, c.mode, c.from, c.to);
    q.AddTableVectors(false, t2, c.mode, c.from, c.to);
    EXPECT_EQ(Names(q), c.want);
  }
  TK_QzQRVectors q;
  EXPECT_EQ(q.AddTableVectors(false, space, 0, 0, 0), -1);  // no atlas table
  EXPECT_EQ(q.AddTableVectors(false, t1, 0, 0, 0), 0);      // no code chosen
  EXPECT_EQ(q.AddTableVectors(false, t1, 0, 0, 0), 0);      // duplicates skipped
  EXPECT_EQ(q.Count(), 2);
  q.AddTableVectors(true, t1, 0, 0, 0);
  EXPECT_EQ(q.Count(), 4);
  // Period ends by kind.
  struct End {
    int32_t kind, count;
    TDateTime want;
  };
  const TDateTime s = p3::EncodeDateTime(2000, 1, 31, 6, 0, 0, 0);
  const End ends[] = {{0, 2, p3::EncodeDateTime(2002, 1, 31, 6, 0, 0, 0)},
                      {1, 1, p3::EncodeDateTime(2000, 7, 31, 6, 0, 0, 0)},
                      {2, 1, p3::EncodeDateTime(2000, 4, 30, 6, 0, 0, 0)},
                      {3, 1, p3::EncodeDateTime(2000, 2, 29, 6, 0, 0, 0)},
                      {4, 2, s + 20},
                      {5, 1, s + 7},
                      {6, 3, s + 3},
                      {7, 12, s + 0.5},
                      {8, 1440, s + 1},
                      {9, 86400, s + 1},
                      {10, 86400000, s + 1},
                      {11, 1, 0}};
  for (const End& e : ends) EXPECT_NEAR(TK_QzQRVectors::GetPeriodEnd({s, e.kind, e.count}), e.want, 1e-9) << e.kind;
}

TEST_F(QueryTest, CodesValuesSpecialValuesRanksAndTimes) {
  TK_QzQRVectors q;
  q.AddTableVectors(false, t1, 0, Jan1(2000), 0);
  q.AddTableVectors(false, t2, 0, Jan1(2000), 0);
  q.SetCodeSpace(space);
  ASSERT_EQ(q.Count(), 3);
  // One lookup per subspace: A and B share theirs.
  q.CodeLookups = 0;
  EXPECT_EQ(q.SelectCode(space->IndexOfCode("c")), 2);  // B's value is special: counted out
  EXPECT_EQ(q.CodeLookups, 2);
  EXPECT_EQ(q.Vecs[0].ElemInd, 2);
  EXPECT_EQ(q.Vecs[1].ElemInd, ~2);
  EXPECT_EQ(q.Vecs[2].ElemInd, 1);
  double v[3] = {}, r[3] = {}, t[3][3] = {};
  ASSERT_EQ(q.GetValues(v), 2);  // mode 0 skips it
  EXPECT_EQ(v[0], 9);
  EXPECT_EQ(v[1], 30);
  ASSERT_EQ(q.GetRanks(r, 0), 2);
  EXPECT_EQ(r[0], 4);  // 9 is A's largest
  EXPECT_EQ(r[1], 2);  // 30 is C's largest
  q.SetSpecValsMode(1);
  ASSERT_EQ(q.GetValues(v), 3);
  EXPECT_EQ(v[1], 5e7);
  ASSERT_EQ(q.GetRanks(r), 3);
  EXPECT_EQ(r[1], -1);  // no rank for a special value
  q.SetSpecValsMode(0);
  // B's ranks leave its special value out.
  EXPECT_EQ(q.Vecs[1].Ranks, (std::vector<int32_t>{0, 3, -1, 1, 2}));
  // Times: start, middle and end of 2000 (a leap year) and 2002.
  for (int32_t kind = 0; kind < 3; ++kind) ASSERT_EQ(q.GetTimeValues(t[kind], kind), 2);
  EXPECT_DOUBLE_EQ(t[0][0], 2000);
  EXPECT_NEAR(t[1][0], 2000 + 183.0 / 366, 1e-7);
  EXPECT_NEAR(t[2][0], 2001, 1e-9);
  EXPECT_NEAR(t[1][1], 2002 + 182.5 / 365, 1e-7);
  double other[2] = {7, 7};
  EXPECT_EQ(q.GetTimeValues(other, 5), 2);
  EXPECT_EQ(other[0], 0);
  // A code no vector has; a code only on the full subspace.
  EXPECT_EQ(q.SelectCode(-1), 0);
  EXPECT_EQ(q.SelectCode(space->IndexOfCode("b")), 2);
  EXPECT_EQ(q.Vecs[2].ElemInd, K_qrNoElem);
  EXPECT_EQ(q.GetTableCaption(2), "Second table");
  EXPECT_EQ(q.GetTableCaption(3), "");
  // Vectors added later take the chosen code.
  TK_QzQRVectors q2;
  q2.SetCodeSpace(space);
  q2.SelectCode(space->IndexOfCode("e"));
  EXPECT_EQ(q2.AddTableVectors(false, t1, 0, 0, 0), 2);
  EXPECT_EQ(q2.AddTableVectors(false, t2, 0, 0, 0), 1);
  EXPECT_EQ(q2.Vecs[2].ElemInd, 0);
}

// The query component as a root, with a result object of TN_Query1Res.
struct QueryCompTest : QueryTest {
  TN_UDQuery1* comp = nullptr;
  TK_UDRArray* res = nullptr;
  void SetUp() override {
    QueryTest::SetUp();
    if (HasFatalFailure()) return;
    res = K_CreateUDByTypeName("TN_Query1Res", 0);
    res->ObjName = "Res";
    user->AddOneChild(res);
    comp = NewComp<TN_UDQuery1>("Q");
    comp->RefCounter = 1;
  }
  void TearDown() override {
    // The query and its references go before the archive they point into.
    TN_UDBase::ReleaseRef(comp);
    QueryTest::TearDown();
  }
  TN_CQ1Elem& Elem(int32_t i) {
    TN_CQuery1& q = comp->GetStaticParams()->CQuery1;
    TK_RArray* a = q.Q1Elems.Get();
    if (!a) {
      a = K_RCreateByTypeName("TN_CQ1Elem", 0, 1);
      K_PutRArrayAt(q.Q1Elems.Raw, a);
    }
    if (a->ALength() <= i) a->ASetLength(i + 1);
    return *static_cast<TN_CQ1Elem*>(a->ElemPtr(i));
  }
  std::vector<std::string> status;
  void Run() {
    TN_GlobCont g;
    g.ExecuteRootComp(comp, 0, nullptr, nullptr, [this](const std::string& s) {
      if (!s.empty() && s.rfind("Exporting", 0) != 0) status.push_back(s);  // not the context's own
    });
  }
  static std::string Doubles(const K_PackedArray& a) {
    std::string s;
    for (int32_t i = 0; i < TK_RArray::ALength(a.Get()); ++i) s += p3::Format(" %.6f", a.Get()->At<double>(i));
    return s;
  }
  std::string ResultText() {
    const auto& r = *static_cast<TN_Query1Res*>(res->R->ElemPtr(0));
    return "times:" + Doubles(r.QRTimes) + "\nvalues:" + Doubles(r.QRValues) + "\nranks:" + Doubles(r.QRRanks) +
           "\ntag: " + std::to_string(int32_t(r.QRTag)) + "\ntable: " + r.QRTableCapt.Str() +
           "\ncode: " + r.QRCodeName.Str() + "\n";
  }
};

TEST_F(QueryCompTest, ResultRecordOfEachElement) {
  // Defaults: years 2000 to 0, the code space and code "c", the result.
  TN_CQuery1& q = comp->GetStaticParams()->CQuery1;
  q.Q1FromYear = 2000;
  K_SetUDRefField(q.Q1Code.CSIUDCSpace.Raw, space, true);
  q.Q1Code.CSICode.Assign("c");
  K_SetUDRefField(q.Q1Result.Raw, res, true);
  K_SetUDRefField(q.Q1Table.Raw, t1, true);
  Elem(0).QEFlags = 1;  // with ranks
  Elem(0).QEResTag = 17;
  Run();
  std::string text = ResultText();
  // A second element writes into the same default result: the table on
  // the other subspace, code "a", years 2000 to 2002 (2002.4 rounded).
  Elem(1).QEToYear = 2002.4;
  K_SetUDRefField(Elem(1).QETable.Raw, t2, true);
  Elem(1).QECode.CSICode.Assign("a");
  Elem(1).QEResTag = 18;
  Run();
  text += ResultText();
  EXPECT_TRUE(status.empty());
  const std::string golden = std::string(P3_FIXTURES) + "/comp/query_result.txt";
  if (std::getenv("P3_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << text;
  std::ifstream in(golden, std::ios::binary);
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(text, want.str());
}

TEST_F(QueryCompTest, ErrorsAndSkippedElements) {
  TN_CQuery1& q = comp->GetStaticParams()->CQuery1;
  K_SetUDRefField(q.Q1Table.Raw, t1, true);
  // No result object anywhere: skipped with a status line.
  Elem(0).QEFromYear = 2000;
  Run();
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0], "Q: query 0 has no result object");
  // A result object of another type.
  TK_UDRArray* other = K_CreateUDByTypeName("TN_CompCoords", 1);
  other->ObjName = "Other";
  user->AddOneChild(other);
  K_SetUDRefField(q.Q1Result.Raw, other, true);
  status.clear();
  Run();
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0], "Q: query 0 has a result object of another type");
  K_SetUDRefField(q.Q1Result.Raw, res, true);
  // Modes A and B have no implementation; years outside 0..65535 are a
  // range error.
  struct Case {
    int32_t modeA, modeB;
    double year;
    const char* error;
  };
  const Case cases[] = {
      {1, 0, 2000, "Not yet!"}, {0, 2, 2000, "Not yet!"}, {0, 0, 70000, "Range"}, {0, 0, -1, "Range"}};
  for (const Case& c : cases) {
    Elem(0).QEModeA = c.modeA;
    Elem(0).QEModeB = c.modeB;
    Elem(0).QEFromYear = c.year;
    try {
      Run();
      ADD_FAILURE() << "no error for " << c.error;
    } catch (const p3::Exception& e) {
      EXPECT_NE(e.Message().find(c.error), std::string::npos) << e.Message();
    }
  }
}

}  // namespace
