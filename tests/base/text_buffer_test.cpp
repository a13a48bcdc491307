// Tagged text buffer: the sample document against its golden text and back,
// the writer's layout rules (width, indentation, empty elements, attribute
// lines, bracket choice), the reader's tags, attributes and errors with
// their line information, comments, blocks and rows, and the sound handling
// of damaged or tricky input.
#include "base/text_buffer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "base/file_environment.h"
#include "double_texts.h"
#include "text_buffer_sample.h"
#include "platform/format.h"
#include "platform/heap.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// Binary mode and stream-buffer iterators keep CR, LF and blanks as they are. A file that cannot
// be opened gives an empty string rather than an error, so callers have to check for that
// themselves.
std::string ReadFileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Gives the tests fresh global buffer settings and a check for leaked heap blocks. Written and
// Load are the two halves of a round trip: one finishes a writer and returns its text, the other
// puts text into a reader.
class STBufTest : public ::testing::Test {
protected:
  void SetUp() override {
    K_InitSerialBufs();
    K_AInit0();  // the file environment that names are expanded with
    // Taken after both init calls, so blocks they keep for good belong to the baseline and are not
    // reported as leaks.
    live_ = p3::HeapGetStats().liveBlocks;
  }
  void TearDown() override {
    // Tests that change K_TextModeFlags do not put it back themselves; they rely on this call. It
    // also runs before the count, so that the settings are in the same state as when the baseline
    // was taken.
    K_InitSerialBufs();
    EXPECT_EQ(p3::HeapGetStats().liveBlocks, live_) << "heap blocks leaked";
  }
  // The whole text the writer produced (every line followed by CR LF).
  static std::string Written(TK_SerialTextBuf& b) {
    // The writer holds its current line back until it is ended. Without this call the last line
    // would be missing from Lines.
    b.NewLine(false);
    return b.Lines.Text();
  }
  static void Load(TK_SerialTextBuf& b, std::string_view text) {
    b.Lines.SetText(text);
    // Has to follow SetText: it drops comment lines and joins the rest into the tokenizer's text,
    // which is what the reading methods work on.
    b.PrepareForLoading();
  }
  size_t live_ = 0;
};

fs::path Fixture(const char* name) { return fs::path(P3_FIXTURES) / "base" / name; }

// ------------------------------------------------------------ the sample

TEST_F(STBufTest, SampleDocumentMatchesGoldenTextAndReadsBack) {
  std::string text;
  {
    StbufSample s;
    TK_SerialTextBuf b;
    WriteStbufSample(b, s);
    text = Written(b);
    const std::string golden = ReadFileBytes(Fixture("text_buffer_sample.txt"));
    // A missing fixture would otherwise show up as a huge text difference instead of its real
    // cause.
    ASSERT_FALSE(golden.empty()) << "golden text missing";
    EXPECT_EQ(text, golden);

    TK_SerialTextBuf r;
    Load(r, text);
    ReadStbufSample(r, s);
  }
}

TEST_F(STBufTest, SampleSurvivesAFileRoundTrip) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("p3_stbuf_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "sample.sdt").string();
  {
    StbufSample s;
    TK_SerialTextBuf b;
    WriteStbufSample(b, s);
    b.SaveToFile(file);
    const std::string onDisk = ReadFileBytes(file);
    // Compared after saving, because SaveToFile first moves the pending line into Lines; the file
    // must then hold exactly those lines.
    EXPECT_EQ(onDisk, b.Lines.Text());
    TK_SerialTextBuf r;
    r.LoadFromFile(file);
    ReadStbufSample(r, s);
    EXPECT_THROW(r.LoadFromFile((dir / "missing.sdt").string()), p3::EFOpenError);
  }
  fs::remove_all(dir);
}

// -------------------------------------------------------- writer layout

TEST_F(STBufTest, EmptyElementsAndIndentation) {
  struct Case {
    const char* what;
    void (*write)(TK_SerialTextBuf&);
    const char* expected;
  };
  // A lone element shrinks to one tag with " />". A tag that opens after a closed sibling starts a
  // new line, indented two blanks per level, while a tag right after its parent's open tag stays
  // on that line, as <R><V> shows.
  const Case cases[] = {
      {"open then close", [](TK_SerialTextBuf& b) { b.AddTag("A"); b.AddTag("A", K_ttClose); }, "<A />\r\n"},
      {"with an attribute",
       [](TK_SerialTextBuf& b) { b.AddTag("A"); b.AddTagAttr("x", 1); b.AddTag("A", K_ttClose); },
       "<A x=1 />\r\n"},
      {"nested, value",
       [](TK_SerialTextBuf& b) {
         b.AddTag("R"); b.AddTag("V"); int32_t v = 7; b.AddValue(&v, 0); b.AddTag("V", K_ttClose);
         b.AddTag("E"); b.AddTag("E", K_ttClose); b.AddTag("R", K_ttClose);
       },
       "<R><V>7 </V>\r\n  <E />\r\n</R>\r\n"},
      {"closing after a line end dedents",
       [](TK_SerialTextBuf& b) {
         // The token sits two levels deep, so it gets four blanks. The close tag of S follows it
         // on the same line, whereas that of R needs a new line at level 0.
         b.AddTag("R"); b.AddTag("S"); b.NewLine(); b.AddToken("t"); b.AddTag("S", K_ttClose);
         b.AddTag("R", K_ttClose);
       },
       "<R><S>\r\n    t </S>\r\n</R>\r\n"},
      {"a tag that does not fit starts a line",
       [](TK_SerialTextBuf& b) {
         b.AddTag("R");
         // With <R>, the 50 letters and the blank behind them the line has 54 characters. The open
         // tag <LongName would bring it to 63, so it moves to the next line.
         b.AddToken(std::string(50, 'a'));
         b.AddTag("LongName");
         b.AddTag("LongName", K_ttClose);
         b.AddTag("R", K_ttClose);
       },
       "<R>aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa \r\n  <LongName />\r\n</R>\r\n"},
  };
  for (const Case& c : cases) {
    TK_SerialTextBuf b;
    c.write(b);
    EXPECT_EQ(Written(b), c.expected) << c.what;
  }
}

