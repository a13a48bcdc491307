// Paths and files: system/OS path forms, file-name functions, the
// case-insensitive lookup on a real tree, search masks, attributes, atomic
// writes that leave the old file on failure, and file and memory streams.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>

#include "hooks_scope.h"
#include "platform/files.h"
#include "platform/hooks.h"
#include "platform/strings.h"
#include "platform/text.h"
#include "resource_bound.h"

#include <sys/wait.h>

using namespace p3;
namespace fs = std::filesystem;

namespace {
// A fresh folder under the temp folder; removed afterwards.
struct TempTree : ::testing::Test {
  fs::path root;
  std::string sysRoot;  // system form with trailing "\"
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("p3_files_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    sysRoot = IncludeTrailingPathDelimiter(SysPath(root.string()));
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
  }
  // Creates a file at a path relative to root given in UTF-8 with "/".
  void Put(const std::string& rel, const std::string& bytes = "x") {
    fs::path p = root / fs::path(rel);
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string Os(const std::string& rel) { return (root / fs::path(rel)).string(); }
  std::vector<std::string> Leftovers() {
    std::vector<std::string> r;
    for (auto& e : fs::recursive_directory_iterator(root))
      if (e.path().filename().string().find(".tmp-") != std::string::npos) r.push_back(e.path().string());
    return r;
  }
};
using Files = TempTree;
}  // namespace

TEST(Paths, OsPathFormsWithoutLookup) {
  // Names that do not exist anywhere: the form conversion alone.
  struct Case { std::string sys, os; };
  const std::string nx = "p3-no-such-dir-" + std::to_string(::getpid());
  Case cases[] = {
      {"", ""},
      {"\\" + nx + "\\b.txt", "/" + nx + "/b.txt"},
      {"/" + nx + "/b.txt", "/" + nx + "/b.txt"},
      {"C:\\" + nx + "\\b.txt", "/" + nx + "/b.txt"},   // a drive stands for the root
      {"d:" + nx, "/" + nx},
      {"C:\\", "/"},
      {nx + "\\sub\\", nx + "/sub/"},
      {nx + "\\\\x//y", nx + "/x/y"},                      // doubled separators collapse
      {".\\" + nx + "\\..\\z", "./" + nx + "/../z"},
      {nx + "\\" + Ru("Карта.map"), nx + "/Карта.map"},    // CP1251 to UTF-8
      // plain names (ASCII, no drive, no doubled separator) only get "/"
      // for their separators; the others are split and joined as above
      {"/", "/"},
      {"\\", "/"},
      {"\\" + nx + "/a\\b/", "/" + nx + "/a/b/"},
      {nx + "/sub/", nx + "/sub/"},
      {"./" + nx + "/../z", "./" + nx + "/../z"},
      {"/" + nx + "//b.txt", "/" + nx + "/b.txt"},
      {nx + "/x\\y", nx + "/x/y"},
      {"c:/" + nx + "/b.txt", "/" + nx + "/b.txt"},
      {nx + "/" + Ru("Ёж"), nx + "/Ёж"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OsPath(c.sys), c.os) << c.sys;
    EXPECT_EQ(OsPathAsGiven(c.sys), c.os) << c.sys;
  }
  EXPECT_EQ(SysPath("/home/u/Карта.map"), "\\home\\u\\" + Ru("Карта.map"));
  EXPECT_EQ(SysPath("rel/a"), "rel\\a");
  EXPECT_EQ(OsPath(SysPath("/" + nx + "/Ёж")), "/" + nx + "/Ёж");
}

TEST(Paths, FileNameFunctions) {
  struct Case { const char* in; const char* path; const char* dir; const char* name; const char* ext; const char* noExt; };
  Case cases[] = {
      {"C:\\data\\map.sdt", "C:\\data\\", "C:\\data", "map.sdt", ".sdt", "C:\\data\\map"},
      {"C:\\map.sdt", "C:\\", "C:\\", "map.sdt", ".sdt", "C:\\map"},
      {"C:map", "C:", "C:", "map", "", "C:map"},
      {"\\a\\b", "\\a\\", "\\a", "b", "", "\\a\\b"},
      {"\\b", "\\", "\\", "b", "", "\\b"},
      {"/home/u/x.tar.gz", "/home/u/", "/home/u", "x.tar.gz", ".gz", "/home/u/x.tar"},
      {"dir.v2\\file", "dir.v2\\", "dir.v2", "file", "", "dir.v2\\file"},
      {"name.", "", "", "name.", ".", "name"},
      {".hidden", "", "", ".hidden", ".hidden", ""},
      {"a\\b\\", "a\\b\\", "a\\b", "", "", "a\\b\\"},
      {"", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.in), c.path) << c.in;
    EXPECT_EQ(ExtractFileDir(c.in), c.dir) << c.in;
    EXPECT_EQ(ExtractFileName(c.in), c.name) << c.in;
    EXPECT_EQ(ExtractFileExt(c.in), c.ext) << c.in;
    EXPECT_EQ(ChangeFileExt(c.in, ""), c.noExt) << c.in;
  }
  EXPECT_EQ(ChangeFileExt("a\\b.txt", ".ini"), "a\\b.ini");
  EXPECT_EQ(ChangeFileExt("a.d\\b", ".ini"), "a.d\\b.ini");
  EXPECT_EQ(ExtractFileDrive("c:\\x"), "c:");
  EXPECT_EQ(ExtractFileDrive("\\x"), "");

