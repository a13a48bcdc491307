// Text, section and whole-file operations.
#include "base/text_ops.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// Checks helpers that edit strings in place, cut sections out of line lists, wrap text and move
// whole files. Most tests are a table of inputs and expected results run by one loop, with the
// input printed on failure. Lines builds the list a helper reads, and ListItems turns a result
// list into a vector, so that one comparison covers both count and contents. Output lists are
// often filled beforehand, because some helpers replace the old contents while the wrapping ones
// add to them. The file test works in its own directory and removes it at the end.
p3::TStringList Lines(std::initializer_list<const char*> lines) {
  p3::TStringList l;
  for (const char* s : lines) l.Add(s);
  return l;
}
std::vector<std::string> ListItems(const p3::TStringList& l) {
  std::vector<std::string> v;
  for (int i = 0; i < l.Count(); ++i) v.push_back(l[i]);
  return v;
}

TEST(TextSections, FindLinesAndSections) {
  // Indexes matter below: the Help sections open at 1 and 7 and close at 5 and 9, Open starts at
  // 10 and is never closed, and the last line is 12.
  const p3::TStringList src = Lines({"intro", "[[Help]]", "line 1", "", "line 2", "[[/Help]]", "between",
                                    "[[Help]]", "second", "[[/Help]]", "[[Open]]", "a", "b"});
  // The start index is itself searched, so "b" is found from 12. A start at or past the count
  // gives -1, and the comparison is case-sensitive.
  struct FindCase { const char* text; int start, want; } finds[] = {
      {"[[Help]]", 0, 1}, {"[[Help]]", 2, 7}, {"[[help]]", 0, -1}, {"b", 12, 12}, {"b", 13, -1}, {"intro", 99, -1}};
  for (const auto& c : finds) EXPECT_EQ(N_FindLineIndex(src, c.text, c.start), c.want) << c.text << " " << c.start;

  p3::TStringList dst = Lines({"stale"});
  // The result is the index after the closing line: closed at 5, so 6. The "stale" line must be
  // gone afterwards.
  int next = N_GetTextSection(src, dst, "Help", 0);
  EXPECT_EQ(next, 6);
  EXPECT_EQ(ListItems(dst), (std::vector<std::string>{"line 1", "", "line 2"}));
  // Passing the previous result back walks through sections of the same name: the search from 6
  // finds the one opened at 7 and returns 10.
  next = N_GetTextSection(src, dst, "Help", next);
  EXPECT_EQ(next, 10);
  EXPECT_EQ(ListItems(dst), (std::vector<std::string>{"second"}));
  EXPECT_EQ(N_GetTextSection(src, dst, "Help", next), -1);
  // A failed search still empties the list, so the text of the previous section cannot be mistaken
  // for a result.
  EXPECT_EQ(dst.Count(), 0);
  // Past the opening line: not found.
  EXPECT_EQ(N_GetTextSection(src, dst, "Help", 8), -1);
  // Not closed: every following line, result -1.
  EXPECT_EQ(N_GetTextSection(src, dst, "Open", 0), -1);
  // -1 alone does not mean "absent": an unclosed section also returns it, but leaves its lines in
  // the list.
  EXPECT_EQ(ListItems(dst), (std::vector<std::string>{"a", "b"}));
}

