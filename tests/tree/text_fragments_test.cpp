// Named text fragments: both text forms over small texts, merges, the
// canonical save of a settings file, and files on disk and in the tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/text.h"
#include "tree/text_fragments.h"
#include "archive_files_fixture.h"

namespace {

// "B" or "S" for the form, then each fragment as {name} and its lines
// joined by "|".
std::string Dump(const TN_MemTextFragms& f) {
  std::string s = f.MTFIniMode ? "S" : "B";
  for (int i = 0; i < f.Count(); ++i) {
    s += "{" + f.Name(i) + "}";
    const p3::TStringList& l = f.Lines(i);
    for (int k = 0; k < l.Count(); ++k) s += (k ? "|" : "") + l[k];
  }
  return s;
}

struct FragmCase {
  const char* what;
  std::string text;
  const char* expected;
};

// Texts of both forms with what a load makes of them.
const std::vector<FragmCase>& LoadCases() {
  using namespace std::string_literals;
  static const std::vector<FragmCase> cases = {
      {"lines outside blocks ignored", "x\r\n[[a]]\r\n1\r\n[[/a]]\r\nbetween\r\n[[b]]\r\n2\r\n[[/b]]\r\n", "B{a}1{b}2"},
      {"closing tag compared with case", "[[a]]\nx\n[[/A]]", "B"},
      {"words after the closing tag, CR ends", "[[a]]\rx\r[[/a]] more words\r", "B{a}x"},
      {"empty block", "[[a]]\n[[/a]]", "B{a}"},
      {"inner headers belong to the block", "[[a]]\r\n[[b]]\r\ny\r\n[[/b]]\r\n[[/a]]", "B{a}[[b]]|y|[[/b]]"},
      {"stray closing line eats the rest", "[[/x]]\r\ny\r\n[[a]]\r\nz\r\n[[/a]]", "B"},
      {"same name in other case replaces", "[[Common]]\r\n1\r\n[[/Common]]\r\n[[COMMON]]\r\n2\r\n[[/COMMON]]",
       "B{Common}2"},
      {"block header on the last line", "[[a]]\r\n1\r\n[[/a]]\r\n[[b]]", "B{a}1"},
      {"unclosed block dropped, earlier kept", "[[a]]\n1\n[[/a]]\n[[b]]\n2\n", "B{a}1"},
      {"block lines kept as they stand", "[[a]]\r\n\r\n;c\r\n  x  \r\n[[/a]]", "B{a}|;c|  x  "},
      {"NUL ends the text", "[[a]]\r\n1\r\n[[/a]]\r\n\0[[b]]\r\n2\r\n[[/b]]"s, "B{a}1"},
      {"no bracket: nothing, form kept", "abc\r\ndef", "B"},
      {"first [ in see [notes] picks sections", "see [notes]\r\n[[a]]\r\nx\r\n[[/a]]", "S{[a}x{[/a}"},
      {"ini: comments, blanks, trimmed lines", "; c\r\n\r\n[ Main ]\r\n  key = value  \r\n\r\n;c\r\nk2=v\r\n[Other]",
       "S{ Main }key = value|k2=v{Other}"},
      {"ini: [] opens, [b without ] ends", "[a]\r\n1\r\n[]\r\n2\r\n[b\r\n3\r\n[c]\r\n4", "S{a}1{}2{c}4"},
      {"ini: header on the last line", "[a]\r\n1\r\n[b]", "S{a}1{b}"},
      {"ini: [] too short to start", "[]\r\nx\r\n[ab]\r\ny", "S{ab}y"},
      {"ini: LF and CR line ends", "[a]\nx\n[b]\ry\r", "S{a}x{b}y"},
      {"ini: same name in other case", "[Common]\r\na=1\r\n[common]\r\nb=2", "S{Common}b=2"},
      {"ini: NUL ends the text", "[a]\r\nx\0\r\ny"s, "S{a}x"},
  };
  return cases;
}

}  // namespace

TEST(TextFragms, LoadCases) {
  for (const FragmCase& c : LoadCases()) {
    TN_MemTextFragms f;
    f.LoadFromText(c.text);
    EXPECT_EQ(Dump(f), c.expected) << c.what;
  }
}

