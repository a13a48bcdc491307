// The system clipboard's text, in its two forms: 8-bit (CP1251) and Unicode
// (UTF-16). The installed Clipboard answers; until the program's ui layer
// installs one on the desktop's clipboard, a process-local store serves
// (batch mode and tests).
#pragma once
#include <string>
#include <string_view>

namespace p3 {

class Clipboard {
public:
  virtual ~Clipboard() = default;
  // Each call replaces the clipboard's contents.
  virtual void SetText8(std::string_view text) = 0;
  virtual void SetUnicodeText(std::u16string_view text) = 0;
  virtual bool HasUnicodeText() = 0;
  // "" when there is no such text.
  virtual std::u16string GetUnicodeText() = 0;
  // The 8-bit text; Unicode contents come back converted to CP1251.
  virtual std::string GetText8() = 0;
};

// Holds the text in the process.
class LocalClipboard : public Clipboard {
public:
  void SetText8(std::string_view text) override;
  void SetUnicodeText(std::u16string_view text) override;
  bool HasUnicodeText() override { return unicode_; }
  std::u16string GetUnicodeText() override;
  std::string GetText8() override;

private:
  std::string text8_;
  std::u16string text16_;
  bool unicode_ = false;
};

// nullptr restores the local store; returns the one installed before.
Clipboard* SetClipboard(Clipboard* clipboard);
Clipboard& GetClipboard();

}  // namespace p3
