// A metafile's bytes reach the installed clipboard under the metafile type,
// zero bytes included.
#include <gtest/gtest.h>

#include "draw/metafile_clipboard.h"
#include "hooks_scope.h"
#include "platform/clipboard.h"
#include "platform/hooks.h"

namespace {

TEST(MetafileClipboard, BytesUnderTheMetafileType) {
  p3::LocalClipboard clip;
  p3test::HooksScope prev(p3::SetClipboardHooks, clip.Hooks());
  const std::string emf("\x01\x00\x00\x00 EMF\x00\xFF", 10);
  N_CopyMetafileToClipboard(emf);
  std::string got;
  ASSERT_TRUE(clip.GetBytes("image/x-emf", got));
  EXPECT_EQ(got, emf);
  EXPECT_FALSE(clip.GetBytes("image/png", got));
}

}  // namespace