TEST(TextSections, JoinFillAndCopy) {
  // Separators go between items, so the empty third item shows as two separators in a row.
  EXPECT_EQ(N_JoinStrings(Lines({"a", "b", "", "c"}), ", "), "a, b, , c");
  EXPECT_EQ(N_JoinStrings(Lines({}), ","), "");
  EXPECT_EQ(N_JoinStrings(Lines({"only"}), ","), "only");

  // Counted before the inner scope opens. The string arrays are destroyed at its closing brace, so
  // the count must be back to this value afterwards.
  const size_t live = p3::HeapGetStats().liveBlocks;
  {
    p3::HString src[3] = {"x", "y", "z"};
    p3::HString dst[7];
    // The source repeats in a cycle: element 6 takes source 6 mod 3 = 0, which is "x".
    N_FillStrings(dst, 7, src, 3);
    const char* want[7] = {"x", "y", "z", "x", "y", "z", "x"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(dst[i], want[i]) << i;
    // With an empty source the placeholder goes into the two requested elements, and dst[2] keeps
    // its earlier "z".
    N_FillStrings(dst, 2, src, 0);
    EXPECT_EQ(dst[0], "Not Given!");
    EXPECT_EQ(dst[1], "Not Given!");
    EXPECT_EQ(dst[2], "z");
    // A null source counts as empty even though its stated count is 3.
    N_FillStrings(dst, 1, nullptr, 3);
    EXPECT_EQ(dst[0], "Not Given!");
    N_FillStrings(nullptr, 3, src, 3);  // nothing to fill

    p3::HString grid[6] = {"r0c0", "r0c1", "r1c0", "r1c1", "r2c0", "r2c1"};
    p3::HString col[3];
    // Takes one column out of a grid stored row by row: starting at element 1 with step 2, the
    // three copies come from elements 1, 3 and 5.
    N_CopyStrsWithStep(grid + 1, col, 2, 3);
    EXPECT_EQ(col[0], "r0c1");
    EXPECT_EQ(col[1], "r1c1");
    EXPECT_EQ(col[2], "r2c1");
  }
  EXPECT_EQ(p3::HeapGetStats().liveBlocks, live);
}

TEST(TextReplace, SameLengthAndBrTags) {
  struct Case { const char* text; const char* from; const char* to; const char* want; } cases[] = {
      {"aaaa", "aa", "bb", "bbbb"},
      {"aaaa", "aa", "ab", "abab"},        // the scan continues on the changed text
      {"abcabc", "bc", "XY", "aXYaXY"},
      {"abc", "", "", "abc"},
      {"abc", "b", "XY", "abc"},            // lengths differ: nothing
      {"ab", "abc", "xyz", "ab"},           // text shorter than Old
      {"abc", "abc", "xyz", "xyz"},
  };
  for (const auto& c : cases) {
    // The helper edits its argument, so it gets a copy of the table's text.
    std::string t = c.text;
    N_ReplaceSameLengthStr(t, c.from, c.to);
    EXPECT_EQ(t, c.want) << c.text << " " << c.from << "->" << c.to;
  }
  // The replacement is four characters, as long as the tag, which lets the text keep its length.
  // "<b r>" is not a tag here and stays.
  std::string t = "one<br>two<BR>three<bR>x<b r>";
  N_ReplaceBRTags(t, "\r\n  ");
  EXPECT_EQ(t, "one\r\n  two\r\n  three\r\n  x<b r>");
  std::string shortText = "<br";
  N_ReplaceBRTags(shortText, "bad");  // marker length not checked on short texts
  EXPECT_EQ(shortText, "<br");
  std::string longer = "<br>";
  EXPECT_THROW(N_ReplaceBRTags(longer, "bad"), p3::EAssertionFailed);
}

TEST(TextReplace, CountTrimAndRemove) {
  // Both ends are zero-based and inclusive, and -1 as the end means the last character. The commas
  // sit at 1, 3 and 5, so starting at 2 counts two. Ends outside the text are clamped, and a
  // reversed range counts nothing.
  struct Case { const char* text; int from, to; char c; int want; } cases[] = {
      {"a,b,c,d", 0, -1, ',', 3}, {"a,b,c,d", 2, -1, ',', 2}, {"a,b,c,d", -5, 2, ',', 1},
      {"a,b,c,d", 0, 100, ',', 3}, {"a,b,c,d", 4, 2, ',', 0},  {"", 0, -1, 'x', 0}, {"xxx", 1, 1, 'x', 1}};
  for (const auto& c : cases) EXPECT_EQ(N_CountChar(c.text, c.from, c.to, c.c), c.want) << c.text << " " << c.from << ".." << c.to;

  // A lone CR goes as well as one before LF, which joins "b" and "c".
  EXPECT_EQ(N_RemoveCR("a\r\nb\rc\n"), "a\nbc\n");
  // The explicit length 5 keeps the zero byte inside the string; built from the bare literal it
  // would stop there. Trimming passes over CR, LF and zero bytes but stops at a blank.
  struct Trim { std::string text, want; } trims[] = {
      {"abc\r\n", "abc"}, {"\r\n\n\r", ""}, {std::string("ab\r\0\n", 5), "ab"}, {"a \r\n", "a "}, {"\r\na", "\r\na"}};
  for (const auto& c : trims) EXPECT_EQ(N_TrimLineEnds(c.text), c.want);
}

TEST(TextCorrect, LineEndsLookAlikesAndQuotes) {
  const std::string ru = p3::Ru("АВСЕНКМРТХ авсенкмртх");  // Cyrillic look-alikes
  // Any line end becomes CR LF, and one is added at the end unless the text is empty or already
  // has it. In the first word look-alikes become Latin capitals, even from lower case: "с" gives
  // "C".
  struct Case { std::string text, want; } cases[] = {
      {"", ""},
      {"abc", "abc\r\n"},
      {"a\nb\rc\r\nd", "a\r\nb\r\nc\r\nd\r\n"},
      {"a\r\n\r\n", "a\r\n\r\n"},
      {ru, "ABCEHKMPTX " + p3::Ru("авсенкмртх") + "\r\n"},             // first word only
      {"  " + p3::Ru("сМЖ") + " x", "  CM" + p3::Ru("Ж") + " x\r\n"},  // leading blanks allowed; Ж has no look-alike
      {"\x93q\x94 \xABw\xBB \x91s\x92", "\"q\" \"w\" 's'\r\n"},
  };
  // The texts are single-byte Cyrillic, so they are converted to UTF-8 for a readable failure
  // message.
  for (const auto& c : cases) EXPECT_EQ(N_CorrectText(c.text), c.want) << p3::Cp1251ToUtf8(c.text);

  // Folder, extension and letter case are ignored, but the remaining name must match in full:
  // "clip.board" leaves just "clip".
  struct Clip { const char* name; bool want; } clips[] = {
      {"Clipboard", true}, {"c:\\temp\\CLIPBOARD.txt", true}, {"clipboard.", true}, {"/tmp/clipboard.xls", true},
      {"Clipboard2", false}, {"clip.board", false}, {"", false}};
  for (const auto& c : clips) EXPECT_EQ(N_IsClipboardName(c.name), c.want) << c.name;
}

TEST(WordWrap, LinesFollowTheRules) {
  // "aaa bbb" fills 7 exactly and stays whole. A word longer than the limit is cut, and empty
  // paragraphs vanish. With 0 or -1 there is no limit.
  struct Case { const char* text; int maxLen; std::vector<std::string> want; } cases[] = {
      {"aaa bbb ccc", 7, {"aaa bbb", "ccc"}},
      {"aaa bbb ccc", 2, {"aa", "a", "bb", "b", "cc", "c"}},
      {"first para\r\n\r\nsecond para", 40, {"first para", "second para"}},
      {"  lead  and   many    blanks ", 40, {"lead and many blanks"}},
      {"one two three four", 9, {"one two", "three", "four"}},
      {"word", 0, {"word"}},
      {"  keeps   as is", -1, {"keeps   as is"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"ab cdefghij", 4, {"ab", "cdef", "ghij"}},
      {"unix\nlines", 20, {"unix", "lines"}},
      {" \r\n ", 10, {}},
  };
  for (const auto& c : cases) {
    p3::TStringList lines;
    N_WrapTextToLines(c.text, c.maxLen, lines);
    EXPECT_EQ(ListItems(lines), c.want) << "'" << c.text << "' / " << c.maxLen;
    for (const auto& l : ListItems(lines)) {
      if (c.maxLen > 0) { EXPECT_LE(int(l.size()), c.maxLen) << l; }
    }
  }
  // The string form ends each line with CR LF, the last one included, so a text without lines
  // gives an empty string.
  EXPECT_EQ(N_WrapText("aaa bbb ccc", 7), "aaa bbb\r\nccc\r\n");
  EXPECT_EQ(N_WrapText("", 7), "");
}

TEST(WordWrap, ContinuesAShortLastLine) {
  struct Case { std::vector<const char*> before; const char* text; int maxLen; std::vector<std::string> want; } cases[] = {
      {{"start"}, "more words", 20, {"start more words"}},
      {{"start"}, "more words", 6, {"start", "more", "words"}},   // "start" is not shorter than 5
      {{"x", ""}, "next", 10, {"x", "next"}},                      // an empty last line is replaced
      {{"kept"}, "   ", 10, {"kept"}},                            // nothing to add
      {{"abc"}, "defgh", 8, {"abc", "defgh"}},                    // "abc defgh" is too long
  };
  for (const auto& c : cases) {
    p3::TStringList lines;
    // The last line present before the call is the one that may be continued: "start" plus " more
    // words" is 16 characters and fits in 20.
    for (const char* s : c.before) lines.Add(s);
    N_WrapTextToLines(c.text, c.maxLen, lines);
    EXPECT_EQ(ListItems(lines), c.want) << c.text << " / " << c.maxLen;
  }
}

TEST(BracketsInfo, MacrosInOrder) {
  struct Want { std::string name; int start, end; };
  struct Case { const char* text; std::vector<Want> want; } cases[] = {
      {"(#A#) and (#!B#)", {{"A", 1, 5}}},
      {"x(#Name#)y(#Other#)", {{"Name", 2, 9}, {"Other", 11, 19}}},
      {"(#open only", {{"???", 1, 2}}},
      {"(#!#)", {{"!", 1, 5}}},   // a lone "!" is not an escape
      {"(#)", {{"", 1, 3}}},      // "#)" may share the "#" of "(#"
      {"no macros", {}},
      {"(##)(#B#)", {{"", 1, 4}, {"B", 5, 9}}},
  };
  for (const auto& c : cases) {
    // The stale entry must disappear, even for a text without macros.
    TN_BracketsInfo infos = {{"stale", 9, 9}};
    N_GetBracketsInfo(c.text, infos);
    // ASSERT leaves the test on a wrong count, before the loop could index past the expected
    // entries.
    ASSERT_EQ(infos.size(), c.want.size()) << c.text;
    for (size_t i = 0; i < infos.size(); ++i) {
      EXPECT_EQ(infos[i].Name, c.want[i].name) << c.text;
      EXPECT_EQ(infos[i].Start, c.want[i].start) << c.text;
      EXPECT_EQ(infos[i].End, c.want[i].end) << c.text;
    }
  }
}

TEST(WholeFiles, WriteReadAppend) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("p3_textfiles_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string f = (dir / "t.txt").string();
  N_WriteStrToFile(f, "line 1\r\nline 2\r\n\r\n");
  // Reading drops the line ends at the end of the file, though both were written.
  EXPECT_EQ(N_ReadStrFromFile(f), "line 1\r\nline 2");
  N_AppendStrToFile(f, "\r\nline 3");
  EXPECT_EQ(N_ReadStrFromFile(f), "line 1\r\nline 2\r\nline 3");
  N_WriteStrToFile(f, "");
  EXPECT_EQ(fs::file_size(f), 0u);
  const std::string g = (dir / "new.txt").string();
  N_AppendStrToFile(g, "fresh");
  EXPECT_EQ(N_ReadStrFromFile(g), "fresh");
  EXPECT_THROW(N_ReadStrFromFile((dir / "missing.txt").string()), p3::EFOpenError);
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir)) { (void)e; ++files; }
  // Just t.txt and new.txt remain, so the failed read created nothing either.
  EXPECT_EQ(files, 2) << "no temporary files left";
  fs::remove_all(dir);
}

}  // namespace

