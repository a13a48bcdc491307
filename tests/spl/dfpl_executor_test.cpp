// The DFPL executor over a temporary tree made for each test: copy flags,
// directives, copies, packing and deleting, the delete guard, ini-value
// commands and the result ini, nested lists, the shell opener, and
// "RunDFPLStrings" answering its warning count to a script.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/byte_blocks.h"
#include "base/data_file.h"
#include "base/file_environment.h"
#include "base/ini_values.h"
#include "library_fixture.h"
#include "platform/files.h"
#include "platform/text.h"
#include "spl/dfpl_executor.h"
#include "spl/script_files.h"
#include "platform/scope_exit.h"
#include "tree/sections.h"
#include "base/serial_io.h"
#include "tree/startup.h"
#include "tree/text_fragments.h"

namespace dfpltest {

namespace fs = std::filesystem;

const char* const kAbsent = nullptr;

std::string ReadBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A file's text, "packed:" and the text for a compressed block, null when
// there is no such file or folder.
std::unique_ptr<std::string> Content(const fs::path& p) {
  if (fs::is_directory(p)) return std::make_unique<std::string>("<dir>");
  if (!fs::exists(p)) return nullptr;
  std::string b = ReadBytes(p);
  const int32_t plain = N_GetDecompressedSize(b.data(), int32_t(b.size()));
  if (plain < 0) return std::make_unique<std::string>(b);
  std::string out(size_t(plain), '\0');
  N_DecompressMem(b.data(), int32_t(b.size()), out.data(), plain);
  return std::make_unique<std::string>("packed:" + out);
}

// Every file below a folder: relative name and bytes.
std::vector<std::pair<std::string, std::string>> Tree(const fs::path& root) {
  std::vector<std::pair<std::string, std::string>> r;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) r.emplace_back(fs::relative(e.path(), root).string(), ReadBytes(e.path()));
  std::sort(r.begin(), r.end());
  return r;
}

// Entries below a folder: name and Content, kAbsent for none.
using Entries = std::vector<std::pair<const char*, const char*>>;
void ExpectEntries(const fs::path& root, const Entries& expect, const std::string& what) {
  for (const auto& [name, want] : expect) {
    std::unique_ptr<std::string> got = Content(root / name);
    if (!want) EXPECT_EQ(got, nullptr) << what << ": " << name;
    else EXPECT_EQ(got ? *got : "<none>", want) << what << ": " << name;
  }
}

struct LogLine {
  std::string text;
  int32_t level;
};

// Deletions pass only inside the test's folder; any other target is
// recorded and left alone, so a guard that fails cannot reach the machine.
struct SafeDeletes {
  static inline std::string allowed;  // OS path of the test's folder
  static inline std::vector<std::string> outside;
  static bool Inside(std::string_view name) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::absolute(p3::OsPath(name)), ec);
    const std::string s = p.string();
    return !ec && !allowed.empty() && s.size() > allowed.size() && s.compare(0, allowed.size(), allowed) == 0 &&
           s[allowed.size()] == '/';
  }
  static bool Refuse(std::string_view name) {
    if (Inside(name)) return false;
    outside.emplace_back(name);
    return true;
  }
  static bool File(std::string_view n, bool ro) { return !Refuse(n) && K_VFDeleteFile(n, ro); }
  static bool Dir(std::string_view n) { return !Refuse(n) && K_VFDeleteDir(n); }
  static void DirFiles(std::string_view n, std::string_view m, int32_t f) {
    if (!Refuse(n)) K_VFDeleteDirFiles(n, m, f);
  }
};

struct ShellCall {
  std::string op, file, params, dir;
};
std::vector<ShellCall> g_shellCalls;
int32_t FakeShell(std::string_view op, std::string_view file, int32_t, std::string*, std::string_view params,
                  std::string_view dir) {
  g_shellCalls.push_back({std::string(op), std::string(file), std::string(params), std::string(dir)});
  return 42;
}

const char* const kProgIni =
    "[Files]\n"
    "Data=(S)a.txt\n"
    "Blank=\n"
    "Other=(S)b.dat\n"
    "[Opts]\n"
    "K1=v1\n"
    "K2=v2\n"
    "[Steps]\n"
    "(#Src#)a.txt=> (##Exe#)ife\n"
    "[Paths]\n"
    "Pic=(S)\n";

struct DFPL : ::testing::Test {
  fs::path dir;
  std::string prevDir;
  p3::TMemIniFile* prevIni = nullptr;
  p3::TMemIniFile* progIni = nullptr;
  std::unique_ptr<TK_DFPLScriptExec> e;
  std::vector<LogLine> log;

