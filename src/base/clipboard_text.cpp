// Clipboard text through the platform's clipboard, converted from and to
// Windows-1251.
#include "base/clipboard_text.h"

#include "platform/clipboard.h"
#include "platform/text.h"

void K_PutTextToClipboard(std::string_view Text, bool AsAnsi) {
  if (Text.empty() || AsAnsi)
    p3::GetClipboard().SetText8(Text);
  else
    p3::GetClipboard().SetUnicodeTextFromCp1251(Text);
}

std::string K_GetTextFromClipboard() {
  p3::Clipboard& c = p3::GetClipboard();
  if (c.HasUnicodeText()) return p3::Utf16ToCp1251(c.GetUnicodeText());
  return c.GetText8();
}