TEST(TextFragms, LoadsMergeAndFormFollowsLastText) {
  TN_MemTextFragms f;
  f.LoadFromText("[[a]]\n1\n[[/a]]\n[[b]]\n2\n[[/b]]");
  f.LoadFromText("no brackets");
  EXPECT_FALSE(f.MTFIniMode);
  f.LoadFromText("[B]\n3\n[c]\n4");
  EXPECT_EQ(Dump(f), "S{a}1{b}3{c}4");
  f.Clear();
  EXPECT_EQ(f.Count(), 0);
  EXPECT_TRUE(f.MTFIniMode);  // Clear keeps the form
}

TEST(TextFragms, SetFragmReplacesInPlace) {
  TN_MemTextFragms f;
  EXPECT_EQ(f.SetFragm("One", "a\r\nb"), 0);
  EXPECT_EQ(f.SetFragm(p3::Ru("Два"), "c\rd\ne\r\n"), 1);
  EXPECT_EQ(f.SetFragm("ONE", "z"), 0);
  EXPECT_EQ(f.SetFragm(p3::Ru("ДВА"), ""), 1);
  EXPECT_EQ(Dump(f), "B{One}z{" + p3::Ru("Два") + "}");
  EXPECT_EQ(f.IndexOf(p3::Ru("два")), 1);
}

// Names, order and lines survive the block form, lines that look like
// headers of other fragments, comments and blank lines included.
TEST(TextFragms, BlockFormRoundTrip) {
  TN_MemTextFragms f;
  f.SetFragm("z", "[[y]]\r\n;not a comment\r\n\r\n  indented  ");
  f.SetFragm(p3::Ru("Раздел"), "[x]");
  f.SetFragm("a", "");
  p3::TStringList out;
  out.Add("kept");
  f.SaveToStrings(out);
  EXPECT_EQ(out.Text(), "kept\r\n[[z]]\r\n[[y]]\r\n;not a comment\r\n\r\n  indented  \r\n[[/z]]\r\n\r\n[[" +
                            p3::Ru("Раздел") + "]]\r\n[x]\r\n[[/" + p3::Ru("Раздел") + "]]\r\n\r\n[[a]]\r\n[[/a]]\r\n\r\n");
  TN_MemTextFragms g;
  g.LoadFromStrings(out);
  EXPECT_EQ(Dump(g), Dump(f));
}