  static void SetUpTestSuite() {
    K_AUDTreeInit();
    K_AInit0();
  }
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("p3_dfpl_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    dir = fs::canonical(dir);
    SafeDeletes::allowed = dir.string();
    SafeDeletes::outside.clear();
    g_shellCalls.clear();
    MakeSource(dir / "src");
    std::string ini = kProgIni;
    for (size_t p; (p = ini.find("(S)")) != std::string::npos;) ini.replace(p, 3, Sys("src") + "\\");
    WriteBytes(dir / "prog.ini", ini);
    // relative names land in the test's folder too
    prevDir = p3::GetCurrentDir();
    p3::SetCurrentDir(p3::SysPath(dir.string()));
    prevIni = N_CurMemIni;
    progIni = new p3::TMemIniFile(Sys("prog.ini"));
    N_CurMemIni = progIni;
    NewExec();
  }
  void TearDown() override {
    e.reset();
    p3::SetCurrentDir(prevDir);
    N_CurMemIni = prevIni;
    delete progIni;
    EXPECT_TRUE(SafeDeletes::outside.empty()) << SafeDeletes::outside.front();
    SafeDeletes::allowed.clear();
    fs::remove_all(dir);
  }
  static void MakeSource(const fs::path& src) {
    WriteBytes(src / "a.txt", "alpha");
    WriteBytes(src / "b.dat", "beta");
    WriteBytes(src / "sub" / "c.txt", "gamma");
    const std::string text = "packed text";
    std::string block(size_t(N_CompressBound(int32_t(text.size()))), '\0');
    block.resize(size_t(N_CompressMem(text.data(), int32_t(text.size()), block.data(), int32_t(block.size()), 2)));
    WriteBytes(src / "packed.bin", block);
  }
  void NewExec() {
    e = std::make_unique<TK_DFPLScriptExec>();
    e->LogProc = [this](const std::string& t, int32_t level) { log.push_back({t, level}); };
    e->SrcPaths.Add("Src=" + Sys("src") + "\\");
    e->Deletes = {&SafeDeletes::File, &SafeDeletes::Dir, &SafeDeletes::DirFiles};
  }
  // The system form of a name below the test's folder.
  std::string Sys(const std::string& rel) const { return p3::SysPath((dir / rel).string()); }
  int32_t Run(const std::string& text, const std::string& root = {}, const std::string& resultIni = {},
              bool protect = false, bool noSave = false) {
    p3::TStringList lines;
    lines.SetText(text);
    e->WarningsCount = 0;
    e->RunStrings(lines, root, resultIni, protect, noSave);
    return e->WarningsCount;
  }
  std::vector<std::string> LogAt(int32_t level) const {
    std::vector<std::string> r;
    for (const LogLine& l : log)
      if (l.level == level) r.push_back(l.text);
    return r;
  }
};

TEST(DFPLCopyFlags, PackOperandsGiveTheCopyFlagByte) {
  const struct {
    const char* operand;
    int flags;
  } cases[] = {
      {"", 0x03},      // empty: always, recurse
      {"Z", 0x23},     // "Z" alone packs at the best level and counts as empty
      {"z", 0x23},     // letter case is ignored
      {"ZU", 0x07},    // unpack; nothing remains, so recurse
      {"zu", 0x07},
      {"Z0", 0x0B},    // pack level 1
      {"Z1", 0x13},    // pack level 2
      {"Z9", 0x23},    // any other second character: pack level 3
      {"ZU  ", 0x07},  // trailing blanks are no text
      {"ZUx", 0x06},   // text after the two characters: no recursion
      {"Z0 x", 0x0A},
      {"Q", 0x02},     // any other operand: no flag
      {"abc", 0x02},
  };
  for (const auto& c : cases) EXPECT_EQ(int(K_DFPLCopyFlags(c.operand)), c.flags) << '"' << c.operand << '"';
}

// Directives change only the variables here; the final list shows which
// lines ran.
TEST_F(DFPL, DirectivesSkipAndDefine) {
  const struct {
    const char* what;
    const char* vars;    // comma text of the variables at the start; null: no list
    const char* script;  // lines split at "|"
    const char* after;   // comma text of the variables at the end
  } cases[] = {
      {"#IFDEF with a defined name runs", "A=1", "#IFDEF A|#DEF R 1|#END", "A=1,R=1"},
      {"#IFNDEF with an undefined name runs, any case", "A=1", "#ifndef B|#def R 1|#end", "A=1,R=1"},
      {"#IFDEF with an undefined name skips", "A=1", "#IFDEF B|#DEF R 1|#END|#DEF S 2", "A=1,S=2"},
      {"#IFNDEF with a defined name skips", "A=1", "#IfNDef A|#DEF R 1|#END", "A=1"},
      {"a nested #IF is ignored, the first #END ends skipping", "A=1",
       "#IFDEF B|#IFDEF A|#DEF R 1|#END|#DEF S 1|#END", "A=1,S=1"},
      {"#IF reads a Boolean text", "", "#IF 0|#DEF R 1|#END|#IF yes|#DEF S 1|#END|#IFN no|#DEF T 1|#END", "S=1,T=1"},
      {"#IF with the Cyrillic no is false", "", "#IF \xD0\xBD\xD0\xB5\xD1\x82|#DEF R 1|#END", ""},
      {"#DEF keeps an existing value", "A=1", "#DEF A 2|#DEF B 3", "A=1,B=3"},
      {"variables are replaced, unknown macros stay", "A=x", "#DEF B (#A#)y|#DEF C (#Nope#)",
       "A=x,B=xy,C=(#Nope#)"},
      {"the statement pass runs first, with the variables", "A=1",
       "(%if A%)|#DEF R 1|(%else%)|#DEF S 1|(%end%)|(%var B 1%)(%if B%)#DEF T 2(%end%)", "A=1,R=1,T=2"},
      {"comments and empty lines do nothing", "", "// #DEF R 1|   |   // #DEF S 1|#DEF T 1", "T=1"},
      {"#IFDEF without a variables list: not defined", nullptr, "#IFDEF A|#DEF R 1|#END|#IFNDEF A|#DEF S 1|#END",
       "S=1"},
  };
  for (const auto& c : cases) {
    NewExec();
    p3::TStringList vars;
    if (c.vars) {
      vars.SetCommaText(c.vars);
      e->SetVars(&vars);
    }
    std::string text = c.script;
    for (char& ch : text)
      if (ch == '|') ch = '\n';
    EXPECT_EQ(Run(p3::Ru(text)), 0) << c.what;
    EXPECT_EQ(e->Vars ? e->Vars->CommaText() : std::string(), c.after) << c.what;
    EXPECT_TRUE(LogAt(K_dfplError).empty()) << c.what;
    e.reset();  // before the outside list it uses
  }
}