TEST_F(STBufTest, LongTokensAndAttributesWrapAtTheLineWidth) {
  TK_SerialTextBuf b;
  b.AddTag("T");
  // The line has 57 characters before word9 and 63 after it, so word10 is the first token to start
  // a new line.
  for (int i = 0; i < 12; ++i) b.AddToken("word" + std::to_string(i));
  b.AddTag("T", K_ttClose);
  // A token is written when the line is not yet past the width, so a line
  // may pass it by one token.
  EXPECT_EQ(Written(b),
            "<T>word0 word1 word2 word3 word4 word5 word6 word7 word8 word9 \r\n"
            "  word10 word11 </T>\r\n");

  TK_SerialTextBuf a;
  a.AddTag("Tag");
  // The tag and its first attribute take 11 + 45 = 56 characters. Another 9 for the second
  // attribute would reach 65, so it goes to a line of its own, indented by three.
  a.AddTagAttrStr("First", std::string(45, 'x'));
  a.AddTagAttrStr("Second", "y");
  a.AddTag("Tag", K_ttClose);
  EXPECT_EQ(Written(a), "<Tag First=" + std::string(45, 'x') + "\r\n   Second=y />\r\n");
}

TEST_F(STBufTest, AttributeLinesUnderTheFlag) {
  K_TextModeFlags |= K_txmAttrOnNewLine;
  TK_SerialTextBuf b;
  b.AddTag("R");
  b.AddTag("A");
  b.AddTagAttr("a", 1);
  b.AddTagAttr("b", 2);
  b.AddToken("v");
  b.AddTag("A", K_ttClose);
  b.AddTag("R", K_ttClose);
  EXPECT_EQ(Written(b), "<R><A\r\n     a=1\r\n     b=2>v </A>\r\n</R>\r\n");

  TK_SerialTextBuf r;
  // The reader has to accept line ends between attributes, since the writer puts them there under
  // this flag.
  Load(r, Written(b));
  ASSERT_TRUE(r.GetSpecTag("R", K_ttOpen));
  ASSERT_TRUE(r.GetSpecTag("A", K_ttOpen));
  int32_t a = 0, bb = 0;
  EXPECT_TRUE(r.GetTagAttr("a", a));
  EXPECT_TRUE(r.GetTagAttr("b", bb));
  // Packs both values into one number: 1 and 2 give 12, while swapped values would give 21.
  EXPECT_EQ(a * 10 + bb, 12);
  std::string v;
  r.GetTokenString(v);
  EXPECT_EQ(v, "v");
}

TEST_F(STBufTest, BlankLinesOnlyWithoutTheFlag) {
  // The complement is computed as an int, so it is cast back to the 16 bits of the flag word.
  K_TextModeFlags &= uint16_t(~K_txmNoBlankLines);
  TK_SerialTextBuf b;
  b.AddTag("A");
  b.NewLine();
  // The first call ended the line with <A>. This one finds nothing but indentation to end, and
  // with the flag cleared that blank line is kept.
  b.NewLine();
  b.AddTag("A", K_ttClose);
  EXPECT_EQ(b.Lines.Text(), "<A>\r\n  \r\n</A>\r\n");
}

TEST_F(STBufTest, NoLineBreaksStillSavesEverythingInOrder) {
  K_TextModeFlags |= K_txmNoLineBreaks;
  TK_SerialTextBuf b;
  b.AddTag("A");
  int32_t v[3] = {1, 2, 3};
  // Rows go into Lines as entries of their own even without line breaks, so <A>, still pending,
  // has to be moved there first or it would land behind the numbers.
  b.AddRowInts(v, 3);
  b.AddTag("A", K_ttClose);
  b.AddTag("B");
  b.AddTag("B", K_ttClose);
  b.SaveToFile("");
  EXPECT_EQ(b.Lines.Text(), "<A>\r\n 1 2 3\r\n\r\n</A><B />\r\n");
}

TEST_F(STBufTest, TokensChooseTheirBrackets) {
  struct Case {
    const char* value;
    const char* written;
  };
  // Plain text stays bare. Blanks, tag characters, an equals sign or a leading bracket call for
  // double quotes, an inner double quote for single quotes, and both kinds of quote for braces. If
  // none of these fits, double quotes are used and inner ones get a backslash. A backslash at the
  // end is doubled inside quotes, as it would otherwise escape the closing one; a bare word does
  // not need that.
  const Case cases[] = {
      {"plain", "plain "},
      {"", "\"\" "},
      {"two words", "\"two words\" "},
      {"a=b", "\"a=b\" "},
      {"x<y", "\"x<y\" "},
      {"a/b", "\"a/b\" "},
      {"a>b", "\"a>b\" "},
      {"say \"hi\"", "'say \"hi\"' "},
      {"it's \"x\"", "{it's \"x\"} "},
      {"a\"b'c}d", "\"a\\\"b'c}d\" "},
      {"ends\\", "ends\\ "},
      {"my dir\\", "\"my dir\\\\\" "},
      {"'quoted'", "\"'quoted'\" "},
      {"{brace", "\"{brace\" "},
  };
  for (const Case& c : cases) {
    TK_SerialTextBuf b;
    p3::HString h(c.value);
    b.AddValue(&h, 1);
    const std::string text = Written(b);
    EXPECT_EQ(text, std::string(c.written) + "\r\n") << c.value;
    TK_SerialTextBuf r;
    Load(r, text);
    // Preset so that the empty value has to be stored, not merely passed over.
    p3::HString back("x");
    r.GetValue(&back, 1);
    EXPECT_EQ(back.view(), std::string_view(c.value));
  }
}

// -------------------------------------------------------------- reading

TEST_F(STBufTest, GetTagTypeLooksAheadWithoutConsuming) {
  TK_SerialTextBuf b;
  Load(b, "  \"quoted value\" <Open a=1> </Close>");
  int32_t type = -1;
  b.GetTagType(type);
  EXPECT_EQ(type, K_ttNotTag);
  p3::HString s;
  b.GetValue(&s, 1);
  EXPECT_EQ(s.view(), "quoted value");
  b.GetTagType(type);
  EXPECT_EQ(type, K_ttOpen);
  // A second look gives the same answer, which shows that the first one left the tag in place.
  b.GetTagType(type);
  EXPECT_EQ(type, K_ttOpen);
  std::string name;
  b.GetTag(name, type);
  EXPECT_EQ(name, "Open");
  EXPECT_EQ(b.LastReadTag, "Open");
  b.GetTagType(type);
  EXPECT_EQ(type, K_ttClose);
  b.GetTag(name, type);
  EXPECT_EQ(name, "Close");
  EXPECT_EQ(type, K_ttClose);
  // Reading a close tag clears the name that the open tag had set.
  EXPECT_EQ(b.LastReadTag, "");
  b.GetTagType(type);
  EXPECT_EQ(type, K_ttEnd);
  // At the end of the text GetTag reports K_ttEnd and an empty name. It does not raise an error,
  // unlike GetSpecTag asked for a tag that is not there.
  b.GetTag(name, type);
  EXPECT_EQ(type, K_ttEnd);
  EXPECT_EQ(name, "");
}