// A fragment written back in place: its lines change, every other byte of
// the text stays (comments, blank lines, odd spacing, line ends, lines
// before the first header, what follows a NUL).
TEST(TextFragms, ReplaceInTextCases) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string text, name;
    std::vector<std::string> lines;
    std::string expected;
  };
  const Case cases[] = {
      {"comments, blanks and odd spacing kept",
       "; head\r\n\r\n[ Main ]\r\n  key = value  \r\n; about k2\r\nk2=v\r\n\r\n"
       "; next\r\n[Other]\r\nx=1\r\n",
       " Main ",
       {"key = value", "k2=w", "k3=new"},
       "; head\r\n\r\n[ Main ]\r\n  key = value  \r\n; about k2\r\nk2=w\r\nk3=new\r\n\r\n; next\r\n[Other]\r\nx=1\r\n"},
      {"a section occurring twice: the later one",
       "[a]\r\nx=1\r\n[b]\r\ny=1\r\n[a]\r\nx=2\r\n",
       "a",
       {"x=3"},
       "[a]\r\nx=1\r\n[b]\r\ny=1\r\n[a]\r\nx=3\r\n"},
      {"names differing in case",
       "[Common]\r\na=1\r\n[COMMON]\r\nb=2\r\n",
       "common",
       {"b=3"},
       "[Common]\r\na=1\r\n[COMMON]\r\nb=3\r\n"},
      {"Cyrillic names differing in case",
       p3::Ru("[Общие]\r\na=1\r\n[ОБЩИЕ]\r\nb=2"),
       p3::Ru("общие"),
       {"b=2", "c=1"},
       p3::Ru("[Общие]\r\na=1\r\n[ОБЩИЕ]\r\nb=2\r\nc=1\r\n")},
      {"lines before the first header, no final line end",
       "garbage line\r\nkey=before\r\n[s]\r\nk=1",
       "s",
       {"k=1", "k=2"},
       "garbage line\r\nkey=before\r\n[s]\r\nk=1\r\nk=2\r\n"},
      {"LF line ends followed", "[s]\nk=1\n[t]\nq=0\n", "s", {"k=1", "j=2"}, "[s]\nk=1\nj=2\n[t]\nq=0\n"},
      {"header on the last line", "[a]\r\n1\r\n[b]", "b", {"z"}, "[a]\r\n1\r\n[b]\r\nz\r\n"},
      {"no content yet: after the header",
       "[a]\r\n; only a comment\r\n\r\n[b]\r\n",
       "a",
       {"k=1"},
       "[a]\r\nk=1\r\n; only a comment\r\n\r\n[b]\r\n"},
      {"every line removed, comments stay", "[a]\r\nk=1\r\n;c\r\nj=2\r\n[b]", "a", {}, "[a]\r\n;c\r\n[b]"},
      {"a comment typed into the section", "[a]\r\nk=1\r\n", "a", {"; why", "k=1"}, "[a]\r\n; why\r\nk=1\r\n"},
      {"lines added at the end: before the lines leading to the next header",
       "[a]\r\nk=1\r\n\r\n; about b\r\n[b]\r\n",
       "a",
       {"k=1", "j=2"},
       "[a]\r\nk=1\r\nj=2\r\n\r\n; about b\r\n[b]\r\n"},
      {"blank lines typed: one matches the file's, those at the end left out",
       "[a]\r\nk=1\r\n\r\n; about b\r\n[b]\r\n",
       "a",
       {"k=1", "", "j=2", "", ""},
       "[a]\r\nk=1\r\n\r\nj=2\r\n; about b\r\n[b]\r\n"},
      {"a comment at the end written once",
       "[a]\r\nk=1\r\n; mine\r\n\r\n[b]",
       "a",
       {"k=1", "; mine"},
       "[a]\r\nk=1\r\n; mine\r\n\r\n[b]"},
      {"absent section appended", "[a]\r\n1", "c", {"q"}, "[a]\r\n1\r\n[c]\r\nq\r\n"},
      {"what follows a NUL kept", "[a]\r\nx\r\n\0junk"s, "a", {"y"}, "[a]\r\ny\r\n\0junk"s},
      {"block file",
       "x\r\n[[a]]\r\n1\r\n  2\r\n[[/a]]\r\nbetween\r\n[[b]]\r\n3\r\n[[/b]]\r\n",
       "b",
       {"3", "", "4"},
       "x\r\n[[a]]\r\n1\r\n  2\r\n[[/a]]\r\nbetween\r\n[[b]]\r\n3\r\n\r\n4\r\n[[/b]]\r\n"},
      {"block lines compared as they stand",
       "[[a]]\r\n1\r\n  2\r\n[[/a]] tail\r\n",
       "a",
       {"2"},
       "[[a]]\r\n2\r\n[[/a]] tail\r\n"},
      {"block occurring twice",
       "[[a]]\r\n1\r\n[[/a]]\r\n[[A]]\r\n2\r\n[[/A]]\r\n",
       "a",
       {"3"},
       "[[a]]\r\n1\r\n[[/a]]\r\n[[A]]\r\n3\r\n[[/A]]\r\n"},
      {"absent block appended", "[[a]]\r\n[[/a]]", "c", {"q"}, "[[a]]\r\n[[/a]]\r\n[[c]]\r\nq\r\n[[/c]]\r\n"},
  };
  for (const Case& c : cases) {
    p3::TStringList lines;
    for (const std::string& l : c.lines) lines.Add(l);
    EXPECT_EQ(K_ReplaceFragmInText(c.text, true, c.name, lines), c.expected) << c.what;
  }
}

// Over every text of the load cases: a fragment written back with its own
// lines leaves the text as it was, and with changed lines the text loads
// as the fragments in memory stand.
TEST(TextFragms, ReplaceInTextAgreesWithLoad) {
  for (const FragmCase& c : LoadCases()) {
    TN_MemTextFragms f;
    f.LoadFromText(c.text);
    for (int i = 0; i < f.Count(); ++i) {
      EXPECT_EQ(K_ReplaceFragmInText(c.text, f.MTFIniMode, f.Name(i), f.Lines(i)), c.text) << c.what << " " << i;
      TN_MemTextFragms g;
      g.LoadFromText(c.text);
      p3::TStringList& l = g.Lines(i);
      if (l.Count() > 0) l.Delete(0);
      l.Add("added=1");
      l.Insert(0, "first=0");
      const std::string changed = K_ReplaceFragmInText(c.text, g.MTFIniMode, g.Name(i), l);
      TN_MemTextFragms h;
      h.LoadFromText(changed);
      EXPECT_EQ(Dump(h), Dump(g)) << c.what << " " << i;
    }
  }
}

