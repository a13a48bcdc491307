// The code space and subspace text files: the export against a golden file
// (names with blanks and quotes), reading it back, the header line, refused
// files that leave the space as it was, and subspaces with unassigned
// entries.
#include "codes/space_files.h"

#include <filesystem>
#include <memory>

#include "codes/space_store.h"
#include "data_space_fixture.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "text_folder.h"

namespace {

// Writes code spaces and subspaces to text files, reads them back and compares the codes, names
// and texts, which Texts returns for kinds 0, 1 and 2. Files live in a folder made for each test,
// and Write puts hand-written lines there to feed the import with forms that the export does not
// produce. An import replaces the rows of the space, and one that fails must leave its contents
// alone. Texts that are not plain ASCII pass through p3::Ru before they are compared.
struct SpaceFiles : DCSTest {
  std::unique_ptr<p3test::TextFolder> folder;
  std::filesystem::path dir;
  void SetUp() override {
    DCSTest::SetUp();
    folder = std::make_unique<p3test::TextFolder>("p3_space_files_");
    dir = folder->dir;
  }
  void TearDown() override {
    // The folder goes before the base fixture is taken down, the reverse of SetUp.
    folder.reset();
    DCSTest::TearDown();
  }
  std::string File(const char* name) const { return folder->File(name); }
  std::string Write(const char* name, const std::vector<const char*>& lines) const {
    return folder->Write(name, lines);
  }
  static std::vector<std::string> Texts(TK_UDDCSpace* s, int kind) { return K_DCSpaceTexts(s, kind); }
  static std::vector<std::string> Ru(const std::vector<const char*>& v) {
    std::vector<std::string> r;
    for (const char* s : v) r.push_back(p3::Ru(s));
    return r;
  }
  TK_UDDCSpace* Golden() {
    return Space("DCS1", "Регионы", {{"01", "Москва", ""},
                                     {"02", "Санкт Петербург", "СПб"},
                                     {"103", "Ханты-Мансийский \"Югра\"", "АО ХМ"},
                                     {"4", "", "x"}});
  }
};

TEST_F(SpaceFiles, ExportMatchesTheGoldenFileAndReadsBackUnchanged) {
  TK_UDDCSpace* s = Golden();
  // A vector along the full subspace, one value per element, shows whether the elements keep their
  // places when the rows are stored again.
  TK_UDVector* v = Vec(s->GetFullSSpace(), "V", kDDbl);
  const double vals[] = {1.5, 2.5, 3.5, 4.5};
  for (int i = 0; i < 4; ++i) v->Values()->At<double>(i) = vals[i];
  const std::string out = File("out.txt");
  N_ExportDCSpaceToFile(s, out);
  // The files are compared byte by byte, so line ends, padding and encoding count as well as the
  // texts.
  EXPECT_EQ(p3::ReadFileBytes(out), p3::ReadFileBytes(std::string(P3_FIXTURES) + "/codes/space_export.txt"));

  const std::vector<std::string> before[3] = {Texts(s, 0), Texts(s, 1), Texts(s, 2)};
  N_ImportDCSpaceFromFile(s, out);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Texts(s, k), before[k]) << k;
  std::string err;
  // Storing the rows just read from the space itself is an edit that changes nothing: texts and
  // the values of the vector must come out as they went in.
  ASSERT_EQ(K_StoreDCSpaceRows(s, K_DCSpaceEditRows(s), err, nullptr), K_dcssOK);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Texts(s, k), before[k]) << k;
  EXPECT_EQ(Dbls(v), std::vector<double>({1.5, 2.5, 3.5, 4.5}));
  EXPECT_EQ(s->ObjName.str(), "DCS1");
}

TEST_F(SpaceFiles, ImportSkipsMarkedRowsAndTakesTheHeader) {
  struct Case {
    std::vector<const char*> lines;
    std::vector<const char*> codes, names, texts;
    const char *name, *alias;
  } cases[] = {
      // a quoted header names the space; "*" and empty-first-cell rows go
      {{"\"* DCS7 Новые области\"", "A1 Первая", "* комментарий", "\"\" пусто", "A2 \"Вторая область\" t2 лишнее"},
       {"A1", "A2"}, {"Первая", "Вторая область"}, {"", "t2"}, "DCS7", "Новые"},
      // a header without alias empties it
      {{"\"* DCS8\"", "B1"}, {"B1"}, {""}, {""}, "DCS8", ""},
      // no header: name and alias stay
      {{"C1 c", "C2 \"a \"\"q\"\" b\""}, {"C1", "C2"}, {"c", "a \"q\" b"}, {"", ""}, "S", "Старое"},
  };
  int n = 0;
  for (const Case& c : cases) {
    TK_UDDCSpace* s = Space("S", "Старое", {{"x", "y", "z"}});
    const std::string f = Write(("in" + std::to_string(n++) + ".txt").c_str(), c.lines);
    // Cells are parted by blanks unless quoted, so the alias is the single word after DCS7 and the
    // next word is dropped. A fourth cell in a row is ignored in the same way, and a doubled quote
    // inside a quoted cell stands for one quote.
    N_ImportDCSpaceFromFile(s, f);
    EXPECT_EQ(Texts(s, 0), Ru(c.codes));
    EXPECT_EQ(Texts(s, 1), Ru(c.names));
    EXPECT_EQ(Texts(s, 2), Ru(c.texts));
    EXPECT_EQ(s->ObjName.str(), c.name);
    EXPECT_EQ(s->ObjAliase.str(), p3::Ru(c.alias));
    // Each case makes a space named S, so the root is emptied before the next one.
    K_CurDCSpacesRoot->ClearChilds();
  }
}