TEST(NTextFiles, ReplaceHTMLBreaksAnyCaseAndChecksTheReplacement) {
  std::string t = "a<br>b<BR>c<Br>d<bR>e<b r>";
  N_ReplaceHTMLBreaks(t, "    ");
  EXPECT_EQ(t, "a    b    c    d    e<b r>");
  std::string s = "ab";  // checked even where nothing is replaced
  // Unlike N_ReplaceBRTags, which lets a short text pass, this one checks the replacement length
  // first.
  EXPECT_THROW(N_ReplaceHTMLBreaks(s, "   "), p3::EAssertionFailed);
}

TEST(NTextFiles, WrapTextLinesKeepsBlanksAndBreaksAtMostAtWidth) {
  struct Case {
    const char* text;
    int32_t width;
    const char* expected;
  } cases[] = {
      {"", 10, ""},
      {"short", 10, "short"},
      {"aaa    bbb", 10, "aaa    bbb"},              // fits: inner blanks kept
      {"aaaa bbbb cccc", 9, "aaaa bbbb\r\ncccc"},     // break at the blank at the width
      {"aaaa    bbbb cc", 6, "aaaa\r\nbbbb\r\ncc"},  // blanks at a break dropped
      {"abcdefghij", 4, "abcd\r\nefgh\r\nij"},        // a long word is cut
      {"one\r\ntwo\nthree", 80, "one\r\ntwo\r\nthree"},
      {"x\r\n\r\ny", 80, "x\r\n\r\ny"},               // an empty line of the text stays
      {"aa bb", 0, "aa bb"},
  };
  for (const Case& c : cases) {
    std::string r;
    N_WrapTextLines(c.text, c.width, r);
    EXPECT_EQ(r, c.expected) << c.text;
    p3::TStringList lines;
    lines.SetText(r);
    // Splits the result again to measure its lines; a width of 0 means no limit, so the loop is
    // skipped.
    for (int i = 0; c.width > 0 && i < lines.Count(); ++i) EXPECT_LE(lines[i].size(), size_t(c.width)) << c.text;
  }
}