TEST_F(STBufTest, EmptyElementsReadBack) {
  for (const char* text : {"<B a=1 b=2 />", "<B a=1 b=2/>", "<B/>", "<B />\r\n<C>"}) {
    TK_SerialTextBuf b;
    Load(b, text);
    ASSERT_TRUE(b.GetSpecTag("B", K_ttOpen)) << text;
    // An empty element has no close tag in the text, so asking for one must succeed without
    // moving. In the last spelling a step forward would swallow <C>.
    const int pos = b.GetPos();
    EXPECT_TRUE(b.IsEmptyElement("B")) << text;
    b.LastReadTag = "B";
    EXPECT_TRUE(b.GetSpecTag("B", K_ttClose)) << text;
    EXPECT_EQ(b.GetPos(), pos) << text;  // nothing consumed
  }
  TK_SerialTextBuf b;
  Load(b, "<B a=1 b=2 />");
  ASSERT_TRUE(b.GetSpecTag("B", K_ttOpen));
  // The slash that ends the tag must not be counted as a third attribute or stick to b's value.
  ASSERT_EQ(b.Attrs.Count(), 2);
  EXPECT_EQ(b.Attrs[0], "a=1");
  EXPECT_EQ(b.Attrs[1], "b=2");

  // Attributes of an earlier tag do not survive the next open tag.
  TK_SerialTextBuf c;
  Load(c, "<A x=1 y=2 z=3><B w=4><C>");
  ASSERT_TRUE(c.GetSpecTag("A", K_ttOpen));
  EXPECT_EQ(c.Attrs.Count(), 3);
  ASSERT_TRUE(c.GetSpecTag("B", K_ttOpen));
  ASSERT_EQ(c.Attrs.Count(), 1);
  EXPECT_EQ(c.Attrs[0], "w=4");
  EXPECT_FALSE(c.IsEmptyElement("B"));
  ASSERT_TRUE(c.GetSpecTag("C", K_ttOpen));
  EXPECT_EQ(c.Attrs.Count(), 0);

  // A value ending in "/>" right before the close tag does not make the
  // element empty.
  TK_SerialTextBuf v;
  // Looking back from </S>, the nearest characters apart from the closing quote are the same "/>"
  // that ends an empty element. Emptiness must therefore be known from the tag itself and not from
  // the text before the position.
  Load(v, "<S a=1>\"x<y/>\" </S><T/>");
  ASSERT_TRUE(v.GetSpecTag("S", K_ttOpen));
  EXPECT_FALSE(v.IsEmptyElement("S"));
  std::string x;
  v.GetTokenString(x);
  EXPECT_EQ(x, "x<y/>");
  EXPECT_FALSE(v.IsEmptyElement("S"));
  const int before = v.GetPos();
  EXPECT_TRUE(v.GetSpecTag("S", K_ttClose));
  EXPECT_GT(v.GetPos(), before);  // the close tag was read
  ASSERT_TRUE(v.GetSpecTag("T", K_ttOpen));
  EXPECT_TRUE(v.GetSpecTag("T", K_ttClose));
}

TEST_F(STBufTest, AttributeValuesThatLookLikeTagEnds) {
  TK_SerialTextBuf b;
  // Brackets hide what is inside them: the tag ends at the > before body, not at one of the two
  // inside s and t. The braces in u hold both kinds of quote unchanged.
  Load(b, "<A s=\"x/>\" t='>' u={a\"b'c}>body");
  ASSERT_TRUE(b.GetSpecTag("A", K_ttOpen));
  std::string s, t, u;
  EXPECT_TRUE(b.GetTagAttr("s", s));
  EXPECT_TRUE(b.GetTagAttr("t", t));
  EXPECT_TRUE(b.GetTagAttr("u", u));
  EXPECT_EQ(s, "x/>");
  EXPECT_EQ(t, ">");
  EXPECT_EQ(u, "a\"b'c");
  EXPECT_FALSE(b.IsEmptyElement("A"));
  std::string body;
  b.GetTokenString(body);
  EXPECT_EQ(body, "body");
}

TEST_F(STBufTest, GetSpecTagWithoutRaiseKeepsTheLastTag) {
  TK_SerialTextBuf b;
  Load(b, "<A><B></B></A>");
  ASSERT_TRUE(b.GetSpecTag("A", K_ttOpen));
  const int pos = b.GetPos();
  EXPECT_FALSE(b.GetSpecTag("X", K_ttOpen, false));
  EXPECT_EQ(b.LastReadTag, "A");
  // The failed search has read past <B>, so the position is set back before the same tag can be
  // asked for by its right name.
  b.SetPos(pos);
  EXPECT_TRUE(b.GetSpecTag("B", K_ttOpen, false));
  // The rejected close tag is consumed all the same, which is why the next call meets </A>.
  EXPECT_FALSE(b.GetSpecTag("B", K_ttOpen, false));  // the close tag: wrong type
  EXPECT_TRUE(b.GetSpecTag("A", K_ttClose, false));
}

TEST_F(STBufTest, LoadErrorsCarryTheLineNumberAndText) {
  struct Case {
    const char* text;
    const char* expected;
    void (*read)(TK_SerialTextBuf&);
  };
  // These lambdas capture nothing, which lets them convert to the plain function pointer in Case.
  auto readA = [](TK_SerialTextBuf& b) { b.GetSpecTag("A", K_ttOpen); };
  auto readAB = [](TK_SerialTextBuf& b) {
    b.GetSpecTag("A", K_ttOpen);
    b.GetSpecTag("B", K_ttOpen);
  };
  auto readAClose = [](TK_SerialTextBuf& b) {
    b.GetSpecTag("A", K_ttOpen);
    b.GetSpecTag("A", K_ttClose);
  };
  const Case cases[] = {
      {"<A>\r\n  stray <B>", "Found \"stray\" instead of tag start while loading line 2 - \n  stray <B>\r", readAB},
      {"<A>\r\n  \"two words\"", "Found \"two words\" instead of tag start while loading line 2 - \n  \"two words\"\r",
       readAB},
      {"<A>\r\n<C>", "Found \"C\" instead of \"B\" while loading line 2 - \n<C>\r", readAB},
      {"<A>\r\n\r\n</B>", "Found \"B\" instead of \"A\" while loading line 3 - \n</B>\r", readAClose},
      {"<A>\r\n<A>", "Wrong tag type for \"A\" while loading line 2 - \n<A>\r", readAClose},
      {"<A x=1\r\n  y=2", "Tag terminator for tag \"A\" not found while loading line 3 - \n", readA},
      {"<A x=", "Tag terminator for tag \"A\" not found while loading line 2 - \n", readA},
      {"<A", "Tag terminator for tag \"A\" not found while loading line 2 - \n", readA},
      {"<A>\r\n</A", "Tag terminator for tag \"A\" not found while loading line 2 - \n</A\r", readAClose},
      {"<A>\r\n</A  ", "Tag terminator for tag \"A\" not found while loading line 2 - \n</A  \r", readAClose},
      {"", "Found \"\" instead of \"A\" while loading line 1 - ", readA},
  };
  for (const Case& c : cases) {
    TK_SerialTextBuf b;
    Load(b, c.text);
    try {
      c.read(b);
      // Reached when the reader raised nothing. An exception of another type is not caught here
      // and fails the test too.
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const TK_LoadUDDataError& e) {
      EXPECT_EQ(std::string(e.what()), c.expected) << c.text;
    }
  }
}