TEST_F(DFPL, CopiesByOperatorAndFlags) {
  const struct {
    const char* what;
    const char* line;
    Entries expect;  // below the root
    int32_t warnings;
  } cases[] = {
      {"> copies into the folder keeping the name", "(#Src#)a.txt > (##Exe#)one", {{"one/a.txt", "alpha"}}, 0},
      {"> with Z packs", "(#Src#)a.txt > (##Exe#)z Z", {{"z/a.txt", "packed:alpha"}}, 0},
      {"> with ZU unpacks", "(#Src#)packed.bin > (##Exe#)u ZU", {{"u/packed.bin", "packed text"}}, 0},
      {"F> copies the bytes as they are", "(#Src#)packed.bin F> (##Exe#)f ZU",
       {{"f/packed.bin", "packed:packed text"}}, 0},
      {">! only names the destination", "(#Src#)a.txt >! (##Exe#)n", {{"n", kAbsent}}, 0},
      {"+> copies to a file name", "(#Src#)a.txt +> (##Exe#)r\\new.txt", {{"r/new.txt", "alpha"}, {"r/a.txt", kAbsent}},
       0},
      {">> without a mask copies every file, recursing",
       "(#Src#) >> (##Exe#)all",
       {{"all/a.txt", "alpha"}, {"all/b.dat", "beta"}, {"all/sub/c.txt", "gamma"}, {"all/packed.bin", "packed:packed text"}},
       0},
      {">> with a mask and Q: that folder only", "(#Src#) >> (##Exe#)m *.txt Q",
       {{"m/a.txt", "alpha"}, {"m/b.dat", kAbsent}, {"m/sub", kAbsent}}, 0},
      {">> with ZU unpacks every file", "(#Src#) >> (##Exe#)zu '' ZU",
       {{"zu/packed.bin", "packed text"}, {"zu/sub/c.txt", "gamma"}}, 0},
      {"a missing source is one warning", "(#Src#)none.txt > (##Exe#)x", {{"x/none.txt", kAbsent}}, 1},
      {"+> of a missing source too", "(#Src#)none.txt +> (##Exe#)x\\y.txt", {{"x", kAbsent}}, 1},
      {"the plain copy leaves no warning", "(#Src#)none.txt F> (##Exe#)x", {{"x", kAbsent}}, 0},
      {"an empty source does nothing", "'' > (##Exe#)e", {{"e", kAbsent}}, 0},
      {"an unknown operator does nothing", "(#Src#)a.txt >?> (##Exe#)q", {{"q", kAbsent}}, 0},
  };
  int row = 0;
  for (const auto& c : cases) {
    const std::string root = "r" + std::to_string(row++);
    EXPECT_EQ(Run(c.line, Sys(root)), c.warnings) << c.what;
    ExpectEntries(dir / root, c.expect, c.what);
  }
  EXPECT_TRUE(LogAt(K_dfplError).empty());
}

// Hostile names over a tree with links: "outside" beside the root holds
// what nothing may read, write or delete; the root holds a link to it
// ("linkout"), a link to a folder of its own ("linkin" to "inside"), a link
// to a file outside ("filelink") and one named like a source ("a.txt").
// Deletes remove a link itself, copies replace a link by the file, names
// that lead out (through "..", a root, a drive or a link) are refused with a
// counted warning naming them, and what is allowed still happens.
TEST_F(DFPL, NamesAndLinksNeverReachOutsideTheRoot) {
  const struct {
    const char* what;
    const char* line;
    int32_t warnings;
    std::vector<const char*> named;  // in the warnings, in order
    Entries expect;                  // below the root
  } cases[] = {
      {"-->> of a link to a folder outside removes the link", "(##Exe#)linkout -->>", 0, {}, {{"linkout", kAbsent}}},
      {"->> of a link to a folder outside removes the link", "(##Exe#)linkout ->>", 0, {}, {{"linkout", kAbsent}}},
      {"-->> of a link inside removes the link only",
       "(##Exe#)linkin -->>",
       0,
       {},
       {{"linkin", kAbsent}, {"inside/x.txt", "x"}}},
      {"-->> through a link out of the root is refused", "(##Exe#)linkout\\sub -->>", 1, {"linkout\\sub"}, {}},
      {"->> through a link out of the root is refused", "(##Exe#)linkout\\sub ->>", 1, {"linkout\\sub"}, {}},
      {"-->> of a folder of the root still deletes it", "(##Exe#)inside -->>", 0, {}, {{"inside", kAbsent}}},
      {"+> onto a link replaces the link", "(#Src#)a.txt +> (##Exe#)filelink", 0, {}, {{"filelink", "alpha"}}},
      {"> onto a link of the same name replaces it", "(#Src#)a.txt > (##Exe#)", 0, {}, {{"a.txt", "alpha"}}},
      {"F> onto a link replaces it too", "(#Src#)a.txt F> (##Exe#)", 0, {}, {{"a.txt", "alpha"}}},
      {"TF> refuses names that lead out and writes the others",
       "(#Root#)frags.txt TF> (##Exe#)",
       5,
       {"..\\outside\\dots.txt", "/abs.txt", "C:\\drive.txt", "linkout\\thru.txt", "filelink"},
       {{"ok/good.txt", "good\r\n"}, {"inside/fine.txt", "fine\r\n"}}},
      {">> refuses a member name holding \"..\"",
       "(#Root#)hostile >> (##Exe#)copy",
       1,
       {"x\\..\\..\\..\\outside\\evil.txt"},
       {{"copy/plain.txt", "plain"}}},
      {">> refuses a destination folder that is a link out",
       "(#Src#) >> (##Exe#)copy2",
       1,
       {"sub"},
       {{"copy2/a.txt", "alpha"}}},
  };
  int row = 0;
  for (const auto& c : cases) {
    const fs::path base = dir / ("h" + std::to_string(row++));
    const fs::path root = base / "root", outside = base / "outside";
    WriteBytes(outside / "victim.txt", "victim");
    WriteBytes(outside / "sub" / "v.txt", "v");
    WriteBytes(root / "inside" / "x.txt", "x");
    fs::create_directory_symlink(outside, root / "linkout");
    fs::create_directory_symlink(root / "inside", root / "linkin");
    fs::create_symlink(outside / "victim.txt", root / "filelink");
    fs::create_symlink(outside / "victim.txt", root / "a.txt");
    WriteBytes(root / "hostile" / "x\\..\\..\\..\\outside\\evil.txt", "evil");  // one file name on this system
    WriteBytes(root / "hostile" / "plain.txt", "plain");
    fs::create_directories(root / "copy2");
    fs::create_directory_symlink(outside, root / "copy2" / "sub");
    TN_MemTextFragms frags;
    for (const char* n : {"..\\outside\\dots.txt", "/abs.txt", "C:\\drive.txt", "linkout\\thru.txt", "filelink"})
      frags.SetFragm(n, "evil");
    frags.SetFragm("ok\\good.txt", "good");
    frags.SetFragm("linkin\\fine.txt", "fine");
    frags.SaveToFile(p3::SysPath((root / "frags.txt").string()), K_DFCreatePlain);
    const auto before = Tree(outside);

    NewExec();
    e->SrcPaths.Add("Root=" + p3::SysPath(root.string()) + "\\");
    log.clear();
    EXPECT_EQ(Run(c.line, p3::SysPath(root.string())), c.warnings) << c.what;
    const auto warnings = LogAt(K_dfplWarning);
    ASSERT_EQ(warnings.size(), c.named.size()) << c.what;
    for (size_t k = 0; k < warnings.size(); ++k)
      EXPECT_NE(warnings[k].find(c.named[k]), std::string::npos) << c.what << ": " << warnings[k];
    ExpectEntries(root, c.expect, c.what);
    EXPECT_EQ(Tree(outside), before) << c.what;
    EXPECT_TRUE(fs::is_directory(outside / "sub")) << c.what;
    EXPECT_FALSE(fs::exists(base / "abs.txt")) << c.what;
  }
  EXPECT_TRUE(LogAt(K_dfplError).empty());
}