TEST_F(SpaceFiles, RefusedFilesLeaveTheSpaceAsItWas) {
  TK_UDDCSpace* s = Space("S", "Старое", {{"x", "y", "z"}, {"x2", "y2", ""}});
  const std::string empty = Write("empty.txt", {"", "   "});
  // Blank lines give no row at all, which is a range error, whereas a file that can't be opened is
  // an input error.
  EXPECT_THROW(N_ImportDCSpaceFromFile(s, empty), p3::ERangeError);
  EXPECT_THROW(N_ImportDCSpaceFromFile(s, File("missing.txt")), p3::EInOutError);
  EXPECT_EQ(Texts(s, 0), std::vector<std::string>({"x", "x2"}));
  EXPECT_EQ(Texts(s, 1), std::vector<std::string>({"y", "y2"}));
  EXPECT_EQ(s->ObjName.str(), "S");
  EXPECT_THROW(N_ExportDCSpaceToFile(nullptr, File("n.txt")), p3::Exception);
  EXPECT_THROW(N_ExportDCSpaceToFile(s, (dir / "no" / "such" / "x.txt").string()), p3::Exception);
}

TEST_F(SpaceFiles, SubspaceFilesKeepUnassignedEntries) {
  TK_UDDCSpace* s = Space("S", "", {{"a", "Альфа", ""}, {"b", "Бета б", ""}, {"c", "", ""}});
  TK_UDDCSSpace* sub = Sub(s, "Sub", {2, -1, 1, 0});
  const std::string f = File("sub.txt");
  N_ExportDCSSpaceToFile(sub, f);
  // A row is position, code and name. Entry 2 of the subspace is c, whose empty name leaves no
  // third cell; the unassigned entry is written as -1; a name with a blank is quoted.
  EXPECT_EQ(p3::ReadFileBytes(f), p3::Ru("0   c\r\n1   -1\r\n2   b    \"Бета б\"\r\n3   a    Альфа\r\n"));
  // Cutting the subspace to one entry first makes the import restore both the length and the
  // entries.
  sub->SetItemsInds(std::vector<int32_t>{0}.data(), 1, false);
  N_ImportDCSSpaceFromFile(sub, f);
  EXPECT_EQ(Ints(sub), std::vector<int32_t>({2, -1, 1, 0}));
  // a space holding the code "-1" takes such a row as that element
  TK_UDDCSpace* m = Space("M", "", {{"x", "", ""}, {"-1", "minus", ""}});
  TK_UDDCSSpace* msub = Sub(m, "MSub", {0});
  // The rows carry the codes c, -1, b, a. Of these, M knows just "-1", at index 1, so that row is
  // assigned and the other three give -1.
  N_ImportDCSSpaceFromFile(msub, f);
  EXPECT_EQ(Ints(msub), std::vector<int32_t>({-1, 1, -1, -1}));
  // rows of one cell
  const std::string g = Write("sub2.txt", {"0", "1"});
  // A row with a position but no code is refused, and the entries read earlier stay.
  EXPECT_THROW(N_ImportDCSSpaceFromFile(sub, g), p3::ERangeError);
  EXPECT_EQ(Ints(sub), std::vector<int32_t>({2, -1, 1, 0}));
  // codes compared exactly; unknown codes give -1; rows with an empty first
  // cell are skipped
  const std::string h = Write("sub3.txt", {"0 A", "1 b", "\"\" c", "2 zz"});
  // "A" does not match "a" and "zz" is unknown, so both give -1; "b" is index 1. The skipped row
  // leaves no gap, hence three entries.
  N_ImportDCSSpaceFromFile(sub, h);
  EXPECT_EQ(Ints(sub), std::vector<int32_t>({-1, 1, -1}));
  EXPECT_THROW(N_ImportDCSSpaceFromFile(nullptr, h), p3::Exception);
}

}  // namespace