TEST_F(STBufTest, LineNumbersAndTheirStretch) {
  TK_SerialTextBuf b;
  Load(b, "first\r\nsecond\r\nthird");
  struct Case {
    int pos, delta, line;
    const char* stretch;
  };
  const Case cases[] = {
      {1, 0, 4, "\n"},  // before the start: the text's last character (the final LF)
      {2, 0, 1, "first\r"},
      {7, 0, 1, "first\r"},     // the character before position 7 is the CR
      {8, 0, 2, "\nsecond\r"},  // the LF begins the next line's stretch
      {9, -1, 2, "\nsecond\r"},
      {18, 0, 3, "\nthird\r"},
      {100, 0, 4, "\n"},
  };
  for (const Case& c : cases) {
    b.SetPos(c.pos);
    // Must come before the next check, as this call also sets ErrLineStart and ErrLineLength. The
    // start counts from 1, hence the subtraction when the stretch is cut out.
    EXPECT_EQ(b.GetLineNumber(c.delta), c.line) << c.pos;
    EXPECT_EQ(std::string(b.Tokenizer.Text.substr(size_t(b.ErrLineStart - 1), size_t(b.ErrLineLength))),
              c.stretch)
        << c.pos;
  }
}

TEST_F(STBufTest, CommentLinesAreDroppedAndNest) {
  TK_SerialTextBuf b;
  // A mark counts only at the very start of a line. The depth goes 1, 2, 1, 0 over the four marks,
  // so <X> and <Y> fall away with them. At depth 0 a closing mark is ordinary text.
  Load(b,
       "<A>\r\n/* one\r\n<X>\r\n/* nested\r\n*/ inner end\r\n<Y>\r\n*/ outer end\r\n"
       " /* not a comment: blank first\r\n*/ stray end stays\r\n</A>");
  ASSERT_EQ(b.Lines.Count(), 4);
  EXPECT_EQ(b.Lines[0], "<A>");
  EXPECT_EQ(b.Lines[1], " /* not a comment: blank first");
  EXPECT_EQ(b.Lines[2], "*/ stray end stays");
  EXPECT_EQ(b.Lines[3], "</A>");
  EXPECT_EQ(b.LinePos, int32_t(b.Lines.Text().size()));
}

// --------------------------------------------------------------- blocks

TEST_F(STBufTest, ArraysWithAndWithoutLength) {
  struct Case {
    const char* text;
    int32_t count;
    int32_t expectedLength;
  };
  std::string many = "<T>";
  for (int i = 0; i < 100; ++i) many += " " + std::to_string(i);
  many += " </T>";
  // Announces 3 values but holds 20, so the array must grow beyond what the length attribute
  // suggested.
  std::string tooMany = "<T ArrLength=3>";
  for (int i = 0; i < 20; ++i) tooMany += " " + std::to_string(i);
  tooMany += " </T>";
  const std::string cases3 = "<T ArrLength=3> 0 1 2 3 4 </T>";
  const std::string hugeLen = "<T ArrLength=2000000000> 0 1 2 </T>";
  const Case cases[] = {
      {cases3.c_str(), -1, 5},    // all values present are read (capacity 7)
      {many.c_str(), -1, 100},    // no length: growing batches
      {tooMany.c_str(), -1, 20},  // more than the capacity of the length
      {hugeLen.c_str(), -1, 3},   // a length the text cannot hold allocates nothing big
      {"<T ArrLength=0> </T>", -1, 0},
      {"<T ArrLength=5>", -1, -1},  // the text ends before the close tag
      {cases3.c_str(), 2, 5},
  };
  for (const Case& c : cases) {
    TK_SerialTextBuf b;
    Load(b, c.text);
    ASSERT_TRUE(b.GetSpecTag("T", K_ttOpen));
    // The old element must not survive, not even when the element read is empty and the length
    // becomes 0.
    TN_IArray a{42};
    if (c.expectedLength < 0) {
      EXPECT_THROW(b.GetArray(&a, 15, c.count, "T"), TK_LoadUDDataError) << c.text;
      continue;
    }
    b.GetArray(&a, 15, c.count, "T");
    ASSERT_EQ(a.Length(), c.expectedLength) << c.text;
    // Values equal their index, so one lost or doubled where two batches meet is noticed at once.
    for (int i = 0; i < a.Length(); ++i) EXPECT_EQ(a[i], i) << c.text;
  }
}

TEST_F(STBufTest, ValuesAPerLine) {
  TK_SerialTextBuf b;
  b.AddTag("V");
  int32_t v[7] = {1, 2, 3, 4, 5, 6, 7};
  // Arguments are the count, the step in bytes from one value to the next, the data, the kind and
  // the values per line.
  b.AddValues(7, 4, v, 0, 3);
  b.AddTag("V", K_ttClose);
  EXPECT_EQ(Written(b), "<V>\r\n  1 2 3 \r\n  4 5 6 \r\n  7 </V>\r\n");
  TK_SerialTextBuf r;
  Load(r, Written(b));
  ASSERT_TRUE(r.GetSpecTag("V", K_ttOpen));
  int32_t back[10] = {};
  // The count is an upper limit: 10 are allowed, 7 are there, and the return value tells how many
  // were stored.
  EXPECT_EQ(r.GetValues(10, 4, back, 0), 7);  // stops at the close tag
  EXPECT_EQ(std::memcmp(back, v, sizeof v), 0);
  EXPECT_TRUE(r.GetSpecTag("V", K_ttClose));
}

