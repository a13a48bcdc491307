// Named text fragments: both text forms over small texts, merges, the
// canonical save of a settings file, and files on disk and in the tree.
#include <gtest/gtest.h>

#include <memory>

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

}  // namespace

TEST(TextFragms, LoadCases) {
  using namespace std::string_literals;
  const FragmCase cases[] = {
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
  for (const FragmCase& c : cases) {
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

struct TextFragmsFiles : ArchFilesTest {};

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