TEST_F(DFPL, MissingSourceWarningNamesTheFileAndTheLine) {
  const std::string line = "(#Src#)none.txt > (##Exe#)x";
  EXPECT_EQ(Run(line, Sys("r")), 1);
  ASSERT_EQ(LogAt(K_dfplWarning).size(), 1u);
  EXPECT_EQ(LogAt(K_dfplWarning)[0], "DFPL: Warning :  File " + Sys("src") + "\\none.txt not found in : " + line);
}

// Fragments hold text lines: text files ending in CR LF come back equal.
TEST_F(DFPL, FolderPackedToFragmentsComesBackEqual) {
  WriteBytes(dir / "texts" / "a.txt", "alpha\r\n");
  WriteBytes(dir / "texts" / "b.dat", "beta\r\nsecond line\r\n");
  WriteBytes(dir / "texts" / "sub" / "c.txt", "gamma\r\n");
  e->SrcPaths.Add("Texts=" + Sys("texts") + "\\");
  e->SrcPaths.Add("Made=" + Sys("r") + "\\");  // what the list made, read back as a source
  fs::create_directories(dir / "r");
  EXPECT_EQ(Run("(#Texts#) >>TF (##Exe#)pack.txt\n(#Made#)pack.txt TF> (##Exe#)back", Sys("r")), 0);
  EXPECT_TRUE(fs::is_regular_file(dir / "r" / "pack.txt"));
  EXPECT_EQ(Tree(dir / "r" / "back"), Tree(dir / "texts"));
  // a mask and Q: the matching files of the folder itself only
  EXPECT_EQ(Run("(#Texts#) >>TF (##Exe#)txt.txt *.txt Q\n(#Made#)txt.txt TF> (##Exe#)txt", Sys("r")), 0);
  EXPECT_EQ(Tree(dir / "r" / "txt"), (std::vector<std::pair<std::string, std::string>>{{"a.txt", "alpha\r\n"}}));
  EXPECT_TRUE(log.empty());
}

TEST_F(DFPL, DeletesFilesAndFolders) {
  const struct {
    const char* what;
    const char* line;
    std::vector<const char*> gone, kept;
  } cases[] = {
      {"-> deletes one file", "(##Exe#)a.txt ->", {"a.txt"}, {"b.dat", "sub/c.txt"}},
      {"-->> deletes a folder with its contents", "(##Exe#)sub -->>", {"sub"}, {"a.txt", "b.dat"}},
      {"->> with ZU recurses", "(##Exe#) ->> '' '' ZU", {"a.txt", "b.dat", "sub"}, {}},
      {"->> without A recurses", "(##Exe#) ->>", {"a.txt", "b.dat", "sub"}, {}},
      {"->> with Q stays in the folder", "(##Exe#) ->> '' '' Q", {"a.txt", "b.dat"}, {"sub/c.txt"}},
      {"->> with a mask", "(##Exe#) ->> '' *.txt Q", {"a.txt"}, {"b.dat", "sub/c.txt"}},
  };
  int row = 0;
  for (const auto& c : cases) {
    const std::string root = "d" + std::to_string(row++);
    MakeSource(dir / root);
    EXPECT_EQ(Run(c.line, Sys(root)), 0) << c.what;
    for (const char* n : c.gone) EXPECT_FALSE(fs::exists(dir / root / n)) << c.what << ": " << n;
    for (const char* n : c.kept) EXPECT_TRUE(fs::exists(dir / root / n)) << c.what << ": " << n;
    EXPECT_TRUE(fs::is_directory(dir / root)) << c.what;
  }
  EXPECT_TRUE(log.empty());
}