TEST_F(STBufTest, BinaryDataKeepsTheBytesAroundTheBlock) {
  // The sizes leave tails of 0 to 3 bytes after the groups of four, both for short blocks and for
  // blocks of ten groups or more.
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 40, 41, 43}) {
    std::vector<uint8_t> data(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) data[size_t(i)] = uint8_t(0xF0 - i * 13);
    TK_SerialTextBuf b;
    b.AddTag("B");
    b.AddBinData(n, data.data());
    b.AddTag("B", K_ttClose);
    const std::string text = Written(b);
    if (n == 6) {
      // The bytes are F0 E3 D6 C9 BC AF. The first four form one number with the lowest byte
      // first, $C9D6E3F0, and the tail of two gives the shorter $AFBC.
      EXPECT_EQ(text, "<B>\r\n  $C9D6E3F0 $AFBC \r\n</B>\r\n");
    }
    TK_SerialTextBuf r;
    Load(r, text);
    // One guard byte lies on either side of the block. A reader that stored a whole group for a
    // shorter tail would overwrite the one behind.
    std::vector<uint8_t> back(size_t(n) + 2, 0x5A);
    ASSERT_TRUE(r.GetSpecTag("B", K_ttOpen));
    r.GetBinData(n, back.data() + 1);
    ASSERT_TRUE(r.GetSpecTag("B", K_ttClose)) << n;
    EXPECT_EQ(back[0], 0x5A);
    EXPECT_EQ(back[size_t(n) + 1], 0x5A) << n;
    EXPECT_EQ(std::memcmp(back.data() + 1, data.data(), size_t(n)), 0) << n;
  }
}

TEST_F(STBufTest, HexBytesLinesAndErrors) {
  uint8_t data[31];
  for (int i = 0; i < 31; ++i) data[i] = uint8_t(i);
  TK_SerialTextBuf b;
  b.AddHexBytes(data, 31);
  EXPECT_EQ(Written(b), " 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D\r\n 1E\r\n\r\n");

  struct Case {
    const char* text;
    int count;
    const char* error;  // null: reads
  };
  // Blanks and line ends may separate the pairs, but a word must hold whole bytes: 0A0 has an odd
  // digit. A word with more bytes than are still wanted is an error, not a reason to stop in the
  // middle.
  const Case cases[] = {
      {" 0A0B\r\n 0C", 3, nullptr},
      {"0A 0B 0C <T>", 3, nullptr},
      {" 0A0", 2, "NumCharsNotEven!"},
      {" 0A0B0C", 2, "TooManyHexChars!"},
      {" 0A", 2, "Unexpected end of text!"},
  };
  for (const Case& c : cases) {
    TK_SerialTextBuf r;
    Load(r, c.text);
    uint8_t out[4] = {};
    if (!c.error) {
      r.GetHexBytes(out, c.count);
      // Joins three bytes into one number, so a single comparison covers their values and their
      // order.
      EXPECT_EQ(out[0] * 65536 + out[1] * 256 + out[2], 0x0A0B0C) << c.text;
      continue;
    }
    try {  // damaged text is bad input: the buffer's load error, not an assertion
      r.GetHexBytes(out, c.count);
      ADD_FAILURE() << c.text;
    } catch (const TK_LoadUDDataError& e) {
      // Checks just the beginning of the message, since the place in the text follows it.
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
    }
  }
  TK_SerialTextBuf r;
  Load(r, " 0G");
  uint8_t out;
  EXPECT_THROW(r.GetHexBytes(&out, 1), p3::ERangeError);
}

TEST_F(STBufTest, IntegerRowsGroupAndBreak) {
  struct Case {
    std::vector<int32_t> values;
    bool hex;
    const char* expected;
  };
  const Case cases[] = {
      {{1, 2, 3}, false, " 1 2 3\r\n"},
      {{-1, 255, 0x1234ABCD}, true, " $FFFFFFFF $FF $1234ABCD\r\n"},
      // Lines end only after a group of ten that reaches past the width.
      {{1000000, 1000001, 1000002, 1000003, 1000004, 1000005, 1000006, 1000007, 1000008, 1000009, 1},
       false,
       " 1000000 1000001 1000002 1000003 1000004 1000005 1000006 1000007 1000008 1000009\r\n 1\r\n"},
      {{1000000, 1000001, 1000002, 1000003, 1000004, 1000005, 1000006, 1000007, 1000008, 1000009},
       false,
       " 1000000 1000001 1000002 1000003 1000004 1000005 1000006 1000007 1000008 1000009\r\n"},
  };
  for (const Case& c : cases) {
    TK_SerialTextBuf b;
    if (c.hex) b.AddRowHexInts(c.values.data(), int32_t(c.values.size()));
    else b.AddRowInts(c.values.data(), int32_t(c.values.size()));
    // A whole row is one entry of Lines, with its line breaks inside it. That is why the expected
    // texts contain CR LF and the count stays 1 even for a row of two lines.
    ASSERT_EQ(b.Lines.Count(), 1);
    EXPECT_EQ(b.Lines[0], c.expected);
    TK_SerialTextBuf r;
    Load(r, Written(b));
    std::vector<int32_t> back(c.values.size());
    r.GetRowInts(back.data(), int32_t(back.size()));
    EXPECT_EQ(back, c.values);
  }
}

TEST_F(STBufTest, FloatAndDoubleRows) {
  float f[5] = {0.1f, 0.0f, 12345678.0f, -3.25f, 1.0e-8f};
  TK_SerialTextBuf b;
  b.AddRowFloats(f, 5);
  ASSERT_EQ(b.Lines.Count(), 1);
  EXPECT_EQ(b.Lines[0], " 0.1 0 12345680 -3.25 1E-8");

  std::vector<float> many(20, 1.2345678f);
  TK_SerialTextBuf m;
  m.AddRowFloats(many.data(), 20);
  // Each value is 8 characters; a row line ends once it reaches 60.
  const std::string line = " 1.234568 1.234568 1.234568 1.234568 1.234568 1.234568 1.234568";
  ASSERT_EQ(line.size(), 63u);
  // Six values make 54 characters and the seventh 63, so the break comes there. The 66 characters
  // compared are that line, CR LF and the blank before the next value.
  EXPECT_EQ(m.Lines[0].substr(0, 66), line.substr(0, 63) + "\r\n " );

  double d[3] = {0.1, -2.5e100, 1.0 / 3};
  TK_SerialTextBuf db;
  db.AddRowDoubles(d, 3);
  EXPECT_EQ(db.Lines[0], " 0.1 -2.5E100 0.333333333333333\r\n");

  // The largest double's 15 digits lie beyond the range: they read back as
  // the largest double, as a number too small reads as 0.
  const double big[2] = {DBL_MAX, -DBL_MAX};
  TK_SerialTextBuf bb;
  bb.AddRowDoubles(big, 2);
  EXPECT_EQ(bb.Lines[0], " 1.79769313486232E308 -1.79769313486232E308\r\n");
  TK_SerialTextBuf r;
  // Continues the row with texts beyond both ends of the range: too large becomes the largest
  // double of that sign, too small becomes zero with its sign, and the special names are read as
  // themselves.
  Load(r, Written(bb) + " 1E400 -1E99999 1E-400 -1E-400 INF NAN -INF");
  double back[9] = {};
  r.GetRowDoubles(back, 9);
  const double inf = std::numeric_limits<double>::infinity();
  const double want[8] = {DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX, 0.0, -0.0, inf, NAN};
  // An ordinary comparison would not do, because NaN is not equal to itself.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(SameDouble(back[i], want[i])) << i << ": " << back[i];
  EXPECT_EQ(back[8], -inf);
}

