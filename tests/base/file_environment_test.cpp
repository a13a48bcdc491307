// The file environment: building from the ini sections and the archive,
// macro expansion inside the list in list order, dropped entries, "#Exe"
// kept across rebuilds, the missing-section warning; file-name expansion;
// full-path, URL, path optimisation and relative-path rules.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/file_environment.h"
#include "base/ini_values.h"
#include "hooks_scope.h"
#include "platform/files.h"
#include "platform/hooks.h"
#include "platform/messages.h"

namespace {
// Compares whole results with literal expectations: the complete environment list, order included,
// or one string per table row. The fixture points the global N_CurMemIni at an in-memory ini; a
// test fills it, K_SetFilesEnv builds the global K_FilesEnv from it, and Env() reads that back.
// Both globals outlive a test, so SetUp and TearDown reset them. The PathRules tests need neither
// and run without the fixture.
class FilesEnv : public ::testing::Test {
protected:
  void SetUp() override {
    K_AInit0();
    K_FilesEnv->Clear();
    ini = std::make_unique<p3::TMemIniFile>();
    N_CurMemIni = ini.get();
    log.clear();
  }
  // The global pointer is dropped here, before the fixture's destructor frees the ini it points
  // to.
  void TearDown() override {
    N_CurMemIni = nullptr;
    K_FilesEnv->Clear();
  }
  // Splits at the first '=', so a value may contain more of them. A line needs at least one:
  // without it npos + 1 wraps to 0 and the whole line becomes both name and value.
  void Section(const char* name, std::initializer_list<const char*> lines) {
    for (const char* l : lines) {
      std::string s = l;
      size_t eq = s.find('=');
      ini->WriteString(name, s.substr(0, eq), s.substr(eq + 1));
    }
  }
  std::vector<std::string> Env() const { return K_FilesEnv->ToVector(); }

  std::unique_ptr<p3::TMemIniFile> ini;
  std::vector<std::string> log;
  // Members are destroyed in reverse order, so log, which the lambda fills through this, outlives
  // the scope object.
  p3test::HooksScope<p3::TMessageLogHooks> logScope{
      p3::SetMessageLogHooks, p3::TMessageLogHooks{[this](const std::string& l) { log.push_back(l); }}};
};
}  // namespace

TEST_F(FilesEnv, BuildOrderAndDroppedEntries) {
  // Fixes "#Exe" so that the expected list does not depend on where the test program lies.
  ini->WriteString("Application", "#Exe", "C:\\Prog\\");
  // List order matters: A takes B's value as it stands then, "(#C#)y", and the inserted macro is
  // not expanded again, giving "(#C#)yx". B comes next and finds C, giving "zy". T names an
  // unknown entry and is dropped.
  Section("FileGPaths", {"A=(#B#)x", "B=(#C#)y", "C=z", "T=(#Missing#)t", "Up=C:\\a\\b\\..\\c\\"});
  K_SetFilesEnv("", "", "");
  EXPECT_EQ(Env(), (std::vector<std::string>{"#Exe=C:\\Prog\\", "A=(#C#)yx", "B=zy", "C=z", "Up=C:\\a\\c\\"}));

  ini->EraseSection("FileGPaths");
  // In reverse order each macro names an entry that is already expanded, so A becomes "zyx". In
  // "(##Exe#)" the second '#' belongs to the name "#Exe".
  Section("FileGPaths", {"C=z", "B=(#C#)y", "A=(#B#)x", "P=(##Exe#)"});
  K_SetFilesEnv("", "", "");
  EXPECT_EQ(Env(), (std::vector<std::string>{"#Exe=C:\\Prog\\", "C=z", "B=zy", "A=zyx", "P=C:\\Prog\\"}));
}