// A delete whose target lost an unknown macro, came out empty or names the
// root of the file system deletes nothing and leaves a warning.
TEST_F(DFPL, DeleteGuardRefusesLostMacrosAndRoots) {
  const struct {
    const char* operand;
    const char* command;
    bool warned;
  } cases[] = {
      {"(#Dst#)\\", "-->>", true},  // "Dest" misspelt: the expansion leaves "\"
      {"\\", "-->>", true},
      {"(#Dst#)\\", "->>", true},
      {"(#Nope#)", "->", true},
      {"C:\\", "->>", true},
      {"\\tmp\\..", "-->>", true},
      {"(#Dest#)(#Nope#)", "-->>", true},  // a lost macro, even when the rest names a folder
      {"''", "->", false},                 // empty as written: nothing, no warning
  };
  MakeSource(dir / "t");
  const auto before = Tree(dir / "t");
  for (const auto& c : cases) {
    NewExec();
    e->DstPaths.Add("Dest=" + Sys("t") + "\\");
    log.clear();
    const std::string line = std::string(c.operand) + " " + c.command;
    EXPECT_EQ(Run(line), c.warned ? 1 : 0) << line;
    if (c.warned) {
      const std::string written = std::string(c.operand) == "''" ? "" : c.operand;
      ASSERT_EQ(LogAt(K_dfplWarning).size(), 1u) << line;
      EXPECT_EQ(LogAt(K_dfplWarning)[0],
                "DFPL: Warning :  " + p3::Ru("Не удалось удалить ") + "\"" + written + "\" in : " + line);
    } else {
      EXPECT_TRUE(log.empty()) << line;
    }
  }
  EXPECT_EQ(Tree(dir / "t"), before);
  // the macro spelt right reaches the folder
  NewExec();
  e->DstPaths.Add("Dest=" + Sys("t") + "\\");
  EXPECT_EQ(Run("(#Dest#)sub -->>"), 0);
  EXPECT_FALSE(fs::exists(dir / "t" / "sub"));
  EXPECT_TRUE(fs::exists(dir / "t" / "a.txt"));
}

// Each script opens an empty result ini "res" from a missing file and
// closes it; the file's text shows what the ini-value commands wrote.
TEST_F(DFPL, IniValueCommandsWriteTheResultIni) {
  const struct {
    const char* what;
    const char* script;
    const char* ini;
    Entries files;
    int32_t warnings;
  } cases[] = {
      {"=+ writes the program ini's value", "Opts =+ K1", "[Opts]\r\nK1=v1\r\n\r\n", {}, 0},
      {"=+ with - still writes", "Opts =+- K1", "[Opts]\r\nK1=v1\r\n\r\n", {}, 0},
      {"=+ of a missing key writes it empty", "Opts =+ K9", "[Opts]\r\nK9=\r\n\r\n", {}, 0},
      {"= writes R2 as written", "Opts = K3 (##Exe#)lit", "[Opts]\r\nK3=(##Exe#)lit\r\n\r\n", {}, 0},
      {"=> copies the value's file and writes its new name", "Files => Data (##Exe#)cp",
       "[Files]\r\nData=(##Exe#)cp\\a.txt\r\n\r\n", {{"cp/a.txt", "alpha"}}, 0},
      {"=> with - copies and writes nothing", "Files =>- Data (##Exe#)cp", "", {{"cp/a.txt", "alpha"}}, 0},
      {"=>! writes the name and copies nothing", "Files =>! Data (##Exe#)cp",
       "[Files]\r\nData=(##Exe#)cp\\a.txt\r\n\r\n", {{"cp", kAbsent}}, 0},
      {"=F> copies plainly", "Files =F> Data (##Exe#)cp", "[Files]\r\nData=(##Exe#)cp\\a.txt\r\n\r\n",
       {{"cp/a.txt", "alpha"}}, 0},
      {"=> of an empty value does nothing", "Files => Blank (##Exe#)cp", "", {{"cp", kAbsent}}, 0},
      {"=> * copies every file named in the section", "Files => * (##Exe#)all",
       "[Files]\r\nData=(##Exe#)all\\a.txt\r\nOther=(##Exe#)all\\b.dat\r\n\r\n",
       {{"all/a.txt", "alpha"}, {"all/b.dat", "beta"}}, 0},
      {"= * copies the section unchanged", "Opts = *", "[Opts]\r\nK1=v1\r\nK2=v2\r\n\r\n", {}, 0},
      {"FileGPaths makes the folder and a destination macro",
       "FileGPaths = Out (##Exe#)out\\\n(#Src#)a.txt > (#Out#)", "[FileGPaths]\r\nOut=(##Exe#)out\\\r\n\r\n",
       {{"out/a.txt", "alpha"}}, 0},
      {"FileGPaths with an unknown macro: a warning, nothing written", "FileGPaths = Bad (#Nope#)x", "", {}, 1},
  };
  int row = 0;
  for (const auto& c : cases) {
    const std::string root = "i" + std::to_string(row++);
    fs::create_directories(dir / root);
    const std::string script = std::string("res RI+ ") + Sys("none.ini") + "\n" + c.script + "\nx RI>-";
    EXPECT_EQ(Run(script, Sys(root)), c.warnings) << c.what;
    EXPECT_EQ(ReadBytes(dir / root / "res.ini"), c.ini) << c.what;
    ExpectEntries(dir / root, c.files, c.what);
  }
  EXPECT_TRUE(LogAt(K_dfplError).empty());
}

TEST_F(DFPL, KeyRemovalCommandsWorkOnTheResultIni) {
  WriteBytes(dir / "other.ini", "[Opts]\nK1=x\nK9=y\n[Z]\na=1\n");
  fs::create_directories(dir / "k");
  const struct {
    const char* script;
    const char* ini;
  } cases[] = {
      {"Opts -", "[Opts]\r\nK9=y\r\n\r\n[Z]\r\na=1\r\n\r\n"},  // the keys the program ini's section holds
      {"Opts - K9", "[Opts]\r\nK1=x\r\n\r\n[Z]\r\na=1\r\n\r\n"},
      {"* -", "[Opts]\r\nK9=y\r\n\r\n[Z]\r\na=1\r\n\r\n"},
      {"Opts --", "[Z]\r\na=1\r\n\r\n"},
      {"* --", ""},
  };
  for (const auto& c : cases) {
    const std::string script = "res RI+ " + Sys("other.ini") + "\n" + c.script + "\nx RI>-";
    EXPECT_EQ(Run(script, Sys("k")), 0) << c.script;
    EXPECT_EQ(ReadBytes(dir / "k" / "res.ini"), c.ini) << c.script;
  }
}