// Every double a row or a single value holds is written as a text that
// reads back as that text's value (a text beyond the range as the largest
// double of its sign, NaN and the infinities as themselves).
TEST_F(STBufTest, EveryWrittenDoubleReadsBack) {
  const std::vector<double> v = DoubleSamples(3000, 20261215);
  const int32_t n = int32_t(v.size());
  TK_SerialTextBuf b;
  b.AddTag("Row");
  b.AddRowDoubles(v.data(), n);
  b.AddTag("Row", K_ttClose);
  b.AddTag("Values");
  // Steps 8 bytes per double and writes seven values a line, so the same samples pass through both
  // the row writer and the single-value writer.
  b.AddValues(n, 8, v.data(), 2, 7);
  b.AddTag("Values", K_ttClose);
  const std::string text = Written(b);

  TK_SerialTextBuf r;
  Load(r, text);
  std::vector<double> row(v.size()), values(v.size());
  ASSERT_TRUE(r.GetSpecTag("Row", K_ttOpen));
  r.GetRowDoubles(row.data(), n);
  ASSERT_TRUE(r.GetSpecTag("Row", K_ttClose));
  ASSERT_TRUE(r.GetSpecTag("Values", K_ttOpen));
  ASSERT_EQ(r.GetValues(n, 8, values.data(), 2), n);
  ASSERT_TRUE(r.GetSpecTag("Values", K_ttClose));

  int overflowing = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const std::string rowText = p3::FloatToStr(v[i]);
    const std::string valueText = K_ValueToString(&v[i], 2);
    // Makes sure that the text rebuilt here really stands in the output; otherwise the checks
    // below would compare with something the writer did not produce.
    ASSERT_NE(text.find(' ' + rowText), std::string::npos) << rowText;
    // The expected value is that of the text and not v[i], because rounding to the written digits
    // may already have changed the number.
    ASSERT_TRUE(SameDouble(row[i], WrittenTextValue(rowText))) << rowText << " read " << row[i];
    ASSERT_TRUE(SameDouble(values[i], WrittenTextValue(valueText))) << valueText << " read " << values[i];
    // Counts finite samples whose text strtod reads as infinite, as with the largest double, which
    // is rounded up to 1.79769313486232E308.
    overflowing += std::isfinite(v[i]) && std::fabs(std::strtod(rowText.c_str(), nullptr)) == HUGE_VAL;
  }
  EXPECT_GE(overflowing, 4) << "the texts beyond the range are among the samples";
}

TEST_F(STBufTest, RowReadersRejectBadWords) {
  struct Case {
    const char* text;
    int kind;  // 0 ints, 1 floats, 2 doubles
    const char* error;
  };
  // 2147483648 is one more than an int32_t holds, and $123456789 has nine hex digits where eight
  // fit. 1e99 is too large for a float and is refused here, whereas the double reader turns
  // oversized numbers into its largest value.
  const Case cases[] = {
      {" 1 x 3", 0, "BadInteger!"},     {" 1 2147483648 3", 0, "BadInteger!"},
      {" 1 $123456789 3", 0, "BadInteger!"}, {" 1 2", 0, "BadInteger!"},  // the text ends early
      {" 1.5 1,5 2", 1, "BadFloat!"},   {" 1 1e99 2", 1, "BadFloat!"},
      {" 1 - 2", 2, "BadDouble!"},      {" 1", 2, "BadDouble!"},
  };
  for (const Case& c : cases) {
    TK_SerialTextBuf r;
    Load(r, c.text);
    int32_t i[3];
    float f[3];
    double d[3];
    try {
      if (c.kind == 0) r.GetRowInts(i, 3);
      if (c.kind == 1) r.GetRowFloats(f, 3);
      if (c.kind == 2) r.GetRowDoubles(d, 3);
      ADD_FAILURE() << c.text;
    } catch (const TK_LoadUDDataError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << c.text << ": " << e.what();
    }
  }
}

TEST_F(STBufTest, StringRows) {
  struct Case {
    std::vector<std::string> values;
    const char* row;
  };
  // The extra star in front appears when the first string starts with one. In the last case a
  // string takes 33 characters with its quotes and blank, so the line stands at 66 after two and
  // "z" moves to the next.
  const Case cases[] = {
      {{"*a", "b"}, "*\"*a\" \"b\" "},
      {{"", "q\"q"}, "\"\" \"q\"\"q\" "},
      {{"a b", "c"}, "\"a b\" \"c\" "},
      {{std::string(30, 'x'), std::string(30, 'y'), "z"},
       "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\" \"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\" \r\n\"z\" "},
  };
  for (const Case& c : cases) {
    std::vector<p3::HString> in;
    for (const std::string& s : c.values) in.emplace_back(s);
    TK_SerialTextBuf b;
    b.AddTag("S");
    b.AddRowStrings(in.data(), int32_t(in.size()));
    b.AddTag("S", K_ttClose);
    // The open tag, the row and the close tag are three separate entries, even where the row has a
    // line break inside.
    ASSERT_EQ(b.Lines.Count(), 3);
    EXPECT_EQ(b.Lines[1], c.row);
    // Read right after the tag (as the record arrays do) and after a
    // look-ahead with GetTagType.
    for (bool lookAhead : {false, true}) {
      TK_SerialTextBuf r;
      Load(r, Written(b));
      ASSERT_TRUE(r.GetSpecTag("S", K_ttOpen));
      int32_t type;
      if (lookAhead) r.GetTagType(type);
      std::vector<p3::HString> out(in.size());
      r.GetRowStrings(out.data(), int32_t(out.size()));
      for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(out[i].view(), in[i].view()) << c.row;
      EXPECT_TRUE(r.GetSpecTag("S", K_ttClose)) << c.row;
    }
  }
  TK_SerialTextBuf r;
  Load(r, "\"open");
  p3::HString s;
  // The closing quote is missing, so the string reader reaches the end of the text and must raise
  // the load error.
  EXPECT_THROW(r.GetRowStrings(&s, 1), TK_LoadUDDataError);
}