  struct Trail { const char* in; const char* inc; const char* exc; };
  Trail t[] = {{"a", "a\\", "a"}, {"a\\", "a\\", "a"}, {"a/", "a/", "a"}, {"", "\\", ""}, {"C:\\", "C:\\", "C:"}};
  for (const Trail& x : t) {
    EXPECT_EQ(IncludeTrailingPathDelimiter(x.in), x.inc) << x.in;
    EXPECT_EQ(ExcludeTrailingPathDelimiter(x.in), x.exc) << x.in;
  }
  struct Abs { const char* in; bool abs; };
  Abs a[] = {{"C:\\x", true}, {"z:", true}, {"\\x", true}, {"/x", true}, {"x\\y", false}, {"", false}, {"1:\\x", false}};
  for (const Abs& x : a) EXPECT_EQ(IsAbsolutePath(x.in), x.abs) << x.in;
  EXPECT_TRUE(IsPathDelimiter("a\\b", 1));
  EXPECT_FALSE(IsPathDelimiter("a\\b", 3));
}

TEST(Paths, ExpandFileName) {
  std::string cwd = GetCurrentDir();
  ASSERT_TRUE(IsAbsolutePath(cwd));
  struct Case { std::string in, out; };
  Case cases[] = {
      {"C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
      {"\\a\\..\\..\\b", "\\b"},
      {"/x//y/./z/", "\\x\\y\\z\\"},
      {"C:", "C:\\"},
      {"file.txt", cwd + "\\file.txt"},
      {"..\\q", ExtractFileDir(cwd) == "\\" ? "\\q" : ExtractFileDir(cwd) + "\\q"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandFileName(c.in), c.out) << c.in;
}

TEST_F(Files, CaseInsensitiveLookupOnATree) {
  Put("Data/Карты/Мир.MAP", "world");
  Put("Data/readme.txt", "r");
  struct Case { std::string sysRel, osRel; };
  Case cases[] = {
      {"Data\\Карты\\Мир.MAP", "Data/Карты/Мир.MAP"},   // exact
      {"DATA\\карты\\мир.map", "Data/Карты/Мир.MAP"},   // every level differs in case
      {"data\\README.TXT", "Data/readme.txt"},
      {"data\\new.txt", "Data/new.txt"},                 // existing folder, new file
      {"data\\NewDir\\f.txt", "Data/NewDir/f.txt"},      // the rest kept as given
      {"Data\\Карты\\..\\README.txt", "Data/Карты/../readme.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OsPath(sysRoot + Ru(c.sysRel)), Os(c.osRel)) << c.sysRel;
  }
  EXPECT_EQ(ReadFileBytes(sysRoot + Ru("dAtA\\КАРТЫ\\мИР.Map")), "world");
  EXPECT_TRUE(FileExists(sysRoot + "DATA\\README.TXT"));
  EXPECT_FALSE(FileExists(sysRoot + "DATA"));  // a folder is not a file
  EXPECT_TRUE(DirectoryExists(sysRoot + "data\\"));
  EXPECT_FALSE(DirectoryExists(sysRoot + "DATA\\README.TXT"));
  // a name in the system's own form that differs in case is looked up too
  EXPECT_TRUE(FileExists(Os("DATA/README.TXT")));
  EXPECT_TRUE(DirectoryExists(Os("data/")));
  EXPECT_NEAR(FileAge(Os("DATA/Readme.txt")), FileAge(Os("Data/readme.txt")), 1e-9);
  EXPECT_EQ(FileSize(Os("data/Readme.TXT")), 1);
  EXPECT_FALSE(FileExists(Os("data/none.txt")));

  // Relative paths resolve against the current folder.
  std::string old = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(sysRoot + "data"));
  EXPECT_EQ(ReadFileBytes(Ru("карты\\МИР.map")), "world");
  EXPECT_TRUE(FileExists("Readme.Txt"));
  ASSERT_TRUE(SetCurrentDir(old));
}

TEST_F(Files, CreateRenameCopyDelete) {
  std::string d = sysRoot + Ru("Новая\\b\\c");
  EXPECT_TRUE(ForceDirectories(d));
  EXPECT_TRUE(fs::is_directory(root / "Новая/b/c"));
  EXPECT_TRUE(ForceDirectories(d + "\\"));  // already there
  EXPECT_FALSE(CreateDir(d));               // exists
  EXPECT_FALSE(ForceDirectories(""));
  Put("Новая/b/c/f.txt", "abc");
  EXPECT_FALSE(RemoveDir(d));  // not empty

  std::string f = d + "\\f.txt", g = d + "\\g.txt";
  EXPECT_TRUE(CopyFile(f, g, true));
  EXPECT_EQ(ReadFileBytes(g), "abc");
  EXPECT_DOUBLE_EQ(FileAge(g), FileAge(f));  // the copy keeps the time
  Put("Новая/b/c/f.txt", "second");
  EXPECT_FALSE(CopyFile(f, g, true));  // exists
  EXPECT_EQ(ReadFileBytes(g), "abc");
  EXPECT_TRUE(CopyFile(f, g, false));
  EXPECT_EQ(ReadFileBytes(g), "second");
  EXPECT_FALSE(CopyFile(f + "x", g, false));
  EXPECT_EQ(FileSize(g), 6);
  EXPECT_EQ(FileSize(g + "x"), -1);

  EXPECT_FALSE(RenameFile(f, g));  // an existing target is not replaced
  EXPECT_TRUE(RenameFile(f, d + "\\h.txt"));
  EXPECT_FALSE(FileExists(f));
  EXPECT_TRUE(RenameFile(d + "\\H.TXT", d + "\\Upper.TXT"));  // lookup by case, new case kept
  EXPECT_TRUE(fs::exists(root / "Новая/b/c/Upper.TXT"));
  EXPECT_TRUE(RenameFile(d + "\\upper.txt", d + "\\UPPER.txt"));  // case-only rename
  EXPECT_TRUE(fs::exists(root / "Новая/b/c/UPPER.txt"));
  EXPECT_FALSE(fs::exists(root / "Новая/b/c/Upper.TXT"));

  EXPECT_TRUE(SetReadOnly(g, true));
  EXPECT_FALSE(DeleteFile(g));  // read-only files are kept
  EXPECT_TRUE(SetReadOnly(g, false));
  EXPECT_TRUE(DeleteFile(g));
  EXPECT_FALSE(DeleteFile(g));
  EXPECT_FALSE(DeleteFile(d));  // a folder is not deleted as a file
  EXPECT_TRUE(DeleteFile(d + "\\upper.txt"));
  EXPECT_TRUE(RemoveDir(d));
  EXPECT_FALSE(DirectoryExists(d));
}

TEST_F(Files, AttributesAndAges) {
  Put("plain.txt");
  Put(".hidden");
  fs::create_directories(root / "sub");
  struct Case { const char* rel; int attr; };
  Case cases[] = {{"plain.txt", faArchive}, {".hidden", faArchive | faHidden}, {"sub", faDirectory}, {"none", -1}};
  for (const Case& c : cases) EXPECT_EQ(FileGetAttr(sysRoot + c.rel), c.attr) << c.rel;

  std::string p = sysRoot + "plain.txt";
  EXPECT_EQ(FileSetAttr(p, faReadOnly | faArchive), 0);
  EXPECT_EQ(FileGetAttr(p), faReadOnly | faArchive);
  EXPECT_TRUE(IsReadOnly(p));
  EXPECT_EQ(fs::status(Os("plain.txt")).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(FileSetAttr(p, faArchive), 0);
  EXPECT_FALSE(IsReadOnly(p));
  EXPECT_NE(FileSetAttr(sysRoot + "none", 0), 0);
  EXPECT_FALSE(SetReadOnly(sysRoot + "none", true));

  // FileAge in the platform's days, local time; FileSetAge goes back.
  EXPECT_EQ(FileAge(sysRoot + "none"), -1);
  EXPECT_EQ(FileAge(sysRoot + "sub"), -1);
  struct Age { double days; };
  Age ages[] = {{36526.5}, {45000.25}, {40000.0 + 1.0 / 86400 * 3723}};  // 01.01.2000 12:00 ...
  for (const Age& a : ages) {
    ASSERT_TRUE(FileSetAge(p, a.days));
    EXPECT_NEAR(FileAge(p), a.days, 1e-6) << a.days;
  }
  // 01.01.2000 12:00 local is 946728000 seconds in UTC minus the local offset.
  std::tm tm{};
  tm.tm_year = 100, tm.tm_mon = 0, tm.tm_mday = 1, tm.tm_hour = 12, tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  ASSERT_TRUE(FileSetAge(p, 36526.5));
  struct stat st;
  ASSERT_EQ(::stat(Os("plain.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, t);
}

TEST_F(Files, FindFilesWithMasks) {
  for (const char* n : {"a.txt", "B.TXT", "c.dat", "noext", "map[1].txt", "Карта.txt", ".dot.txt"}) Put(n);
  fs::create_directories(root / "Dir.txt");
  auto names = [](const std::vector<TSearchRec>& v) {
    std::vector<std::string> r;
    for (const auto& x : v) r.push_back(Cp1251ToUtf8(x.Name));
    return r;
  };
  using VS = std::vector<std::string>;
  struct Case { const char* mask; int attr; VS want; };
  Case cases[] = {
      {"*.txt", 0, VS{"a.txt", "B.TXT", "map[1].txt", "Карта.txt"}},
      {"*.TxT", faDirectory, VS{"a.txt", "B.TXT", "Dir.txt", "map[1].txt", "Карта.txt"}},
      {"*.txt", faAnyFile, VS{".dot.txt", "a.txt", "B.TXT", "Dir.txt", "map[1].txt", "Карта.txt"}},
      {"*.*", 0, VS{"a.txt", "B.TXT", "c.dat", "map[1].txt", "noext", "Карта.txt"}},
      {"", 0, VS{"a.txt", "B.TXT", "c.dat", "map[1].txt", "noext", "Карта.txt"}},
      {"?.t?t", 0, VS{"a.txt", "B.TXT"}},
      {"map[1].txt", 0, VS{"map[1].txt"}},  // brackets are literal in a search
      {"кАРТА.*", 0, VS{"Карта.txt"}},
      {"*x*", 0, VS{"a.txt", "B.TXT", "map[1].txt", "noext", "Карта.txt"}},
      {"zz*", faAnyFile, VS{}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(FindFiles(sysRoot, Ru(c.mask), c.attr)), c.want) << c.mask;
  // Folder given without the trailing separator; mask in another case.
  auto recs = FindFiles(ExcludeTrailingPathDelimiter(sysRoot), "C.DAT");
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].Size, 1);
  EXPECT_EQ(recs[0].Attr, faArchive);
  EXPECT_NEAR(recs[0].TimeStamp, FileAge(sysRoot + "c.dat"), 1e-9);
  EXPECT_TRUE(FindFiles(sysRoot + "missing", "*").empty());
}

TEST(Paths, MatchesMaskTable) {
  struct Case { const char* name; const char* mask; bool match; };
  Case cases[] = {
      {"abc", "*", true},        {"", "*", true},          {"", "", true},
      {"abc", "a*c", true},      {"abc", "a*b", false},    {"abcbc", "*bc", true},
      {"abc", "?b?", true},      {"ab", "?b?", false},     {"ABC", "abc", true},
      {"a.b.c", "*.c", true},    {"abc", "[a-c]bc", true}, {"dbc", "[a-c]bc", false},
      {"dbc", "[!a-c]bc", true}, {"xyz", "*[yz]", true},   {"a[b", "a[b", true},
      {"aXbXc", "a*b*c", true},  {"ab", "a**b", true},     {"abc", "abc*?", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
  EXPECT_TRUE(MatchesMask(Ru("ЁЛКА.txt"), Ru("ёлка.*")));
  EXPECT_TRUE(MatchesMask(Ru("Б"), Ru("[а-в]")));
}

TEST_F(Files, AtomicWriteKeepsOldFileOnFailure) {
  std::string p = sysRoot + Ru("выход.ini");
  WriteFileAtomic(p, "first");
  EXPECT_EQ(ReadFileBytes(p), "first");
  ::chmod(Os("выход.ini").c_str(), 0640);
  WriteFileAtomic(p, std::string(100000, 'z'));
  EXPECT_EQ(ReadFileBytes(p).size(), 100000u);
  EXPECT_EQ(fs::status(Os("выход.ini")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);  // mode kept
  EXPECT_EQ(FileSize(p), 100000);

  // Failures: missing folder, read-only target, a folder in the way.
  ASSERT_TRUE(SetReadOnly(p, true));
  fs::create_directories(root / "adir");
  struct Bad { std::string path; int err; };
  Bad bad[] = {{sysRoot + "no\\such\\f.txt", ENOENT}, {p, EACCES}, {sysRoot + "adir", EISDIR}};
  for (const Bad& b : bad) {
    try {
      WriteFileAtomic(b.path, "new");
      ADD_FAILURE() << b.path;
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.ErrorCode, b.err) << b.path;
      EXPECT_EQ(e.Message().rfind("Cannot create file \"" + b.path + "\". ", 0), 0u) << e.Message();
    }
  }
  EXPECT_EQ(ReadFileBytes(p).size(), 100000u);
  EXPECT_TRUE(Leftovers().empty());

  // A symbolic link is followed: the file it leads to is replaced.
  SetReadOnly(p, false);
  fs::create_symlink(Os("выход.ini"), Os("link.ini"));
  WriteFileAtomic(sysRoot + "link.ini", "via link");
  EXPECT_TRUE(fs::is_symlink(Os("link.ini")));
  EXPECT_EQ(ReadFileBytes(p), "via link");

  EXPECT_FALSE(FileExists(sysRoot + "none"));
  std::string out = "keep";
  EXPECT_FALSE(TryReadFileBytes(sysRoot + "none", out));
  EXPECT_EQ(out, "keep");
  try {
    ReadFileBytes(sysRoot + "adir");
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + sysRoot + "adir\". Access is denied");
  }
}

namespace {
std::vector<std::string>& SaveSteps() {
  static std::vector<std::string> steps;
  return steps;
}
void RecordStep(const char* step) { SaveSteps().push_back(step); }
void ExitAfterRename(const char* step) {
  if (std::string(step) == "renamed") ::_exit(0);  // a power cut right after the rename
}
void ExitBeforeRename(const char* step) {
  if (std::string(step) == "file synced") ::_exit(0);
}
}  // namespace

// Every atomic save flushes the new file before the rename and the folder
// after it; without the first, a power cut could leave an empty file where
// the old one was.
TEST_F(Files, SavesAreFlushedAroundTheRename) {
  const std::string p = sysRoot + "durable.txt";
  const std::vector<std::string> want = {"file synced", "renamed", "folder synced"};
  std::vector<std::pair<const char*, std::function<void()>>> saves = {
      {"WriteFileAtomic", [&] { WriteFileAtomic(p, "a"); }},
      {"SaveToFile", [&] { TStringList l; l.Add("b"); l.SaveToFile(p); }},
      {"fmCreate", [&] { TFileStream f(p, fmCreate); f.WriteBuffer("c", 1); }},
      {"CopyFile", [&] { CopyFile(p, sysRoot + "copy.txt", false); }},
  };
  for (auto& [name, save] : saves) {
    SaveSteps().clear();
    {
      p3test::HooksScope scope(SetAtomicSaveHooks, TAtomicSaveHooks{RecordStep});
      save();
    }
    EXPECT_EQ(SaveSteps(), want) << name;
  }
  EXPECT_EQ(ReadFileBytes(sysRoot + "copy.txt"), "c");
}

// A save cut short (the process ends at once) after the rename leaves the
// whole new file; cut short before it, the whole old one.
TEST_F(Files, SaveInterruptedAroundTheRename) {
  const std::string p = sysRoot + "cut.txt";
  const std::string oldText(300000, 'o'), newText(300000, 'n');
  struct Case { void (*hook)(const char*); const std::string* want; } cases[] = {
      {ExitAfterRename, &newText}, {ExitBeforeRename, &oldText}};
  for (const Case& c : cases) {
    WriteFileAtomic(p, oldText);
    p3test::ResourceBound rb;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SetAtomicSaveHooks(TAtomicSaveHooks{c.hook});  // the child ends without going back
      WriteFileAtomic(p, newText);
      ::_exit(3);  // the hook did not end the save
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(ReadFileBytes(p) == *c.want) << (c.want == &newText ? "new" : "old");
    EXPECT_WITHIN_BOUNDS_OF(rb, 8.0);  // the child's start included: measured up to 0.75 s
  }
}

// A FIFO would block open() until a writer comes and /dev/zero never ends:
// every reader refuses anything but a regular file at once.
TEST_F(Files, NonRegularFilesAreRefused) {
  ASSERT_EQ(::mkfifo(Os("fifo").c_str(), 0600), 0);
  const std::string noDevice = "The system cannot open the device or file specified";
  for (const std::string& path : {sysRoot + "fifo", std::string("/dev/zero")}) {
    p3test::ResourceBound rb;
    try {
      ReadFileBytes(path);
      ADD_FAILURE() << path;
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message(), "Cannot open file \"" + path + "\". " + noDevice);
    }
    EXPECT_THROW(TFileStream(path, fmOpenRead), EFOpenError) << path;
    EXPECT_THROW(TFileStream(path, fmOpenReadWrite), EFOpenError) << path;
    TStringList l;
    EXPECT_THROW(l.LoadFromFile(path), EFOpenError) << path;
    EXPECT_FALSE(CopyFile(path, sysRoot + "copy", false)) << path;
    EXPECT_WITHIN_BOUNDS(rb);
  }
  EXPECT_FALSE(FileExists(sysRoot + "copy"));
}

TEST_F(Files, FileStreams) {
  std::string p = sysRoot + "s.bin";
  {
    TFileStream w(p, fmCreate);
    EXPECT_FALSE(FileExists(p));  // appears only when done
    w.WriteBuffer("0123456789", 10);
    EXPECT_EQ(w.Size(), 10);
    w.Seek(2, soBeginning);
    w.WriteBuffer("ab", 2);
    EXPECT_EQ(w.Position(), 4);
  }
  EXPECT_EQ(ReadFileBytes(p), "01ab456789");
  {
    TFileStream r(p, fmOpenRead | fmShareDenyWrite);
    char buf[16] = {};
    EXPECT_EQ(r.Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "01ab");
    EXPECT_EQ(r.Seek(-2, soEnd), 8);
    EXPECT_EQ(r.Read(buf, 16), 2);  // short read at the end
    EXPECT_THROW(r.ReadBuffer(buf, 1), EReadError);
    EXPECT_THROW(r.WriteBuffer("x", 1), EWriteError);  // opened for reading
    EXPECT_THROW(r.Seek(-1, soBeginning), EStreamError);
  }
  {
    TFileStream rw(p, fmOpenReadWrite);
    rw.Seek(0, soEnd);
    rw.WriteBuffer("XY", 2);
    rw.SetSize(5);
    EXPECT_EQ(rw.Size(), 5);
    EXPECT_EQ(rw.Position(), 5);
  }
  EXPECT_EQ(ReadFileBytes(p), "01ab4");

  // An exception while creating leaves the old file; so does Abandon.
  try {
    TFileStream w(p, fmCreate);
    w.WriteBuffer("partial", 7);
    throw EAbort();
  } catch (const EAbort&) {
  }
  EXPECT_EQ(ReadFileBytes(p), "01ab4");
  {
    TFileStream w(p, fmCreate);
    w.WriteBuffer("dropped", 7);
    w.Abandon();
  }
  EXPECT_EQ(ReadFileBytes(p), "01ab4");
  {
    TFileStream w(p, fmCreate);
    w.WriteBuffer("closed", 6);
    w.Close();
    EXPECT_EQ(ReadFileBytes(p), "closed");
  }
  EXPECT_TRUE(Leftovers().empty());

  EXPECT_THROW(TFileStream(sysRoot + "none", fmOpenRead), EFOpenError);
  EXPECT_THROW(TFileStream(sysRoot + "no\\dir\\f", fmCreate), EFCreateError);
  SetReadOnly(p, true);
  EXPECT_THROW(TFileStream(p, fmOpenReadWrite), EFOpenError);
  EXPECT_THROW(TFileStream(p, fmCreate), EFCreateError);
  TFileStream ok(p, fmOpenRead);
  EXPECT_EQ(ok.Size(), 6);

  TMemoryStream m;
  m.WriteBuffer("hello", 5);
  m.SetPosition(1);
  TMemoryStream copy;
  EXPECT_EQ(copy.CopyFrom(m, 3), 3);
  EXPECT_EQ(copy.Bytes(), "ell");
  EXPECT_EQ(copy.CopyFrom(m, 0), 5);  // 0 copies the whole source
  EXPECT_EQ(copy.Bytes(), "ellhello");
  EXPECT_THROW(copy.CopyFrom(m, 1), EReadError);  // source at its end
  copy.SetSize(2);
  EXPECT_EQ(copy.Position(), 2);
  copy.SaveToFile(sysRoot + "m.bin");
  TMemoryStream back;
  back.LoadFromFile(sysRoot + "m.bin");
  EXPECT_EQ(back.Bytes(), "el");
}

TEST(Paths, ProgramNameAndTitle) {
  std::string exe = ExeFileName();
  EXPECT_TRUE(FileExists(exe)) << exe;
  EXPECT_EQ(ExeDir(), ExtractFilePath(exe));
  EXPECT_EQ(ApplicationTitle(), ChangeFileExt(ExtractFileName(exe), ""));
  SetApplicationTitle("Atlas");
  EXPECT_EQ(ApplicationTitle(), "Atlas");
  SetApplicationTitle("");
  SetExeFileName("/proc/self/../self/exe");
  EXPECT_EQ(ExeFileName(), exe);
  SetExeFileName("no-slash-name");  // falls back to the running program
  EXPECT_EQ(ExeFileName(), exe);
}