TEST_F(FilesEnv, ExeArchiveAndSections) {
  Section("FileGPaths", {"OutFiles=(##Arch#)Out\\", "Tmp=C:\\Tmp\\"});
  // Tmp exists already, so its value is replaced in its old place, while the new name Extra goes
  // to the end.
  Section("Env1", {"Tmp=C:\\Tmp1\\", "Extra=(##ArchDFiles#)\\x"});
  K_SetFilesEnv("C:\\Arch\\", "my.sdt", "Env1");
  EXPECT_EQ(Env(), (std::vector<std::string>{"#Exe=" + p3::ExeDir(), "#Arch=C:\\Arch\\",
                                             "#ArchDFiles=C:\\Arch\\my.files", "OutFiles=C:\\Arch\\Out\\",
                                             "Tmp=C:\\Tmp1\\", "Extra=C:\\Arch\\my.files\\x"}));
  // "#Exe" survives a rebuild even when the ini names another folder now.
  ini->WriteString("Application", "#Exe", "C:\\Other\\");
  // Without an archive file name there is no "#ArchDFiles", and without a section Tmp returns to
  // its FileGPaths value.
  K_SetFilesEnv("C:\\Arch2\\", "", "");
  EXPECT_EQ(Env(), (std::vector<std::string>{"#Exe=" + p3::ExeDir(), "#Arch=C:\\Arch2\\", "OutFiles=C:\\Arch2\\Out\\",
                                             "Tmp=C:\\Tmp\\"}));
  EXPECT_TRUE(log.empty());
}

TEST_F(FilesEnv, MissingSectionWarning) {
  K_SetFilesEnv("", "", "NoSuch");
  EXPECT_TRUE(log.empty());  // no default section configured: silent
  ini->WriteString("Global", "NewArchFilesEnvID", "Env0");
  K_SetFilesEnv("", "", "NoSuch");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Files Environment Section \"NoSuch\" is absent"), std::string::npos) << log[0];
  // rfind limited to position 0 can match only at the start, so the line must begin with the word.
  EXPECT_EQ(log[0].rfind("Warning:", 0), 0u) << log[0];
}

TEST_F(FilesEnv, Expansion) {
  Section("FileGPaths", {"OutFiles=C:\\Out\\", "Rel=sub\\"});
  K_SetFilesEnv("", "", "");
  // Names that are not full get the current folder, which depends on where the tests run.
  const std::string cur = p3::IncludeTrailingPathDelimiter(p3::GetCurrentDir());
  struct {
    const char* in;
    std::string expected;
  } cases[] = {
      {"(#OutFiles#)Result.emf", "C:\\Out\\Result.emf"},
      {"{#OutFiles#}x", "C:\\Out\\x"},
      {"(#Nothing#)a.txt", cur + "a.txt"},
      {"(#Rel#)b.txt", cur + "sub\\b.txt"},
      {"C:\\x\\..\\y.txt", "C:\\x\\..\\y.txt"},  // a full path comes back as the macros left it
      {"plain.txt", cur + "plain.txt"},
  };
  for (auto& c : cases) EXPECT_EQ(K_ExpandFileName(c.in), c.expected) << c.in;
  // Macro expansion alone turns an unknown macro into nothing and adds no folder, unlike
  // K_ExpandFileName above.
  EXPECT_EQ(K_ExpandFileEnvMacros("(#Nothing#)a.txt"), "a.txt");
  EXPECT_EQ(K_ExpandFileNameByDirPath("OutFiles", "r.txt"), "C:\\Out\\r.txt");
  EXPECT_EQ(K_ExpandFileNameByDirPath("OutFiles", "D:\\r.txt"), "D:\\r.txt");
  // The name's macros are expanded before the test for a full path, so the folder of "Rel" is not
  // put in front.
  EXPECT_EQ(K_ExpandFileNameByDirPath("Rel", "(#OutFiles#)r.txt"), "C:\\Out\\r.txt");
  EXPECT_EQ(K_GetFileEnvPath("Rel"), cur + "sub\\");
  EXPECT_EQ(K_GetFileEnvPath("NoSuch"), "");

  p3::TStringList items;
  items.Add("(#OutFiles#)1");
  items.Add("C:\\2");
  std::string text = "(#OutFiles#)3";
  K_ExpandComboBoxFileNames(items, text);
  EXPECT_EQ(items.ToVector(), (std::vector<std::string>{"C:\\Out\\1", "C:\\2"}));
  EXPECT_EQ(text, "C:\\Out\\3");
}