struct TextFragmsFiles : ArchFilesTest {};

// "Изменить раздел" on a settings file: a section edited twice, the file
// keeps every other line byte for byte, the fragments in memory stay as
// they are; a file gone since it was read is written whole.
TEST_F(TextFragmsFiles, SectionWrittenBackInPlace) {
  const std::string text = p3::Ru(
      "; Настройки атласа\r\n\r\n[Общие]\r\n  Имя = Значение  \r\n\r\n;комм\r\nkey=v\r\n\r\n"
      "[Карта]\r\n\tМасштаб =1\r\n; в конце\r\n");
  WriteBytes(F("set.ini"), text);
  TN_MemTextFragms f(F("set.ini"));
  ASSERT_EQ(f.Count(), 2);
  f.Lines(1).Clear();
  f.Lines(1).Add(p3::Ru("Масштаб =1"));
  f.Lines(1).Add(p3::Ru("Цвет=2"));
  f.SaveFragmToFile(1, F("set.ini"));
  const std::string once = p3::Ru(
      "; Настройки атласа\r\n\r\n[Общие]\r\n  Имя = Значение  \r\n\r\n;комм\r\nkey=v\r\n\r\n"
      "[Карта]\r\n\tМасштаб =1\r\nЦвет=2\r\n; в конце\r\n");
  EXPECT_EQ(ReadBytes(F("set.ini")), once);
  // the first section edited next: the second stays as written
  f.Lines(0).Put(1, "key=w");
  f.SaveFragmToFile(0, F("set.ini"));
  EXPECT_EQ(ReadBytes(F("set.ini")),
            p3::Ru("; Настройки атласа\r\n\r\n[Общие]\r\n  Имя = Значение  \r\n\r\n;комм\r\nkey=w\r\n\r\n"
                   "[Карта]\r\n\tМасштаб =1\r\nЦвет=2\r\n; в конце\r\n"));
  // the second edited again; the file loads as the fragments stand
  f.Lines(1).Put(1, p3::Ru("Цвет=3"));
  f.SaveFragmToFile(1, F("set.ini"));
  EXPECT_EQ(Dump(f), p3::Ru("S{Общие}Имя = Значение|key=w{Карта}Масштаб =1|Цвет=3"));
  TN_MemTextFragms g(F("set.ini"));
  EXPECT_EQ(Dump(g), Dump(f));
  std::filesystem::remove(F("set.ini"));
  f.SaveFragmToFile(1, F("set.ini"));
  TN_MemTextFragms h(F("set.ini"));
  EXPECT_EQ(Dump(h), Dump(f));
}

// A settings ini saved again is canonical: one header per section, its
// trimmed lines, one empty line; CR LF throughout.
TEST_F(TextFragmsFiles, SettingsIniSavesCanonically) {
  WriteBytes(F("set.ini"), p3::Ru("; Настройки атласа\r\n\r\n[Общие]\r\n  Имя = Значение  \r\n\r\n;комм\r\n"
                                  "key=v\n[Карта]\rМасштаб=1"));
  TN_MemTextFragms f(F("set.ini"));
  ASSERT_EQ(f.Count(), 2);
  EXPECT_TRUE(f.MTFIniMode);
  EXPECT_EQ(f.MTFFileName, F("set.ini"));
  f.Lines(1).Put(0, p3::Ru("Масштаб=2"));
  f.SaveToFile(F("set.ini"), K_DFCreatePlain);
  EXPECT_EQ(ReadBytes(F("set.ini")),
            p3::Ru("[Общие]\r\nИмя = Значение\r\nkey=v\r\n\r\n[Карта]\r\nМасштаб=2\r\n\r\n"));
}

TEST_F(TextFragmsFiles, MissingFileKeepsFragmentsTakesName) {
  TN_MemTextFragms f;
  f.SetFragm("a", "1");
  EXPECT_FALSE(f.LoadFromFile(F("none.txt")));
  EXPECT_EQ(Dump(f), "B{a}1");
  EXPECT_EQ(f.MTFFileName, F("none.txt"));
  TN_MemTextFragms g(F("none.txt"));
  EXPECT_EQ(g.Count(), 0);
  std::unique_ptr<TN_MemTextFragms> h(TN_MemTextFragms::CreateFromFile(F("none.txt")));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Count(), 0);
  EXPECT_EQ(h->MTFFileName, F("none.txt"));
}