TEST_F(STBufTest, CoordinatesInAllModes) {
  TN_FPArray pts{{1.5f, 2.25f}, {-3.0f, 4.0f}};
  struct Case {
    int mode, width, decimals;
    const char* item;
  };
  // Mode 0 numbers the points and sets each coordinate in a field of the given width after a
  // blank. Mode 1 writes bare numbers. Mode 2 writes whole numbers, so with two decimals 2.25
  // becomes 225.
  const Case cases[] = {
      {0, 8, 3, "000    1.500    2.250\r\n001   -3.000    4.000\r\n"},
      {1, 0, 2, " 1.50 2.25 -3.00 4.00\r\n"},
      {2, 0, 2, " 150 225 -300 400\r\n"},
  };
  for (const Case& c : cases) {
    TK_SerialTextBuf b;
    b.AddFPCoords(pts, 0, 2, c.mode, c.width, c.decimals);
    ASSERT_GE(b.Lines.Count(), 1);
    EXPECT_EQ(b.Lines[0], c.item);
    TK_SerialTextBuf r;
    Load(r, Written(b));
    TN_FPArray back;
    int32_t free = 0;
    EXPECT_EQ(r.GetFPCoords(back, free, 2, c.mode, c.decimals), 2);
    ASSERT_EQ(free, 2);
    EXPECT_EQ(back[0], pts[0]);
    EXPECT_EQ(back[1], pts[1]);
  }
  TK_SerialTextBuf e;
  // With no points the block still has its two marks, which a mode 0 reader needs to find its end.
  e.AddFPCoords(pts, 0, 0, 0, 8, 3);
  EXPECT_EQ(Written(e), "_Empty_Array_ \r\n_End_of_Array_ \r\n");
  TN_FPArray seven;
  // Seven points exceed the five that share a line, so the last two must start a second one.
  for (int i = 0; i < 7; ++i) seven.push_back(TFPoint{float(i), float(-i)});
  TK_SerialTextBuf m;
  m.AddFPCoords(seven, 0, 7, 1, 0, 1);
  EXPECT_EQ(m.Lines[0], " 0.0 0.0 1.0 -1.0 2.0 -2.0 3.0 -3.0 4.0 -4.0\r\n 5.0 -5.0 6.0 -6.0\r\n");
}

TEST_F(STBufTest, CoordinateReaderErrors) {
  struct Case {
    const char* text;
    int mode;
    const char* error;
  };
  // Mode 0 checks what stands behind the number and behind y; modes 1 and 2 name the coordinate
  // they could not read. The row " 1 2 3" lacks the second y of the two points asked for.
  const Case cases[] = {
      {"000 1 2\r\n001;1 2\r\n_End_of_Array_", 0, "Bad Coords Delimeter (2)!"},
      {"000 1 2 x\r\n_End_of_Array_", 0, "Bad Coords Delimeter (1)!"},
      {"000 1 2\r\n", 0, "Unexpected end of text!"},
      {" 1 2 x 4", 1, "BadXCoord!"},
      {" 1 2 3 y", 1, "BadYCoord!"},
      {" 1 2 3", 2, "BadYCoord!"},
      {" 1 2 3 4", 5, "Bad ACoordsFmtMode!"},
  };
  for (const Case& c : cases) {
    TK_SerialTextBuf r;
    Load(r, c.text);
    TN_DPArray pts;
    int32_t free = 0;
    try {
      r.GetDPCoords(pts, free, 2, c.mode, 0);
      ADD_FAILURE() << c.text;
    } catch (const p3::Exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << c.text << ": " << e.what();
      // Only a bad mode is the caller's bug; damaged text is a load error.
      const bool callerBug = c.mode < 0 || c.mode > 2;
      // Exactly one of the two types must match, which the casts from the common base class can
      // tell.
      EXPECT_EQ(dynamic_cast<const p3::EAssertionFailed*>(&e) != nullptr, callerBug) << c.text;
      EXPECT_EQ(dynamic_cast<const TK_LoadUDDataError*>(&e) != nullptr, !callerBug) << c.text;
    }
  }
  // Mode 0 passes empty lines, takes an optional number after y and leaves
  // unreadable numbers at 0.
  TK_SerialTextBuf r;
  Load(r, "000 1.5 2\r\n\r\n001 bad 4 17\n_End_of_Array_ <T>");
  TN_DPArray pts;
  int32_t free = 0;
  EXPECT_EQ(r.GetDPCoords(pts, free, 0, 0, 0), 2);
  EXPECT_EQ(pts[0], (TDPoint{1.5, 2}));
  EXPECT_EQ(pts[1], (TDPoint{0, 4}));
  // Succeeds because the reader has consumed the end mark along with the block.
  EXPECT_TRUE(r.GetSpecTag("T", K_ttOpen));
}

TEST_F(STBufTest, StringListsRoundTripWhateverTheirLines) {
  struct Case {
    std::vector<std::string> lines;
    bool escaped;
  };
  // A list is escaped when a line starts with a comment mark or contains CR or LF, as the loader
  // would drop or split such a line. A leading backslash alone does not call for it, but in an
  // escaped list backslashes have to survive too.
  const Case cases[] = {
      {{"plain", "", "  blanks  ", "<not a tag>", "\\plain backslash"}, false},
      {{"/* opens a comment", "rest"}, true},
      {{"*/ closes one"}, true},
      {{"a\r\nb", "c\rd", "e\nf", "\\x\\"}, true},
      {{"", "/*"}, true},
      {{}, false},
  };
  for (const Case& c : cases) {
    p3::TStringList in;
    for (const std::string& s : c.lines) in.Add(s);
    TK_SerialTextBuf b;
    b.AddTag("Doc");
    b.AddStringList(in, "L");
    b.AddToken("after");
    b.AddTag("Doc", K_ttClose);
    const std::string text = Written(b);
    EXPECT_EQ(text.find("EscapedLines=1") != std::string::npos, c.escaped);
    if (!c.escaped) {
      // Plain lists are written line for line.
      for (const std::string& s : c.lines) EXPECT_NE(text.find("\r\n" + s + "\r\n"), std::string::npos) << s;
    }
    // Through the loader's line splitting and comment rule.
    p3::TStringList lines;
    lines.SetText(text);
    TK_SerialTextBuf r;
    r.Lines.Assign(lines);
    r.PrepareForLoading();
    ASSERT_TRUE(r.GetSpecTag("Doc", K_ttOpen));
    ASSERT_TRUE(r.GetSpecTag("L", K_ttOpen));
    p3::TStringList out;
    r.GetStringList(out, "L");
    ASSERT_EQ(out.Count(), in.Count());
    for (int i = 0; i < in.Count(); ++i) EXPECT_EQ(out[i], in[i]);
    // Shows that GetStringList stopped right behind the close tag of L and took nothing of what
    // follows.
    std::string after;
    r.GetTokenString(after);
    EXPECT_EQ(after, "after");
    EXPECT_TRUE(r.GetSpecTag("Doc", K_ttClose));
  }
}

