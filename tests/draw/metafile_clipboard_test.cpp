// A metafile's bytes reach the installed clipboard under the metafile type,
// zero bytes included.
#include <gtest/gtest.h>

#include "draw/metafile_clipboard.h"
#include "platform/clipboard.h"

namespace {

TEST(MetafileClipboard, BytesUnderTheMetafileType) {
  p3::LocalClipboard clip;
  p3::Clipboard* prev = p3::SetClipboard(&clip);
  const std::string emf("\x01\x00\x00\x00 EMF\x00\xFF", 10);
  N_CopyMetafileToClipboard(emf);
  p3::SetClipboard(prev);
  std::string got;
  ASSERT_TRUE(clip.GetBytes("image/x-emf", got));
  EXPECT_EQ(got, emf);
  EXPECT_FALSE(clip.GetBytes("image/png", got));
}

}  // namespace
