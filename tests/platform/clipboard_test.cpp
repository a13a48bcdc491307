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

}  // namespace