TEST_F(STBufTest, StringListWithoutItsOwnTag) {
  p3::TStringList in;
  in.Add("x y");
  in.Add("");
  TK_SerialTextBuf b;
  b.AddTag("Obj");
  b.AddTagAttr("Kind", 3);
  // Without a name the list belongs to the tag just opened and adds ArrLength to it, so it has to
  // come while that tag still accepts attributes.
  b.AddStringList(in);
  b.AddTag("Obj", K_ttClose);
  EXPECT_EQ(Written(b), "<Obj Kind=3 ArrLength=2>\r\nx y\r\n\r\n</Obj>\r\n");
  TK_SerialTextBuf r;
  Load(r, Written(b));
  ASSERT_TRUE(r.GetSpecTag("Obj", K_ttOpen));
  p3::TStringList out;
  // Called without a name, the reader leaves the close tag to the caller; with one it reads that
  // tag itself.
  r.GetStringList(out);
  ASSERT_EQ(out.Count(), 2);
  EXPECT_EQ(out[0], "x y");
  EXPECT_EQ(out[1], "");
  EXPECT_TRUE(r.GetSpecTag("Obj", K_ttClose));

  // A length beyond the text takes what is there; the close tag then fails.
  TK_SerialTextBuf d;
  Load(d, "<L ArrLength=99999999>\r\nonly\r\n");
  ASSERT_TRUE(d.GetSpecTag("L", K_ttOpen));
  EXPECT_THROW(d.GetStringList(out, "L"), TK_LoadUDDataError);
  // The lines are stored before the close tag is looked for, so the one line found is in the list
  // although the call failed.
  EXPECT_EQ(out.Count(), 1);
}

TEST_F(STBufTest, SaveCutsTheLineBufferBack) {
  TK_SerialTextBuf b;
  b.AddTag("A");
  // Makes the working text grow far beyond the size that is checked after saving.
  b.AddToken(std::string(5000, 'x'));
  b.AddTag("A", K_ttClose);
  b.SaveToFile("");
  EXPECT_EQ(b.Tokenizer.Text.size(), 1250u);
  EXPECT_EQ(b.Lines.Count(), 2);  // Lines stays
}

// The bytes of a file read straight into the tokenizer (copied, or taken
// over where they already are the joined text) give the text, and so the
// tokens and line numbers, that its lines give: line ends of every kind, a
// last line without one, comment lines (nested, unclosed), and the split at
// CR LF only, where a lone LF or CR stays inside its line.
TEST_F(STBufTest, FileBytesReadAsTheirLines) {
  struct BytesCase {
    const char* what;
    std::string bytes;
  };
  const BytesCase cases[] = {
      {"empty", ""},
      {"LF", "<A x=1>\n  1 2 3\n</A>\n"},
      {"CR LF, last line open", "<A>\r\n 4 5\r\n</A>"},
      {"lone CR and mixed", "<A>\r 6\n\r\n7\r\r\n</A>\n"},
      {"empty lines", "\n\n<A>\n\n</A>\n\n"},
      {"comments nested", "/* a\n/* b\n*/ c\nstill\n*/\n<A> 8 </A>\n/*x*/\n*/ kept?\n"},
      {"unclosed comment", "<A> 9 </A>\n/* to the end\n<B/>\n"},
      {"comment marks inside lines", " /* not at the start\n<A> */ 1 </A>\n"},
      {"CR LF with lone LF inside", "<A>\r\n 1\n2 \r\n3\r4\r\n</A>\r\n"},
      {"Cyrillic bytes", p3::Ru("<A n=\"Имя\">\r\n Ж Щ\r\n</A>\r\n")},
      {"joined already", "<A>\r\n 1 2\r\n\r\n</A>\r\n"},
      {"joined but the last line", "<A>\r\n 1 2\r\n</A>"},
      {"joined with a comment line", "<A>\r\n/* 1\r\n*/\r\n 2\r\n</A>\r\n"},
      {"first line a comment", "/* x */\r\n<A> 3 </A>\r\n"},
      {"lone CR at the end", "<A> 4 </A>\r"},
      {"CR LF and one lone LF", "<A>\r\n 5\n 6\r\n</A>\r\n"},
  };
  for (const BytesCase& c : cases)
    for (const bool crlfOnly : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (crlfOnly ? ", CR LF only" : ""));
      TK_SerialTextBuf viaLines;
      if (crlfOnly) {
        size_t pos = 0;
        while (pos < c.bytes.size()) {
          size_t e = c.bytes.find("\r\n", pos);
          if (e == std::string::npos) e = c.bytes.size();
          // A last line without CR LF is taken up to the end of the bytes, while CR LF at the very
          // end adds no empty line after it.
          viaLines.Lines.Add(c.bytes.substr(pos, e - pos));
          pos = e + 2;
        }
      } else {
        viaLines.Lines.SetText(c.bytes);
      }
      viaLines.PrepareForLoading();
      TK_SerialTextBuf viaBytes, taken;
      // Loading from bytes must discard lines from earlier use; the count of 0 below covers this.
      viaBytes.Lines.Add("left over");
      viaBytes.PrepareForLoading(c.bytes, crlfOnly);
      // Gets a copy of its own, since the buffer may take the string over and the case's bytes are
      // needed again for the second split rule.
      taken.TakeForLoading(std::string(c.bytes), crlfOnly);  // in place when already joined
      for (TK_SerialTextBuf* b : {&viaBytes, &taken}) {
        EXPECT_EQ(b->Tokenizer.Text, viaLines.Tokenizer.Text);
        EXPECT_EQ(b->Tokenizer.TextLength, viaLines.Tokenizer.TextLength);
        EXPECT_EQ(b->Lines.Count(), 0);
      }
      for (int k = 0; k < 6; ++k) {
        // Asked before the token is read, because reading moves the position the line number is
        // taken from. Six rounds also go past the end of the shorter texts, where the buffers
        // still have to agree.
        const int32_t line = viaLines.GetLineNumber();
        const std::string token(viaLines.GetTokenView());
        for (TK_SerialTextBuf* b : {&viaBytes, &taken}) {
          EXPECT_EQ(b->GetLineNumber(), line);
          EXPECT_EQ(b->GetTokenView(), token) << "token " << k;
        }
      }
    }
}

}  // namespace