TEST_F(DFPL, ResultIniStartsFromTheProgramIniAndReadsBack) {
  p3::TStringList prog;
  progIni->GetStrings(prog);
  for (const char* d : {"a", "b", "c", "d"}) fs::create_directories(dir / d);
  // "RI+" with "*": the program's own ini; named by it with the name "*"
  EXPECT_EQ(Run("* RI+ *\nx RI>-", Sys("a")), 0);
  EXPECT_EQ(ReadBytes(dir / "a" / "prog.ini"), prog.Text());
  EXPECT_EQ(e->Vars->Values("ResultIniName"), "prog");
  // the run's own result ini, plain: the program ini with what the lines wrote
  EXPECT_EQ(Run("Opts = K3 v3", Sys("b"), "res"), 0);
  p3::TMemIniFile plain(Sys("b/res.ini"));
  EXPECT_EQ(plain.ReadString("Opts", "K3", "-"), "v3");
  EXPECT_EQ(plain.ReadString("Files", "Data", "-"), Sys("src") + "\\a.txt");
  EXPECT_EQ(e->Vars->Values("ResultIniName"), "res");
  // scrambled: no plain text in the file, the same lines through the container
  EXPECT_EQ(Run("Opts = K3 v3", Sys("c"), "res", true), 0);
  const std::string bytes = ReadBytes(dir / "c" / "res.ini");
  EXPECT_EQ(bytes.find("K3=v3"), std::string::npos);
  EXPECT_EQ(bytes.find("[Opts]"), std::string::npos);
  p3::TStringList back;
  ASSERT_TRUE(K_DFLoadStrings(back, Sys("c/res.ini"), nullptr, "", K_dofNeedContainer));
  p3::TStringList plainLines;
  plainLines.LoadFromFile(Sys("b/res.ini"));
  EXPECT_EQ(back.Text(), plainLines.Text());
  // NoSave: nothing written
  EXPECT_EQ(Run("Opts = K3 v3", Sys("d"), "res", false, true), 0);
  EXPECT_FALSE(fs::exists(dir / "d" / "res.ini"));
}

TEST_F(DFPL, PathListsFromTheInis) {
  // the program ini's section for sources, the result ini's for destinations
  const std::string script = std::string("SI NP>S Paths\nres RI+ ") + Sys("dst.ini") +
                             "\nRI NP>D Out\n(#Pic#)b.dat > (#Dist#)";
  WriteBytes(dir / "dst.ini", "[Out]\nDist=(##Exe#)dist\n");
  EXPECT_EQ(Run(script, Sys("p")), 0);
  EXPECT_LT(e->SrcPaths.IndexOfName("Src"), 0);  // the list was replaced
  EXPECT_EQ(ReadBytes(dir / "p" / "dist" / "b.dat"), "beta");
  EXPECT_EQ(e->SrcPaths.Values("Pic"), Sys("src") + "\\");
  EXPECT_EQ(e->DstPaths.Values("Dist"), Sys("p") + "\\dist\\");
  EXPECT_EQ(e->DstPaths[0], "#Exe=" + Sys("p") + "\\");
}

TEST_F(DFPL, RootPathSetsTheDestinationMacrosAndVariables) {
  p3::TStringList vars;
  vars.Add("DistrFileGPaths=kept");
  e->SetVars(&vars);
  EXPECT_EQ(Run("#DEF D (#DistrFileGPaths.#Exe#)x", Sys("rp")), 0);
  EXPECT_EQ(vars.Values("D"), Sys("rp") + "\\x");
  EXPECT_EQ(vars.Values("DistrFileGPaths"), "kept");
  EXPECT_GE(vars.IndexOfName("AppFileGPaths"), 0);
  EXPECT_EQ(e->DstPaths.Text(), "#Exe=" + Sys("rp") + "\\\r\n");
  // the outside list keeps no link to the freed executor's path list
  e.reset();
  EXPECT_EQ(vars.Objects(vars.IndexOfName("DistrFileGPaths")), nullptr);
}

TEST_F(DFPL, ExceptionIsLoggedWithTheLineAndNotCounted) {
  // the root folder does not exist: saving the result ini raises
  const std::string script = "res RI+ " + Sys("none.ini") + "\nx RI>\n(#Src#)none.txt > (##Exe#)";
  EXPECT_EQ(Run(script, Sys("missing/deeper")), 1);  // the copy's warning only
  const auto errors = LogAt(K_dfplError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("DFPL: Error : ", 0), 0u) << errors[0];
  const std::string tail = "\r\n in : x RI>";
  ASSERT_GT(errors[0].size(), std::string("DFPL: Error : ").size() + tail.size());  // a message between
  EXPECT_EQ(errors[0].substr(errors[0].size() - tail.size()), tail);
  EXPECT_EQ(LogAt(K_dfplWarning).size(), 1u);  // the list went on
  // a statement error ends the list before any line runs; the run's own
  // result ini is still written
  fs::create_directories(dir / "s");
  log.clear();
  EXPECT_EQ(Run("(#Src#)none.txt > (##Exe#)\n(%end%)", Sys("s"), "res"), 0);
  ASSERT_EQ(LogAt(K_dfplError).size(), 1u);
  EXPECT_EQ(LogAt(K_dfplError)[0].rfind("DFPL: Error : ", 0), 0u);
  EXPECT_TRUE(LogAt(K_dfplWarning).empty());
  EXPECT_TRUE(fs::is_regular_file(dir / "s" / "res.ini"));
}

