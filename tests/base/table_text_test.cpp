// Growth rule and capacities, freeing list objects, string-list lists, name
// helpers, string matrices, file and folder operations on a temporary tree,
// name=value lines and registries, searches in string lists and bit sets.
#include <gtest/gtest.h>

#include "heap_leak_check.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/table_text.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/text.h"

using namespace p3;
namespace fs = std::filesystem;

namespace {
using KCapacity = HeapLeakCheck;
using KMatrix = HeapLeakCheck;

using Rows = std::vector<std::vector<std::string>>;

Rows MatrixRows(const TN_ASArray& m) {
  Rows r;
  for (const TN_SArray& row : m) {
    r.emplace_back();
    for (const HString& c : row) r.back().push_back(c.str());
  }
  return r;
}

TStringList LinesOf(std::initializer_list<const char*> l) {
  TStringList s;
  for (const char* x : l) s.Add(x);
  return s;
}

// Counts destructions so that tests see which slots were freed.
struct Counted : TObject {
  static int destroyed;
  ~Counted() override { ++destroyed; }
};
int Counted::destroyed = 0;

// A fresh folder under the system's temporary folder, removed afterwards.
struct TempTree : ::testing::Test {
  std::string os;   // operating-system form
  std::string sys;  // system form with trailing "\"
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "p3kutilsXXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    os = tmpl;
    sys = IncludeTrailingPathDelimiter(SysPath(os));
  }
  void TearDown() override {
    std::error_code ec;
    // Give write permission back so that read-only leftovers can go.
    for (auto& e : fs::recursive_directory_iterator(os, ec))
      if (!e.is_symlink()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(os, ec);
  }
  std::string Os(const std::string& rel) const { return os + "/" + rel; }
  std::string Sys(const std::string& rel) const { return sys + rel; }
  void Write(const std::string& rel, const std::string& bytes) {
    fs::create_directories(fs::path(Os(rel)).parent_path());
    std::ofstream f(Os(rel), std::ios::binary);
    f << bytes;
  }
  std::string Read(const std::string& rel) {
    std::ifstream f(Os(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  bool Exists(const std::string& rel) { return fs::exists(fs::symlink_status(Os(rel))); }
};
using KFiles = TempTree;
}  // namespace

// ------------------------------------------------------------ capacities

TEST(KNewCapacity, GrowthRule) {
  struct Case { int32_t required, capacity; bool result; int32_t after; } cases[] = {
      {9, 0, true, 25},   {8, 0, true, 12},    {65, 0, true, 81},   {5, 12, false, 12},
      {-1, 7, true, 7},   {1, 0, true, 5},     {64, 0, true, 80},   {64, 63, true, 80},
      {100, 0, true, 125}, {12, 12, false, 12}, {0, 0, false, 0},    {1000, 999, true, 1250},
  };
  for (const Case& c : cases) {
    int32_t cap = c.capacity;
    EXPECT_EQ(K_NewCapacity(c.required, cap), c.result) << c.required << "," << c.capacity;
    EXPECT_EQ(cap, c.after) << c.required << "," << c.capacity;
  }
}

TEST_F(KCapacity, StringCapacity) {
  std::string s(3000, 'a');
  s[0] = 'b';
  EXPECT_EQ(K_SetStringCapacity(s, -1000), 1250);
  EXPECT_EQ(s.size(), 1250u);
  EXPECT_EQ(s[0], 'b');
  EXPECT_EQ(s[1249], 'a');

  // The growth rule decides: 8 takes a margin of 4, 10 a margin of 16.
  std::string e;
  EXPECT_EQ(K_SetStringCapacity(e, 8), 12);
  EXPECT_EQ(e, std::string(12, '\0'));
  e.clear();
  EXPECT_EQ(K_SetStringCapacity(e, 10), 26);
  EXPECT_EQ(e, std::string(26, '\0'));

  std::string t = "0123456789";
  EXPECT_EQ(K_SetStringCapacity(t, 5), 10);  // long enough: unchanged
  EXPECT_EQ(t, "0123456789");
  EXPECT_EQ(K_SetStringCapacity(t, 11), 27);
  EXPECT_EQ(t.substr(0, 10), "0123456789");
  EXPECT_EQ(t.substr(10), std::string(17, '\0'));
  EXPECT_EQ(K_SetStringCapacity(t, -2), 6);  // negative: from empty, also shorter
  EXPECT_EQ(t, "012345");

  HString h("abc");
  EXPECT_EQ(K_SetStringCapacity(h, 7), 11);
  EXPECT_EQ(h.view(), std::string_view("abc\0\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(K_SetStringCapacity(h, -1), 5);
  EXPECT_EQ(h.view(), std::string_view("abc\0\0", 5));
}

TEST_F(KCapacity, ByteArrayCapacity) {
  TN_BArray b{1, 2, 3};
  EXPECT_EQ(K_SetBArrayCapacity(b, 9), 25);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[2], 3);
  for (int i = 3; i < 25; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(K_SetBArrayCapacity(b, 20), 25);
  EXPECT_EQ(K_SetBArrayCapacity(b, -3), 7);
  EXPECT_EQ(b[1], 2);
  TN_BArray e;
  EXPECT_EQ(K_SetBArrayCapacity(e, 0), 0);
  EXPECT_EQ(K_SetBArrayCapacity(e, -100), 125);
}

// ------------------------------------------------------ objects held by lists

TEST(KFreeObjects, SmallNumbersAreNotObjects) {
  Counted::destroyed = 0;
  TStringList s;
  s.AddObject("a", static_cast<TObject*>(new Counted));
  s.AddObject("b", reinterpret_cast<void*>(uintptr_t(5)));
  s.AddObject("c", nullptr);
  s.AddObject("d", reinterpret_cast<void*>(uintptr_t(1000)));
  s.AddObject("e", static_cast<TObject*>(new Counted));
  K_FreeTStringsObjects(&s);
  EXPECT_EQ(Counted::destroyed, 2);
  EXPECT_EQ(s.Count(), 5);
  for (int i = 0; i < s.Count(); ++i) EXPECT_EQ(s.Objects(i), nullptr) << i;
  K_FreeTStringsObjects(nullptr);

  Counted::destroyed = 0;
  TList l;
  l.Add(static_cast<TObject*>(new Counted));
  l.Add(reinterpret_cast<void*>(uintptr_t(999)));
  l.Add(static_cast<TObject*>(new Counted));
  K_FreeTListObjects(&l);
  EXPECT_EQ(Counted::destroyed, 2);
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l[1], nullptr);
  K_FreeTListObjects(nullptr);

  for (bool clear : {false, true}) {
    Counted::destroyed = 0;
    std::vector<TObject*> a = {new Counted, reinterpret_cast<TObject*>(uintptr_t(7)), nullptr, new Counted};
    K_FreeTObjectsArray(a, clear);
    EXPECT_EQ(Counted::destroyed, 2);
    if (clear) {
      EXPECT_TRUE(a.empty());
    } else {
      ASSERT_EQ(a.size(), 4u);
      for (TObject* p : a) EXPECT_EQ(p, nullptr);
    }
  }
}

TEST(KStringsList, AddLinesAndObjects) {
  TK_TStringsList l;
  EXPECT_EQ(l.AddString(-1, "a"), 0);
  EXPECT_EQ(l.AddString(0, "b"), 0);
  EXPECT_EQ(l.AddString(-1, "c"), 1);
  int marker = 0;
  EXPECT_EQ(l.AddStringObject(1, "d", &marker), 1);
  EXPECT_EQ(l.AddStringObject(-1, "e", &marker), 2);
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.GetTotalCount(), 5);
  EXPECT_EQ(l.Lists(0)->Text(), "a\r\nb\r\n");
  EXPECT_EQ(l.Lists(1)->Get(1), "d");
  EXPECT_EQ(l.Lists(1)->Objects(1), &marker);
  EXPECT_EQ(l.Lists(1)->Objects(0), nullptr);
  EXPECT_EQ(l.Lists(2)->Objects(0), &marker);
  EXPECT_THROW(l.AddString(5, "x"), EListError);
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.GetTotalCount(), 0);
  l.AddString(-1, "kept until destruction");  // the destructor frees it (checked under ASan)
}

// ------------------------------------------------------------------ names

TEST(KNames, ReplaceChars) {
  struct Case { const char* text; const char* src; const char* dst; const char* result; } cases[] = {
      {"a/b\\c/d", "/\\", "_", "a_b_c_d"},
      {"abc", "abc", "xyz", "xyz"},
      {"abcabc", "abc", "xy", "xyyxyy"},  // past the end of DstChars: its last character
      {"keep", "abc", "", "keep"},
      {"", "a", "b", ""},
      {"a:b*c", ":*", "-+", "a-b+c"},
  };
  for (const Case& c : cases) {
    std::string t = c.text;
    K_ReplaceChars(t, c.src, c.dst);
    EXPECT_EQ(t, c.result) << c.text;
  }
}

TEST(KNames, UniqueNames) {
  struct Case { const char* name; int32_t base; } cases[] = {
      {"Map(2)", 3}, {"Map", 3}, {"Map)", 4}, {"", 0}, {"a(b)(12)", 4}, {"(7)", 0}, {"x(1)y", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(K_GetUniqNameBaseLength(c.name), c.base) << c.name;
  EXPECT_EQ(K_BuildUniqName("Map(2)", K_GetUniqNameBaseLength("Map(2)"), 3), "Map(3)");
  EXPECT_EQ(K_BuildUniqName("Map", K_GetUniqNameBaseLength("Map"), 1), "Map(1)");
  EXPECT_EQ(K_BuildUniqName("Map", 0, 12), "(12)");
  EXPECT_EQ(K_BuildUniqName("Map", 10, -1), "Map(-1)");
}

// --------------------------------------------------------------- matrices

TEST_F(KMatrix, LinesToCells) {
  struct Case { int32_t mode; const char* line; std::vector<std::string> cells; } cases[] = {
      // mode 0: ";" field delimiters, quoted cells
      {0, ";x;;y;", {"", "x", "", "y"}},
      {0, "\"a;b\";c", {"a;b", "c"}},
      {0, "\"say \"\"hi\"\"\";z", {"say \"hi\"", "z"}},
      {0, "a;b", {"a", "b"}},
      {0, ";", {""}},
      {0, ";;", {"", ""}},
      {0, "ab\"cd\";e", {"ab"}},           // a quote inside a plain cell ends the row
      {0, "\"a\"x;b", {"a"}},              // a character after the closing quote ends the row
      {0, "\"open;x", {"open;x"}},         // never closed: runs to the end
      {0, "\"\";q", {"", "q"}},
      {0, " a ; b ", {" a ", " b "}},
      // mode 1: TAB, quoted cells as in mode 0
      {1, "a\tb\t\tc", {"a", "b", "", "c"}},
      {1, "\"x\ty\"\tz", {"x\ty", "z"}},
      {1, "\ta", {"", "a"}},
      // mode 2: spreadsheet quoting
      {2, "\"x\"\"y\"\tz", {"\"x\"y\"", "z"}},
      {2, "\"a\"", {"\"a\""}},             // a closed last cell keeps both quotes
      {2, "\"a\"\t", {"\"a\""}},
      {2, "\"ab", {"\"ab"}},               // never closed: only the opening quote
      {2, "\"a\"b\tc", {"\"a\"b", "c"}},   // not followed by TAB: plain text, quotes and all
      {2, "x\"y\"\tz", {"x\"y\"", "z"}},   // quotes inside a plain cell are characters
      {2, "\t\"q\"\t\t", {"", "\"q\"", ""}},
      {2, "a\t\"\"\"\"\tb", {"a", "\"\"\"", "b"}},
      // other modes: runs of blanks
      {3, "a  b   c", {"a", "b", "c"}},
      {3, "  a b  ", {"", "a", "b"}},
      {7, "\"x y\"  z", {"x y", "z"}},
      {-1, "one", {"one"}},
  };
  for (const Case& c : cases) {
    TN_ASArray m;
    K_LoadStrMatrFromStrings(m, LinesOf({c.line}), c.mode);
    Rows r = MatrixRows(m);
    ASSERT_EQ(r.size(), 1u) << c.mode << " " << c.line;
    EXPECT_EQ(r[0], c.cells) << c.mode << " " << c.line;
  }
}

TEST_F(KMatrix, RowsArePaddedToTheLongest) {
  TN_ASArray m;
  K_LoadStrMatrFromStrings(m, LinesOf({"a;b;c", "d", "", "e;f"}), 0);
  EXPECT_EQ(MatrixRows(m), (Rows{{"a", "b", "c"}, {"d", "", ""}, {"", "", ""}, {"e", "f", ""}}));
  K_LoadStrMatrFromStrings(m, TStringList(), 0);
  EXPECT_EQ(m.Length(), 0);
}

TEST_F(KMatrix, SetMatrWidth) {
  TN_ASArray m;
  K_LoadStrMatrFromStrings(m, LinesOf({"a;b", "c;d;e"}), 0);
  K_SetMatrWidth(m, 1);
  EXPECT_EQ(MatrixRows(m), (Rows{{"a"}, {"c"}}));
  K_SetMatrWidth(m, 3);
  EXPECT_EQ(MatrixRows(m), (Rows{{"a", "", ""}, {"c", "", ""}}));
  m[0].SetLength(2);
  K_SetMatrWidth(m, -1);  // the length of row 0
  EXPECT_EQ(MatrixRows(m), (Rows{{"a", ""}, {"c", ""}}));
  TN_ASArray empty;
  EXPECT_THROW(K_SetMatrWidth(empty, -1), ERangeError);
}

TEST(KSplitSpreadsheet, RowsAndCellsWithLineBreaks) {
  struct Case { const char* name; std::string text; std::vector<std::string> rows; } cases[] = {
      {"quoted cell with LF", "a\t\"b\nc\"\r\nd", {"a\tb\nc", "d"}},
      {"plain rows", "a\tb\r\nc\td\r\n", {"a\tb", "c\td"}},
      {"CR alone ends a row", "a\rb", {"a", "b"}},
      {"empty row inside", "a\r\n\r\nb", {"a", "", "b"}},
      {"doubled quote and tail", "\"x\"\"y\nz\"tail\tq", {"x\"y\nz\tq"}},
      {"unquoted cell with LF stays", "p\nq\tr", {"p\nq\tr"}},
      {"two cells with LF", "\"a\nb\"\t\"c\nd\"\tx", {"a\nb\tc\nd\tx"}},
      {"LF before CR is the last character", "\"a\n\r\nb", {"a\n", "b"}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) {
    TStringList l;
    l.Add("old");
    K_SplitSpreadsheetText(l, c.text);
    ASSERT_EQ(l.Count(), int(c.rows.size())) << c.name;
    for (int i = 0; i < l.Count(); ++i) EXPECT_EQ(l[i], c.rows[size_t(i)]) << c.name;
  }
}

TEST_F(KMatrix, FromText) {
  TN_ASArray m;
  K_LoadStrMatrFromText(m, "n\t\"multi\nline\"\r\n\"q\"\"x\"\tz\r\n", 2);
  EXPECT_EQ(MatrixRows(m), (Rows{{"n", "multi\nline"}, {"\"q\"x\"", "z"}}));
  K_LoadStrMatrFromText(m, "a;b\nc\r\nd;e;f", 0);
  EXPECT_EQ(MatrixRows(m), (Rows{{"a", "b", ""}, {"c", "", ""}, {"d", "e", "f"}}));
}

TEST_F(KFiles, MatrixFromFile) {
  HeapStats before = HeapGetStats();
  {
    TN_ASArray m;
    K_LoadStrMatrFromStrings(m, LinesOf({"x"}), 0);
    EXPECT_FALSE(K_LoadStrMatrFromFile(m, Sys("missing.txt"), 0));
    EXPECT_EQ(m.Length(), 0);
    Write("t.txt", "a;b\r\nc\n");
    EXPECT_TRUE(K_LoadStrMatrFromFile(m, Sys("t.txt"), 0));
    EXPECT_EQ(MatrixRows(m), (Rows{{"a", "b"}, {"c", ""}}));
  }
  EXPECT_EQ(HeapGetStats().liveBlocks, before.liveBlocks);
}

// ------------------------------------------------------ files and folders

TEST_F(KFiles, ForceDirPath) {
  EXPECT_TRUE(K_ForceDirPath(Sys("a\\b\\c")));
  EXPECT_TRUE(fs::is_directory(Os("a/b/c")));
  EXPECT_TRUE(K_ForceDirPath(Sys("a\\b")));  // already there
  Write("file", "x");
  EXPECT_FALSE(K_ForceDirPath(Sys("file\\sub")));  // a file stands in the way
  EXPECT_TRUE(K_ForceFilePath(Sys("p\\q\\name.txt")));
  EXPECT_TRUE(fs::is_directory(Os("p/q")));
  EXPECT_FALSE(fs::exists(Os("p/q/name.txt")));
  EXPECT_FALSE(K_ForceFilePath(Sys("file\\x\\name.txt")));
}

TEST_F(KFiles, QuestionsBeforeCreatingAndOverwriting) {
  BatchMessageUi ui;
  ScopedMessageUi scope(ui);
  std::vector<std::string> log;
  MessageLogHook prev = SetMessageLogHook([&](const std::string& l) { log.push_back(l); });

  // Existing folder, missing file: no question.
  EXPECT_TRUE(K_ForceDirPathDlg(Sys("")));
  EXPECT_TRUE(K_OverwriteFileDlg(Sys("nofile")));
  EXPECT_TRUE(log.empty());

  // Unanswered (batch): the safe answer, nothing created.
  EXPECT_FALSE(K_ForceDirPathDlg(Sys("new\\dir")));
  EXPECT_FALSE(fs::exists(Os("new")));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(Ru("Путь ") + Sys("new\\dir") + Ru(" не найден. Создать?")), std::string::npos) << log[0];
  ui.PushAnswer(mrOk);
  EXPECT_TRUE(K_ForceDirPathDlg(Sys("new\\dir")));
  EXPECT_TRUE(fs::is_directory(Os("new/dir")));
  ui.PushAnswer(mrCancel);
  EXPECT_FALSE(K_ForceDirPathDlg(Sys("other")));
  EXPECT_FALSE(fs::exists(Os("other")));
  Write("blocker", "x");
  ui.PushAnswer(mrOk);
  EXPECT_FALSE(K_ForceDirPathDlg(Sys("blocker\\d")));  // OK, but creation fails

  Write("exists.txt", "x");
  log.clear();
  EXPECT_FALSE(K_OverwriteFileDlg(Sys("exists.txt")));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(Ru("Файл ") + Sys("exists.txt") + Ru(" уже существует. Перезаписать?")), std::string::npos)
      << log[0];
  ui.PushAnswer(mrOk);
  EXPECT_TRUE(K_OverwriteFileDlg(Sys("exists.txt")));
  ui.PushAnswer(mrCancel);
  EXPECT_FALSE(K_OverwriteFileDlg(Sys("exists.txt")));
  EXPECT_EQ(ui.PendingAnswers(), 0u);
  SetMessageLogHook(prev);
}

TEST_F(KFiles, CompareFileAge) {
  Write("s", "1");
  Write("d", "2");
  const TDateTime t = 45000.5;  // exact in binary, so equal times stay equal
  ASSERT_TRUE(FileSetAge(Sys("s"), t));
  ASSERT_TRUE(FileSetAge(Sys("d"), t - 1));
  EXPECT_EQ(K_CompareFileAge(Sys("s"), Sys("d")), 1);
  ASSERT_TRUE(FileSetAge(Sys("d"), t));
  EXPECT_EQ(K_CompareFileAge(Sys("s"), Sys("d")), 2);
  ASSERT_TRUE(FileSetAge(Sys("d"), t + 1));
  EXPECT_EQ(K_CompareFileAge(Sys("s"), Sys("d")), 2);
  EXPECT_EQ(K_CompareFileAge(Sys("s"), Sys("none")), 0);
  EXPECT_EQ(K_CompareFileAge(Sys("none"), Sys("d")), 3);
}

TEST_F(KFiles, CopyFileEx) {
  Write("src.txt", "new");
  const TDateTime t = 45000.5;
  ASSERT_TRUE(FileSetAge(Sys("src.txt"), t));

  // Destination missing, in a folder that does not exist yet.
  EXPECT_EQ(K_CopyFileEx(Sys("src.txt"), Sys("out\\deep\\dst.txt"), 0), 0);
  EXPECT_EQ(Read("out/deep/dst.txt"), "new");
  // Now not older than the source.
  EXPECT_EQ(K_CopyFileEx(Sys("src.txt"), Sys("out\\deep\\dst.txt"), 0), 2);

  // A newer destination is kept without flag 1 and replaced with it.
  Write("newer.txt", "keep");
  ASSERT_TRUE(FileSetAge(Sys("newer.txt"), t + 1));
  EXPECT_EQ(K_CopyFileEx(Sys("src.txt"), Sys("newer.txt"), 0), 2);
  EXPECT_EQ(Read("newer.txt"), "keep");
  EXPECT_EQ(K_CopyFileEx(Sys("src.txt"), Sys("newer.txt"), K_cfeCopyAlways), 0);
  EXPECT_EQ(Read("newer.txt"), "new");

  // An older read-only destination: code 1 unless flag 2 clears the attribute.
  Write("ro.txt", "old");
  ASSERT_TRUE(FileSetAge(Sys("ro.txt"), t - 1));
  ASSERT_TRUE(SetReadOnly(Sys("ro.txt"), true));
  EXPECT_EQ(K_CopyFileEx(Sys("src.txt"), Sys("ro.txt"), 0), 1);
  EXPECT_EQ(Read("ro.txt"), "old");
  EXPECT_EQ(K_CopyFileEx(Sys("src.txt"), Sys("ro.txt"), K_cfeClearReadOnly), 0);
  EXPECT_EQ(Read("ro.txt"), "new");

  EXPECT_EQ(K_CopyFileEx(Sys("none.txt"), Sys("x.txt"), K_cfeCopyAlways), 3);
  EXPECT_FALSE(Exists("x.txt"));

  Write("blocker", "f");
  EXPECT_EQ(K_CopyFileEx(Sys("src.txt"), Sys("blocker\\x.txt"), 0), 5);

  fs::create_directory(Os("adir"));
  EXPECT_EQ(K_CopyFileEx(Sys("src.txt"), Sys("adir"), 0), 4);  // the system copy fails onto a folder
}

TEST_F(KFiles, DeleteFileEx) {
  Write("ro", "x");
  ASSERT_TRUE(SetReadOnly(Sys("ro"), true));
  EXPECT_FALSE(K_DeleteFileEx(Sys("ro"), false));
  EXPECT_TRUE(Exists("ro"));
  EXPECT_TRUE(K_DeleteFileEx(Sys("ro"), true));
  EXPECT_FALSE(Exists("ro"));
  Write("rw", "x");
  EXPECT_TRUE(K_DeleteFileEx(Sys("rw"), false));
  EXPECT_FALSE(K_DeleteFileEx(Sys("rw"), false));
}

TEST_F(KFiles, DeleteFolderFiles) {
  auto build = [&] {
    Write("t/a.txt", "");
    Write("t/b.dat", "");
    Write("t/.hidden.txt", "");
    Write("t/ro.txt", "");
    ASSERT_TRUE(SetReadOnly(Sys("t\\ro.txt"), true));
    Write("t/data/x.txt", "");
    Write("t/keep.txt/y.txt", "");
    Write("t/keep.txt/z.dat", "");
    Write("t/gone.txt/w.txt", "");
    Write("outside/victim.txt", "v");
    fs::create_directory_symlink(Os("outside"), Os("t/link.txt"));
  };
  build();
  K_DeleteFolderFiles(Sys("t\\"), "*.txt", 0);
  EXPECT_FALSE(Exists("t/a.txt"));
  EXPECT_TRUE(Exists("t/b.dat"));
  EXPECT_TRUE(Exists("t/.hidden.txt"));  // names with a leading dot are passed over
  EXPECT_TRUE(Exists("t/ro.txt"));       // read-only without flag 2
  EXPECT_TRUE(Exists("t/gone.txt/w.txt"));  // folders stay without flag 1
  EXPECT_FALSE(Exists("t/link.txt"));    // a link is removed, never entered
  EXPECT_TRUE(Exists("outside/victim.txt"));

  fs::create_directory_symlink(Os("outside"), Os("t/link.txt"));
  K_DeleteFolderFiles(Sys("t\\"), "*.txt", K_dffRecurse | K_dffClearReadOnly);
  EXPECT_FALSE(Exists("t/ro.txt"));
  EXPECT_TRUE(Exists("t/data/x.txt"));   // "data" does not match the mask
  EXPECT_FALSE(Exists("t/keep.txt/y.txt"));
  EXPECT_TRUE(Exists("t/keep.txt/z.dat"));  // so its folder stays
  EXPECT_FALSE(Exists("t/gone.txt"));    // emptied and removed
  EXPECT_FALSE(Exists("t/link.txt"));
  EXPECT_TRUE(Exists("outside/victim.txt"));
  EXPECT_TRUE(Exists("t/b.dat"));

  K_DeleteFolderFiles(Sys("t\\"), "*", K_dffRecurse);
  EXPECT_FALSE(Exists("t/data"));
  EXPECT_FALSE(Exists("t/keep.txt"));
  EXPECT_TRUE(Exists("t/.hidden.txt"));
  EXPECT_TRUE(Exists("t"));
}

TEST_F(KFiles, RenameToBackup) {
  struct Case { const char* name; const char* backup; } cases[] = {
      {"map.sdt", "map.~dt"}, {"a.b.txt", "a.b.~xt"}, {"x.s", "x.~"}, {"noext", "noext.~"},
      {"dot.", "dot.~"},      {"d.v\\file", "d.v\\file.~"},
  };
  for (const Case& c : cases) EXPECT_EQ(K_BackupFileName(c.name), c.backup) << c.name;

  Write("map.sdt", "v2");
  Write("map.~dt", "v0");
  K_RenameToBackup(Sys("map.sdt"));
  EXPECT_FALSE(Exists("map.sdt"));
  EXPECT_EQ(Read("map.~dt"), "v2");
  K_RenameToBackup(Sys("map.sdt"));  // nothing to keep
  EXPECT_EQ(Read("map.~dt"), "v2");
  Write("plain", "p");
  K_RenameToBackup(Sys("plain"));
  EXPECT_EQ(Read("plain.~"), "p");
}

// ------------------------------------------------ name=value and registries

TEST(KNameValue, SetGetAndIndex) {
  TStringList s;
  s.Add("Alpha=1");
  s.Add("plain");
  s.Add("beta=2");
  EXPECT_EQ(K_SetStringsValue(s, "ALPHA", "x"), 0);  // the list's own lookup ignores case
  EXPECT_EQ(s[0], "ALPHA=x");
  EXPECT_EQ(K_SetStringsValue(s, "gamma", ""), 3);
  EXPECT_EQ(s[3], "gamma=");
  EXPECT_EQ(K_GetStringsValue(s, "beta", "d"), "2");
  EXPECT_EQ(K_GetStringsValue(s, "Beta", "d"), "d");  // case-sensitive
  EXPECT_EQ(K_GetStringsValue(s, "gamma", "d"), "");
  EXPECT_EQ(K_GetStringsValue(s, "plain", "d"), "d");
  EXPECT_EQ(K_IndexOfStringsName(s, "beta"), 2);
  EXPECT_EQ(K_IndexOfStringsName(s, "BETA"), -1);
  EXPECT_EQ(K_IndexOfStringsName(s, "bet"), -1);
}

TEST(KRegistry, RegisterNamedObject) {
  THashedStringList* reg = nullptr;
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(K_RegisterNamedObject(reg, "Proc", &a), 0);
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(K_RegisterNamedObject(reg, "Other", &c), 1);
  EXPECT_EQ(K_RegisterNamedObject(reg, "PROC", &b), 0);
  EXPECT_EQ(reg->Count(), 2);
  EXPECT_EQ(reg->Objects(0), &b);
  EXPECT_EQ((*reg)[0], "PROC=");
  EXPECT_EQ(reg->IndexOfName("proc"), 0);
  EXPECT_EQ(reg->Objects(reg->IndexOfName("other")), &c);
  delete reg;
}

// ------------------------------------------------------------ searches

TEST(KSearch, StrStartsWith) {
  struct Case { std::string prefix, text; bool ignoreCase; int32_t maxLen; bool result; } cases[] = {
      {"ab", "abc", false, 0, true},     {"AB", "abc", false, 0, false},  {"AB", "abc", true, 0, true},
      {"abc", "ab", false, 0, false},    {"abX", "abc", false, 2, true},  {"abX", "abc", false, 3, false},
      {"abX", "ab", false, 2, true},     {"", "x", false, 0, true},       {"abc", "ab", false, 5, false},
      {Ru("Ёж"), Ru("ёжик"), true, 0, true}, {Ru("Ёж"), Ru("ёжик"), false, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(K_StrStartsWith(c.prefix, c.text, c.ignoreCase, c.maxLen), c.result) << c.prefix << " " << c.text;
}

TEST(KSearch, SearchInStrings) {
  TStringList s = LinesOf({"alpha", "Beta", "beta two", "gamma", "BETA"});
  struct Case { const char* text; int32_t start; bool ignoreCase, wholeLine; int32_t count, result; } cases[] = {
      {"beta", 0, false, false, 0, 2}, {"beta", 0, true, false, 0, 1},  {"beta", 0, true, true, 0, 1},
      {"beta", 2, true, true, 0, 4},   {"beta", 0, false, true, 0, -1}, {"beta", 0, true, false, 1, -1},
      {"gam", 3, false, false, 1, 3},  {"gamma", 4, false, true, 0, -1}, {"BETA", 1, false, true, 4, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(K_SearchInStrings(s, c.text, c.start, c.ignoreCase, c.wholeLine, c.count), c.result)
        << c.text << " " << c.start;
  EXPECT_THROW(K_SearchInStrings(s, "zzz", 3, false, false, 5), EListError);
  EXPECT_THROW(K_SearchInStrings(s, "zzz", -1, false, false, 0), EListError);
}

// ------------------------------------------------------------ bit sets

TEST(KBitSets, SetOp) {
  const uint8_t a[2] = {0x05, 0x10};  // elements 0, 2, 12
  const uint8_t b[2] = {0x05, 0x00};  // elements 0, 2
  const uint8_t c[2] = {0x01, 0x10};  // elements 0, 12
  struct Case { const uint8_t* A; const uint8_t* B; int32_t op, n; bool result; uint8_t d0, d1; } cases[] = {
      {a, b, 1, 13, true, 0x00, 0x10},   // A holds 12, outside B
      {b, a, 1, 13, false, 0x00, 0x00},
      {a, c, 1, 13, true, 0x04, 0x00},
      {a, b, 0, 13, true, 0x05, 0x10},
      {a, c, 2, 13, true, 0x01, 0x10},
      {a, b, 2, 8, true, 0x05, 0xEE},    // one byte only: the second stays as it was
      {a, b, 9, 13, true, 0x05, 0x10},   // unknown op: A's bytes
      {nullptr, b, 0, 13, true, 0x05, 0x00},
      {nullptr, b, 1, 13, false, 0x00, 0x00},
      {a, nullptr, 2, 13, true, 0x05, 0x10},
      {a, b, 1, 0, false, 0xEE, 0xEE},
  };
  for (const Case& k : cases) {
    uint8_t d[2] = {0xEE, 0xEE};
    EXPECT_EQ(K_SetOp(d, k.A, k.B, k.op, k.n), k.result) << k.op << " " << k.n;
    EXPECT_EQ(d[0], k.d0) << k.op << " " << k.n;
    EXPECT_EQ(d[1], k.d1) << k.op << " " << k.n;
    EXPECT_EQ(K_SetOp(nullptr, k.A, k.B, k.op, k.n), k.result);
  }
  // Bits above N in the last byte take part as they are.
  const uint8_t hi[1] = {0x80};
  EXPECT_TRUE(K_SetOp(nullptr, hi, nullptr, 0, 3));
  // Longer sets agree with a bit-by-bit evaluation.
  uint8_t x[13], y[13], d[13];
  for (int i = 0; i < 13; ++i) { x[i] = uint8_t(i * 37 + 1); y[i] = uint8_t(i * 91 + 7); }
  EXPECT_TRUE(K_SetOp(d, x, y, 1, 100));
  for (int i = 0; i < 13; ++i) EXPECT_EQ(d[i], uint8_t(x[i] & ~y[i])) << i;
}

TEST(KBitSets, SetToIndsAndBitMask) {
  const uint8_t s[2] = {0x02, 0x02};  // elements 1 and 9
  int32_t out[4] = {0, 0, 0, 0};
  EXPECT_EQ(K_SetToInds(out, s, 10, 4, 100), 2);
  EXPECT_EQ(out[0], 101);
  EXPECT_EQ(out[1], 109);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(K_SetToInds(nullptr, s, 10, 4, 0), 2);
  EXPECT_EQ(K_SetToInds(out, nullptr, 10, 4, 0), 0);
  EXPECT_EQ(K_SetToInds(nullptr, s, 9, 4, 0), 1);  // element 9 lies beyond N
  int32_t wide[4] = {0, 0, 0, 0};
  EXPECT_EQ(K_SetToInds(wide, s, 10, 8, 100), 2);  // a step of 8 bytes leaves gaps
  EXPECT_EQ(wide[0], 101);
  EXPECT_EQ(wide[1], 0);
  EXPECT_EQ(wide[2], 109);

  struct Case { int32_t v, byte; uint8_t mask; } cases[] = {
      {-1, 0, 0x01}, {0, 0, 0x02}, {6, 0, 0x80}, {7, 1, 0x01}, {14, 1, 0x80}, {15, 2, 0x01},
  };
  for (const Case& c : cases) {
    int32_t v = c.v;
    EXPECT_EQ(K_BitMaskOfIndex(v), c.mask) << c.v;
    EXPECT_EQ(v, c.byte) << c.v;
  }
  int32_t bad = -5;
  EXPECT_THROW(K_BitMaskOfIndex(bad), ERangeError);
}