// A set made from a file holds its fragments in the file's form.
TEST_F(TextFragmsFiles, CreateFromFileReadsBothForms) {
  WriteBytes(F("blocks.txt"), "[[a]]\r\n1\r\n[[/a]]\r\n[[b]]\r\n2\r\n3\r\n[[/b]]\r\n");
  std::unique_ptr<TN_MemTextFragms> b(TN_MemTextFragms::CreateFromFile(F("blocks.txt")));
  EXPECT_FALSE(b->MTFIniMode);
  EXPECT_EQ(Dump(*b), "B{a}1{b}2|3");
  WriteBytes(F("sects.ini"), "[s]\r\nk=v\r\n");
  std::unique_ptr<TN_MemTextFragms> s(TN_MemTextFragms::CreateFromFile(F("sects.ini")));
  EXPECT_TRUE(s->MTFIniMode);
  ASSERT_EQ(s->Count(), 1);
  EXPECT_EQ(s->Lines(0)[0], "k=v");
}

// Disk files and memory files inside the tree both go through the virtual
// files; a container file loads with its create parameters.
TEST_F(TextFragmsFiles, SaveToDiskAndMemoryFile) {
  TN_MemTextFragms f;
  f.SetFragm("a", "1\r\n2");
  f.SetFragm("b", "3");
  f.SaveToFile(F("fr.txt"), K_DFCreatePlain);
  EXPECT_EQ(ReadBytes(F("fr.txt")), "[[a]]\r\n1\r\n2\r\n[[/a]]\r\n\r\n[[b]]\r\n3\r\n[[/b]]\r\n\r\n");
  f.SaveToFile("|@:\\Mem\\fr.txt", K_DFCreatePlain);
  std::string text;
  ASSERT_TRUE(K_VFLoadText(text, "|@:\\Mem\\fr.txt", nullptr, {}));
  EXPECT_EQ(text, ReadBytes(F("fr.txt")));
  TN_MemTextFragms g;
  ASSERT_TRUE(g.LoadFromFile("|@:\\Mem\\fr.txt"));
  EXPECT_EQ(g.MTFFileName, "|@:\\Mem\\fr.txt");
  EXPECT_EQ(Dump(g), "B{a}1|2{b}3");
  f.SaveToFile(F("enc.dat"), K_DFCreateEncrypted);
  EXPECT_EQ(ReadBytes(F("enc.dat")).find("[[a]]"), std::string::npos);
  TN_MemTextFragms h;
  ASSERT_TRUE(h.LoadFromFile(F("enc.dat")));
  EXPECT_EQ(Dump(h), "B{a}1|2{b}3");
  EXPECT_EQ(h.MTFCreateParams.DFEncryptionType, K_DFCreateEncrypted.DFEncryptionType);
}

// Language texts: names and lines sorted for binary search; a file without
// fragments leaves none.
TEST_F(TextFragmsFiles, LanguageTexts) {
  WriteBytes(F("lang.txt"), p3::Ru("[[TK_FormB]]\r\nb=2\r\na=1\r\n[[/TK_FormB]]\r\n[[TK_FormA]]\r\nЯ=я\r\nА=а\r\n"
                                   "[[/TK_FormA]]\r\n"));
  K_LoadLangTexts(F("lang.txt"));
  ASSERT_NE(K_CurLangTexts, nullptr);
  int i = -1;
  ASSERT_TRUE(K_CurLangTexts->MTFList.Find("tk_formb", i));
  EXPECT_EQ(i, 1);
  EXPECT_EQ(Dump(*K_CurLangTexts), p3::Ru("B{TK_FormA}А=а|Я=я{TK_FormB}a=1|b=2"));
  WriteBytes(F("empty.txt"), "no fragments\r\n");
  K_LoadLangTexts(F("empty.txt"));
  EXPECT_EQ(K_CurLangTexts, nullptr);
  K_LoadLangTexts(F("lang.txt"));
  K_FreeLangTexts();
  EXPECT_EQ(K_CurLangTexts, nullptr);
}