TEST_F(DFPL, NestedListsFromIniSectionsFilesAndFragments) {
  WriteBytes(dir / "cmds" / "copy.txt", "(#Src#)b.dat > (##Exe#)vfe\r\n");
  WriteBytes(dir / "cmds" / "self.txt", "(#Cmd#)self.txt VFE>\r\n");
  e->SrcPaths.Add("Cmd=" + Sys("cmds") + "\\");
  EXPECT_EQ(Run("Steps IFE>\nNope IFE>\n(#Cmd#)copy.txt VFE>\nPart TFE>", Sys("n")), 0);
  EXPECT_EQ(ReadBytes(dir / "n" / "ife" / "a.txt"), "alpha");  // name=value form: the key is Left
  EXPECT_EQ(ReadBytes(dir / "n" / "vfe" / "b.dat"), "beta");
  const std::vector<std::string> info = LogAt(K_dfplInfo);
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(info[0], "DFPL: Start IniSection Steps in " + Sys("prog.ini"));
  EXPECT_EQ(info[1], "DFPL: Start file " + Sys("cmds") + "\\copy.txt");
  // missing section and fragment: logged as warnings, not counted
  EXPECT_EQ(LogAt(K_dfplWarning),
            (std::vector<std::string>{p3::Ru("Отсутствует секция IE> Nope"), p3::Ru("Отсутствует секция TE> Part")}));
  // a commands file that cannot be read is counted
  log.clear();
  EXPECT_EQ(Run("(#Cmd#)none.txt VFE>", Sys("n")), 1);
  EXPECT_EQ(LogAt(K_dfplWarning),
            std::vector<std::string>{p3::Ru("Не удалось прочитать команды из файла ") + Sys("cmds") + "\\none.txt"});
  // fragments given by the creator
  TN_MemTextFragms frags;
  frags.SetFragm("Part", "(#Src#)a.txt > (##Exe#)tfe");
  e->TextFragms = &frags;
  log.clear();
  EXPECT_EQ(Run("Part TFE>", Sys("n")), 0);
  EXPECT_EQ(ReadBytes(dir / "n" / "tfe" / "a.txt"), "alpha");
  EXPECT_EQ(LogAt(K_dfplInfo), std::vector<std::string>{"DFPL: Start Section Part in TF"});
  // a list that runs itself is refused at once with one counted warning
  log.clear();
  EXPECT_EQ(Run("(#Cmd#)self.txt VFE>", Sys("n")), 1);
  EXPECT_TRUE(LogAt(K_dfplError).empty());
  EXPECT_EQ(LogAt(K_dfplWarning), std::vector<std::string>{"DFPL: Warning :  VFE> " + Sys("cmds") +
                                                           "\\self.txt runs itself in : (#Cmd#)self.txt VFE>"});
}

// Lists that run themselves, directly, twice over or through another list,
// of each kind ("VFE>" files, "IFE>" sections, "TFE>" fragments): each
// refusal is one counted warning and the whole run writes a few log lines
// (two such lines twice over were 2^32 runs before).
TEST_F(DFPL, ListsThatRunThemselvesEndAtOnce) {
  WriteBytes(dir / "cmds" / "self.txt", "(#Cmd#)self.txt VFE>\r\n");
  WriteBytes(dir / "cmds" / "twice.txt", "(#Cmd#)twice.txt VFE>\r\n(#Cmd#)twice.txt VFE>\r\n");
  WriteBytes(dir / "cmds" / "a.txt", "(#Cmd#)b.txt VFE>\r\n(#Cmd#)b.txt VFE>\r\n");
  WriteBytes(dir / "cmds" / "b.txt", "(#Cmd#)a.txt VFE>\r\n(#Cmd#)a.txt VFE>\r\n");
  WriteBytes(dir / "cmds" / "spelt.txt", "(#Cmd#)..\\cmds\\SPELT.TXT VFE>\r\n");  // another spelling of itself
  WriteBytes(dir / "rec.ini", "[Self]\nSelf=IFE>\nSelf=IFE>\n[One]\nTwo=IFE>\nTwo=IFE>\n[Two]\nOne=IFE>\nOne=IFE>\n");
  p3::TMemIniFile recIni(Sys("rec.ini"));
  TN_MemTextFragms frags;
  frags.SetFragm("Loop", "Loop TFE>\nLoop TFE>");
  frags.SetFragm("P", "Q TFE>\nQ TFE>");
  frags.SetFragm("Q", "P TFE>\nP TFE>");
  const struct {
    const char* what;
    const char* line;
    int32_t warnings;
  } cases[] = {
      {"a file running itself", "(#Cmd#)self.txt VFE>", 1},
      {"a file running itself twice", "(#Cmd#)twice.txt VFE>", 2},
      {"two files running each other twice", "(#Cmd#)a.txt VFE>", 4},
      {"a file under another spelling", "(#Cmd#)spelt.txt VFE>", 1},
      {"a section running itself twice", "Self IFE>", 2},
      {"two sections running each other twice", "One IFE>", 4},
      {"a fragment running itself twice", "Loop TFE>", 2},
      {"two fragments running each other twice", "P TFE>", 4},
  };
  for (const auto& c : cases) {
    NewExec();
    e->SrcPaths.Add("Cmd=" + Sys("cmds") + "\\");
    e->SourceIni = &recIni;
    e->TextFragms = &frags;
    log.clear();
    EXPECT_EQ(Run(c.line, Sys("n")), c.warnings) << c.what;
    EXPECT_TRUE(LogAt(K_dfplError).empty()) << c.what;
    const auto warnings = LogAt(K_dfplWarning);
    EXPECT_EQ(int32_t(warnings.size()), c.warnings) << c.what;
    for (const std::string& w : warnings) EXPECT_NE(w.find(" runs itself in : "), std::string::npos) << w;
    EXPECT_LE(log.size(), 12u) << c.what;  // the starts of a few lists and the warnings
  }
}

