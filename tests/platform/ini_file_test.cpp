// Memory ini file: parsing rules, typed reads and writes, sections and keys
// without regard to case, the text form, and atomic saving that leaves the
// old file when it fails.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "resource_bound.h"

#include <sys/stat.h>

using namespace p3;
namespace fs = std::filesystem;

namespace {
TStringList Lines(std::string_view text) {
  TStringList l;
  l.SetText(text);
  return l;
}
std::string TextOf(const TMemIniFile& ini) {
  TStringList l;
  ini.GetStrings(l);
  return l.Text();
}
TMemIniFile& Parse(TMemIniFile& ini, std::string_view text) {
  ini.SetStrings(Lines(text));
  return ini;
}
std::vector<std::string> V(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }

struct IniDir : ::testing::Test {
  fs::path root;
  std::string sysRoot;
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("p3_ini_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    sysRoot = IncludeTrailingPathDelimiter(SysPath(root.string()));
  }
  void TearDown() override { fs::remove_all(root); }
};
using IniFile = IniDir;
}  // namespace

TEST(MemIni, ParsesTheTextForm) {
  TMemIniFile ini;
  Parse(ini,
        "; leading comment\r\n"
        "stray=dropped\r\n"
        "  [ Main ]  \r\n"
        "  Key One =  value with  spaces  \r\n"
        "\r\n"
        "; note inside\r\n"
        "flag=1\r\n"
        ";old=2\r\n"
        "bare line\r\n"
        "empty=\r\n"
        "eq=a=b\r\n"
        "[Second]\r\n"
        "x=1\r\n"
        "[main]\r\n"
        "dup=in second main\r\n"
        "[]\r\n"
        "e=in unnamed\r\n");
  struct Read { const char* sec; const char* key; const char* want; };
  Read reads[] = {
      {"main", "KEY ONE", "value with  spaces"},
      {"MAIN", "flag", "1"},
      {"Main", "empty", ""},        // present and empty: not the default
      {"Main", "eq", "a=b"},        // split at the first "="
      {"Main", "bare line", "def"}, // a line without "=" has no key
      {"Main", "dup", "def"},       // the first of two equal sections is read
      {"second", "X", "1"},
      {"", "e", "in unnamed"},
      {"none", "x", "def"},
      {"Main", "stray", "def"},
      {"Main", "; note inside", "def"},
  };
  for (const Read& r : reads) EXPECT_EQ(ini.ReadString(r.sec, r.key, "def"), r.want) << r.sec << "/" << r.key;

  TStringList l;
  ini.ReadSections(l);
  EXPECT_EQ(l.ToVector(), V({"Main", "Second", "main", ""}));
  ini.ReadSection("MAIN", l);
  EXPECT_EQ(l.ToVector(), V({"Key One", "flag", "empty", "eq"}));
  ini.ReadSectionValues("main", l);
  EXPECT_EQ(l.ToVector(), V({"Key One=value with  spaces", "flag=1", "bare line", "empty=", "eq=a=b"}));
  ini.ReadSection("none", l);
  EXPECT_EQ(l.Count(), 0);

  // The text form: comments stay in place, blank lines and stray lines go,
  // every section ends with an empty line.
  EXPECT_EQ(TextOf(ini),
            "; leading comment\r\n"
            "[Main]\r\n"
            "Key One=value with  spaces\r\n"
            "; note inside\r\n"
            "flag=1\r\n"
            ";old=2\r\n"
            "bare line\r\n"
            "empty=\r\n"
            "eq=a=b\r\n"
            "\r\n"
            "[Second]\r\nx=1\r\n\r\n"
            "[main]\r\ndup=in second main\r\n\r\n"
            "[]\r\ne=in unnamed\r\n\r\n");
  // Parsing the text form again gives the same text.
  TMemIniFile again;
  EXPECT_EQ(TextOf(Parse(again, TextOf(ini))), TextOf(ini));
  // GetStrings appends.
  TStringList both = Lines("first");
  ini.GetStrings(both);
  EXPECT_EQ(both[0], "first");
  EXPECT_EQ(both[1], "; leading comment");
}

