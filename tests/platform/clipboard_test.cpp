// The process-local clipboard: each kind of contents (8-bit text, Unicode
// text, picture, typed bytes) replaces the others, and a reader of another
// kind finds nothing.
#include <gtest/gtest.h>

#include "platform/clipboard.h"
#include "platform/text.h"

namespace {

TEST(LocalClipboard, EachContentsReplacesTheOthers) {
  p3::LocalClipboard c;
  p3::ClipboardPicture pic{2, 1, {0xFFFF0000u, 0xFF00FF00u}};
  p3::ClipboardPicture got;
  std::string bytes;

  c.SetText8("abc");
  EXPECT_FALSE(c.GetPicture(got));
  EXPECT_FALSE(c.GetBytes("image/x-emf", bytes));

  c.SetPicture(pic);
  EXPECT_EQ(c.GetText8(), "");
  EXPECT_FALSE(c.HasUnicodeText());
  ASSERT_TRUE(c.GetPicture(got));
  EXPECT_EQ(got, pic);

  c.SetBytes("image/x-emf", std::string("\x01\x00\x02", 3));
  EXPECT_FALSE(c.GetPicture(got));
  ASSERT_TRUE(c.GetBytes("image/x-emf", bytes));
  EXPECT_EQ(bytes, std::string("\x01\x00\x02", 3));
  EXPECT_FALSE(c.GetBytes("image/png", bytes));

  c.SetUnicodeText(u"x");
  EXPECT_FALSE(c.GetBytes("image/x-emf", bytes));
  EXPECT_TRUE(c.HasUnicodeText());

  // a picture offered with bytes: both read back, the text is gone, and the
  // next contents replace both
  c.SetPictureAndBytes(pic, "image/x-emf", "EMF");
  EXPECT_FALSE(c.HasUnicodeText());
  ASSERT_TRUE(c.GetPicture(got));
  EXPECT_EQ(got, pic);
  ASSERT_TRUE(c.GetBytes("image/x-emf", bytes));
  EXPECT_EQ(bytes, "EMF");
  c.SetText8("z");
  EXPECT_FALSE(c.GetPicture(got));
  EXPECT_FALSE(c.GetBytes("image/x-emf", bytes));
}

// Unicode text handed over in CP1251 reads back, in both forms, as the
// converted text handed over in UTF-16 does; other contents replace it.
TEST(LocalClipboard, UnicodeTextFromCp1251ReadsAsItsConversion) {
  const std::string texts[] = {"abc", "\xC0\xE1\xE2 \xFF", "a\tb\r\n", std::string("\x98\x88\xB9", 3), " "};
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    p3::LocalClipboard wide, kept;
    wide.SetUnicodeText(p3::Cp1251ToUtf16(t));
    kept.SetUnicodeTextFromCp1251(t);
    EXPECT_TRUE(kept.HasUnicodeText());
    EXPECT_EQ(kept.GetUnicodeText(), wide.GetUnicodeText());
    EXPECT_EQ(kept.GetText8(), wide.GetText8());
    kept.SetText8("z");
    EXPECT_FALSE(kept.HasUnicodeText());
    EXPECT_EQ(kept.GetUnicodeText(), u"");
    EXPECT_EQ(kept.GetText8(), "z");
  }
}

// Desktop text as the program reads it: a bare LF is a line break (CR LF),
// an LF inside a quoted spreadsheet cell stays the cell's own.
TEST(ClipboardLineBreaks, BareLineFeedsBecomeLineBreaksOutsideQuotedCells) {
  const struct {
    std::u16string in, out;
  } cases[] = {
      {u"a\tb\nc\td\n", u"a\tb\r\nc\td\r\n"},
      {u"a\r\nb\r\n", u"a\r\nb\r\n"},                      // already CR LF
      {u"\n\nx", u"\r\n\r\nx"},                              // empty lines
      {u"a\t\"two\nlines\"\nb", u"a\t\"two\nlines\"\r\nb"},  // a cell's own line break
      {u"\"say \"\"hi\"\"\nnow\"\tx\ny", u"\"say \"\"hi\"\"\nnow\"\tx\r\ny"},
      {u"a\"b\nc", u"a\"b\r\nc"},            // a quote inside a cell opens nothing
      {u"\"open\nnever closed", u"\"open\r\nnever closed"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(p3::ClipboardLineBreaks(c.in), c.out) << p3::Utf16ToCp1251(c.in);
}

}  // namespace
