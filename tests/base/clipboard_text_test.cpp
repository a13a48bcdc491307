// Clipboard text in its 8-bit and Unicode forms, on a process-local
// clipboard.
#include <gtest/gtest.h>

#include <string>

#include "base/clipboard_text.h"
#include "hooks_scope.h"
#include "platform/clipboard.h"
#include "platform/hooks.h"
#include "platform/text.h"

TEST(Clipboard, TextForms) {
  p3::LocalClipboard local;
  // Declared after the clipboard, so it is destroyed first, before the object whose hooks it
  // holds.
  p3test::HooksScope prev(p3::SetClipboardHooks, local.Hooks());
  const std::string ru = p3::Ru("Текст");
  K_PutTextToClipboard(ru, false);
  EXPECT_TRUE(local.HasUnicodeText());
  EXPECT_EQ(local.GetUnicodeText(), u"Текст");
  EXPECT_EQ(K_GetTextFromClipboard(), ru);
  // With true only the 8-bit form is stored, so the read below has to fall back to it.
  K_PutTextToClipboard(ru, true);
  EXPECT_FALSE(local.HasUnicodeText());
  EXPECT_EQ(local.GetText8(), ru);
  EXPECT_EQ(K_GetTextFromClipboard(), ru);
  // Empty text also replaces what was there.
  K_PutTextToClipboard("", false);
  EXPECT_FALSE(local.HasUnicodeText());
  EXPECT_EQ(K_GetTextFromClipboard(), "");
}