TEST(MemIni, TypedValues) {
  TMemIniFile ini;
  Parse(ini,
        "[N]\n"
        "dec=42\nneg=-7\nhex=$1F\nchex=0x1f\nbad=12a\nbig=99999999999\nblank=\nsp= 5 \n"
        "b0=0\nb1=1\nb2=2\nbt=true\n"
        "f1=3.25\nf2=1E-5\nfc=3,5\nfbad=x\n");
  struct IntCase { const char* key; int32_t want; };
  IntCase ints[] = {{"dec", 42}, {"neg", -7},  {"hex", 31},   {"chex", 31}, {"bad", -1},
                    {"big", -1}, {"blank", -1}, {"sp", 5},     {"none", -1}};
  for (const IntCase& c : ints) EXPECT_EQ(ini.ReadInteger("n", c.key, -1), c.want) << c.key;
  struct BoolCase { const char* key; bool def, want; };
  BoolCase bools[] = {{"b0", true, false}, {"b1", false, true}, {"b2", false, true},
                      {"bt", false, false}, {"bt", true, true}, {"none", true, true}};
  for (const BoolCase& c : bools) EXPECT_EQ(ini.ReadBool("N", c.key, c.def), c.want) << c.key;
  struct FloatCase { const char* key; double want; };
  FloatCase floats[] = {{"f1", 3.25}, {"f2", 1e-5}, {"fc", -1}, {"fbad", -1}, {"blank", -1}, {"dec", 42}};
  for (const FloatCase& c : floats) EXPECT_DOUBLE_EQ(ini.ReadFloat("N", c.key, -1), c.want) << c.key;

  TMemIniFile w;
  w.WriteInteger("S", "i", -2147483647 - 1);
  w.WriteBool("S", "t", true);
  w.WriteBool("S", "f", false);
  w.WriteFloat("S", "x", 0.1);
  w.WriteFloat("S", "y", 1e20);
  w.WriteString("S", "s", Ru("Текст"));
  EXPECT_EQ(TextOf(w), "[S]\r\ni=-2147483648\r\nt=1\r\nf=0\r\nx=0.1\r\ny=1E20\r\ns=" + Ru("Текст") + "\r\n\r\n");
  EXPECT_EQ(w.ReadInteger("s", "I", 0), -2147483647 - 1);
  EXPECT_DOUBLE_EQ(w.ReadFloat("s", "X", 0), 0.1);
  EXPECT_DOUBLE_EQ(w.ReadFloat("s", "Y", 0), 1e20);
}

TEST(MemIni, EditingSectionsAndKeys) {
  // Cyrillic section and key names match without regard to case.
  TMemIniFile ru;
  Parse(ru, Ru("[Карта]\nИмя=Мир\nМасштаб=1\n[Other]\na=1\n"));
  EXPECT_EQ(ru.ReadString(Ru("КАРТА"), Ru("имя"), ""), Ru("Мир"));
  EXPECT_TRUE(ru.SectionExists(Ru("карта")));
  EXPECT_TRUE(ru.ValueExists(Ru("карта"), Ru("МАСШТАБ")));
  EXPECT_FALSE(ru.ValueExists(Ru("карта"), "x"));
  EXPECT_FALSE(ru.ValueExists("nosec", "a"));

  ru.WriteString(Ru("КАРТА"), Ru("ИМЯ"), Ru("Глобус"));  // replaces in place, new spelling
  ru.WriteString("other", "b", "");                       // an empty value is kept as a line
  ru.WriteString("New", "k", "v");                        // a new section at the end
  ru.DeleteKey(Ru("карта"), Ru("масштаб"));
  ru.DeleteKey("nosec", "x");
  ru.DeleteKey("other", "none");
  EXPECT_EQ(TextOf(ru), Ru("[Карта]\r\nИМЯ=Глобус\r\n\r\n[Other]\r\na=1\r\nb=\r\n\r\n[New]\r\nk=v\r\n\r\n"));
  ru.EraseSection("OTHER");
  ru.EraseSection("none");
  EXPECT_FALSE(ru.SectionExists("other"));
  EXPECT_EQ(ru.ReadString("other", "a", "gone"), "gone");
  EXPECT_EQ(TextOf(ru), Ru("[Карта]\r\nИМЯ=Глобус\r\n\r\n[New]\r\nk=v\r\n\r\n"));
  ru.WriteString("other", "a", "2");  // an erased section can come back
  EXPECT_EQ(ru.ReadString("OTHER", "A", ""), "2");

  ru.SetCaseSensitive(true);
  EXPECT_FALSE(ru.SectionExists("NEW"));
  EXPECT_EQ(ru.ReadString("New", "K", "cs"), "cs");
  ru.SetCaseSensitive(false);
  EXPECT_EQ(ru.ReadString("NEW", "K", "cs"), "v");

  ru.Clear();
  EXPECT_EQ(TextOf(ru), "");
}

