// The system clipboard: its text in two forms, 8-bit (CP1251) and Unicode
// (UTF-16), a picture, and bytes under a MIME type (a metafile as
// "image/x-emf"). The installed Clipboard answers; until the program's ui
// layer installs one on the desktop's clipboard, a process-local store
// serves (batch mode and tests).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace p3 {

// A picture on the clipboard: pixels 0xAARRGGBB, rows top-down.
struct ClipboardPicture {
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  bool operator==(const ClipboardPicture&) const = default;
};

class Clipboard {
public:
  virtual ~Clipboard() = default;
  // Each call replaces the clipboard's contents.
  virtual void SetText8(std::string_view text) = 0;
  virtual void SetUnicodeText(std::u16string_view text) = 0;
  // Unicode text given in CP1251: the same contents as SetUnicodeText of
  // its conversion; a store may keep the 8-bit text and convert on reading.
  virtual void SetUnicodeTextFromCp1251(std::string_view text);
  virtual bool HasUnicodeText() = 0;
  // "" when there is no such text.
  virtual std::u16string GetUnicodeText() = 0;
  // The 8-bit text; Unicode contents come back converted to CP1251.
  virtual std::string GetText8() = 0;
  virtual void SetPicture(const ClipboardPicture& picture) = 0;
  // False when the clipboard holds no picture.
  virtual bool GetPicture(ClipboardPicture& picture) = 0;
  virtual void SetBytes(std::string_view mime, std::string_view bytes) = 0;
  // False when the clipboard holds nothing of that type.
  virtual bool GetBytes(std::string_view mime, std::string& bytes) = 0;
};

// Holds the text in the process.
class LocalClipboard : public Clipboard {
public:
  void SetText8(std::string_view text) override;
  void SetUnicodeText(std::u16string_view text) override;
  void SetUnicodeTextFromCp1251(std::string_view text) override;
  bool HasUnicodeText() override { return unicode_; }
  std::u16string GetUnicodeText() override;
  std::string GetText8() override;
  void SetPicture(const ClipboardPicture& picture) override;
  bool GetPicture(ClipboardPicture& picture) override;
  void SetBytes(std::string_view mime, std::string_view bytes) override;
  bool GetBytes(std::string_view mime, std::string& bytes) override;

private:
  void Clear();
  std::string text8_;
  std::u16string text16_;
  bool unicode_ = false;
  bool unicodeIn8_ = false;  // Unicode text kept as its CP1251 form in text8_
  bool hasPicture_ = false;
  ClipboardPicture picture_;
  std::string mime_, bytes_;
};

// nullptr restores the local store; returns the one installed before.
Clipboard* SetClipboard(Clipboard* clipboard);
Clipboard& GetClipboard();

}  // namespace p3