// "BF>" saves a changed file object of the "Files" root, "BF>-" also
// closes it.
TEST_F(DFPL, FileObjectsAreSavedAndClosed) {
  auto* files = new TN_UDBase;
  files->ObjName = "Files";
  files->RefCounter = 1;
  K_FilesRootObj = files;
  K_VFInstallSBufHooks();
  p3::ScopeExit restore([files] {
    K_FilesRootObj = nullptr;
    TN_UDBase::ReleaseRef(files);
    K_InitSerialBufs();
  });
  fs::create_directories(dir / "bf");
  const std::string sdb = Sys("bf") + "\\p.sdb";
  TN_UDBase* fo = K_GetFileObj(sdb);
  ASSERT_NE(fo, nullptr);
  auto* doc = new TN_UDBase;
  doc->ObjName = "Doc";
  fo->AddOneChild(doc);
  K_MarkChanged(doc, false);
  EXPECT_EQ(Run("x BF> (##Exe#)nothing.sdb\nx BF> (##Exe#)p.sdb", Sys("bf")), 0);
  EXPECT_TRUE(fs::is_regular_file(dir / "bf" / "p.sdb"));
  EXPECT_EQ(files->DirLength(), 1);  // saved, still open
  EXPECT_EQ(Run("x BF>- (##Exe#)p.sdb", Sys("bf")), 0);
  EXPECT_EQ(files->DirLength(), 0);
  // the saved file holds the object's contents
  fo = K_GetFileObj(sdb);
  ASSERT_NE(fo, nullptr);
  EXPECT_NE(fo->DirChildByObjName("Doc"), nullptr);
  K_CloseFileObj(fo);
  EXPECT_TRUE(log.empty());
}

TEST_F(DFPL, ShellOpenerGetsVerbParametersAndFolder) {
  e->ShellExec = &FakeShell;
  EXPECT_EQ(Run("(#Src#)a.txt WSE> Print \"-p (##Exe#)x\" (##Exe#)\n(#Src#)b.dat WSE>", Sys("w")), 0);
  ASSERT_EQ(g_shellCalls.size(), 2u);
  EXPECT_EQ(g_shellCalls[0].op, "Print");
  EXPECT_EQ(g_shellCalls[0].file, Sys("src") + "\\a.txt");
  EXPECT_EQ(g_shellCalls[0].params, "-p " + Sys("w") + "\\x");
  EXPECT_EQ(g_shellCalls[0].dir, Sys("w") + "\\");
  EXPECT_EQ(g_shellCalls[1].op, "Open");
  EXPECT_EQ(g_shellCalls[1].file, Sys("src") + "\\b.dat");
  EXPECT_EQ(g_shellCalls[1].params, "");
  EXPECT_EQ(g_shellCalls[1].dir, "");
  // the real opener: a missing document is reported and not counted
  NewExec();
  EXPECT_EQ(Run("(#Src#)missing.pdf WSE>"), 0);
  ASSERT_EQ(LogAt(K_dfplWarning).size(), 1u);
  EXPECT_NE(LogAt(K_dfplWarning)[0].find("The specified file was not found"), std::string::npos);
}

// ---------------------------------------------------------------- the script routine

struct DFPLRoutine : splfix::LibTest {
  fs::path dir;
  static void SetUpTestSuite() {
    K_AUDTreeInit();
    K_AInit0();
    LibTest::SetUpTestSuite();
  }
  void SetUp() override {
    LibTest::SetUp();
    dir = fs::temp_directory_path() / ("p3_dfpl_routine_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    DFPL::MakeSource(dir / "src");
  }
  void TearDown() override {
    fs::remove_all(dir);
    LibTest::TearDown();
  }
  std::string Sys(const std::string& rel) const { return p3::SysPath((dir / rel).string()); }
};

TEST_F(DFPLRoutine, RunDFPLStringsAnswersTheWarningCount) {
  ASSERT_NE(K_SPLDFPLHooks().RunStrings, nullptr);
  // "/" paths: a backslash would escape the closing quote of a literal
  const std::string src = (dir / "src").string();
  const std::string prog =
      "function Main(): Integer;\n"
      "var L: Integer; V: Integer; N: Integer;\n"
      "begin\n"
      "  L := 0; V := 0;\n"
      "  N := StringsAdd(adr(V), 'Src=" + src + "');\n"
      "  N := StringsAdd(adr(V), 'Go=1');\n"
      "  N := StringsAdd(adr(L), '#IFDEF Go');\n"
      "  N := StringsAdd(adr(L), '(#Src#)/none.txt > (##Exe#)out');\n"
      "  N := StringsAdd(adr(L), '(#Src#)/gone.txt > (##Exe#)out');\n"
      "  N := StringsAdd(adr(L), '(#Src#)/a.txt > (##Exe#)out');\n"
      "  N := StringsAdd(adr(L), '#END');\n"
      "  Result := RunDFPLStrings(L, V, '" + (dir / "root").string() + "', '', 0, 0);\n"
      "end;\n";
  TK_UDUnit* u = CompileProg(prog);
  ASSERT_NE(u, nullptr);
  splfix::LibRun r = Run(u, "Main");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, 2);
  EXPECT_EQ(ReadBytes(dir / "root" / "out" / "a.txt"), "alpha");
  // the log went to the context's info output
  ASSERT_EQ(infoLines.size(), 2u);
  // the line as run: the variables replaced
  const std::string gone = src + "/gone.txt";
  EXPECT_EQ(infoLines[1], "DFPL: Warning :  File " + gone + " not found in : " + gone + " > (##Exe#)out");

  // a script file run as the command line runs one, writing the answer
  const std::string count = (dir / "count.txt").string();
  WriteBytes(dir / "batch.spl",
             "unit DFPLBatch;\nuses K_Routines;\nprocedure Main();\nvar L: Integer; N: Integer;\nbegin\n"
             "  L := 0;\n"
             "  N := StringsAdd(adr(L), '" + src + "/none.txt > " + (dir / "out").string() + "');\n"
             "  N := StringsAdd(adr(L), '" + src + "/b.dat > " + (dir / "out").string() + "');\n"
             "  AddStrToFile('" + count + "', IntegerToString(RunDFPLStrings(L, 0, '', '', 0, 0)));\n"
             "end;\n");
  EXPECT_EQ(K_RunSPLScriptFile((dir / "batch.spl").string(), "Main", true), K_splfCompiled);
  EXPECT_EQ(ReadBytes(count), "1\r\n");
  EXPECT_EQ(ReadBytes(dir / "out" / "b.dat"), "beta");
}

}  // namespace dfpltest