TEST_F(IniFile, LoadSaveRenameAndFailedSaves) {
  std::string path = sysRoot + Ru("Программа.ini");
  {
    TMemIniFile none(path);  // no file yet: empty
    EXPECT_EQ(TextOf(none), "");
    none.WriteString("A", "k", "1");
    none.UpdateFile();
  }
  EXPECT_EQ(ReadFileBytes(path), "[A]\r\nk=1\r\n\r\n");
  {
    std::ofstream(root / "Программа.ini", std::ios::binary) << "[A]\nk = 2\n;c\n";
    TMemIniFile ini(AnsiUpperCase(path));  // found without regard to case
    EXPECT_EQ(ini.ReadInteger("a", "K", 0), 2);
    EXPECT_EQ(ini.FileName(), AnsiUpperCase(path));
    ini.WriteString("B", "x", "y");
    ini.UpdateFile();
    EXPECT_EQ(ReadFileBytes(path), "[A]\r\nk=2\r\n;c\r\n\r\n[B]\r\nx=y\r\n\r\n");

    // Rename without reload keeps the contents for a new file.
    std::string other = sysRoot + "other.ini";
    ini.Rename(other, false);
    ini.UpdateFile();
    EXPECT_EQ(ReadFileBytes(other), ReadFileBytes(path));
    // With reload the contents come from the file, or go when there is none.
    WriteFileAtomic(other, "[Z]\r\nz=26\r\n");
    ini.Rename(other, true);
    EXPECT_EQ(ini.ReadInteger("z", "z", 0), 26);
    EXPECT_FALSE(ini.SectionExists("A"));
    ini.Rename(sysRoot + "missing.ini", true);
    EXPECT_EQ(TextOf(ini), "");
  }

  // Saves that cannot succeed raise and leave the old file as it was.
  const std::string before = ReadFileBytes(path);
  TMemIniFile ini(path);
  ini.WriteString("C", "new", "value");
  ASSERT_TRUE(SetReadOnly(path, true));
  EXPECT_THROW(ini.UpdateFile(), EFCreateError);
  EXPECT_EQ(ReadFileBytes(path), before);
  ASSERT_TRUE(SetReadOnly(path, false));
  ini.Rename(sysRoot + "gone\\sub\\x.ini", false);
  EXPECT_THROW(ini.UpdateFile(), EFCreateError);
  ini.Rename("", false);
  EXPECT_THROW(ini.UpdateFile(), EFCreateError);
  ini.Rename(path, false);
  ini.UpdateFile();
  EXPECT_EQ(TMemIniFile(path).ReadString("c", "NEW", ""), "value");
  for (auto& e : fs::directory_iterator(root))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();

  // A folder in the file's place: nothing to read, and nothing written over it.
  fs::create_directories(root / "dir.ini");
  TMemIniFile dir(sysRoot + "dir.ini");
  EXPECT_EQ(TextOf(dir), "");
  dir.WriteString("a", "b", "c");
  EXPECT_THROW(dir.UpdateFile(), EFCreateError);
  EXPECT_TRUE(fs::is_directory(root / "dir.ini"));
}