TEST(PathRules, FullPathAndUrl) {
  struct {
    const char* s;
    bool full;
  } cases[] = {{"C:x", true},         {"C:\\a", true},      {"//server/x", true}, {"\\\\server\\share\\x", false},
               {"\\home\\a", true},   {"/home/a", true},    {"ab", false},        {"C:", false},
               {"a\\b", false},       {"", false},          {"\\a", false}};
  // A drive needs something after its colon: "C:x" is full, "C:" is not. With a single leading
  // backslash a second delimiter is needed, so "\home\a" is full and "\a" is not.
  for (auto& c : cases) EXPECT_EQ(K_IsFullPath(c.s), c.full) << c.s;
  EXPECT_TRUE(K_IsURL("http://x"));
  EXPECT_TRUE(K_IsURL("https://x"));
  EXPECT_FALSE(K_IsURL("HTTP://x"));
  EXPECT_FALSE(K_IsURL("ftp://x"));
}

TEST(PathRules, NamesInsideAFolder) {
  struct {
    const char* s;
    bool inside;
  } cases[] = {{"a.txt", true},          {"sub\\a.txt", true},      {"sub/a.txt", true},     {"./a", true},
               {"a..b\\..c", true},      {"..", false},               {"..\\a", false},       {"../a", false},
               {"sub\\..\\..\\a", false}, {"sub/../a", false},         {"a\\..", false},       {"\\a", false},
               {"/etc/passwd", false},   {"//server/x", false},      {"C:x", false},          {"C:\\a", false},
               {"a:b", false},           {"", false}};
  // A ".." component refuses the name even where it would cancel out, as in "sub/../a"; dots
  // inside a longer component, as in "a..b", do not.
  for (auto& c : cases) EXPECT_EQ(K_IsNameInsideFolder(c.s), c.inside) << c.s;
}

TEST(PathRules, OptimizePath) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\a\\b\\..\\..\\..\\c\\", "C:\\..\\c\\"},
      {"a\\..\\..\\b", "..\\b"},
      {"..\\..\\x", "..\\..\\x"},
      {"C:\\a\\\\b\\", "C:\\a\\b\\"},
      {"\\home\\a\\..\\b", "\\home\\b"},
      {"\\a\\..\\..\\b\\", "\\..\\b\\"},
      {"", ""},
      {"\\", "\\"},
      {"\\\\\\", "\\"},
      {"x", "x"},
      {"a\\b\\..", "a"},
  };
  // In the first row two ".." cancel b and a; the third finds only the drive and stays. Repeated
  // delimiters become one, and a trailing one is kept.
  for (auto& c : cases) EXPECT_EQ(K_OptimizePath(c.in), c.out) << c.in;
}

TEST(PathRules, RelativePath) {
  struct {
    const char* base;
    const char* name;
    const char* rel;
  } cases[] = {
      {"C:\\A\\", "C:\\A", ""},
      {"C:\\A\\", "C:\\a", ""},
      {"C:\\A\\", "C:\\A\\B\\c.txt", "B\\c.txt"},
      {"C:\\A\\X\\", "C:\\A\\B\\c.txt", "..\\B\\c.txt"},
      {"C:\\A\\", "D:\\A\\c.txt", "D:\\A\\c.txt"},
      {"\\home\\u\\site\\", "\\home\\u\\img\\p.gif", "..\\img\\p.gif"},
      {"C:\\A\\", "C:\\A\\c.txt", "c.txt"},
  };
  // From "C:\A\X\" to "C:\A\B\c.txt" the common part is "C:\A\"; one ".." leaves X and the rest of
  // the name follows. Another drive leaves nothing in common, so the name comes back whole.
  for (auto& c : cases) EXPECT_EQ(K_GetRelativePath(c.base, c.name), c.rel) << c.base << " " << c.name;
}