TEST(MemIni, DamagedInputIsReadWithoutHarm) {
  std::string junk;
  for (int i = 0; i < 2000; ++i) junk += char((i * 131 + 7) % 256);
  junk += "\n[\n]\n[[x]]\n=\n==\n[a\n]b[\n";
  TMemIniFile ini;
  Parse(ini, junk);
  std::string t = TextOf(ini);
  TMemIniFile again;
  EXPECT_EQ(TextOf(Parse(again, t)), t);
  EXPECT_TRUE(ini.SectionExists("[x]"));
  EXPECT_EQ(ini.ReadString("[x]", "", "d"), "");  // "=" is key "" with an empty value
  TStringList values;
  ini.ReadSectionValues("[x]", values);
  EXPECT_EQ(values.ToVector(), V({"=", "==", "[a", "]b["}));
}

// Writing new keys once rebuilt the name hash for every key: 16,000 keys
// took 17 s. Appends and in-place changes now update the hash.
TEST(MemIni, ManyKeysAreWrittenInLinearTime) {
  TMemIniFile ini("");
  p3test::ResourceBound rb;
  for (int i = 0; i < 16000; ++i) ini.WriteString("S", "Key" + std::to_string(i), std::to_string(i));
  for (int i = 0; i < 16000; i += 2) ini.WriteInteger("s", "KEY" + std::to_string(i), -i);  // replaced in place
  for (int i = 0; i < 16000; ++i)
    ASSERT_EQ(ini.ReadInteger("S", "key" + std::to_string(i), 99999), i % 2 ? i : -i) << i;
  EXPECT_WITHIN_BOUNDS_OF(rb, 3.0);  // measured 0.3 s in the instrumented build
  TStringList keys;
  ini.ReadSection("S", keys);
  EXPECT_EQ(keys.Count(), 16000);
}

// The hash follows replaced and appended lines exactly: an old name is no
// longer found, a line that lost its "=" is no name, and lookups after other
// changes (insertions, deletions, sorting) still give the first match.
TEST(MemIni, HashedListFollowsEveryChange) {
  THashedStringList l;
  l.Add("a=1");
  l.Add("b=2");
  EXPECT_EQ(l.IndexOfName("b"), 1);
  l.Put(1, "c=3");
  EXPECT_EQ(l.IndexOfName("b"), -1);
  EXPECT_EQ(l.IndexOfName("C"), 1);
  l.Put(0, "c");
  EXPECT_EQ(l.IndexOfName("c"), 1);
  EXPECT_EQ(l.IndexOf("c"), 0);
  l.Add("c=4");
  EXPECT_EQ(l.IndexOfName("c"), 1);
  for (int i = 0; i < 10; ++i) l.Put(2, "d=" + std::to_string(i));  // many replacements force a rebuild
  EXPECT_EQ(l.IndexOfName("d"), 2);
  EXPECT_EQ(l.IndexOf("d=9"), 2);
  EXPECT_EQ(l.IndexOf("d=8"), -1);
  l.Insert(0, "d=0");
  EXPECT_EQ(l.IndexOfName("d"), 0);
  EXPECT_EQ(l.IndexOfName("c"), 2);
  l.Delete(0);
  EXPECT_EQ(l.IndexOfName("d"), 2);
  EXPECT_EQ(l.IndexOf("c"), 0);
}

TEST_F(IniFile, NonRegularFilesAreRefused) {
  ASSERT_EQ(::mkfifo((root / "fifo.ini").c_str(), 0600), 0);
  for (const std::string& path : {sysRoot + "fifo.ini", std::string("/dev/zero")}) {
    p3test::ResourceBound rb;
    EXPECT_THROW(TMemIniFile ini(path), EFOpenError) << path;
    EXPECT_WITHIN_BOUNDS(rb);
  }
}
